// Non-fiscal receipts run as the printer runs them: whole documents checked
// line by line, the totalizers after each stage, and the cancellations.
#include <gtest/gtest.h>

#include "documents/nonfiscal_test_support.h"

namespace teskmfd {
namespace {

const std::string kTitle = " COMPROVANTE N\xC3O-FISCAL ";
const std::string kRule = Rep(' ', 30) + Rep('-', 18);

std::string SubtotalLine(const char* v) { return "Subtotal  R$" + Rep(' ', 17) + Right(v, 18); }
std::string DiscountLine(const char* v) { return "desconto" + Rep(' ', 21) + Right(v, 18); }
std::string SurchargeLine(const char* v) { return "acr\xE9scimo" + Rep(' ', 20) + Right(v, 18); }
std::string TotalLine(const char* v) { return "TOTAL  R$" + Rep(' ', 20) + Right(v, 18); }

class NonFiscalReceipt : public ReceiptFixture {};

TEST_F(NonFiscalReceipt, TwoOperationsDiscountAndChange) {
  Accept(77);
  Accept(78, "01" + Amount14(1000));
  Accept(78, "02" + Amount14(2550));
  ASSERT_EQ(Run(79, "d" + Amount14(150)), ProtocolStatus::Accepted);
  EXPECT_EQ(last.Code(), 185);
  Accept(72, "01" + Amount14(5000));
  Accept(34);

  const Lines_ expected = Join(
      Join(HeaderLines("15/03/2024 10:00:00", 1, 1),
           {kTitle,
            "001  RECEBIMENTO         0001" + Right("10,00", 19),
            "002  CONTA LUZ           0001" + Right("25,50", 19),
            kRule,
            SubtotalLine("35,50"),
            DiscountLine("-1,50"),
            TotalLine("34,00"),
            "Dinheiro" + Rep(' ', 23) + Right("50,00", 16),
            "TROCO  R$ " + Right("16,00", 37)}),
      FooterLines("15/03/2024 10:05:00"));
  EXPECT_EQ(Lines(), expected);

  // The discount 1,50 over 10,00 and 25,50: ratio 0,0422 gives 0,42 and 1,07;
  // the residue -0,01 goes to the larger total.
  EXPECT_EQ(fd->dayNonFiscal.total[0], Cents(958));
  EXPECT_EQ(fd->dayNonFiscal.total[1], Cents(2442));
  EXPECT_EQ(fd->dayNonFiscal.discountNf, Cents(150));
  EXPECT_EQ(fd->cnf.totals.total[0], Cents(958));
  EXPECT_EQ(fd->cnf.totals.receiptTotal, Cents(3400));
  EXPECT_EQ(fd->con[0], 1);
  EXPECT_EQ(fd->con[1], 1);
  EXPECT_EQ(fd->cnf.itemCount, 2);
  EXPECT_EQ(fd->dayPayments[0], Cents(5000));
  EXPECT_EQ(fd->dayChangeTotal(), Cents(1600));
  EXPECT_EQ(fd->coo, 1u);
  EXPECT_EQ(fd->gnf, 1u);
  EXPECT_FALSE(fd->cnfOpen);
  EXPECT_FALSE(fd->closingStarted);
}

TEST_F(NonFiscalReceipt, Withdrawal) {
  Accept(77);
  Accept(78, "29" + Amount14(15000));
  Accept(79, "a" + Amount14(0));
  Accept(34);

  const Lines_ expected = Join(
      Join(HeaderLines("15/03/2024 10:00:00", 1, 1),
           {kTitle, "001  SANGRIA             0001" + Right("150,00", 19), kRule,
            TotalLine("150,00")}),
      FooterLines("15/03/2024 10:03:00"));
  EXPECT_EQ(Lines(), expected);

  // A withdrawal moves no payment.
  EXPECT_EQ(fd->dayNonFiscal.withdrawals, Cents(15000));
  EXPECT_EQ(fd->con[28], 1);
  EXPECT_EQ(fd->cnf.itemsPerTotalizer[28], 1);
  EXPECT_EQ(fd->dayPaymentsTotal(), Financial(0));
  EXPECT_EQ(fd->dayPayments[0], Financial(0));
}

// A supply is paid like any operation: the closing completes it in cash.
TEST_F(NonFiscalReceipt, SupplyIsPaidAtTheClosing) {
  Accept(77, {}, false);
  Accept(78, "30" + Amount14(2000));
  Accept(79, Rep('0', 29));
  Accept(34);
  const Lines_ lines = Lines();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "001  SUPRIMENTO          0001" + Right("20,00", 19));
  EXPECT_EQ(lines[3], "Dinheiro" + Rep(' ', 23) + Right("20,00", 16));
  EXPECT_EQ(fd->dayNonFiscal.supplies, Cents(2000));
  EXPECT_EQ(fd->dayPayments[0], Cents(2000));
}

TEST_F(NonFiscalReceipt, BuyerBlockInTheHeader) {
  std::string buyer = "123.456.789-00";
  buyer.resize(29, ' ');
  buyer += "MARIA";
  buyer.resize(59, ' ');
  buyer += "RUA A, 1";
  Accept(77, buyer);
  const Lines_ lines = Lines();
  // The address field prints its 80 columns and wraps.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[8], "CNPJ/CPF consumidor:123.456.789-00" + Rep(' ', 14));
  EXPECT_EQ(lines[9], "NOME:MARIA" + Rep(' ', 25));
  EXPECT_EQ(lines[10], "ENDERE\xC7O:RUA A, 1" + Rep(' ', 31));
  EXPECT_EQ(lines[11], Rep(' ', 41));
  EXPECT_EQ(lines[12], Rep('-', 48));
  EXPECT_EQ(lines[14], kTitle);
  EXPECT_EQ(fd->pass()[0], 1);
}

// The stepwise totalization: subtotal, a surcharge by percentage that is
// cancelled, a discount by value, then the posting.
TEST_F(NonFiscalReceipt, StepwiseTotalization) {
  OpenWithTwoOperations();
  Accept(107);
  Accept(108, "A1000");  // 10,00 % of 35,50 = 3,55
  EXPECT_EQ(fd->subtotalSurcharge, Cents(355));
  Accept(109, "A");
  Accept(108, "d" + Amount14(550));
  Accept(110);

  const Lines_ expected = {
      kRule,
      SubtotalLine("35,50"),
      "acr\xE9scimo 10,00%" + Rep(' ', 11) + Right("+3,55", 20),
      "cancelamento de acr\xE9scimo  " + Right("-3,55", 20),
      "desconto" + Rep(' ', 21) + Right("-5,50", 18),
      TotalLine("30,00"),
  };
  EXPECT_EQ(Lines(), expected);

  // N = S - D - C = 3,55 - 5,50 - 3,55 = -5,50 is posted as a discount; the
  // gross amounts go to the adjustment totalizers.
  EXPECT_EQ(fd->cnf.totals.TotalLiquido(), Cents(3000));
  EXPECT_EQ(fd->couponTotal(), Cents(3000));
  EXPECT_EQ(fd->cnf.totals.receiptTotal, Cents(3000));
  EXPECT_EQ(fd->dayNonFiscal.surchargeNf, Cents(355));
  EXPECT_EQ(fd->dayNonFiscal.cancelNf, Cents(355));
  EXPECT_EQ(fd->dayNonFiscal.discountNf, Cents(550));
  EXPECT_EQ(fd->cnf.totals.discountNf, Cents(550));
  EXPECT_FALSE(fd->subtotalized);
  EXPECT_TRUE(fd->closingStarted);
}

// A surcharge larger than the discount posts a surcharge.
TEST_F(NonFiscalReceipt, StepwiseNetSurcharge) {
  OpenWithTwoOperations();
  Accept(107, {}, false);
  Accept(108, "a" + Amount14(450), false);
  Accept(108, "d" + Amount14(100), false);
  Accept(110, {}, false);
  EXPECT_EQ(fd->cnf.totals.TotalLiquido(), Cents(3900));
  EXPECT_EQ(fd->dayNonFiscal.TotalLiquido(), Cents(3900));
  EXPECT_EQ(fd->dayNonFiscal.surchargeNf, Cents(450));
  EXPECT_EQ(fd->dayNonFiscal.discountNf, Cents(100));
  EXPECT_EQ(fd->dayNonFiscal.cancelNf, Financial(0));
}

// Firmware before 01.00.02 prints the subtotal when it is taken.
TEST_F(NonFiscalReceipt, SubtotalPrintedByOldFirmware) {
  OpenWithTwoOperations();
  std::memcpy(fd->firmwareVersion, "010001", 6);
  Accept(107);
  EXPECT_EQ(Lines(), (Lines_{kRule, SubtotalLine("35,50")}));
}

TEST_F(NonFiscalReceipt, SingleStepAdjustmentLines) {
  struct Case {
    const char* name;
    std::string params;
    Lines_ lines;
    long long total;
  };
  const Case cases[] = {
      {"surcharge by value", "a" + Amount14(250),
       {kRule, SubtotalLine("35,50"), SurchargeLine("2,50"), TotalLine("38,00")}, 3800},
      {"discount by percentage", "D1000",
       {kRule, SubtotalLine("35,50"), DiscountLine("-3,55"), TotalLine("31,95")}, 3195},
      {"both percentages, discount first", "x10000500",
       {kRule, SubtotalLine("35,50"), DiscountLine("-1,77"), SurchargeLine("3,55"),
        TotalLine("37,28")},
       3728},
      {"both values", "x" + Amount14(100) + Amount14(200),
       {kRule, SubtotalLine("35,50"), DiscountLine("-2,00"), SurchargeLine("1,00"),
        TotalLine("34,50")},
       3450},
      {"no adjustment", Rep('0', 29), {kRule, TotalLine("35,50")}, 3550},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    OpenWithTwoOperations();
    Accept(79, c.params);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(fd->couponTotal(), Cents(c.total));
    EXPECT_EQ(fd->dayNonFiscal.TotalLiquido(), Cents(c.total));
  }
}

TEST_F(NonFiscalReceipt, OperationCountersWrap) {
  fd->con[0] = 9997;
  Accept(77);
  Accept(78, "01" + Amount14(100));
  Accept(78, "01" + Amount14(100));
  EXPECT_EQ(fd->con[0], 0);
  EXPECT_EQ(fd->cnf.itemsPerTotalizer[0], 2);
  const Lines_ lines = Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "001  RECEBIMENTO         9998" + Right("1,00", 19));
  EXPECT_EQ(lines[lines.size() - 1], "002  RECEBIMENTO         0000" + Right("1,00", 19));
}

