// Currency symbol (code 1), new tax rate (code 7) and summer time (code 18).
//
//   1   bytes 2-3 the currency symbol printed before '$'
//   7   bytes 2-5 the rate in hundredths of a percent, byte 6 its kind
//       (odd: ISS, even: ICMS); the rate is appended to the rate table
//   18  no parameters: summer time in, or out
// Each prints one programming line.
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

const char* Param(const FiscalCommand& command, unsigned at) {
  return reinterpret_cast<const char*>(command.buffer + at);
}

bool Odd(std::uint8_t b) { return (b & 1) != 0; }

}  // namespace

// ---- currency symbol, code 1 --------------------------------------------------

ProtocolStatus FiscalData::CheckPrgMoeda(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (command.length != 4) return ProtocolStatus::WrongLength;
  if (!CheckAscii(Param(command, 2), 2)) return ProtocolStatus::InvalidCharacter;
  if (std::memcmp(currencySymbol, command.buffer + 2, 2) == 0) {
    return ProtocolStatus::AlreadyProgrammed;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalPrgMoeda(FiscalCommand& command) {
  std::memcpy(currencySymbol, command.buffer + 2, 2);
  return true;
}

bool FiscalData::PrintPrgMoeda(FiscalCommand&) {
  printf(FI_msgMoeda, currencySymbol[0], currencySymbol[1]);
  return true;
}

// ---- new tax rate, code 7 -----------------------------------------------------

ProtocolStatus FiscalData::CheckAdAliquota(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (command.length != 7) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Param(command, 2), 5)) return ProtocolStatus::NotDigits;
  // The table holds 16 rates; a full table refuses whatever the firmware.
  if (taxRateCount >= kTaxRates) return ProtocolStatus::TaxRateTableFull;
  if (VersionHigherOrEqualThan("010002") && taxRateCount == kTaxRates - 1) {
    // The last free rate must not make all sixteen of one kind.
    const bool iss = Odd(command.buffer[6]);
    bool allOfKind = true;
    for (unsigned i = 0; i < kTaxRates - 1; ++i) {
      if ((taxRates[i].isIss != 0) != iss) allOfKind = false;
    }
    if (allOfKind) return iss ? ProtocolStatus::SixteenIssRates : ProtocolStatus::SixteenIcmsRates;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalAdAliquota(FiscalCommand& command) {
  if (taxRateCount >= kTaxRates) return false;
  TaxRate& r = taxRates[taxRateCount];
  r.rate = Ascii2Card16(Param(command, 2), 4);
  r.isIss = Odd(command.buffer[6]) ? 1 : 0;
  ++taxRateCount;
  return true;
}

bool FiscalData::PrintAdAliquota(FiscalCommand& command) {
  const std::uint8_t* b = command.buffer;
  printf(Odd(b[6]) ? FI_msgAdAliqIss : FI_msgAdAliqIcms, b[2], b[3], b[4], b[5]);
  return true;
}

// ---- summer time, code 18 -----------------------------------------------------

ProtocolStatus FiscalData::CheckPrgVerao(FiscalCommand& command) {
  return CheckDefault(command);
}

bool FiscalData::FiscalPrgVerao(FiscalCommand&) {
  summerTimeMark = summerTimeMark == 'V' ? ' ' : 'V';
  return true;
}

bool FiscalData::PrintPrgVerao(FiscalCommand& command) {
  CalendarRtc when;
  GetDocTime(when, command);
  char date[20];
  when.DateTime(date);
  const char mark = SummerTimeMark();
  printf(mark == 'V' ? FI_msgPrgVeraoIn : FI_msgPrgVeraoOut, date, mark);
  return true;
}

}  // namespace teskmfd
