#include "journal/logger_decompress.h"

#include <cstring>

namespace teskmfd {

CLoggerDecompress::CLoggerDecompress(MFD* journal) : mfd(journal) {}

CLoggerDecompress::~CLoggerDecompress() {
  if (reader != nullptr) StopBitRead();
}

// ---- Bit reader ----

bool CLoggerDecompress::StartBitRead(unsigned bits) {
  if (reader != nullptr) return false;
  if (!inPackage) {
    std::memset(singleCommand, 0, sizeof singleCommand);
    readerCursor.Open(kSingleCommandBytes, singleCommand);
    reader = &readerCursor;
    bytesPulled = 0;
    return true;
  }

  const unsigned n = (bits + 7) / 8;
  if (n > CommandsPackage::kDataSize) return false;
  const std::uint32_t s = Sectors().GetSectorNumber();
  unsigned count = 0;
  const SectorReadStatus st = Sectors().Read(package.data, n, count);
  if (st == SectorReadStatus::SectionStart) StepBackToSectionBefore(s);
  if (st != SectorReadStatus::Done || count < n) return false;
  if (!package.RLEDecompress(bits)) return false;
  packageBits = static_cast<std::uint16_t>(package.LengthBits());
  readerCursor.Open(packageBits / 8u + 1u, package.data);
  reader = &readerCursor;
  return true;
}

void CLoggerDecompress::StepBackToSectionBefore(std::uint32_t packageSector) {
  // The search for the next section starts after the loaded sector: from the
  // item's own sector it passes the item's continuation sectors and stops at
  // the section met, and never at the item's section again, even when the
  // item lies in that section's first sector.  The loaded sector is also the
  // one a report of the damage names.
  Sectors().JumpSector(packageSector);
}

LoggerStatus CLoggerDecompress::BitIO(unsigned char* data, unsigned bits) {
  if (reader == nullptr) return LoggerStatus::InvalidRecord;
  if (inPackage) {
    if (static_cast<std::uint32_t>(packageBits) < reader->usedBits + bits)
      return LoggerStatus::PastPackageEnd;
    reader->BitIO(data, bits, false);
    return LoggerStatus::Done;
  }
  const std::uint32_t have = 8u * bytesPulled;
  const std::uint32_t want = reader->usedBits + bits;
  if (want > have) {
    const unsigned k = (want - have + 7) / 8;
    // A longer item than the encoder can write is damage; nothing is fetched
    // beyond the item buffer.
    if (bytesPulled + k > kSingleCommandBytes) return LoggerStatus::InvalidRecord;
    unsigned count = 0;
    const SectorReadStatus st = Sectors().Read(singleCommand + bytesPulled, k, count);
    if (st != SectorReadStatus::Done) return AsLoggerStatus(st);
    bytesPulled = static_cast<std::uint16_t>(bytesPulled + k);
  }
  reader->BitIO(data, bits, false);
  return LoggerStatus::Done;
}

void CLoggerDecompress::StopBitRead() {
  if (reader == nullptr) {
    notices.Add(JournalNotice::kInvalidStopBitRead);
    return;
  }
  reader->Close();
  reader = nullptr;
}

}  // namespace teskmfd