// ---- cancellation ---------------------------------------------------------------

TEST_F(NonFiscalReceipt, CancelOpenReceipt) {
  OpenWithTwoOperations();
  Totalize();
  Accept(72, "01" + Amount14(1000), false);  // part paid before the cancellation
  Accept(81);
  EXPECT_EQ(Lines(), Join({Rep('-', 8) + "COMPROVANTE N\xC3O-FISCAL CANCELADO" + Rep('-', 8)},
                          FooterLines("15/03/2024 10:05:00")));

  EXPECT_FALSE(fd->cnfOpen);
  EXPECT_FALSE(fd->closingStarted);
  EXPECT_EQ(fd->coo, 1u);  // the open receipt keeps its COO
  EXPECT_EQ(fd->cnfCancelCount, 1);
  EXPECT_EQ(fd->dayNonFiscal.TotalLiquido(), Financial(0));
  EXPECT_EQ(fd->dayNonFiscal.cancelNf, Cents(3550));
  EXPECT_EQ(fd->dayPayments[0], Financial(0));
  EXPECT_EQ(fd->dayPaymentsTotal(), Financial(0));
  EXPECT_EQ(fd->cnf.totals.cancelNf, Cents(3550));
  EXPECT_EQ(fd->cnf.totals.receiptTotal, Financial(0));
}

