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
  ProtocolStatus status;
};

class NonFiscalRefusals : public ReceiptFixture {
 protected:
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Restart();
      c.setup(*this);
      ExpectStatus(c.code, c.params, c.status);
    }
  }
};

const std::string kOp = "01" + Amount14(1000);

TEST_F(NonFiscalRefusals, OpeningAndOperations) {
  RunCases({
      {"77 with a coupon open", CouponOpen, 77, "", ProtocolStatus::CouponOpen},
      {"77 with a receipt open", Empty, 77, "", ProtocolStatus::NonFiscalReceiptOpen},
      {"77 too long", NoReceipt, 77, Rep(' ', 140), ProtocolStatus::WrongLength},
      {"77 longest", NoReceipt, 77, Rep(' ', 139), ProtocolStatus::Accepted},
      {"78 without a receipt", NoReceipt, 78, kOp, ProtocolStatus::NonFiscalReceiptNotOpen},
      {"78 after a subtotal adjustment", SubtotalDiscount, 78, kOp,
       ProtocolStatus::SubtotalStageOpen},
      {"78 after a plain subtotal", Subtotal, 78, kOp, ProtocolStatus::Accepted},
      {"78 short", Empty, 78, kOp.substr(1), ProtocolStatus::WrongLength},
      {"78 not digits", Empty, 78, "0A" + Amount14(1000), ProtocolStatus::NotDigits},
      {"78 totalizer 00", Empty, 78, "00" + Amount14(1000), ProtocolStatus::TotalizerOutOfRange},
      {"78 totalizer 31", Empty, 78, "31" + Amount14(1000), ProtocolStatus::TotalizerOutOfRange},
      {"78 withdrawal after an operation", Two, 78, "29" + Amount14(1000),
       ProtocolStatus::WithdrawalMixedWithOperations},
      {"78 supply after an operation", Two, 78, "30" + Amount14(1000),
       ProtocolStatus::WithdrawalMixedWithOperations},
      {"78 operation after a withdrawal", Withdrawal, 78, kOp,
       ProtocolStatus::WithdrawalMixedWithOperations},
      {"78 second supply", Supply, 78, "30" + Amount14(1000),
       ProtocolStatus::WithdrawalMixedWithOperations},
      {"78 totalizer not programmed", Empty, 78, "03" + Amount14(1000),
       ProtocolStatus::TotalizerNotProgrammed},
      {"78 zero amount", Empty, 78, "01" + Amount14(0), ProtocolStatus::ZeroOperationAmount},
  });
}

