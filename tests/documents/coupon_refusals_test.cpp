// Every refusal of the coupon commands' checks, from the state where it can
// occur; a refused command leaves the state untouched.
#include <gtest/gtest.h>

#include <functional>

#include "documents/coupon_test_fixture.h"

namespace teskmfd::coupon_test {
namespace {

enum Stage { kNone, kOpen, kItem, kSubtotal, kAdjusted, kClosing, kClosed };

FiscalCommand Item(const char* tax, const std::string& numbers, const std::string& code = "0001",
                   const std::string& description = "CAFE", std::uint8_t command = 9) {
  return Command(command, Pad(code, 13) + Pad(description, 29) + tax + numbers);
}
// 1 x 10,00, no discount.
FiscalCommand TenReais(const char* tax = "01") { return Item(tax, "0001" "00001000" "0000"); }

FiscalCommand Sale63(const std::string& numbers, const std::string& code,
                     const std::string& description) {
  return Command(63, "01" + numbers + std::string(22, ' ') + "UN" + code + '\0' + description +
                         '\0');
}

FiscalCommand Internal(std::uint8_t code, unsigned length) {
  FiscalCommand c = Command(code);
  c.length = static_cast<std::uint16_t>(length);
  return c;
}

FiscalCommand Payment178(unsigned method, const Financial& amount) {
  FiscalCommand c = Internal(178, 96);
  c.buffer[2] = static_cast<std::uint8_t>(method);
  std::memcpy(c.buffer + 3, amount.bytes, 12);
  c.buffer[15] = 1;
  return c;
}

class CouponRefusals : public CouponPrinter {
 protected:
  void Reach(Stage stage) {
    if (stage == kNone) return;
    Run(Command(0));
    if (stage == kOpen) return;
    Run(TenReais());
    if (stage == kSubtotal || stage == kAdjusted) Run(Command(103));
    if (stage == kAdjusted) Run(Command(104, "A0100"));
    if (stage == kClosing || stage == kClosed) Run(Command(32, "a00000000000000"));
    if (stage == kClosed) {
      Run(Command(72, "0100000000001000"));
      Run(Command(34));
    }
  }
};

struct Case {
  const char* what;
  Stage stage;
  std::function<void(CouponRefusals&, FiscalData&)> tweak;
  std::function<FiscalCommand()> command;
  ProtocolStatus status;
};

void None(CouponRefusals&, FiscalData&) {}

TEST_F(CouponRefusals, EveryCheckRefusal) {
  const std::string digits14(14, '0');
  const Case cases[] = {
      // ---- opening
      {"opening on a passenger-ticket printer", kNone, [](auto&, FiscalData& d) { d.emissionMode = 'B'; },
       [] { return Command(0); }, ProtocolStatus::PassengerTicketPrinter},
      {"opening with a coupon open", kOpen, None, [] { return Command(0); },
       ProtocolStatus::CouponOpen},
      {"opening longer than the buyer fields", kNone, None,
       [] { return Command(0, std::string(140, 'A')); }, ProtocolStatus::WrongLength},
      {"opening with a control byte in the buyer data", kNone, None,
       [] { return Command(0, "123\x01"); }, ProtocolStatus::InvalidCharacter},
      // ---- items 9 / 56
      {"item of an unknown length", kOpen, None, [] { return Item("01", std::string(17, '0')); },
       ProtocolStatus::WrongLength},
      {"item of length 69 with a letter in the quantity", kOpen, None,
       [] { return Item("01", "000A000" "00001000" "00000000"); },
       ProtocolStatus::InvalidParameter},
      {"item of length 66 with a letter", kOpen, None,
       [] { return Item("01", "000A" "00001000" "00000000"); }, ProtocolStatus::NotDigits},
      {"item with a control byte in its description", kOpen, None,
       [] { return Item("01", "0001" "00001000" "0000", "0001", "CA\x02" "FE"); },
       ProtocolStatus::InvalidCharacter},
      {"item of a rate not programmed", kOpen, None, [] { return TenReais("03"); },
       ProtocolStatus::InvalidTaxCode},
      {"item of an invalid ISS code", kOpen, None, [] { return TenReais("SX"); },
       ProtocolStatus::InvalidTaxCode},
      // ---- items 63
      {"63 with a letter in its amounts", kOpen, None,
       [] { return Sale63("00001000A" + std::string(27, '0'), "1", "CAFE"); },
       ProtocolStatus::NotDigits},
      {"63 with a code of 49 characters", kOpen, None,
       [] { return Sale63("000010000" "0001000" + std::string(20, '0'), std::string(49, '1'), "CAFE"); },
       ProtocolStatus::ItemTextTooLong},
      {"63 with a description of 201 characters", kOpen, None,
       [] { return Sale63("000010000" "0001000" + std::string(20, '0'), "1", std::string(201, 'A')); },
       ProtocolStatus::ItemTextTooLong},
      // ---- internal item
      {"item of zero value", kOpen, None, [] { return Item("01", "0000" "00001000" "0000"); },
       ProtocolStatus::ZeroItemValue},
      {"ICMS item without a code", kOpen, None,
       [] { return Item("01", "0001" "00001000" "0000", "", "CAFE"); },
       ProtocolStatus::ItemWithoutCode},
      {"description of digits, spaces and accented letters", kOpen, None,
       [] { return Item("01", "0001" "00001000" "0000", "1", "123 \x82\x87"); },
       ProtocolStatus::DescriptionWithoutLetters},
      {"surcharge not below the item value", kOpen, None,
       [] { return Sale63("000001000" "0001000" "0000000000" "0000000100", "1", "CAFE"); },
       ProtocolStatus::SurchargeNotBelowItem},
      {"discount not below the item value", kOpen, None,
       [] { return Item("01", "0001" "00000100" "00000100"); },
       ProtocolStatus::DiscountNotBelowItem},
      {"discount on an ISS item while blocked", kOpen, [](auto&, FiscalData& d) { d.issDiscountBlocked = 1; },
       [] { return Item("02", "0001" "00001000" "00000100"); }, ProtocolStatus::IssDiscountBlocked},
      {"first ticket item that is not the fare", kNone,
       [](auto&, FiscalData& d) { d.emissionMode = 'B'; d.couponOpen = 1; },
       [] { return TenReais(); }, ProtocolStatus::FirstTicketItemNotFare},
      {"third tax situation on a ticket", kNone,
       [](auto&, FiscalData& d) {
         d.emissionMode = 'B';
         d.couponOpen = 1;
         d.cupom.itemCount = 2;
         d.cupom.totals.partial[0] = Money(100);
         d.cupom.totals.partial[1] = Money(100);
       },
       [] { return TenReais("F "); }, ProtocolStatus::ThirdTaxSituationOnTicket},
      {"item after a subtotal adjustment", kAdjusted, None, [] { return TenReais(); },
       ProtocolStatus::SubtotalStageOpen},
      {"item 1000", kOpen, [](auto&, FiscalData& d) { d.cupom.itemCount = 999; },
       [] { return TenReais(); }, ProtocolStatus::ItemLimitReached},
      // ---- description extension
      {"extension with a control byte", kOpen, None, [] { return Command(62, "4AB\x01"); },
       ProtocolStatus::InvalidCharacter},
      {"extension without letters", kOpen, None, [] { return Command(62, "41234 56"); },
       ProtocolStatus::DescriptionWithoutLetters},
      // ---- late item adjustments
      {"item adjustment of a wrong length", kItem, None, [] { return Command(93, "A0010"); },
       ProtocolStatus::WrongLength},
      {"item adjustment in the subtotal stage", kSubtotal, None, [] { return Command(93, "A0011000"); },
       ProtocolStatus::SubtotalStageOpen},
      {"item adjustment with a wrong letter", kItem, None, [] { return Command(93, "X0011000"); },
       ProtocolStatus::InvalidAdjustment},
      {"item adjustment with a letter in it", kItem, None, [] { return Command(93, "A00110A0"); },
       ProtocolStatus::NotDigits},
      {"item adjustment of 0 %", kItem, None, [] { return Command(93, "D0010000"); },
       ProtocolStatus::InvalidAdjustment},
      {"item adjustment of an item not sold", kItem, None, [] { return Command(93, "D0021000"); },
       ProtocolStatus::ItemOutOfReach},
      {"item adjustment of a cancelled item", kItem,
       [](auto&, FiscalData& d) { d.cupom.cancelQueue.Clear(0); },
       [] { return Command(93, "D0011000"); }, ProtocolStatus::ItemCancelledOrAbsent},
      {"second surcharge on an item", kItem,
       [](auto&, FiscalData& d) { d.cupom.cancelQueue.InsertAD(0, 'A', Money(1000), Money(100)); },
       [] { return Command(93, "A0011000"); }, ProtocolStatus::ItemHasSurcharge},
      {"second discount on an item", kItem,
       [](auto&, FiscalData& d) { d.cupom.cancelQueue.InsertAD(0, 'D', Money(1000), Money(100)); },
       [] { return Command(93, "D0011000"); }, ProtocolStatus::ItemHasDiscount},
      {"item discount not below the item", kItem, None, [] { return Command(93, "D00100001000"); },
       ProtocolStatus::ItemAdjustmentNotBelowItem},
      {"item discount of zero value", kItem, None, [] { return Command(93, "D00100000000"); },
       ProtocolStatus::InvalidAdjustment},
      {"item discount on ISS while blocked", kOpen,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(93, "D0011000"); }, ProtocolStatus::IssDiscountBlocked},
      // ---- cancelling item adjustments
      {"adjustment cancellation of a wrong length", kItem, None, [] { return Command(114, "A01"); },
       ProtocolStatus::WrongLength},
      {"adjustment cancellation in the subtotal stage", kSubtotal, None, [] { return Command(114, "A001"); },
       ProtocolStatus::SubtotalStageOpen},
      {"adjustment cancellation with a wrong letter", kItem, None, [] { return Command(114, "X001"); },
       ProtocolStatus::InvalidAdjustment},
      {"adjustment cancellation with a letter in it", kItem, None, [] { return Command(114, "a0A1"); },
       ProtocolStatus::NotDigits},
      {"adjustment cancellation without items", kOpen, None, [] { return Command(114, "A001"); },
       ProtocolStatus::AdjustmentCancelWithoutItems},
      {"adjustment cancellation of an item not sold", kItem, None, [] { return Command(114, "A005"); },
       ProtocolStatus::ItemOutOfReach},
      {"adjustment cancellation of a cancelled item", kItem,
       [](auto&, FiscalData& d) { d.cupom.cancelQueue.Clear(0); }, [] { return Command(114, "d001"); },
       ProtocolStatus::ItemCancelledOrAbsent},
      {"no surcharge to cancel", kItem, None, [] { return Command(114, "a001"); },
       ProtocolStatus::NoItemSurchargeToCancel},
      {"no discount to cancel", kItem, None, [] { return Command(114, "D001"); },
       ProtocolStatus::NoItemDiscountToCancel},
      // ---- item cancellation
      {"item cancellation with a letter in it", kItem, None, [] { return Command(31, "00A1"); },
       ProtocolStatus::NotDigits},
      {"item cancellation in the subtotal stage", kSubtotal, None, [] { return Command(31, "0001"); },
       ProtocolStatus::SubtotalStageOpen},
      {"cancellation of an item not sold", kItem, None, [] { return Command(31, "0002"); },
       ProtocolStatus::ItemOutOfReach},
      {"cancellation of an item 300 items back", kItem,
       [](auto&, FiscalData& d) { d.cupom.itemCount = 301; }, [] { return Command(31, "0001"); },
       ProtocolStatus::ItemOutOfReach},
      {"second cancellation of an item", kItem,
       [](CouponRefusals& t, FiscalData&) { t.Run(TenReais()); t.Run(Command(31, "0001")); },
       [] { return Command(31, "0001"); }, ProtocolStatus::ItemCancelledOrAbsent},
      {"cancellation of the previous item without items", kOpen, None, [] { return Command(13); },
       ProtocolStatus::NoItems},
      // ---- subtotal adjustments
      {"subtotal adjustment before the subtotal", kItem, None, [] { return Command(104, "A0100"); },
       ProtocolStatus::SubtotalStageNotOpen},
      {"subtotal adjustment with a wrong letter", kSubtotal, None, [] { return Command(104, "a0100"); },
       ProtocolStatus::InvalidAdjustment},
      {"subtotal value with a wrong letter", kSubtotal, None,
       [=] { return Command(104, "A" + digits14); }, ProtocolStatus::InvalidAdjustment},
      {"subtotal adjustment with a letter in it", kSubtotal, None, [] { return Command(104, "A01A0"); },
       ProtocolStatus::NotDigits},
      {"subtotal value with a letter in it", kSubtotal, None,
       [] { return Command(104, "a0000000000010A"); }, ProtocolStatus::NotDigits},
      {"subtotal adjustment of a wrong length", kSubtotal, None, [] { return Command(104, "A01000"); },
       ProtocolStatus::WrongLength},
      {"second surcharge on the subtotal", kAdjusted, None, [] { return Command(104, "A0100"); },
       ProtocolStatus::SubtotalSurchargeInForce},
      {"second discount on the subtotal", kSubtotal,
       [](auto&, FiscalData& d) { d.subtotalDiscount = Money(1); }, [] { return Command(104, "D0100"); },
       ProtocolStatus::SubtotalDiscountInForce},
      {"subtotal surcharge of 0 %", kSubtotal, None, [] { return Command(104, "A0000"); },
       ProtocolStatus::ZeroSubtotalSurcharge},
      {"subtotal discount of 0 %", kSubtotal, None, [] { return Command(104, "D0000"); },
       ProtocolStatus::ZeroSubtotalDiscount},
      {"subtotal surcharge of no value", kSubtotal, None, [=] { return Command(104, "a" + digits14); },
       ProtocolStatus::ZeroSubtotalSurcharge},
      {"subtotal discount of no value", kSubtotal, None, [=] { return Command(104, "d" + digits14); },
       ProtocolStatus::ZeroSubtotalDiscount},
      {"subtotal discount not below the total", kSubtotal, None,
       [] { return Command(104, "d00000000001000"); }, ProtocolStatus::AdjustmentNotBelowTotal},
      {"subtotal surcharge not below the total", kSubtotal, None,
       [] { return Command(104, "a00000000001000"); }, ProtocolStatus::AdjustmentNotBelowTotal},
      {"subtotal discount over the ICMS part while ISS is blocked", kItem,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         t.Run(Command(103));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(104, "d00000000001000"); }, ProtocolStatus::DiscountOverIcmsPart},
      {"subtotal surcharge on ISS items only while ISS discounts are blocked", kOpen,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         t.Run(Command(103));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(104, "a00000000000100"); }, ProtocolStatus::DiscountOverIcmsPart},
      {"subtotal surcharge by rate on ISS items only while ISS discounts are blocked", kOpen,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         t.Run(Command(103));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(104, "A0100"); }, ProtocolStatus::DiscountOverIcmsPart},
      // ---- cancelling subtotal adjustments
      {"subtotal cancellation of a wrong length", kAdjusted, None, [] { return Command(105, "AA"); },
       ProtocolStatus::WrongLength},
      {"subtotal cancellation before the subtotal", kItem, None, [] { return Command(105, "A"); },
       ProtocolStatus::SubtotalStageNotOpen},
      {"subtotal cancellation with a wrong letter", kAdjusted, None, [] { return Command(105, "X"); },
       ProtocolStatus::InvalidParameter},
      {"no subtotal surcharge to cancel", kSubtotal, None, [] { return Command(105, "a"); },
       ProtocolStatus::NoSubtotalAdjustmentToCancel},
      {"no subtotal discount to cancel", kAdjusted, None, [] { return Command(105, "D"); },
       ProtocolStatus::NoSubtotalAdjustmentToCancel},
      // ---- coupon cancellation
      {"coupon cancellation longer than the buyer fields", kOpen, None,
       [] { return Command(14, std::string(140, 'A')); }, ProtocolStatus::WrongLength},
      {"cancellation after another document", kClosed, [](auto&, FiscalData& d) { d.coo = d.coo + 1; },
       [] { return Command(14); }, ProtocolStatus::NotLastDocument},
      {"cancellation of a coupon of no value", kClosed,
       [](auto&, FiscalData& d) { std::memset(static_cast<void*>(&d.cupom.totals), 0, sizeof d.cupom.totals); },
       [] { return Command(14); }, ProtocolStatus::ZeroDocumentTotal},
      // ---- totalization
      {"closing start in the subtotal stage", kSubtotal, None, [] { return Command(32, "A0100"); },
       ProtocolStatus::SubtotalStageOpen},
      {"closing start of a wrong length", kItem, None, [] { return Command(32, "A01000"); },
       ProtocolStatus::WrongLength},
      {"closing start with a wrong letter", kItem, None, [] { return Command(32, "a0100"); },
       ProtocolStatus::InvalidAdjustment},
      {"closing start with a letter in it", kItem, None, [] { return Command(32, "A01A0"); },
       ProtocolStatus::NotDigits},
      {"closing start value with a wrong letter", kItem, None, [=] { return Command(32, "A" + digits14); },
       ProtocolStatus::InvalidAdjustment},
      {"closing start value with a letter in it", kItem, None,
       [] { return Command(32, "a0000000000010A"); }, ProtocolStatus::NotDigits},
      {"closing start rates with a letter in them", kItem, None, [] { return Command(32, "x0100010A"); },
       ProtocolStatus::NotDigits},
      {"closing start values with a letter in them", kItem, None,
       [=] { return Command(32, "x" + digits14 + "0000000000000A"); }, ProtocolStatus::NotDigits},
      {"totalization without items", kOpen, None, [] { return Internal(177, 50); },
       ProtocolStatus::NoItems},
      {"total discount not below the total", kItem, None, [] { return Command(32, "d00000000001000"); },
       ProtocolStatus::AdjustmentNotBelowTotal},
      {"total surcharge not below the total", kItem, None, [] { return Command(32, "a00000000001000"); },
       ProtocolStatus::AdjustmentNotBelowTotal},
      {"total discount over the ICMS part while ISS is blocked", kItem,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(32, "d00000000001000"); }, ProtocolStatus::DiscountOverIcmsPart},
      {"subtotal of a wrong length", kItem, None, [] { return Command(103, "X"); },
       ProtocolStatus::WrongLength},
      {"second subtotal", kSubtotal, None, [] { return Command(103); },
       ProtocolStatus::SubtotalStageOpen},
      {"subtotal without items", kOpen, None, [] { return Command(103); }, ProtocolStatus::NoItems},
      {"totalization of a wrong length", kAdjusted, None, [] { return Command(106, "X"); },
       ProtocolStatus::WrongLength},
      {"totalization without subtotal", kItem, None, [] { return Command(106); },
       ProtocolStatus::SubtotalStageNotOpen},
      // ---- payments
      {"payment too short", kClosing, None, [] { return Command(72, "010000000000100"); },
       ProtocolStatus::WrongLength},
      {"payment too long", kClosing, None,
       [] { return Command(72, "0100000000000100" + std::string(81, 'A')); },
       ProtocolStatus::WrongLength},
      {"payment with a letter in it", kClosing, None, [] { return Command(72, "010000000000010A"); },
       ProtocolStatus::NotDigits},
      {"payment with method 00", kClosing, None, [] { return Command(72, "0000000000000100"); },
       ProtocolStatus::PaymentMethodZero},
      {"payment text with a control byte", kClosing, None,
       [] { return Command(72, "0100000000000100AB\x01"); }, ProtocolStatus::InvalidCharacter},
      {"instalment payment too short", kClosing, None, [] { return Command(90, "01000000000001000"); },
       ProtocolStatus::WrongLength},
      {"instalment payment too long", kClosing, None,
       [] { return Command(90, "010000000000010001" + std::string(81, 'A')); },
       ProtocolStatus::WrongLength},
      {"instalment payment with a letter in it", kClosing, None,
       [] { return Command(90, "01000000000001000A"); }, ProtocolStatus::NotDigits},
      {"instalment payment with method 00", kClosing, None,
       [] { return Command(90, "000000000000010001"); }, ProtocolStatus::PaymentMethodOutOfRange},
      {"instalment payment text with a control byte", kClosing, None,
       [] { return Command(90, "010000000000010001\x1f"); }, ProtocolStatus::InvalidCharacter},
      {"payment above 13 digits", kClosing, None,
       [] { return Payment178(0, fin13Dig + Financial(100)); }, ProtocolStatus::AmountTooLarge},
      {"payment before the closing start", kItem, None, [] { return Command(72, "0100000000000100"); },
       ProtocolStatus::ClosingNotStarted},
      {"payment method 21", kClosing, None, [] { return Command(72, "2100000000000100"); },
       ProtocolStatus::PaymentMethodOutOfRange},
      {"payment after the total is reached", kClosing,
       [](CouponRefusals& t, FiscalData&) { t.Run(Command(72, "0100000000001000")); },
       [] { return Command(72, "0100000000000100"); }, ProtocolStatus::AlreadyPaid},
      {"payment method not programmed", kClosing, None, [] { return Command(72, "0500000000000100"); },
       ProtocolStatus::PaymentMethodNotProgrammed},
      {"payment of nothing", kClosing, None, [] { return Command(72, "0100000000000000"); },
       ProtocolStatus::ZeroPayment},
      {"partial payment of a withdrawal", kClosing,
       [](auto&, FiscalData& d) { d.cnf.totals.withdrawals = Money(1); },
       [] { return Command(72, "0100000000000100"); },
       ProtocolStatus::PartialPaymentWithWithdrawal},
      // ---- closing
      {"closing a coupon without items", kOpen, None, [] { return Command(34); },
       ProtocolStatus::NoItems},
      {"closing a non-fiscal receipt without items", kNone,
       [](auto&, FiscalData& d) { d.cnfOpen = 1; }, [] { return Command(34); },
       ProtocolStatus::NoOperations},
      {"closing with no document open", kNone, None, [] { return Command(34); },
       ProtocolStatus::CouponNotOpen},
      {"closing in the subtotal stage", kSubtotal, None, [] { return Command(34); },
       ProtocolStatus::ClosingNotStarted},
      {"closing message too long", kClosing, None, [] { return Command(34, std::string(493, 'A')); },
       ProtocolStatus::WrongLength},
      {"closing message with a forbidden sequence", kClosing, None,
       [] { return Command(34, "OBRIGADO\x1bxA"); }, ProtocolStatus::InvalidControlSequence},
      {"closing message ending inside a sequence", kClosing, None,
       [] { return Command(34, "OBRIGADO\x1b"); }, ProtocolStatus::UnterminatedControlSequence},
      // ---- payment methods and additional coupon
      {"payment method name of a wrong length", kNone, None, [] { return Command(71, "Cheque"); },
       ProtocolStatus::WrongLength},
      {"payment method name with a control byte", kNone, None,
       [] { return Command(71, Pad("Che\x01que", 16)); }, ProtocolStatus::InvalidCharacter},
      {"payment method already programmed", kNone, None, [] { return Command(71, "Dinheiro        "); },
       ProtocolStatus::AlreadyProgrammed},
      {"payment method table full", kNone,
       [](auto&, FiscalData& d) {
         for (unsigned m = 2; m < 20; ++m) {
           std::memset(d.paymentMethods[m].name, ' ', 16);
           d.paymentMethods[m].name[0] = static_cast<char>('A' + m);
         }
       },
       [] { return Command(71, "Cheque          "); }, ProtocolStatus::PaymentTableFull},
      {"additional coupon without a coupon", kNone, None, [] { return Command(85); },
       ProtocolStatus::NoAdditionalCoupon},
      {"additional coupon after a cancelled coupon", kClosed,
       [](CouponRefusals& t, FiscalData&) { t.Run(Command(14)); }, [] { return Command(85); },
       ProtocolStatus::NoAdditionalCoupon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Reach(c.stage);
    c.tweak(*this, *data);
    EXPECT_EQ(Refused(c.command()), c.status);
  }
}

}  // namespace
}  // namespace teskmfd::coupon_test
