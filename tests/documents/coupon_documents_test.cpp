// Whole fiscal coupons run command by command, checked line by line against
// the printed texts and the totals they must leave.
#include <gtest/gtest.h>

#include "documents/coupon_test_fixture.h"

namespace teskmfd::coupon_test {
namespace {

// Host item commands.  9 / 56: code (13), description (29), tax code, then
// the numeric fields of the chosen layout.
FiscalCommand Sale9(const std::string& code, const std::string& description, const char* tax,
                    const std::string& numbers, std::uint8_t command = 9) {
  return Command(command, Pad(code, 13) + Pad(description, 29) + tax + numbers);
}

// 63: tax code, price (9, 3 decimals), quantity (7, 3 decimals), discount and
// surcharge (10 each, 2 decimals), 22 unread bytes, unit, code, description.
FiscalCommand Sale63(const char* tax, const char* price, const char* quantity,
                     const char* discount, const char* surcharge, const char* unit,
                     const std::string& code, const std::string& description) {
  std::string p = std::string(tax) + price + quantity + discount + surcharge + std::string(22, ' ') +
                  unit + code + '\0' + description + '\0';
  return Command(63, p);
}

FiscalCommand NoAdjustment() { return Command(32, "a00000000000000"); }
FiscalCommand Pay(const char* method, const char* amount14) {
  return Command(72, std::string(method) + amount14);
}

class CouponDocuments : public CouponPrinter {};

TEST_F(CouponDocuments, TwoItemsOnePayment) {
  Run(Command(0), 0);
  Run(Sale9("7891000100103", "ARROZ TIPO 1", "01", "0002" "00000350" "0000"), 1);
  Run(Sale63("02", "000004990", "0000500", "0000000000", "0000000000", "KG", "20", "QUEIJO"), 2);
  Run(NoAdjustment(), 3);
  Run(Pay("01", "00000000000949"), 4);
  Run(Command(34), 5);

  const auto expected = Join({
      Header(1, 1, 0),
      Headings(),
      {"001 7891000100103" + std::string(19, ' ') + "ARROZ TIPO 1",
       "         2 X 3,50       T18,00%            7,00G",
       "002 20" + std::string(36, ' ') + "QUEIJO",
       "     0,5KG X 4,99       S05,00%            2,49G",
       "                              ------------------",
       "TOTAL  R$                    " + Right("9,49", 18),
       "Dinheiro                       " + Right("9,49", 16)},
      Footer(5, "000000000000000949", true),
  });
  EXPECT_EQ(Printed(), expected);

  EXPECT_EQ(data->coo, 1u);
  EXPECT_EQ(data->ccf, 1u);
  EXPECT_FALSE(data->couponOpen);
  EXPECT_TRUE(data->cupom.lastDocWasCoupon);
  EXPECT_EQ(data->dayTotals.partial[0], Money(700));
  EXPECT_EQ(data->dayTotals.partial[1], Money(249));
  EXPECT_EQ(data->dayTotals.gross, Money(949));
  EXPECT_EQ(data->grandTotal, Money(949));
  EXPECT_EQ(data->dayPayments[0], Money(949));
  EXPECT_EQ(data->dayPaymentsTotal(), Money(949));
  EXPECT_EQ(data->firstCooOfDay, 1u);
}

// 3 x 3,33 with 10,00 % off: 9,99 less 0,99 (0,999 cut to two decimals); a
// unit price of 1,995 keeps its third decimal; a 5 % surcharge on the
// subtotal 11,99 is 0,59, spread over the two rates; 20,00 paid gives 7,42
// change.
TEST_F(CouponDocuments, ItemDiscountSubtotalSurchargeAndChange) {
  Run(Command(0), 0);
  Run(Sale9("0001", "CAFE", "01", "0003" "00000333" "1000"), 1);
  Run(Sale9("0002", "ACUCAR", "02", "0001500" "00001995" "0000", 56), 2);
  Run(Command(103), 3);
  Run(Command(104, "A0500"), 4);
  Run(Command(106), 5);
  Run(Pay("01", "00000000002000"), 6);
  Run(Command(34), 7);

  const auto expected = Join({
      Header(1, 1, 0),
      Headings(),
      {"001 0001" + std::string(36, ' ') + "CAFE",
       "         3 X 3,33       desconto " + Right("-0,99", 11) + "G",
       "                        T18,00%            9,00G",
       "002 0002" + std::string(34, ' ') + "ACUCAR",
       "       1,5 X 1,995      S05,00%            2,99G",
       "                              ------------------",
       "Subtotal  R$                 " + Right("11,99", 18),
       W("acréscimo 05,00%           ") + Right("+0,59", 20) + "G",
       "TOTAL  R$                    " + Right("12,58", 18),
       "Dinheiro                       " + Right("20,00", 16),
       "TROCO  R$ " + Right("7,42", 37)},
      Footer(7, "000000000000001357", true),
  });
  EXPECT_EQ(Printed(), expected);

  const TotalizadoresFiscais& c = data->cupom.totals;
  // 9,00 and 2,99 take 0,44 and 0,14 of the 0,59; the 0,01 left goes to the
  // larger partial.
  EXPECT_EQ(c.partial[0], Money(945));
  EXPECT_EQ(c.partial[1], Money(313));
  EXPECT_EQ(c.surchargeIcms, Money(45));
  EXPECT_EQ(c.surchargeIss, Money(14));
  EXPECT_EQ(c.discountIcms, Money(99));
  EXPECT_EQ(c.gross, Money(1357));
  EXPECT_EQ(data->couponTotal(), Money(1258));
  EXPECT_EQ(data->change(), Money(742));
  EXPECT_EQ(data->dayChangeTotal(), Money(742));
  EXPECT_EQ(data->dayTotals.partial[0], Money(945));
  EXPECT_EQ(data->dayTotals.surchargeIss, Money(14));
  EXPECT_EQ(data->grandTotal, Money(1357));
}

// An item sold at 10,00 with 1,00 surcharge and 0,50 discount is cancelled:
// its slot loses its net 10,50, the cancellation totalizer takes net plus
// discount (the gross 11,00 the item put in), and the discount and surcharge
// totalizers give back 0,50 and 1,00.
TEST_F(CouponDocuments, ItemCancellation) {
  Run(Command(0), 0);
  Run(Sale63("01", "000010000", "0001000", "0000000050", "0000000100", "UN", "123", "BISCOITO"), 1);
  Run(Sale9("0002", "LEITE", "01", "0001" "00000400" "0000"), 2);
  Run(Command(31, "0001"), 3);

  const TotalizadoresFiscais& c = data->cupom.totals;
  EXPECT_EQ(c.partial[0], Money(400));
  EXPECT_EQ(c.cancelIcms, Money(1100));
  EXPECT_EQ(c.discountIcms, Money(0));
  EXPECT_EQ(c.surchargeIcms, Money(0));
  EXPECT_EQ(c.gross, Money(1500));
  EXPECT_EQ(data->dayTotals.cancelIcms, Money(1100));

  Run(NoAdjustment(), 4);
  Run(Pay("01", "00000000000400"), 5);
  Run(Command(34), 6);

  const auto expected = Join({
      Header(1, 1, 0),
      Headings(),
      {"001 123" + std::string(33, ' ') + "BISCOITO",
       W("       1UN X 10,00      acréscimo        1,00"),
       "                        desconto       -0,50G",
       "                        T18,00%           10,50G",
       "002 0002" + std::string(35, ' ') + "LEITE",
       "         1 X 4,00       T18,00%            4,00G",
       "Item Cancelado:001" + Right("-11,00", 29),
       "                              ------------------",
       "TOTAL  R$                    " + Right("4,00", 18),
       "Dinheiro                       " + Right("4,00", 16)},
      Footer(6, "000000000000001500", true),
  });
  EXPECT_EQ(Printed(), expected);
  EXPECT_EQ(data->grandTotal, Money(1500));
}

TEST_F(CouponDocuments, CancellationAfterClosing) {
  Run(Command(0), 0);
  Run(Sale9("0001", "CAFE", "01", "0003" "00000333" "1000"), 1);
  Run(NoAdjustment(), 2);
  Run(Pay("02", "00000000000900"), 3);
  Run(Command(34), 4);
  Printed();
  EXPECT_EQ(data->cdcPending, 1u);

  Run(Command(14), 10);
  const auto expected = Join({
      Header(2, 1, 10),
      {"      CANCELAMENTO      ",
       "Cancelamento de Cupom Fiscal(CFC):          0001",
       "COO do Cupom Fiscal Cancelado:            000001",
       W("Valor Total da Operação  R$") + Right("9,00", 21),
       "Quantidade de CCD cancelados:               0000",
       "Descontos ICMS Cancelado  R$  " + Right("0,99", 18)},
      Footer(10, "000000000000000999", true),
  });
  EXPECT_EQ(Printed(), expected);

  // A document of its own; the day keeps the gross sale and moves the net
  // and the discount into the cancellations; the payment and the linked
  // receipt it owed leave the day.
  EXPECT_EQ(data->coo, 2u);
  EXPECT_EQ(data->ccf, 1u);
  EXPECT_EQ(data->cfc, 1u);
  EXPECT_EQ(data->dayTotals.partial[0], Money(0));
  EXPECT_EQ(data->dayTotals.discountIcms, Money(0));
  EXPECT_EQ(data->dayTotals.cancelIcms, Money(999));
  EXPECT_EQ(data->dayTotals.gross, Money(999));
  EXPECT_EQ(data->dayPayments[1], Money(0));
  EXPECT_EQ(data->dayPaymentsTotal(), Money(0));
  EXPECT_EQ(data->cdcPending, 0u);
  EXPECT_EQ(data->grandTotal, Money(999));
  EXPECT_FALSE(data->cupom.lastDocWasCoupon);
  // Nothing left to cancel.
  EXPECT_EQ(Refused(Command(14)), ProtocolStatus::NotLastDocument);
}

TEST_F(CouponDocuments, CancellationWhileOpen) {
  Run(Command(0), 0);
  Run(Sale9("0002", "LEITE", "01", "0001" "00000400" "0000"), 1);
  Run(Command(14), 2);
  const auto expected = Join({
      Header(1, 1, 0),
      Headings(),
      {"002 0002" + std::string(35, ' ') + "LEITE",
       "         1 X 4,00       T18,00%            4,00G",
       std::string(13, '-') + "CUPOM FISCAL CANCELADO" + std::string(13, '-')},
      Footer(2, "000000000000000400", true),
  });
  std::vector<std::string> printed = Printed();
  // The item counter prints 001.
  ASSERT_GT(printed.size(), 11u);
  EXPECT_EQ(printed[11].substr(0, 4), "001 ");
  printed[11].replace(0, 4, "002 ");
  EXPECT_EQ(printed, expected);
  EXPECT_EQ(data->coo, 1u);  // no new COO while open
  EXPECT_FALSE(data->couponOpen);
  EXPECT_EQ(data->dayTotals.cancelIcms, Money(400));
}

}  // namespace
}  // namespace teskmfd::coupon_test