TEST_F(NonFiscalRefusals, Totalization) {
  const std::string zeros = Rep('0', 29);
  RunCases({
      {"79 without a receipt", NoReceipt, 79, zeros, ProtocolStatus::NonFiscalReceiptNotOpen},
      {"79 in the subtotal stage", Subtotal, 79, zeros, ProtocolStatus::SubtotalStageOpen},
      {"79 without operations", Empty, 79, zeros, ProtocolStatus::NoOperations},
      {"79 selector of a percentage", Two, 79, "a1000", ProtocolStatus::InvalidReceiptAdjustment},
      {"79 percentage not digits", Two, 79, "A10x0", ProtocolStatus::NotDigits},
      {"79 selector of a value", Two, 79, "A" + Amount14(100),
       ProtocolStatus::InvalidReceiptAdjustment},
      {"79 value not digits", Two, 79, "d" + Amount14(100).substr(1) + "x",
       ProtocolStatus::NotDigits},
      {"79 two percentages not digits", Two, 79, "x1000050x", ProtocolStatus::NotDigits},
      {"79 two values not digits", Two, 79, "x" + Amount14(0) + Amount14(0).substr(1) + "x",
       ProtocolStatus::NotDigits},
      {"79 length", Two, 79, "d" + Amount14(100).substr(1), ProtocolStatus::WrongLength},
      {"79 adjustment on a withdrawal", Withdrawal, 79, "a" + Amount14(100),
       ProtocolStatus::AdjustmentOnWithdrawalReceipt},
      {"79 adjustment on a supply", Supply, 79, "D0100",
       ProtocolStatus::AdjustmentOnWithdrawalReceipt},
      {"79 withdrawal without adjustment", Withdrawal, 79, zeros, ProtocolStatus::Accepted},
      {"79 discount of the whole total", Two, 79, "d" + Amount14(3550),
       ProtocolStatus::ReceiptAdjustmentNotBelowTotal},
      {"79 surcharge of the whole total", Two, 79, "a" + Amount14(3550),
       ProtocolStatus::ReceiptAdjustmentNotBelowTotal},
      {"79 discount below the total", Two, 79, "d" + Amount14(3549), ProtocolStatus::Accepted},
      {"185 discount of the whole total", Two, 185, Closing185(0, 3550),
       ProtocolStatus::ReceiptAdjustmentNotBelowTotal},
      {"185 surcharge above the total", Two, 185, Closing185(4000, 0),
       ProtocolStatus::ReceiptAdjustmentNotBelowTotal},
      {"107 length", Two, 107, "x", ProtocolStatus::WrongLength},
      {"107 twice", Subtotal, 107, "", ProtocolStatus::SubtotalStageOpen},
      {"107 without operations", Empty, 107, "", ProtocolStatus::NoOperations},
      {"108 without operations", Empty, 108, "a" + Amount14(100), ProtocolStatus::NoOperations},
      {"108 without subtotal", Two, 108, "a" + Amount14(100), ProtocolStatus::SubtotalStageNotOpen},
      {"108 selector of a percentage", Subtotal, 108, "a1000",
       ProtocolStatus::InvalidReceiptAdjustment},
      {"108 selector of a value", Subtotal, 108, "D" + Amount14(100),
       ProtocolStatus::InvalidReceiptAdjustment},
      {"108 percentage not digits", Subtotal, 108, "A1x00", ProtocolStatus::NotDigits},
      {"108 value not digits", Subtotal, 108, "a" + Amount14(100).substr(1) + "x",
       ProtocolStatus::NotDigits},
      {"108 second surcharge", SubtotalSurcharge, 108, "A0100",
       ProtocolStatus::SubtotalSurchargeInForce},
      {"108 second discount", SubtotalDiscount, 108, "d" + Amount14(100),
       ProtocolStatus::SubtotalDiscountInForce},
      {"108 zero surcharge percentage", Subtotal, 108, "A0000",
       ProtocolStatus::ZeroSubtotalSurcharge},
      {"108 zero discount percentage", Subtotal, 108, "D0000",
       ProtocolStatus::ZeroSubtotalDiscount},
      {"108 zero surcharge value", Subtotal, 108, "a" + Amount14(0),
       ProtocolStatus::ZeroSubtotalSurcharge},
      {"108 zero discount value", Subtotal, 108, "d" + Amount14(0),
       ProtocolStatus::ZeroSubtotalDiscount},
      {"108 length", Subtotal, 108, "a01", ProtocolStatus::WrongLength},
      {"108 on a withdrawal", WithdrawalSubtotal, 108, "d" + Amount14(100),
       ProtocolStatus::AdjustmentOnWithdrawalReceipt},
      {"108 discount above the total", Subtotal, 108, "d" + Amount14(5000),
       ProtocolStatus::Accepted},
      {"109 without subtotal", Two, 109, "A", ProtocolStatus::SubtotalStageNotOpen},
      {"109 letter", Subtotal, 109, "X", ProtocolStatus::InvalidParameter},
      {"109 nothing to cancel", Subtotal, 109, "d", ProtocolStatus::NoSubtotalAdjustmentToCancel},
      {"110 without subtotal", Two, 110, "", ProtocolStatus::SubtotalStageNotOpen},
      {"110 length", Subtotal, 110, "x", ProtocolStatus::WrongLength},
  });
}

