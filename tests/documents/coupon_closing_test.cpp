// Edge cases of items, payment and closing that the whole documents do not
// reach.
#include <gtest/gtest.h>

#include "documents/coupon_test_fixture.h"

namespace teskmfd::coupon_test {
namespace {

FiscalCommand Item(const std::string& numbers, const std::string& code = "0001",
                   const std::string& description = "CAFE", const char* tax = "01") {
  return Command(9, Pad(code, 13) + Pad(description, 29) + tax + numbers);
}
FiscalCommand Ten() { return Item("0001" "00001000" "0000"); }

class CouponEdges : public CouponPrinter {
 protected:
  // The lines printed after the opening's header and headings.
  std::vector<std::string> Body() {
    std::vector<std::string> lines = Printed();
    const std::size_t skip = Header(1, 1, 0).size() + Headings().size();
    return lines.size() > skip ? std::vector<std::string>(lines.begin() + skip, lines.end())
                               : std::vector<std::string>{};
  }
};

TEST_F(CouponEdges, ClosingWithNothingPaidPaysTheTotalInCash) {
  Run(Command(0));
  Run(Ten());
  Run(Command(32, "a00000000000000"));
  Run(Command(34));
  const auto body = Body();
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(body[4], "Dinheiro                       " + Right("10,00", 16));
  EXPECT_EQ(body[5], kDashes);  // no SOMA line, the footer follows
  EXPECT_EQ(data->dayPayments[0], Money(1000));
  EXPECT_EQ(data->amountPaid(), Money(1000));
}

TEST_F(CouponEdges, SeveralPaymentsPrintTheirSumAndTheChange) {
  Run(Command(0));
  Run(Ten());
  Run(Command(32, "a00000000000000"));
  Run(Command(90, "020000000000040002"));  // 4,00 in two instalments
  Run(Command(72, "0100000000001000"));    // exceeds the rest: change 4,00
  Run(Command(34));
  const auto body = Body();
  ASSERT_GE(body.size(), 9u);
  EXPECT_EQ(body[4], "Cartao                         " + Right("4,00", 16));
  EXPECT_EQ(body[5], "Parcelamento em 02 vezes");
  EXPECT_EQ(body[6], "Dinheiro                       " + Right("10,00", 16));
  EXPECT_EQ(body[7], "SOMA" + Right("14,00", 43));
  EXPECT_EQ(body[8], "TROCO  R$ " + Right("4,00", 37));
  EXPECT_EQ(data->change(), Money(400));
  EXPECT_EQ(data->cdcPending, 2u);
}

TEST_F(CouponEdges, InstalmentsAreCappedAndThePendingCounterWraps) {
  data->cdcPending = 9998;
  Run(Command(0));
  Run(Ten());
  Run(Command(32, "a00000000000000"));
  FiscalCommand pay = Command(90, "020000000000100030");
  Run(pay);
  EXPECT_EQ(journal.back().buffer[15], 24);  // 30 instalments recorded as 24
  EXPECT_EQ(data->cdcPending, 23u);          // 9998 + 24, skipping 9999
}

TEST_F(CouponEdges, PromotionalMessageIsCappedAtEightLines) {
  std::string message;
  for (int i = 1; i <= 10; ++i) message += "LINHA " + std::to_string(i) + "\n";
  Run(Command(0));
  Run(Ten());
  Run(Command(32, "a00000000000000"));
  Run(Command(34, message));
  const auto body = Body();
  ASSERT_GE(body.size(), 15u);
  EXPECT_EQ(body[4], "Dinheiro                       " + Right("10,00", 16));
  EXPECT_EQ(body[5], kDashes);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(body[5 + i], "LINHA " + std::to_string(i));
  EXPECT_EQ(body[14], kDashes);  // lines 9 and 10 dropped; the footer follows
}

TEST_F(CouponEdges, PromotionalMessageOfOnlyTheMarkPrintsNothing) {
  Run(Command(0));
  Run(Ten());
  Run(Command(32, "a00000000000000"));
  Run(Command(34, "\xff"));
  const auto body = Body();
  ASSERT_GE(body.size(), 6u);
  EXPECT_EQ(body[4], "Dinheiro                       " + Right("10,00", 16));
  EXPECT_EQ(body[5], kDashes);
  EXPECT_EQ(body[6], "MARCA           MODELO X             ECF-IF ");
}

// S = 5,00, D = 5,00, C = 0: nothing is apportioned, but both totalizers
// take the 5,00 and so do the gross sale and the grand total.
TEST_F(CouponEdges, StepwiseClosingWithEqualSurchargeAndDiscount) {
  Run(Command(0));
  Run(Item("0001" "00010000" "0000"));  // 100,00
  Run(Command(103));
  Run(Command(104, "a00000000000500"));
  Run(Command(104, "d00000000000500"));
  Run(Command(106));
  const TotalizadoresFiscais& c = data->cupom.totals;
  EXPECT_EQ(c.partial[0], Money(10000));
  EXPECT_EQ(c.surchargeIcms, Money(500));
  EXPECT_EQ(c.discountIcms, Money(500));
  EXPECT_EQ(c.gross, Money(10500));
  EXPECT_EQ(data->grandTotal, Money(10500));
  EXPECT_EQ(data->couponTotal(), Money(10000));
  EXPECT_EQ(data->dayTotals.surchargeIcms, Money(500));
}

TEST_F(CouponEdges, CancelledSubtotalSurchargeMayBeGivenAgain) {
  Run(Command(0));
  Run(Item("0001" "00010000" "0000"));
  Run(Command(103));
  Run(Command(104, "a00000000000300"));
  Run(Command(105, "a"));
  Run(Command(104, "a00000000000200"));
  EXPECT_EQ(data->subtotalSurcharge, Money(500));
  EXPECT_EQ(data->subtotalSurchargeCancelled, Money(300));
  Run(Command(106));
  const TotalizadoresFiscais& c = data->cupom.totals;
  EXPECT_EQ(c.partial[0], Money(10200));
  EXPECT_EQ(c.surchargeIcms, Money(200));
  EXPECT_EQ(c.cancelIcms, Money(300));
  EXPECT_EQ(c.gross, Money(10500));
  EXPECT_EQ(data->couponTotal(), Money(10200));
  const auto body = Body();
  ASSERT_GE(body.size(), 8u);
  EXPECT_EQ(body[2], "                              ------------------");
  EXPECT_EQ(body[3], "Subtotal  R$                 " + Right("100,00", 18));
  EXPECT_EQ(body[4], W("acréscimo                    ") + Right("3,00", 18) + "G");
  EXPECT_EQ(body[5], W("cancelamento de acréscimo  ") + Right("-3,00", 20));
  EXPECT_EQ(body[6], W("acréscimo                    ") + Right("2,00", 18) + "G");
  EXPECT_EQ(body[7], "TOTAL  R$                    " + Right("102,00", 18));
}

// With ISS discounts blocked, a coupon of ISS items only still takes a
// surcharge on its total in one step (on its subtotal it is refused).
TEST_F(CouponEdges, SurchargeOnIssItemsOnlyWhileIssDiscountsAreBlocked) {
  Run(Command(0));
  Run(Item("0001" "00001000" "0000", "0001", "CORTE", "02"));
  data->issDiscountBlocked = 1;
  Run(Command(32, "a00000000000100"));
  EXPECT_EQ(data->cupom.totals.surchargeIss, Money(100));
  EXPECT_EQ(data->couponTotal(), Money(1100));
}

// A coupon cancelled in the subtotal stage posts its adjustments first, so
// that the cancelled amounts hold them.
TEST_F(CouponEdges, CancellingInTheSubtotalStagePostsTheAdjustments) {
  Run(Command(0));
  Run(Item("0001" "00010000" "0000"));
  Run(Command(103));
  Run(Command(104, "d00000000001000"));
  Run(Command(14));
  EXPECT_EQ(data->dayTotals.partial[0], Money(0));
  EXPECT_EQ(data->dayTotals.cancelIcms, Money(10000));  // the 90,00 net and the 10,00 discount
  EXPECT_EQ(data->dayTotals.discountIcms, Money(0));
  EXPECT_EQ(data->dayTotals.gross, Money(10000));
  EXPECT_FALSE(data->subtotalized);
}

TEST_F(CouponEdges, LateItemAdjustments) {
  Run(Command(0));
  Run(Item("0001" "00000999" "0000"));  // 9,99
  Run(Command(93, "D0011000"));         // 10,00 % of 9,99 is 0,99
  Run(Command(93, "A00100000050"));
  Run(Command(114, "d001"));
  const TotalizadoresFiscais& c = data->cupom.totals;
  EXPECT_EQ(c.partial[0], Money(1049));
  EXPECT_EQ(c.discountIcms, Money(0));
  EXPECT_EQ(c.surchargeIcms, Money(50));
  EXPECT_EQ(c.gross, Money(1049));
  const auto body = Body();
  ASSERT_GE(body.size(), 5u);
  EXPECT_EQ(body[2], "Desconto item 001  10,00% " + Right("-0,99", 21));
  EXPECT_EQ(body[3], W("Acréscimo item 001  ") + Right("+0,50", 27) + "G");
  EXPECT_EQ(body[4], "Cancelamento Desconto item 001  " + Right("0,99", 15));
}

TEST_F(CouponEdges, ItemLineLayouts) {
  Run(Command(0));
  // Code and description fill the line's 44 columns after the item number.
  Run(Item("0001" "00000100" "0000", "1234567890123", std::string(29, 'A')));
  // 43 characters: one line, one space between (a longer description comes
  // from the extension command).
  Run(Command(62, "4" + std::string(30, 'B')));
  Run(Item("0001" "00000100" "0000", "1234567890123", "X"));
  // 44 characters: code, one space, description, wrapped by the printer.
  Run(Command(62, "4" + std::string(31, 'C')));
  Run(Item("0001" "00000100" "0000", "1234567890123", "X"));
  data->leftAlignment = 1;
  Run(Item("0001" "00000100" "0000", "12", "SAL"));
  const auto body = Body();
  ASSERT_GE(body.size(), 9u);
  EXPECT_EQ(body[0], "001 1234567890123  " + std::string(29, 'A'));
  EXPECT_EQ(body[2], "002 1234567890123 " + std::string(30, 'B'));
  EXPECT_EQ(body[4], "003 1234567890123 " + std::string(30, 'C'));
  EXPECT_EQ(body[5], "C");
  EXPECT_EQ(body[7], "004 12 SAL");
  EXPECT_EQ(body[8], "         1 X 1,00       T18,00%            1,00G");
  EXPECT_EQ(data->pendingDescription[0], 0);
}

TEST_F(CouponEdges, CountersSkipTheirLastValueAndItemsStopAt999) {
  data->coo = 999998;
  data->ccf = 999998;
  Run(Command(0));
  EXPECT_EQ(data->coo, 0u);
  EXPECT_EQ(data->ccf, 0u);
  data->cupom.itemCount = 998;
  Run(Ten());
  EXPECT_EQ(data->cupom.itemCount, 999u);
  EXPECT_EQ(Refused(Ten()), ProtocolStatus::ItemLimitReached);
}

TEST_F(CouponEdges, AdditionalCoupon) {
  Run(Command(0));
  Run(Ten());
  Run(Command(32, "a00000000000000"));
  Run(Command(34));
  Printed();
  Run(Command(85), 9);
  const auto expected = Join({
      {"CNPJ: 12.345.678/0001-95  ", Pad("IE:123.456.789.110", 23), "    CUPOM ADICIONAL     ",
       W("Número do Cupom Fiscal(CCF):              000001"),
       "COO do Cupom Fiscal(COO):                 000001",
       W("Valor Total da Operação  R$") + Right("10,00", 21)},
      Footer(9, "000000000000001000", false),
  });
  EXPECT_EQ(Printed(), expected);
  EXPECT_EQ(Refused(Command(85)), ProtocolStatus::NoAdditionalCoupon);  // only one
}

}  // namespace
}  // namespace teskmfd::coupon_test
