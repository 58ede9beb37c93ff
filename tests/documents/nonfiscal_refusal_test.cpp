// Refusals of the non-fiscal receipt commands, each from a state in which
// only the tested rule fails.  A refused command leaves the state as it was.
#include <gtest/gtest.h>

#include <functional>

#include "documents/nonfiscal_test_support.h"

namespace teskmfd {
namespace {

using Setup = std::function<void(ReceiptFixture&)>;

void NoReceipt(ReceiptFixture&) {}
void Empty(ReceiptFixture& f) { f.Accept(77, {}, false); }
void Two(ReceiptFixture& f) { f.OpenWithTwoOperations(); }
void Withdrawal(ReceiptFixture& f) {
  f.Accept(77, {}, false);
  f.Accept(78, "29" + Amount14(5000), false);
}
void Supply(ReceiptFixture& f) {
  f.Accept(77, {}, false);
  f.Accept(78, "30" + Amount14(5000), false);
}
void Subtotal(ReceiptFixture& f) {
  Two(f);
  f.Accept(107, {}, false);
}
void SubtotalDiscount(ReceiptFixture& f) {
  Subtotal(f);
  f.Accept(108, std::string("d") + Amount14(100), false);
}
void SubtotalSurcharge(ReceiptFixture& f) {
  Subtotal(f);
  f.Accept(108, std::string("a") + Amount14(100), false);
}
void WithdrawalSubtotal(ReceiptFixture& f) {
  Withdrawal(f);
  f.Accept(107, {}, false);
}
void Adjusted(ReceiptFixture& f) {  // 001 has a discount, 002 a surcharge
  Two(f);
  f.Accept(117, "D0011000", false);
  f.Accept(117, "A002" + std::string("00000100"), false);
}
void FirstCancelled(ReceiptFixture& f) {
  Two(f);
  f.Accept(116, "0001", false);
}
void Closed(ReceiptFixture& f) {
  Two(f);
  f.Totalize();
  f.Accept(34, {}, false);
}
void CouponOpen(ReceiptFixture& f) { f.fd->couponOpen = 1; }

// An internal totalization record as a journal holds it.
std::string Closing185(long long surchargeCents, long long discountCents) {
  std::string p(48, '\0');
  const Financial s = Cents(surchargeCents), d = Cents(discountCents);
  std::memcpy(p.data(), s.bytes, 12);
  std::memcpy(p.data() + 12, d.bytes, 12);
  return p;
}

struct Case {
  const char* name;
  Setup setup;
  std::uint8_t code;
  std::string params;
  std::uint16_t status;
};

class NonFiscalRefusals : public ReceiptFixture {
 protected:
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Restart();
      c.setup(*this);
      const FiscalState before = *fd;
      EXPECT_EQ(Run(c.code, c.params, false), c.status);
      if (c.status != 0) {
        EXPECT_EQ(std::memcmp(&before, static_cast<FiscalState*>(fd.get()), sizeof before), 0);
      }
    }
  }
};

const std::string kOp = "01" + Amount14(1000);

TEST_F(NonFiscalRefusals, OpeningAndOperations) {
  RunCases({
      {"77 with a coupon open", CouponOpen, 77, "", 7},
      {"77 with a receipt open", Empty, 77, "", 33},
      {"77 too long", NoReceipt, 77, Rep(' ', 140), 3},
      {"77 longest", NoReceipt, 77, Rep(' ', 139), 0},
      {"78 without a receipt", NoReceipt, 78, kOp, 96},
      {"78 after a subtotal adjustment", SubtotalDiscount, 78, kOp, 170},
      {"78 after a plain subtotal", Subtotal, 78, kOp, 0},
      {"78 short", Empty, 78, kOp.substr(1), 3},
      {"78 not digits", Empty, 78, "0A" + Amount14(1000), 98},
      {"78 totalizer 00", Empty, 78, "00" + Amount14(1000), 102},
      {"78 totalizer 31", Empty, 78, "31" + Amount14(1000), 102},
      {"78 withdrawal after an operation", Two, 78, "29" + Amount14(1000), 161},
      {"78 supply after an operation", Two, 78, "30" + Amount14(1000), 161},
      {"78 operation after a withdrawal", Withdrawal, 78, kOp, 161},
      {"78 second supply", Supply, 78, "30" + Amount14(1000), 161},
      {"78 totalizer not programmed", Empty, 78, "03" + Amount14(1000), 34},
      {"78 zero amount", Empty, 78, "01" + Amount14(0), 70},
  });
}