TEST_F(NonFiscalRefusals, OperationCommands) {
  const std::string value = "00000100";
  RunCases({
      {"116 not digits", Two, 116, "00x1", ProtocolStatus::NotDigits},
      {"116 in the subtotal stage", Subtotal, 116, "0001", ProtocolStatus::SubtotalStageOpen},
      {"116 beyond the last operation", Two, 116, "0003", ProtocolStatus::ItemOutOfReach},
      {"116 cancelled", FirstCancelled, 116, "0001", ProtocolStatus::ItemCancelledOrAbsent},
      {"117 length", Two, 117, "D001100", ProtocolStatus::WrongLength},
      {"117 in the subtotal stage", Subtotal, 117, "D0011000", ProtocolStatus::SubtotalStageOpen},
      {"117 letter", Two, 117, "X0011000", ProtocolStatus::InvalidAdjustment},
      {"117 percentage not digits", Two, 117, "D00110x0", ProtocolStatus::NotDigits},
      {"117 zero percentage", Two, 117, "D0010000", ProtocolStatus::InvalidAdjustment},
      {"117 value not digits", Two, 117, "D001" + value.substr(1) + "x", ProtocolStatus::NotDigits},
      {"117 beyond the last operation", Two, 117, "D0031000", ProtocolStatus::ItemOutOfReach},
      {"117 cancelled", FirstCancelled, 117, "D0011000", ProtocolStatus::ItemCancelledOrAbsent},
      {"117 on a withdrawal", Withdrawal, 117, "D0011000",
       ProtocolStatus::AdjustmentOnWithdrawalOperation},
      {"117 on a supply", Supply, 117, "A0011000", ProtocolStatus::AdjustmentOnWithdrawalOperation},
      {"117 second surcharge", Adjusted, 117, "A0020100", ProtocolStatus::ItemHasSurcharge},
      {"117 second discount", Adjusted, 117, "D0010100", ProtocolStatus::ItemHasDiscount},
      {"117 value of the whole operation", Two, 117, "D001" + std::string("00001000"),
       ProtocolStatus::ItemAdjustmentNotBelowItem},
      {"117 zero value", Two, 117, "D001" + std::string("00000000"),
       ProtocolStatus::InvalidAdjustment},
      {"117 value below the operation", Two, 117, "D001" + std::string("00000999"),
       ProtocolStatus::Accepted},
      {"118 length", Adjusted, 118, "A00", ProtocolStatus::WrongLength},
      {"118 in the subtotal stage", Subtotal, 118, "A001", ProtocolStatus::SubtotalStageOpen},
      {"118 letter", Adjusted, 118, "X002", ProtocolStatus::InvalidAdjustment},
      {"118 not digits", Adjusted, 118, "A0x2", ProtocolStatus::NotDigits},
      {"118 without operations", Empty, 118, "A001", ProtocolStatus::AdjustmentCancelWithoutItems},
      {"118 beyond the last operation", Adjusted, 118, "A003", ProtocolStatus::ItemOutOfReach},
      {"118 cancelled", FirstCancelled, 118, "D001", ProtocolStatus::ItemCancelledOrAbsent},
      {"118 on a withdrawal", Withdrawal, 118, "D001",
       ProtocolStatus::AdjustmentCancelOnWithdrawalOperation},
      {"118 no surcharge", Adjusted, 118, "A001", ProtocolStatus::NoItemSurchargeToCancel},
      {"118 no discount", Adjusted, 118, "D002", ProtocolStatus::NoItemDiscountToCancel},
      {"118 lower case", Adjusted, 118, "d001", ProtocolStatus::Accepted},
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
      {"81 too long", Two, 81, Rep(' ', 140), ProtocolStatus::WrongLength},
      {"81 no receipt", [](ReceiptFixture& f) { f.fd->coo = 5; }, 81, "",
       ProtocolStatus::NotLastDocument},
      {"81 another document followed", anotherDocument, 81, "", ProtocolStatus::NotLastDocument},
      {"81 closed receipt of no value", zeroTotal, 81, "", ProtocolStatus::ZeroDocumentTotal},
      {"81 open receipt", Empty, 81, "", ProtocolStatus::Accepted},
      {"81 closed receipt", Closed, 81, "", ProtocolStatus::Accepted},
  });
}

// In a replay the subtotal stage does not refuse the totalization: the
// printer accepted it.
TEST_F(NonFiscalRefusals, ReplayAcceptsTotalizationAfterSubtotal) {
  Subtotal(*this);
  EXPECT_EQ(Run(79, Rep('0', 29), false), ProtocolStatus::SubtotalStageOpen);
  fd->SetInstanceType(kInstanceSilentReplay);
  EXPECT_EQ(Run(79, Rep('0', 29), false), ProtocolStatus::Accepted);
  EXPECT_EQ(last.Code(), 185);
  EXPECT_TRUE(fd->closingStarted);
}

}  // namespace
}  // namespace teskmfd
