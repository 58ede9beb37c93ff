// One-shot non-fiscal receipt (command 25): a whole receipt of one operation
// and its payments, issued by a single command.
//
// Parameters:
//   2..3    totalizer: 01..30, "SA" (Sangria) or "SU" (Suprimento); a '#' in
//           byte 2 reads as '0'
//   4..17   amount (14 digits, 2 decimals)
//   then n = 0..5 payment blocks of 30 bytes: a 16-character payment method
//   name and a 14-digit amount (2 decimals); length 18 + 30 * n, below 169.
// Short forms: length 18 (no payment block) is completed with the name of
// payment method 0 and the whole amount, length 34 (a name without amount)
// with the whole amount.
//
// The receipt is the script 77 (no buyer data), 78, 185 (no adjustment), one
// 178 per payment block, 34.  The Fiscal stage runs the script's Fiscal
// handlers and the Print stage its Print handlers, in order, on one temporary
// command that carries the times of command 25.
//
// Scratch area: the script's own handlers use bytes 0..13; the script is kept
// from byte 32: 32 the number of payments, 33 the totalizer number (0..29),
// 34..47 the amount's 14 digits, then per payment one byte of method and 12
// of amount.
#include <cstring>

#include "documents/coupon_helpers.h"
#include "documents/nonfiscal_helpers.h"
#include "documents/scratch_layout.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/text_helpers.h"

namespace teskmfd {

namespace {

constexpr unsigned kBlockFirst = 18, kBlockSize = 30, kBlockName = 16, kBlockAmount = 14;
constexpr unsigned kMaxLength = 169;  // lengths must stay below it

// The totalizer number (0..29) that bytes 2..3 name, or -1 for an invalid one.
int OneShotTotalizer(const FiscalCommand& c) {
  const char hi = c.buffer[2] == '#' ? '0' : static_cast<char>(c.buffer[2]);
  const char lo = static_cast<char>(c.buffer[3]);
  if (hi == 'S' && lo == 'A') return kSangria;
  if (hi == 'S' && lo == 'U') return kSuprimento;
  const char digits[2] = {hi, lo};
  if (!CheckAsciiNum(digits, 2)) return -1;
  const unsigned n = Ascii2Byte(digits);
  if (n == 0 || n > kNonFiscalSlots) return -1;
  return static_cast<int>(n - 1);
}

Financial Amount(const FiscalCommand& c, unsigned offset) {
  Financial v = Digits(c, offset, kBlockAmount);
  v *= Financial(100);
  return v;
}

unsigned ScriptSteps(const PassArea& p) { return 4u + p[kScriptPayments]; }

// Step `step` of the stored script, written into `c` (whose times are kept).
void ScriptCommand(const PassArea& p, unsigned step, FiscalCommand& c) {
  const std::uint8_t lead = c.buffer[0];
  std::memset(c.buffer, 0, sizeof c.buffer);
  c.buffer[0] = lead;
  const unsigned payments = p[kScriptPayments];
  if (step == 0) {
    c.buffer[1] = 77;
    c.length = 2;
  } else if (step == 1) {
    c.buffer[1] = 78;
    Byte2Ascii(reinterpret_cast<char*>(c.buffer + 2),
               static_cast<unsigned char>(p[kScriptTotalizer] + 1));
    std::memcpy(c.buffer + 4, p.data() + kScriptAmount, kBlockAmount);
    c.length = 18;
  } else if (step == 2) {
    c.buffer[1] = 185;
    c.length = kTotalLength;
  } else if (step < 3 + payments) {
    const unsigned at = kScriptFirstPayment + kScriptPaymentSize * (step - 3);
    c.buffer[1] = 178;
    c.buffer[kPaymentMethod] = p[at];
    SetFinancial(c, kPaymentAmount, p.GetFinancial(at + 1));
    c.buffer[kPaymentInstalments] = 1;
    c.length = kPaymentLength;
  } else {
    c.buffer[1] = 34;
    c.length = 2;
  }
}

}  // namespace

ProtocolStatus FiscalData::CheckComprovanteNaoFiscalNaoVinculado(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length <= 17) return ProtocolStatus::WrongLength;
  // The short forms pay the whole amount (with method 0 when no name came).
  if (command.length == kBlockFirst) {
    std::memcpy(command.buffer + kBlockFirst, paymentMethods[0].name, kBlockName);
  }
  if (command.length == kBlockFirst || command.length == kBlockFirst + kBlockName) {
    std::memcpy(command.buffer + kBlockFirst + kBlockName, command.buffer + 4, kBlockAmount);
    command.length = kBlockFirst + kBlockSize;
  }
  if ((command.length - kBlockFirst) % kBlockSize != 0 || command.length >= kMaxLength) {
    return ProtocolStatus::WrongLength;
  }