TEST_F(NonFiscalRefusals, Totalization) {
  const std::string zeros = Rep('0', 29);
  RunCases({
      {"79 without a receipt", NoReceipt, 79, zeros, 96},
      {"79 in the subtotal stage", Subtotal, 79, zeros, 170},
      {"79 without operations", Empty, 79, zeros, 35},
      {"79 selector of a percentage", Two, 79, "a1000", 103},
      {"79 percentage not digits", Two, 79, "A10x0", 98},
      {"79 selector of a value", Two, 79, "A" + Amount14(100), 103},
      {"79 value not digits", Two, 79, "d" + Amount14(100).substr(1) + "x", 98},
      {"79 two percentages not digits", Two, 79, "x1000050x", 98},
      {"79 two values not digits", Two, 79, "x" + Amount14(0) + Amount14(0).substr(1) + "x", 98},
      {"79 length", Two, 79, "d" + Amount14(100).substr(1), 3},
      {"79 adjustment on a withdrawal", Withdrawal, 79, "a" + Amount14(100), 104},
      {"79 adjustment on a supply", Supply, 79, "D0100", 104},
      {"79 withdrawal without adjustment", Withdrawal, 79, zeros, 0},
      {"79 discount of the whole total", Two, 79, "d" + Amount14(3550), 71},
      {"79 surcharge of the whole total", Two, 79, "a" + Amount14(3550), 71},
      {"79 discount below the total", Two, 79, "d" + Amount14(3549), 0},
      {"185 discount of the whole total", Two, 185, Closing185(0, 3550), 71},
      {"185 surcharge above the total", Two, 185, Closing185(4000, 0), 71},
      {"107 length", Two, 107, "x", 3},
      {"107 twice", Subtotal, 107, "", 170},
      {"107 without operations", Empty, 107, "", 35},
      {"108 without operations", Empty, 108, "a" + Amount14(100), 35},
      {"108 without subtotal", Two, 108, "a" + Amount14(100), 171},
      {"108 selector of a percentage", Subtotal, 108, "a1000", 103},
      {"108 selector of a value", Subtotal, 108, "D" + Amount14(100), 103},
      {"108 percentage not digits", Subtotal, 108, "A1x00", 98},
      {"108 value not digits", Subtotal, 108, "a" + Amount14(100).substr(1) + "x", 98},
      {"108 second surcharge", SubtotalSurcharge, 108, "A0100", 172},
      {"108 second discount", SubtotalDiscount, 108, "d" + Amount14(100), 173},
      {"108 zero surcharge percentage", Subtotal, 108, "A0000", 174},
      {"108 zero discount percentage", Subtotal, 108, "D0000", 175},
      {"108 zero surcharge value", Subtotal, 108, "a" + Amount14(0), 174},
      {"108 zero discount value", Subtotal, 108, "d" + Amount14(0), 175},
      {"108 length", Subtotal, 108, "a01", 3},
      {"108 on a withdrawal", WithdrawalSubtotal, 108, "d" + Amount14(100), 104},
      {"108 discount above the total", Subtotal, 108, "d" + Amount14(5000), 0},
      {"109 without subtotal", Two, 109, "A", 171},
      {"109 letter", Subtotal, 109, "X", 4},
      {"109 nothing to cancel", Subtotal, 109, "d", 176},
      {"110 without subtotal", Two, 110, "", 171},
      {"110 length", Subtotal, 110, "x", 3},
  });
}

