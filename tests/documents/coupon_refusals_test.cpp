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
  std::uint16_t status;
};

void None(CouponRefusals&, FiscalData&) {}

TEST_F(CouponRefusals, EveryCheckRefusal) {
  const std::string digits14(14, '0');
  const Case cases[] = {
      // ---- opening
      {"opening on a passenger-ticket printer", kNone, [](auto&, FiscalData& d) { d.emissionMode = 'B'; },
       [] { return Command(0); }, 94},
      {"opening with a coupon open", kOpen, None, [] { return Command(0); }, 7},
      {"opening longer than the buyer fields", kNone, None,
       [] { return Command(0, std::string(140, 'A')); }, 3},
      {"opening with a control byte in the buyer data", kNone, None,
       [] { return Command(0, "123\x01"); }, 97},
      // ---- items 9 / 56
      {"item of an unknown length", kOpen, None, [] { return Item("01", std::string(17, '0')); }, 3},
      {"item of length 69 with a letter in the quantity", kOpen, None,
       [] { return Item("01", "000A000" "00001000" "00000000"); }, 4},
      {"item of length 66 with a letter", kOpen, None,
       [] { return Item("01", "000A" "00001000" "00000000"); }, 98},
      {"item with a control byte in its description", kOpen, None,
       [] { return Item("01", "0001" "00001000" "0000", "0001", "CA\x02" "FE"); }, 97},
      {"item of a rate not programmed", kOpen, None, [] { return TenReais("03"); }, 14},
      {"item of an invalid ISS code", kOpen, None, [] { return TenReais("SX"); }, 14},
      // ---- items 63
      {"63 with a letter in its amounts", kOpen, None,
       [] { return Sale63("00001000A" + std::string(27, '0'), "1", "CAFE"); }, 98},
      {"63 with a code of 49 characters", kOpen, None,
       [] { return Sale63("000010000" "0001000" + std::string(20, '0'), std::string(49, '1'), "CAFE"); }, 15},
      {"63 with a description of 201 characters", kOpen, None,
       [] { return Sale63("000010000" "0001000" + std::string(20, '0'), "1", std::string(201, 'A')); }, 15},
      // ---- internal item
      {"item of zero value", kOpen, None, [] { return Item("01", "0000" "00001000" "0000"); }, 85},
      {"ICMS item without a code", kOpen, None,
       [] { return Item("01", "0001" "00001000" "0000", "", "CAFE"); }, 116},
      {"description of digits, spaces and accented letters", kOpen, None,
       [] { return Item("01", "0001" "00001000" "0000", "1", "123 \x82\x87"); }, 117},
      {"surcharge not below the item value", kOpen, None,
       [] { return Sale63("000001000" "0001000" "0000000000" "0000000100", "1", "CAFE"); }, 118},
      {"discount not below the item value", kOpen, None,
       [] { return Item("01", "0001" "00000100" "00000100"); }, 119},
      {"discount on an ISS item while blocked", kOpen, [](auto&, FiscalData& d) { d.issDiscountBlocked = 1; },
       [] { return Item("02", "0001" "00001000" "00000100"); }, 120},
      {"first ticket item that is not the fare", kNone,
       [](auto&, FiscalData& d) { d.emissionMode = 'B'; d.couponOpen = 1; },
       [] { return TenReais(); }, 165},
      {"third tax situation on a ticket", kNone,
       [](auto&, FiscalData& d) {
         d.emissionMode = 'B';
         d.couponOpen = 1;
         d.cupom.itemCount = 2;
         d.cupom.totals.partial[0] = Money(100);
         d.cupom.totals.partial[1] = Money(100);
       },
       [] { return TenReais("F "); }, 185},
      {"item after a subtotal adjustment", kAdjusted, None, [] { return TenReais(); }, 170},
      {"item 1000", kOpen, [](auto&, FiscalData& d) { d.cupom.itemCount = 999; },
       [] { return TenReais(); }, 183},
      // ---- description extension
      {"extension with a control byte", kOpen, None, [] { return Command(62, "4AB\x01"); }, 97},
      {"extension without letters", kOpen, None, [] { return Command(62, "41234 56"); }, 117},
      // ---- late item adjustments
      {"item adjustment of a wrong length", kItem, None, [] { return Command(93, "A0010"); }, 3},
      {"item adjustment in the subtotal stage", kSubtotal, None, [] { return Command(93, "A0011000"); }, 170},
      {"item adjustment with a wrong letter", kItem, None, [] { return Command(93, "X0011000"); }, 113},
      {"item adjustment with a letter in it", kItem, None, [] { return Command(93, "A00110A0"); }, 98},
      {"item adjustment of 0 %", kItem, None, [] { return Command(93, "D0010000"); }, 113},
      {"item adjustment of an item not sold", kItem, None, [] { return Command(93, "D0021000"); }, 114},
      {"item adjustment of a cancelled item", kItem,
       [](auto&, FiscalData& d) { d.cupom.cancelQueue.Clear(0); },
       [] { return Command(93, "D0011000"); }, 115},
      {"second surcharge on an item", kItem,
       [](auto&, FiscalData& d) { d.cupom.cancelQueue.InsertAD(0, 'A', Money(1000), Money(100)); },
       [] { return Command(93, "A0011000"); }, 121},
      {"second discount on an item", kItem,
       [](auto&, FiscalData& d) { d.cupom.cancelQueue.InsertAD(0, 'D', Money(1000), Money(100)); },
       [] { return Command(93, "D0011000"); }, 122},
      {"item discount not below the item", kItem, None, [] { return Command(93, "D00100001000"); }, 91},
      {"item discount of zero value", kItem, None, [] { return Command(93, "D00100000000"); }, 113},
      {"item discount on ISS while blocked", kOpen,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(93, "D0011000"); }, 120},
      // ---- cancelling item adjustments
      {"adjustment cancellation of a wrong length", kItem, None, [] { return Command(114, "A01"); }, 3},
      {"adjustment cancellation in the subtotal stage", kSubtotal, None, [] { return Command(114, "A001"); }, 170},
      {"adjustment cancellation with a wrong letter", kItem, None, [] { return Command(114, "X001"); }, 113},
      {"adjustment cancellation with a letter in it", kItem, None, [] { return Command(114, "a0A1"); }, 98},
      {"adjustment cancellation without items", kOpen, None, [] { return Command(114, "A001"); }, 184},
      {"adjustment cancellation of an item not sold", kItem, None, [] { return Command(114, "A005"); }, 114},
      {"adjustment cancellation of a cancelled item", kItem,
       [](auto&, FiscalData& d) { d.cupom.cancelQueue.Clear(0); }, [] { return Command(114, "d001"); }, 115},
      {"no surcharge to cancel", kItem, None, [] { return Command(114, "a001"); }, 181},
      {"no discount to cancel", kItem, None, [] { return Command(114, "D001"); }, 182},
      // ---- item cancellation
      {"item cancellation with a letter in it", kItem, None, [] { return Command(31, "00A1"); }, 98},
      {"item cancellation in the subtotal stage", kSubtotal, None, [] { return Command(31, "0001"); }, 170},
      {"cancellation of an item not sold", kItem, None, [] { return Command(31, "0002"); }, 114},
      {"cancellation of an item 300 items back", kItem,
       [](auto&, FiscalData& d) { d.cupom.itemCount = 301; }, [] { return Command(31, "0001"); }, 114},
      {"second cancellation of an item", kItem,
       [](CouponRefusals& t, FiscalData&) { t.Run(TenReais()); t.Run(Command(31, "0001")); },
       [] { return Command(31, "0001"); }, 115},
      {"cancellation of the previous item without items", kOpen, None, [] { return Command(13); }, 17},
      // ---- subtotal adjustments
      {"subtotal adjustment before the subtotal", kItem, None, [] { return Command(104, "A0100"); }, 171},
      {"subtotal adjustment with a wrong letter", kSubtotal, None, [] { return Command(104, "a0100"); }, 113},
      {"subtotal value with a wrong letter", kSubtotal, None,
       [=] { return Command(104, "A" + digits14); }, 113},
      {"subtotal adjustment with a letter in it", kSubtotal, None, [] { return Command(104, "A01A0"); }, 98},
      {"subtotal value with a letter in it", kSubtotal, None,
       [] { return Command(104, "a0000000000010A"); }, 98},
      {"subtotal adjustment of a wrong length", kSubtotal, None, [] { return Command(104, "A01000"); }, 3},
      {"second surcharge on the subtotal", kAdjusted, None, [] { return Command(104, "A0100"); }, 172},
      {"second discount on the subtotal", kSubtotal,
       [](auto&, FiscalData& d) { d.subtotalDiscount = Money(1); }, [] { return Command(104, "D0100"); }, 173},
      {"subtotal surcharge of 0 %", kSubtotal, None, [] { return Command(104, "A0000"); }, 174},
      {"subtotal discount of 0 %", kSubtotal, None, [] { return Command(104, "D0000"); }, 175},
      {"subtotal surcharge of no value", kSubtotal, None, [=] { return Command(104, "a" + digits14); }, 174},
      {"subtotal discount of no value", kSubtotal, None, [=] { return Command(104, "d" + digits14); }, 175},
      {"subtotal discount not below the total", kSubtotal, None,
       [] { return Command(104, "d00000000001000"); }, 16},
      {"subtotal surcharge not below the total", kSubtotal, None,
       [] { return Command(104, "a00000000001000"); }, 16},
      {"subtotal discount over the ICMS part while ISS is blocked", kItem,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         t.Run(Command(103));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(104, "d00000000001000"); }, 69},
      {"subtotal surcharge on ISS items only while ISS discounts are blocked", kOpen,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         t.Run(Command(103));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(104, "a00000000000100"); }, 69},
      {"subtotal surcharge by rate on ISS items only while ISS discounts are blocked", kOpen,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         t.Run(Command(103));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(104, "A0100"); }, 69},
      // ---- cancelling subtotal adjustments
      {"subtotal cancellation of a wrong length", kAdjusted, None, [] { return Command(105, "AA"); }, 3},
      {"subtotal cancellation before the subtotal", kItem, None, [] { return Command(105, "A"); }, 171},
      {"subtotal cancellation with a wrong letter", kAdjusted, None, [] { return Command(105, "X"); }, 4},
      {"no subtotal surcharge to cancel", kSubtotal, None, [] { return Command(105, "a"); }, 176},
      {"no subtotal discount to cancel", kAdjusted, None, [] { return Command(105, "D"); }, 176},
      // ---- coupon cancellation
      {"coupon cancellation longer than the buyer fields", kOpen, None,
       [] { return Command(14, std::string(140, 'A')); }, 3},
      {"cancellation after another document", kClosed, [](auto&, FiscalData& d) { d.coo = d.coo + 1; },
       [] { return Command(14); }, 26},
      {"cancellation of a coupon of no value", kClosed,
       [](auto&, FiscalData& d) { std::memset(static_cast<void*>(&d.cupom.totals), 0, sizeof d.cupom.totals); },
       [] { return Command(14); }, 27},
      // ---- totalization
      {"closing start in the subtotal stage", kSubtotal, None, [] { return Command(32, "A0100"); }, 170},
      {"closing start of a wrong length", kItem, None, [] { return Command(32, "A01000"); }, 3},
      {"closing start with a wrong letter", kItem, None, [] { return Command(32, "a0100"); }, 113},
      {"closing start with a letter in it", kItem, None, [] { return Command(32, "A01A0"); }, 98},
      {"closing start value with a wrong letter", kItem, None, [=] { return Command(32, "A" + digits14); }, 113},
      {"closing start value with a letter in it", kItem, None,
       [] { return Command(32, "a0000000000010A"); }, 98},
      {"closing start rates with a letter in them", kItem, None, [] { return Command(32, "x0100010A"); }, 98},
      {"closing start values with a letter in them", kItem, None,
       [=] { return Command(32, "x" + digits14 + "0000000000000A"); }, 98},
      {"totalization without items", kOpen, None, [] { return Internal(177, 50); }, 17},
      {"total discount not below the total", kItem, None, [] { return Command(32, "d00000000001000"); }, 16},
      {"total surcharge not below the total", kItem, None, [] { return Command(32, "a00000000001000"); }, 16},
      {"total discount over the ICMS part while ISS is blocked", kItem,
       [](CouponRefusals& t, FiscalData& d) {
         t.Run(TenReais("02"));
         d.issDiscountBlocked = 1;
       },
       [] { return Command(32, "d00000000001000"); }, 69},
      {"subtotal of a wrong length", kItem, None, [] { return Command(103, "X"); }, 3},
      {"second subtotal", kSubtotal, None, [] { return Command(103); }, 170},
      {"subtotal without items", kOpen, None, [] { return Command(103); }, 17},
      {"totalization of a wrong length", kAdjusted, None, [] { return Command(106, "X"); }, 3},
      {"totalization without subtotal", kItem, None, [] { return Command(106); }, 171},
      // ---- payments
      {"payment too short", kClosing, None, [] { return Command(72, "010000000000100"); }, 3},
      {"payment too long", kClosing, None,
       [] { return Command(72, "0100000000000100" + std::string(81, 'A')); }, 3},
      {"payment with a letter in it", kClosing, None, [] { return Command(72, "010000000000010A"); }, 98},
      {"payment with method 00", kClosing, None, [] { return Command(72, "0000000000000100"); }, 162},
      {"payment text with a control byte", kClosing, None,
       [] { return Command(72, "0100000000000100AB\x01"); }, 97},
      {"instalment payment too short", kClosing, None, [] { return Command(90, "01000000000001000"); }, 3},
      {"instalment payment too long", kClosing, None,
       [] { return Command(90, "010000000000010001" + std::string(81, 'A')); }, 3},
      {"instalment payment with a letter in it", kClosing, None,
       [] { return Command(90, "01000000000001000A"); }, 98},
      {"instalment payment with method 00", kClosing, None,
       [] { return Command(90, "000000000000010001"); }, 21},
      {"instalment payment text with a control byte", kClosing, None,
       [] { return Command(90, "010000000000010001\x1f"); }, 97},
      {"payment above 13 digits", kClosing, None,
       [] { return Payment178(0, fin13Dig + Financial(100)); }, 148},
      {"payment before the closing start", kItem, None, [] { return Command(72, "0100000000000100"); }, 23},
      {"payment method 21", kClosing, None, [] { return Command(72, "2100000000000100"); }, 21},
      {"payment after the total is reached", kClosing,
       [](CouponRefusals& t, FiscalData&) { t.Run(Command(72, "0100000000001000")); },
       [] { return Command(72, "0100000000000100"); }, 22},
      {"payment method not programmed", kClosing, None, [] { return Command(72, "0500000000000100"); }, 20},
      {"payment of nothing", kClosing, None, [] { return Command(72, "0100000000000000"); }, 90},
      {"partial payment of a withdrawal", kClosing,
       [](auto&, FiscalData& d) { d.cnf.totals.withdrawals = Money(1); },
       [] { return Command(72, "0100000000000100"); }, 87},
      // ---- closing
      {"closing a coupon without items", kOpen, None, [] { return Command(34); }, 17},
      {"closing a non-fiscal receipt without items", kNone,
       [](auto&, FiscalData& d) { d.cnfOpen = 1; }, [] { return Command(34); }, 35},
      {"closing with no document open", kNone, None, [] { return Command(34); }, 8},
      {"closing in the subtotal stage", kSubtotal, None, [] { return Command(34); }, 23},
      {"closing message too long", kClosing, None, [] { return Command(34, std::string(493, 'A')); }, 3},
      {"closing message with a forbidden sequence", kClosing, None,
       [] { return Command(34, "OBRIGADO\x1bxA"); }, 83},
      {"closing message ending inside a sequence", kClosing, None,
       [] { return Command(34, "OBRIGADO\x1b"); }, 84},
      // ---- payment methods and additional coupon
      {"payment method name of a wrong length", kNone, None, [] { return Command(71, "Cheque"); }, 3},
      {"payment method name with a control byte", kNone, None,
       [] { return Command(71, Pad("Che\x01que", 16)); }, 97},
      {"payment method already programmed", kNone, None, [] { return Command(71, "Dinheiro        "); }, 18},
      {"payment method table full", kNone,
       [](auto&, FiscalData& d) {
         for (unsigned m = 2; m < 20; ++m) {
           std::memset(d.paymentMethods[m].name, ' ', 16);
           d.paymentMethods[m].name[0] = static_cast<char>('A' + m);
         }
       },
       [] { return Command(71, "Cheque          "); }, 19},
      {"additional coupon without a coupon", kNone, None, [] { return Command(85); }, 68},
      {"additional coupon after a cancelled coupon", kClosed,
       [](CouponRefusals& t, FiscalData&) { t.Run(Command(14)); }, [] { return Command(85); }, 68},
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
