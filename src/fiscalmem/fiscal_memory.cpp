#include "fiscalmem/fiscal_memory.h"

#include <cstring>


namespace teskmfd {

namespace {

constexpr int kSearchStepLimit = 64;  // a binary search over 2047 cells needs 12
constexpr int kWriteRetries = 4;      // moves to the next cell after a failed write

bool InRange(int i, const MfArea& area) { return i >= 0 && i < area.cells; }

SCellHeader MakeHeader(std::uint8_t kind, const MfStamp& stamp) {
  SCellHeader h{};
  h.crz = stamp.crz;
  h.kind = kind;
  h.time = stamp.time;
  return h;
}

// Reads a small cell of an area: 5 out of range, else the cell's check.
template <typename Cell>
int ReadSmall(const DdMf& device, const MfArea& area, Cell& cell, int i) {
  static_assert(sizeof(Cell) <= 241);
  cell = {};
  if (!InRange(i, area) || area.cellSize != sizeof(Cell)) return kMfCellDamaged;
  device.Read(area.CellOffset(static_cast<std::uint32_t>(i)), &cell, sizeof(cell));
  return CheckCell(&cell, sizeof(cell));
}

// Finds the first free cell of an area by binary search; isEmpty(i) must
// answer false for i outside the area.  The free cell is a candidate whose
// predecessor is written and whose next ten cells (below `tenLimit`, or below
// the current high bound when tenBelowHigh) are empty.  Returns the final
// candidate; `emptyAtEnd` tells whether it was empty.
//
// A short empty run inside written cells (a damaged image) can make the bounds
// swing between two cells for ever.  After the step limit the first free run
// is looked for from the start instead: the first empty cell followed by ten
// empty ones (or by the end of the area).
template <typename IsEmpty>
int SearchFree(int start, int high, int tenLimit, bool prevAtZeroEmpty, bool tenBelowHigh,
               IsEmpty isEmpty, bool& emptyAtEnd) {
  int low = 0;
  int a = start;
  emptyAtEnd = false;
  for (int step = 1;; ++step) {
    if (step > kSearchStepLimit) {
      for (int i = 0; i < tenLimit; ++i) {
        if (!isEmpty(i)) continue;
        int k = i + 1;
        while (k <= i + 10 && k < tenLimit && isEmpty(k)) ++k;
        if (k > i + 10 || k >= tenLimit) {
          emptyAtEnd = true;
          return i;
        }
        i = k;  // k is written: the run cannot start before it
      }
      emptyAtEnd = false;
      return tenLimit - 1;
    }
    int next;
    bool empty = isEmpty(a);
    emptyAtEnd = empty;
    if (empty) {
      bool prevEmpty = (a == 0 && prevAtZeroEmpty) ? true : isEmpty(a - 1);
      if (prevEmpty) {
        high = a;
        next = (low + a) / 2;
      } else {
        int limit = tenBelowHigh ? high : tenLimit;
        bool confirmed = true;
        for (int k = a + 1; k <= a + 10 && k < limit; ++k) {
          if (!isEmpty(k)) {
            confirmed = false;
            break;
          }
        }
        if (confirmed) break;
        low = a;
        next = (low + high + 1) / 2;
      }
    } else {
      low = a;
      next = (low + high + 1) / 2;
    }
    if (next == a) break;
    a = next;
  }
  return a;
}

// Used-count rule of the index check: a full area has its last cell written;
// otherwise cell n is empty, cell n - 1 written and cell n + 1 empty.
template <typename IsEmpty>
bool CountConsistent(int n, int cells, IsEmpty isEmpty) {
  if (n == cells) return !isEmpty(cells - 1);
  if (!isEmpty(n)) return false;
  if (n > 0 && isEmpty(n - 1)) return false;
  if (n + 1 < cells && !isEmpty(n + 1)) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening

FiscalMemoryStatus MemoriaFiscal::Init(const DumpSource& source) {
  source_ = source;
  return Init();
}

FiscalMemoryStatus MemoriaFiscal::Init() {
  device.Init(source_);
  RestoreIndexes();
  return GetStatus(false);
}

FiscalMemoryStatus MemoriaFiscal::InitBlank() {
  device.OpenBlank();
  RestoreIndexes();
  return GetStatus(false);
}

FiscalMemoryStatus MemoriaFiscal::InitImage(const std::uint8_t* stored, std::size_t n,
                                            bool writable) {
  device.OpenImage(stored, n, writable);
  RestoreIndexes();
  return GetStatus(false);
}

void MemoriaFiscal::ClearWorkArea() { std::memset(workArea, 0, sizeof(workArea)); }

// ---------------------------------------------------------------------------
// Cell reads

bool MemoriaFiscal::ReadMainRaw(SCelulaMFCompactada& raw, int i) {
  raw = {};
  if (!InRange(i, kAreaMain)) return false;
  device.Read(kAreaMain.CellOffset(static_cast<std::uint32_t>(i)), &raw, sizeof(raw));
  return true;
}

namespace {
int UnpackRead(SCelulaMFOriginal& cell, const SCelulaMFCompactada& raw) {
  if (CheckCell(&raw, sizeof(raw)) == kMfCellEmpty) {
    cell = {};
    return kMfCellEmpty;
  }
  if (!UnpackMF(cell, raw)) return kMfCellDamaged;
  return cell.crcOk ? kMfCellValid : kMfCellDamaged;
}
}  // namespace

int MemoriaFiscal::ReadCelInicial(SCelulaMFOriginal& cell, int i) {
  cell = {};
  if (!InRange(i, kAreaInicial)) return kMfCellDamaged;
  SCelulaMFCompactada raw;
  device.Read(kAreaInicial.CellOffset(static_cast<std::uint32_t>(i)), &raw, sizeof(raw));
  return UnpackRead(cell, raw);
}

int MemoriaFiscal::ReadCelRedZ(SCelulaMFOriginal& cell, int i) {
  cell = {};
  SCelulaMFCompactada raw;
  if (!ReadMainRaw(raw, i)) return kMfCellDamaged;
  return UnpackRead(cell, raw);
}

int MemoriaFiscal::ReadHeader(SCellHeader& header, int i) {
  header = {};
  if (!InRange(i, kAreaMain)) return kMfCellDamaged;
  device.Read(kAreaMain.CellOffset(static_cast<std::uint32_t>(i)), &header, sizeof(header));
  const auto* p = reinterpret_cast<const std::uint8_t*>(&header);
  for (std::size_t k = 0; k < sizeof(header); ++k) {
    if (p[k]) return kMfCellValid;
  }
  return kMfCellEmpty;
}

int MemoriaFiscal::ReadCelNSMFD(SNumeroSerieMFD& cell, int i) {
  return ReadSmall(device, kAreaNSMFD, cell, i);
}
int MemoriaFiscal::ReadCelLeituraMFD(SLeituraMFD& cell, int i) {
  return ReadSmall(device, kAreaLeituraMFD, cell, i);
}
int MemoriaFiscal::ReadCelVersao(SVersaoFirmware& cell, int i) {
  return ReadSmall(device, kAreaVersao, cell, i);
}
int MemoriaFiscal::ReadCelStatusMFD(SCelulaStatusMFD& cell, int i) {
  return ReadSmall(device, kAreaStatusMFD, cell, i);
}

bool MemoriaFiscal::GetPrinterInfo(SPrinterInfo& block) {
  SCelulaMFOriginal cell;
  for (int i = 0; i < kAreaInicial.cells; ++i) {
    if (ReadCelInicial(cell, i) == kMfCellValid && cell.header.kind == kCelInicial) {
      block = cell.printerInfo;
      return true;
    }
  }
  block = {};
  return false;
}

bool MemoriaFiscal::GetPrinterInfo(char* block89) {
  SPrinterInfo info;
  bool found = GetPrinterInfo(info);
  if (found) std::memcpy(block89, &info, sizeof(info));
  return found;
}

std::uint32_t MemoriaFiscal::Dump(std::uint32_t offset, void* buffer, std::uint32_t n) const {
  return device.Dump(offset, buffer, n);
}

// ---------------------------------------------------------------------------
// Index

void MemoriaFiscal::RestoreIndexes() {
  mfData = MfData{};
  mfData.usedNSMFD = kAreaNSMFD.cells;
  mfData.usedMain = kAreaMain.cells;
  mfData.usedLeituraMFD = kAreaLeituraMFD.cells;
  mfData.usedVersao = kAreaVersao.cells;
  SPrinterInfo info;
  if (!GetPrinterInfo(info)) return;

  SNumeroSerieMFD ns;
  for (int i = 0; i < kAreaNSMFD.cells; ++i) {
    int r = ReadCelNSMFD(ns, i);
    if (r == kMfCellEmpty) {
      if (i == kAreaNSMFD.cells - 1 || ReadCelNSMFD(ns, i + 1) == kMfCellEmpty) {
        mfData.usedNSMFD = static_cast<std::uint16_t>(i);
        break;
      }
    } else if (r == kMfCellValid) {
      mfData.lastNSMFD = static_cast<std::uint16_t>(i);
    }
  }
  RestoreMainIndex();
  RestoreLeituraIndex();
  RestoreVersaoIndex();
}

void MemoriaFiscal::RestoreMainIndex() {
  SCellHeader h;
  auto isEmpty = [&](int i) { return ReadHeader(h, i) == kMfCellEmpty; };
  bool emptyAtEnd = false;
  int a = SearchFree(1023, kAreaMain.cells - 1, kAreaMain.cells, false, false, isEmpty,
                     emptyAtEnd);
  if (emptyAtEnd) mfData.usedMain = static_cast<std::uint16_t>(a);
  for (int i = 0; i < mfData.usedMain; ++i) {
    if (ReadHeader(h, i) != kMfCellValid) continue;
    switch (h.kind) {
      case kCelIntervencao: mfData.lastIntervencao = static_cast<std::uint16_t>(i); break;
      case kCelReducaoZ: mfData.lastReducao = static_cast<std::uint16_t>(i); break;
      case kCelCNPJ_IE:
        mfData.lastCNPJ_IE = static_cast<std::uint16_t>(i);
        ++mfData.cnpjCount;
        break;
      default: break;
    }
  }
}

void MemoriaFiscal::RestoreLeituraIndex() {
  SLeituraMFD cell;
  auto isEmpty = [&](int i) { return ReadCelLeituraMFD(cell, i) == kMfCellEmpty; };
  bool emptyAtEnd = false;
  int a = SearchFree(499, kAreaLeituraMFD.cells - 1, kAreaLeituraMFD.cells, true, true, isEmpty,
                     emptyAtEnd);
  if (emptyAtEnd) mfData.usedLeituraMFD = static_cast<std::uint16_t>(a);
  for (int i = a; i >= 0; --i) {
    if (ReadCelLeituraMFD(cell, i) == kMfCellValid) {
      mfData.lastLeituraMFD = static_cast<std::uint16_t>(i);
      break;
    }
  }
}

void MemoriaFiscal::RestoreVersaoIndex() {
  SVersaoFirmware cell;
  const int cells = kAreaVersao.cells;
  int from = 0;  // where the search for the first empty cell starts
  for (int i = 0; i < cells; ++i) {
    if (ReadCelVersao(cell, i) == kMfCellValid) {
      mfData.lastVersao = static_cast<std::uint16_t>(i);
      from = i + 1;
    }
  }
  int j = from;
  while (j < cells && ReadCelVersao(cell, j) != kMfCellEmpty) ++j;
  mfData.usedVersao = static_cast<std::uint16_t>(j);
}

bool MemoriaFiscal::CheckIndexes() {
  const MfData& d = mfData;

  SNumeroSerieMFD ns;
  auto nsEmpty = [&](int i) { return ReadCelNSMFD(ns, i) == kMfCellEmpty; };
  if (d.usedNSMFD > kAreaNSMFD.cells || d.lastNSMFD > kAreaNSMFD.cells - 1) return false;
  if (!CountConsistent(d.usedNSMFD, kAreaNSMFD.cells, nsEmpty)) return false;
  if (d.lastNSMFD != 0 && ReadCelNSMFD(ns, d.lastNSMFD) != kMfCellValid) return false;

  SCellHeader h;
  auto mainEmpty = [&](int i) { return ReadHeader(h, i) == kMfCellEmpty; };
  const int lastMain = kAreaMain.cells - 1;
  if (d.usedMain > kAreaMain.cells || d.lastReducao > lastMain || d.lastIntervencao > lastMain ||
      d.lastCNPJ_IE > lastMain) {
    return false;
  }
  if (!CountConsistent(d.usedMain, kAreaMain.cells, mainEmpty)) return false;
  const struct {
    std::uint16_t index;
    std::uint8_t kind;
  } lasts[] = {{d.lastReducao, kCelReducaoZ},
               {d.lastIntervencao, kCelIntervencao},
               {d.lastCNPJ_IE, kCelCNPJ_IE}};
  for (const auto& l : lasts) {
    if (l.index == 0) continue;
    if (ReadHeader(h, l.index) != kMfCellValid || h.kind != l.kind) return false;
  }

  SLeituraMFD lm;
  auto lmEmpty = [&](int i) { return ReadCelLeituraMFD(lm, i) == kMfCellEmpty; };
  if (d.usedLeituraMFD > kAreaLeituraMFD.cells || d.lastLeituraMFD >= kAreaLeituraMFD.cells) {
    return false;
  }
  if (!CountConsistent(d.usedLeituraMFD, kAreaLeituraMFD.cells, lmEmpty)) return false;
  if (d.lastLeituraMFD != 0 && ReadCelLeituraMFD(lm, d.lastLeituraMFD) != kMfCellValid) {
    return false;
  }

  SVersaoFirmware v;
  if (d.usedVersao > kAreaVersao.cells || d.lastVersao >= kAreaVersao.cells) return false;
  if (d.usedVersao < kAreaVersao.cells) return ReadCelVersao(v, d.usedVersao) == kMfCellEmpty;
  if (ReadCelVersao(v, kAreaVersao.cells - 1) == kMfCellEmpty) return false;
  return d.lastVersao == 0 || ReadCelVersao(v, d.lastVersao) == kMfCellValid;
}

FiscalMemoryStatus MemoriaFiscal::GetStatus(bool) {
  SPrinterInfo info;
  if (!GetPrinterInfo(info)) return FiscalMemoryStatus::Uninitialised;
  if (!CheckIndexes()) RestoreIndexes();
  if (mfData.usedMain == kAreaMain.cells) return FiscalMemoryStatus::Full;
  if (mfData.usedNSMFD == 0) return FiscalMemoryStatus::NoCartridgeSerial;
  SCelulaMFOriginal cell;
  if (ReadCelRedZ(cell, mfData.lastCNPJ_IE) != kMfCellValid || cell.header.kind != kCelCNPJ_IE) {
    return FiscalMemoryStatus::NoUser;
  }
  SNumeroSerieMFD ns;
  for (int i = 0; i < mfData.usedNSMFD; ++i) {
    if (ReadCelNSMFD(ns, i) == kMfCellValid) return FiscalMemoryStatus::Operational;
  }
  return FiscalMemoryStatus::NoCartridgeSerial;
}

// ---------------------------------------------------------------------------
// Reports

void MemoriaFiscal::Diagnose(MfDiagnosis& result) {
  result = MfDiagnosis{};
  auto count = [](MfAreaCounts& c, int r) {
    if (r == kMfCellEmpty) ++c.empty;
    else if (r == kMfCellValid) ++c.used;
    else ++c.damaged;
  };
  SCelulaMFOriginal cell;
  for (int i = 0; i < kAreaInicial.cells; ++i) count(result.inicial, ReadCelInicial(cell, i));
  SNumeroSerieMFD ns;
  for (int i = 0; i < kAreaNSMFD.cells; ++i) count(result.nsMfd, ReadCelNSMFD(ns, i));
  for (int i = 0; i < kAreaMain.cells; ++i) count(result.main, ReadCelRedZ(cell, i));
  SCelulaStatusMFD st;
  for (int i = 0; i < kAreaStatusMFD.cells; ++i) count(result.statusMfd, ReadCelStatusMFD(st, i));
  SLeituraMFD lm;
  for (int i = 0; i < kAreaLeituraMFD.cells; ++i) count(result.leituraMfd, ReadCelLeituraMFD(lm, i));
  SVersaoFirmware v;
  for (int i = 0; i < kAreaVersao.cells; ++i) count(result.versao, ReadCelVersao(v, i));
  for (const MfAreaCounts* c : {&result.inicial, &result.nsMfd, &result.main, &result.statusMfd,
                                &result.leituraMfd, &result.versao}) {
    result.total.empty = static_cast<std::uint16_t>(result.total.empty + c->empty);
    result.total.damaged = static_cast<std::uint16_t>(result.total.damaged + c->damaged);
    result.total.used = static_cast<std::uint16_t>(result.total.used + c->used);
  }
}

FiscalMemoryStatus MemoriaFiscal::RestoreMFData(MfStateBlock& out) {
  out = {};
  const FiscalMemoryStatus status = GetStatus(false);
  if (status == FiscalMemoryStatus::Uninitialised) return status;
  out.mfIndex = mfData;
  SPrinterInfo info;
  GetPrinterInfo(info);
  std::memcpy(out.serialNumber, info.serialNumber, sizeof(out.serialNumber));
  std::memcpy(out.brand, info.brand, sizeof(out.brand));
  std::memcpy(out.model, info.model, sizeof(out.model));
  std::memcpy(out.printerType, info.printerType, sizeof(out.printerType));
  std::memcpy(out.ident, info.ident, sizeof(out.ident));
  if (status != FiscalMemoryStatus::NoCartridgeSerial) {
    SNumeroSerieMFD ns;
    if (ReadCelNSMFD(ns, mfData.lastNSMFD) != kMfCellValid) {
      return FiscalMemoryStatus::NoCartridgeSerial;
    }
    std::memcpy(out.mfdSerialNumber, ns.serialNumber, sizeof(out.mfdSerialNumber));
  }
  if (status == FiscalMemoryStatus::NoUser) return status;
  SCelulaMFOriginal cell;
  if (ReadCelRedZ(cell, mfData.lastCNPJ_IE) == kMfCellValid && cell.header.kind == kCelCNPJ_IE) {
    const SCelulaCNPJ_IE& c = cell.cnpjIe;
    std::memcpy(out.cnpj, c.cnpj, sizeof(out.cnpj));
    std::memcpy(out.ie, c.ie, sizeof(out.ie));
    std::memcpy(out.im, c.im, sizeof(out.im));
    std::memcpy(out.gtSymbols, c.gtSymbols, sizeof(out.gtSymbols));
    out.emissionMode = c.emissionMode;
    std::memcpy(out.uf, c.uf, sizeof(out.uf));
  }
  return status;
}

// ---------------------------------------------------------------------------
// Writing

int MemoriaFiscal::SetPrinterInfo(const SPrinterInfo& info, const MfStamp& stamp) {
  SCelulaMFOriginal cell{};
  cell.header = MakeHeader(kCelInicial, stamp);
  cell.printerInfo = info;
  SCelulaMFCompactada packed;
  PackMF(packed, cell);
  int written = 0;
  for (int i = 0; i < kAreaInicial.cells; ++i) {
    if (device.Write(kAreaInicial.CellOffset(static_cast<std::uint32_t>(i)), &packed,
                     sizeof(packed))) {
      ++written;
    }
  }
  RestoreIndexes();
  return written == kAreaInicial.cells ? kMfWritten : kMfWriteFailed;
}

namespace {

// Writes a sealed small cell at the used count of its area.  A refused write
// leaves the cell spoiled, so the count moves past it and the next cell is
// tried, at most four times.
template <typename Cell>
int WriteIndexed(DdMf& device, const MfArea& area, Cell& cell, LeU16& used, LeU16& last) {
  static_assert(sizeof(Cell) <= 241);
  if (!device.IsWritable() || area.cellSize != sizeof(Cell)) return kMfWriteFailed;
  SealCell(&cell, sizeof(cell));
  for (int attempt = 0; attempt <= kWriteRetries; ++attempt) {
    std::uint16_t i = used;
    if (i >= area.cells) return kMfWriteFailed;
    used = static_cast<std::uint16_t>(i + 1);
    if (device.Write(area.CellOffset(i), &cell, sizeof(cell))) {
      last = i;
      return kMfWritten;
    }
  }
  return kMfWriteFailed;
}

}  // namespace

int MemoriaFiscal::WriteCelNSMFD(const char serialNumber[20], const MfStamp& stamp) {
  SNumeroSerieMFD cell{};
  cell.header = MakeHeader(kCelNSMFD, stamp);
  cell.summerTime = static_cast<std::uint8_t>(stamp.summerTime);
  std::memcpy(cell.serialNumber, serialNumber, sizeof(cell.serialNumber));
  return WriteIndexed(device, kAreaNSMFD, cell, mfData.usedNSMFD, mfData.lastNSMFD);
}

int MemoriaFiscal::WriteCelLeituraMFD(std::uint32_t firstCoo, std::uint32_t lastCoo,
                                      std::uint16_t cfd, const MfStamp& stamp) {
  SLeituraMFD cell{};
  cell.header = MakeHeader(kCelLeituraMFD, stamp);
  cell.summerTime = static_cast<std::uint8_t>(stamp.summerTime);
  cell.firstCoo = firstCoo;
  cell.lastCoo = lastCoo;
  cell.cnpjCell = static_cast<std::uint16_t>(mfData.lastCNPJ_IE + 1);
  cell.cfd = cfd;
  return WriteIndexed(device, kAreaLeituraMFD, cell, mfData.usedLeituraMFD,
                      mfData.lastLeituraMFD);
}

int MemoriaFiscal::WriteCelVersao(const std::uint8_t version[3], const MfStamp& stamp) {
  SVersaoFirmware cell{};
  cell.header = MakeHeader(kCelVersao, stamp);
  cell.summerTime = static_cast<std::uint8_t>(stamp.summerTime);
  std::memcpy(cell.version, version, sizeof(cell.version));
  return WriteIndexed(device, kAreaVersao, cell, mfData.usedVersao, mfData.lastVersao);
}

int MemoriaFiscal::WriteCelStatusMFD(char status, const MfStamp& stamp) {
  if (!device.IsWritable()) return kMfWriteFailed;
  SCelulaStatusMFD cell{};
  cell.header = MakeHeader(kCelStatusMFD, stamp);
  cell.summerTime = static_cast<std::uint8_t>(stamp.summerTime);
  cell.status = static_cast<std::uint8_t>(status);
  SealCell(&cell, sizeof(cell));
  // The status cells have no index word: the first empty one takes it.
  SCelulaStatusMFD probe;
  for (int i = 0; i < kAreaStatusMFD.cells; ++i) {
    if (ReadCelStatusMFD(probe, i) != kMfCellEmpty) continue;
    if (device.Write(kAreaStatusMFD.CellOffset(static_cast<std::uint32_t>(i)), &cell,
                     sizeof(cell))) {
      return kMfWritten;
    }
  }
  return kMfWriteFailed;
}

int MemoriaFiscal::WriteMainCell(SCelulaMFOriginal& cell, LeU16& lastOfKind) {
  if (!device.IsWritable()) return kMfWriteFailed;
  SCelulaMFCompactada packed;
  if (!PackMF(packed, cell)) return kMfWriteFailed;
  for (int attempt = 0; attempt <= kWriteRetries; ++attempt) {
    std::uint16_t i = mfData.usedMain;
    if (i >= kAreaMain.cells) return kMfWriteFailed;
    mfData.usedMain = static_cast<std::uint16_t>(i + 1);
    if (device.Write(kAreaMain.CellOffset(i), &packed, sizeof(packed))) {
      lastOfKind = i;
      return mfData.usedMain == kAreaMain.cells ? kMfWrittenNowFull : kMfWritten;
    }
  }
  return kMfWriteFailed;
}

int MemoriaFiscal::WriteCelReducao(const SCelulaReducaoZ& reducao, const MfStamp& stamp) {
  SCellHeader last;
  if (ReadHeader(last, mfData.lastReducao) == kMfCellValid && last.kind == kCelReducaoZ &&
      last.crz == stamp.crz) {
    return kMfWritten;
  }
  SCelulaMFOriginal cell{};
  cell.header = MakeHeader(kCelReducaoZ, stamp);
  cell.reducao = reducao;
  cell.reducao.summerTime = stamp.summerTime == 'V' ? 'V' : ' ';
  return WriteMainCell(cell, mfData.lastReducao);
}

int MemoriaFiscal::WriteCelIntervencao(std::uint16_t cro, bool memoryLost, const MfStamp& stamp) {
  SCelulaMFOriginal last;
  if (ReadCelRedZ(last, mfData.lastIntervencao) == kMfCellValid &&
      last.header.kind == kCelIntervencao && last.intervencao.cro == cro) {
    return kMfWritten;
  }
  SCelulaMFOriginal cell{};
  cell.header = MakeHeader(kCelIntervencao, stamp);
  cell.intervencao.summerTime = static_cast<std::uint8_t>(stamp.summerTime);
  cell.intervencao.cro = cro;
  cell.intervencao.memoryLost = memoryLost ? 1 : 0;
  return WriteMainCell(cell, mfData.lastIntervencao);
}

int MemoriaFiscal::WriteCelCNPJ_IE(const SCelulaCNPJ_IE& cnpjIe, const MfStamp& stamp) {
  SCellHeader last;
  if (ReadHeader(last, mfData.lastCNPJ_IE) == kMfCellValid && last.kind == kCelCNPJ_IE &&
      last.time == stamp.time) {
    return kMfWritten;
  }
  SCelulaMFOriginal cell{};
  cell.header = MakeHeader(kCelCNPJ_IE, stamp);
  cell.cnpjIe = cnpjIe;
  cell.cnpjIe.summerTime = static_cast<std::uint8_t>(stamp.summerTime);
  int r = WriteMainCell(cell, mfData.lastCNPJ_IE);
  if (r != kMfWriteFailed) ++mfData.cnpjCount;
  return r;
}

}  // namespace teskmfd