  const int t = OneShotTotalizer(command);
  if (t < 0) return ProtocolStatus::TotalizerOutOfRange;
  if (t < static_cast<int>(kNonFiscalTotals) && nonFiscalNames[t][0] == 0) {
    return ProtocolStatus::TotalizerNotProgrammed;
  }
  if (!CheckAsciiNum(Text(command, 4), kBlockAmount)) return ProtocolStatus::NotDigits;
  const Financial amount = Amount(command, 4);
  if (!amount) return ProtocolStatus::ZeroOperationAmount;

  const unsigned blocks = (command.length - kBlockFirst) / kBlockSize;
  Financial paid;
  for (unsigned i = blocks; i-- > 0;) {
    const unsigned at = kBlockFirst + kBlockSize * i;
    if (!CheckAscii(Text(command, at), kBlockName)) return ProtocolStatus::InvalidCharacter;
    if (!CheckAsciiNum(Text(command, at + kBlockName), kBlockAmount)) {
      return ProtocolStatus::NotDigits;
    }
    if (FPCheck(Text(command, at)) < 0) return ProtocolStatus::PaymentMethodNotProgrammed;
    paid += Amount(command, at + kBlockName);
  }
  if (paid != amount) return ProtocolStatus::PaymentsDoNotAddUp;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalComprovanteNaoFiscalNaoVinculado(FiscalCommand& command) {
  const int t = OneShotTotalizer(command);
  if (t < 0 || command.length < kBlockFirst || command.length >= kMaxLength) return true;
  const unsigned blocks = (command.length - kBlockFirst) / kBlockSize;

  pass().Clear(0, kScriptCleared);
  pass()[kScriptPayments] = static_cast<std::uint8_t>(blocks);
  pass()[kScriptTotalizer] = static_cast<std::uint8_t>(t);
  std::memcpy(pass().data() + kScriptAmount, command.buffer + 4, kBlockAmount);
  for (unsigned i = 0; i < blocks; ++i) {
    const unsigned at = kBlockFirst + kBlockSize * i;
    const int method = FPCheck(Text(command, at));
    const unsigned stored = kScriptFirstPayment + kScriptPaymentSize * i;
    pass()[stored] = static_cast<std::uint8_t>(method < 0 ? 0xFF : method);
    pass().SetFinancial(stored + 1, Amount(command, at + kBlockName));
  }

  FiscalCommand step = command;
  for (unsigned i = 0; i < ScriptSteps(pass()); ++i) {
    ScriptCommand(pass(), i, step);
    const FunctionEntry* entry = SelectEntry(functions(), step);
    (this->*(entry->fiscal))(step);
  }
  return true;
}

bool FiscalData::PrintComprovanteNaoFiscalNaoVinculado(FiscalCommand& command) {
  FiscalCommand step = command;
  for (unsigned i = 0; i < ScriptSteps(pass()); ++i) {
    ScriptCommand(pass(), i, step);
    const FunctionEntry* entry = SelectEntry(functions(), step);
    (this->*(entry->print))(step);
  }
  command.endTime = step.endTime;
  return true;
}

}  // namespace teskmfd
