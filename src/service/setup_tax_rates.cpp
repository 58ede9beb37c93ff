// Tax rates (code 36) and their ICMS/ISS binding (code 38).
//
//   36  byte 2 the number n of rates (a byte value, not a digit), bytes 3-66
//       sixteen rates of four digits in hundredths of a percent; the first
//       n replace the table, the rest become 0; the kind of each rate stays
//   38  bytes 2-17, one per rate: odd = ISS, even = ICMS; from firmware
//       01.00.02 on, sixteen rates may not all be of one kind
// Only the binding prints: the ICMS rates on one line, the ISS rates on the
// next.
#include "fiscal/fiscal_data.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kRatesFrom = 3;
constexpr unsigned kRateDigits = 4;

// The programmed rates, never more than the table holds.
unsigned RateCount(const FiscalData& state) {
  return state.taxRateCount < kTaxRates ? state.taxRateCount : kTaxRates;
}

}  // namespace

ProtocolStatus FiscalData::CheckTrocaSituacaoTributaria(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (command.length != kRatesFrom + kTaxRates * kRateDigits) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(reinterpret_cast<const char*>(command.buffer + kRatesFrom),
                     kTaxRates * kRateDigits) ||
      command.buffer[2] > kTaxRates) {
    return ProtocolStatus::NotDigits;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalTrocaSituacaoTributaria(FiscalCommand& command) {
  const unsigned n = command.buffer[2] < kTaxRates ? command.buffer[2] : kTaxRates;
  for (unsigned i = 0; i < kTaxRates; ++i) {
    const char* digits = reinterpret_cast<const char*>(command.buffer + kRatesFrom + kRateDigits * i);
    taxRates[i].rate = i < n ? Ascii2Card16(digits, kRateDigits) : 0;
  }
  taxRateCount = static_cast<std::uint8_t>(n);
  return true;
}

ProtocolStatus FiscalData::CheckVinculacaoIss(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (command.length != 2 + kTaxRates) return ProtocolStatus::WrongLength;
  if (VersionHigherOrEqualThan("010002") && taxRateCount == kTaxRates) {
    unsigned odd = 0;
    for (unsigned i = 0; i < kTaxRates; ++i) odd += command.buffer[2 + i] & 1;
    if (odd == 0 || odd == kTaxRates) return ProtocolStatus::SixteenRatesOfOneKind;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalVinculacaoIss(FiscalCommand& command) {
  for (unsigned i = 0; i < RateCount(*this); ++i) taxRates[i].isIss = command.buffer[2 + i] & 1;
  return true;
}

bool FiscalData::PrintVinculacaoIss(FiscalCommand&) {
  const unsigned count = RateCount(*this);
  for (int pass = 0; pass < 2; ++pass) {
    const bool iss = pass == 1;
    for (unsigned i = 0; i < count; ++i) {
      if ((taxRates[i].isIss != 0) != iss) continue;
      const unsigned rate = taxRates[i].rate;
      printf(iss ? "S%.2d,%.2d%% " : "T%.2d,%.2d%% ", static_cast<int>(rate / 100),
             static_cast<int>(rate % 100));
    }
    printf(iss ? "\n\n" : "\n");
  }
  return true;
}

}  // namespace teskmfd
