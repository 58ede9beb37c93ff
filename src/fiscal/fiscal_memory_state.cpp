// The fiscal memory and the fiscal state: what the state takes from the
// memory (identity, index, currency, counters of a new printer) and what the
// memory's cells take from the state (a reduction, a CNPJ/IE programming),
// and the fiscal memory index that the commands writing the memory carry.
//
// These members of MemoriaFiscal and FiscalData are defined here, in the
// fiscal layer, because they need the state's layout; the fiscal memory
// itself knows only its cells.
#include <cstddef>
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/fiscal_state.h"
#include "fiscalmem/fiscal_memory.h"
#include "journal/fiscal_command.h"

namespace teskmfd {

FiscalMemoryStatus MemoriaFiscal::RestoreMFData(FiscalState& fd) {
  MfStateBlock block;
  const FiscalMemoryStatus status = RestoreMFData(block);
  static_assert(offsetof(FiscalState, mfIndex) == 4 && sizeof(block) == 196 - 4);
  std::memcpy(fd.Bytes() + offsetof(FiscalState, mfIndex), &block, sizeof(block));
  return status;
}

namespace {

bool Printable(const char* s, int n) {
  for (int i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

void CopyCurrency(char* dst, const char* src) {
  if (Printable(src, 2)) std::memcpy(dst, src, 2);
  else std::memcpy(dst, " R", 2);
}

}  // namespace

bool MemoriaFiscal::RestoreCFGMoeda(FiscalState& fd) {
  SCelulaMFOriginal cell;
  if (ReadCelRedZ(cell, mfData.lastCNPJ_IE) != kMfCellValid || cell.header.kind != kCelCNPJ_IE) {
    return false;
  }
  CopyCurrency(fd.currencySymbol, cell.cnpjIe.currencySymbol);
  return true;
}

FiscalMemoryStatus MemoriaFiscal::RestoreFiscalData(FiscalState& fd) {
  fd.Clear();
  RestoreIndexes();
  const FiscalMemoryStatus status = RestoreMFData(fd);

  SCelulaMFOriginal cell;
  SCelulaCNPJ_IE cnpj{};
  if (ReadCelRedZ(cell, mfData.lastCNPJ_IE) == kMfCellValid && cell.header.kind == kCelCNPJ_IE) {
    cnpj = cell.cnpjIe;
  }
  CopyCurrency(fd.currencySymbol, cnpj.currencySymbol);
  fd.cnpjIeState = (cnpj.state == 2 || cnpj.state == 3) ? cnpj.state : 3;

  if (status != FiscalMemoryStatus::Uninitialised &&
      status != FiscalMemoryStatus::NoCartridgeSerial && status != FiscalMemoryStatus::NoUser) {
    // Newest first: the last reduction (or a CNPJ/IE, which starts a user at
    // zero) gives CRZ, COO and grand total; the first cell with a CRO gives it.
    bool counters = false;
    bool timeTaken = false;
    SCellHeader h;
    for (int i = mfData.usedMain - 1; i >= 0; --i) {
      if (counters && fd.cro != 0 && timeTaken) break;
      if (ReadHeader(h, i) != kMfCellValid) continue;
      if (!timeTaken) {
        timeTaken = true;
        if (fd.lastRecordedTime == 0) fd.lastRecordedTime = h.time;
      }
      if (ReadCelRedZ(cell, i) != kMfCellValid) continue;
      switch (cell.header.kind) {
        case kCelReducaoZ:
          if (!counters) {
            counters = true;
            fd.crz = cell.header.crz;
            fd.coo = cell.reducao.coo;
            fd.grandTotal = cell.reducao.grandTotal;
            if (fd.cro == 0) fd.cro = cell.reducao.cro;
          }
          break;
        case kCelCNPJ_IE:
          if (!counters) {
            counters = true;
            fd.crz = cell.header.crz;
            fd.coo = 0;
            fd.grandTotal = Financial();
            if (fd.cro == 0) fd.cro = cell.cnpjIe.cro;
          }
          break;
        case kCelIntervencao:
          if (fd.cro == 0) fd.cro = cell.intervencao.cro;
          break;
        default:
          break;
      }
    }
  }
  fd.cfd = mfData.usedLeituraMFD;
  fd.checksum = fd.MakeCS();
  return status;
}

void MemoriaFiscal::FillReducaoZ(const FiscalState& fd, SCelulaReducaoZ& z) {
  z = SCelulaReducaoZ{};
  z.summerTime = fd.summerTimeMark == 'V' ? 'V' : ' ';
  z.coo = fd.coo;
  z.cro = fd.cro;
  static_assert(sizeof(z.partials) / sizeof(z.partials[0]) == kTaxSlots);
  static_assert(sizeof(z.taxRates) / sizeof(z.taxRates[0]) == kTaxRates);
  for (unsigned s = 0; s < kTaxSlots; ++s) z.partials[s] = fd.dayTotals.partial[s];
  z.adjustments[kAdjDiscountIcms] = fd.dayTotals.discountIcms;
  z.adjustments[kAdjDiscountIss] = fd.dayTotals.discountIss;
  z.adjustments[kAdjSurchargeIcms] = fd.dayTotals.surchargeIcms;
  z.adjustments[kAdjSurchargeIss] = fd.dayTotals.surchargeIss;
  z.adjustments[kAdjCancelIcms] = fd.dayTotals.cancelIcms;
  z.adjustments[kAdjCancelIss] = fd.dayTotals.cancelIss;
  z.nonFiscal = fd.dayNonFiscal.TotalLiquido();
  z.grandTotal = fd.grandTotal;
  for (unsigned i = 0; i < kTaxRates; ++i) {
    z.taxRates[i] = fd.taxRates[i].rate;
    z.isIss[i] = fd.taxRates[i].isIss;
  }
}

void MemoriaFiscal::FillCNPJ_IE(const FiscalState& fd, SCelulaCNPJ_IE& c) {
  c = SCelulaCNPJ_IE{};
  c.summerTime = static_cast<std::uint8_t>(fd.summerTimeMark == 'V' ? 'V' : ' ');
  c.cro = fd.cro;
  std::memcpy(c.cnpj, fd.cnpj, sizeof(c.cnpj));
  std::memcpy(c.ie, fd.ie, sizeof(c.ie));
  std::memcpy(c.im, fd.im, sizeof(c.im));
  std::memcpy(c.gtSymbols, fd.gtSymbols, sizeof(c.gtSymbols));
  c.emissionMode = static_cast<std::uint8_t>(fd.emissionMode);
  std::memcpy(c.uf, fd.uf, sizeof(c.uf));
  std::memcpy(c.currencySymbol, fd.currencySymbol, sizeof(c.currencySymbol));
  c.state = fd.cnpjIeState;
}

// ---- Fiscal memory index trailer ------------------------------------------

namespace {
constexpr std::size_t kIndexTrailerSize = 22;
}

bool FiscalData::SaveIndexMF(FiscalCommand& command) const {
  static_assert(sizeof(mfIndex) == kIndexTrailerSize);
  if (command.length > kCommandBufferSize - kIndexTrailerSize) return false;
  std::memcpy(command.buffer + command.length, &mfIndex, kIndexTrailerSize);
  command.length = static_cast<std::uint16_t>(command.length + kIndexTrailerSize);
  return true;
}

bool FiscalData::RestoreIndexMF(FiscalCommand& command) {
  if (command.length < kIndexTrailerSize || command.length > kCommandBufferSize) return false;
  std::memcpy(&mfIndex, command.buffer + command.length - kIndexTrailerSize, kIndexTrailerSize);
  return true;
}

}  // namespace teskmfd