TEST_F(NonFiscalRefusals, OperationCommands) {
  const std::string value = "00000100";
  RunCases({
      {"116 not digits", Two, 116, "00x1", 98},
      {"116 in the subtotal stage", Subtotal, 116, "0001", 170},
      {"116 beyond the last operation", Two, 116, "0003", 114},
      {"116 cancelled", FirstCancelled, 116, "0001", 115},
      {"117 length", Two, 117, "D001100", 3},
      {"117 in the subtotal stage", Subtotal, 117, "D0011000", 170},
      {"117 letter", Two, 117, "X0011000", 113},
      {"117 percentage not digits", Two, 117, "D00110x0", 98},
      {"117 zero percentage", Two, 117, "D0010000", 113},
      {"117 value not digits", Two, 117, "D001" + value.substr(1) + "x", 98},
      {"117 beyond the last operation", Two, 117, "D0031000", 114},
      {"117 cancelled", FirstCancelled, 117, "D0011000", 115},
      {"117 on a withdrawal", Withdrawal, 117, "D0011000", 186},
      {"117 on a supply", Supply, 117, "A0011000", 186},
      {"117 second surcharge", Adjusted, 117, "A0020100", 121},
      {"117 second discount", Adjusted, 117, "D0010100", 122},
      {"117 value of the whole operation", Two, 117, "D001" + std::string("00001000"), 91},
      {"117 zero value", Two, 117, "D001" + std::string("00000000"), 113},
      {"117 value below the operation", Two, 117, "D001" + std::string("00000999"), 0},
      {"118 length", Adjusted, 118, "A00", 3},
      {"118 in the subtotal stage", Subtotal, 118, "A001", 170},
      {"118 letter", Adjusted, 118, "X002", 113},
      {"118 not digits", Adjusted, 118, "A0x2", 98},
      {"118 without operations", Empty, 118, "A001", 184},
      {"118 beyond the last operation", Adjusted, 118, "A003", 114},
      {"118 cancelled", FirstCancelled, 118, "D001", 115},
      {"118 on a withdrawal", Withdrawal, 118, "D001", 187},
      {"118 no surcharge", Adjusted, 118, "A001", 181},
      {"118 no discount", Adjusted, 118, "D002", 182},
      {"118 lower case", Adjusted, 118, "d001", 0},
  });
}

TEST_F(NonFiscalRefusals, Cancellation) {
  auto anotherDocument = [](ReceiptFixture& f) {
    Closed(f);
    ++f.fd->coo;
  };
  auto zeroTotal = [](ReceiptFixture& f) {
    Closed(f);
    f.fd->cnf.totals.receiptTotal = 0;
  };
  RunCases({
      {"81 too long", Two, 81, Rep(' ', 140), 3},
      {"81 no receipt", [](ReceiptFixture& f) { f.fd->coo = 5; }, 81, "", 26},
      {"81 another document followed", anotherDocument, 81, "", 26},
      {"81 closed receipt of no value", zeroTotal, 81, "", 27},
      {"81 open receipt", Empty, 81, "", 0},
      {"81 closed receipt", Closed, 81, "", 0},
  });
}

// In a replay the subtotal stage does not refuse the totalization: the
// printer accepted it.
TEST_F(NonFiscalRefusals, ReplayAcceptsTotalizationAfterSubtotal) {
  Subtotal(*this);
  EXPECT_EQ(Run(79, Rep('0', 29), false), 170);
  fd->SetInstanceType(kInstanceSilentReplay);
  EXPECT_EQ(Run(79, Rep('0', 29), false), 0);
  EXPECT_EQ(last.Code(), 185);
  EXPECT_TRUE(fd->closingStarted);
}

}  // namespace
}  // namespace teskmfd