TEST_F(NonFiscalReceipt, CancelClosedReceipt) {
  OpenWithTwoOperations();
  Accept(79, "d" + Amount14(150), false);
  Accept(72, "01" + Amount14(5000), false);
  Accept(34, {}, false);
  Accept(81);

  const Lines_ expected = Join(
      Join(HeaderLines("15/03/2024 10:06:00", 2, 2),
           {Rep(' ', 6) + "COMPROVANTE N\xC3O-FISCAL CANCELAMENTO" + Rep(' ', 7),
            "GNF do Comprovante Cancelado:             000001",
            "COO do Comprovante Cancelado:             000001",
            "Valor da Opera\xE7\xE3o  R$ " + Right("34,00", 26),
            "Valor do desconto cancelado  R$" + Right("1,50", 17),
            "Quantidade de CCD cancelados:               0000"}),
      FooterLines("15/03/2024 10:06:00"));
  EXPECT_EQ(Lines(), expected);

  // A new document: COO and GNF advance; the day loses the receipt and its
  // payments, change included.
  EXPECT_EQ(fd->coo, 2u);
  EXPECT_EQ(fd->gnf, 2u);
  EXPECT_EQ(fd->cnfCancelCount, 1);
  EXPECT_EQ(fd->dayNonFiscal.TotalLiquido(), Financial(0));
  EXPECT_EQ(fd->dayNonFiscal.cancelNf, Cents(3550));  // 34,00 of totals and the 1,50 discount
  EXPECT_EQ(fd->dayPayments[0], Financial(0));
  EXPECT_EQ(fd->dayChangeTotal(), Financial(0));
  EXPECT_EQ(fd->docPayments[0], Financial(0));
  // A second cancellation finds another document last.
  EXPECT_EQ(Run(81), ProtocolStatus::NotLastDocument);
}

// The subtotal stage is posted before the receipt is cancelled.
TEST_F(NonFiscalReceipt, CancelDuringSubtotalStage) {
  OpenWithTwoOperations();
  Accept(107, {}, false);
  Accept(108, "d" + Amount14(550), false);
  Accept(81, {}, false);
  EXPECT_FALSE(fd->subtotalized);
  EXPECT_EQ(fd->dayNonFiscal.TotalLiquido(), Financial(0));
  EXPECT_EQ(fd->dayNonFiscal.discountNf, Financial(0));
  EXPECT_EQ(fd->dayNonFiscal.cancelNf, Cents(3550));
  EXPECT_EQ(fd->cnf.totals.cancelNf, Cents(3550));
}

}  // namespace
}  // namespace teskmfd
