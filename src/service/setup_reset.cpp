// Configuration reset, code 101: the configuration goes back to its
// defaults, from the report names up to the day's counters (bytes 257 to
// 1942 of the state): names, tax rates, payment methods, cliché, ECF and
// store numbers, currency, spacing and settings.  Firmware before 01.00.02
// leaves the spacing at 0.
#include <cstddef>
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr std::size_t kResetFrom = 257;  // reportNames
constexpr std::size_t kResetTo = 1942;   // the last byte before cnfCancelCount
static_assert(kResetFrom == offsetof(FiscalState, reportNames));
static_assert(kResetTo + 1 == offsetof(FiscalState, cnfCancelCount));

}  // namespace

bool FiscalData::FiscalZeraConfiguracoes(FiscalCommand&) {
  std::memset(Bytes() + kResetFrom, 0, kResetTo - kResetFrom + 1);
  Init();
  WriteDefaultCliche();
  if (VersionHigherOrEqualThan("010002")) {
    lineSpacing = 18;
    couponSpacing = 4;
    taxRates[kTaxRates - 1].isIss = 1;
  }
  SetNewDefaultConfigurations();
  return true;
}

bool FiscalData::PrintZeraConfiguracoes(FiscalCommand&) {
  CenterExpand("Configura\x87\xE4" "es Zeradas", '*', kPaperWidth);  // Configurações Zeradas
  printf("\n\n\n");
  return true;
}

}  // namespace teskmfd
