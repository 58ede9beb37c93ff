// Journal writer: packages, items, section starts, checksum, takeover.
#include "journal/logger_compress.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/crc.h"
#include "journal/logger_decompress.h"
#include "storage/cartridge.h"

namespace teskmfd {

CLoggerCompress::CLoggerCompress() {
  // Every byte the checksum covers, padding included, starts defined.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  Clear();
}

CLoggerCompress::CLoggerCompress(const CLoggerCompress& other) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  CopyFrom(other);
}

CLoggerCompress& CLoggerCompress::operator=(const CLoggerCompress& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void CLoggerCompress::CopyFrom(const CLoggerCompress& other) {
  const bool intact = other.CheckCRC();
  // The notices stay with the writer that left them.
  const JournalNotices own = notices;
  std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof *this);
  notices = own;
  // The cursor of an open package points into the package it belongs to;
  // a copy of an intact object is intact.
  BitMem& c = package.cursor;
  if (c.buffer == other.package.data) {
    c.buffer = package.data;
    c.current = package.data + c.byteIndex;
  }
  if (intact) StoreCRC();
}

void CLoggerCompress::Clear() {
  packageOpen = false;
  itemCache.Init();
  huffman.Init();
  lzw.Init();
  for (CStrQueue& q : stringQueues) q.Init();
  StoreCRC();
}

std::uint32_t CLoggerCompress::MakeCRC() const {
  const auto* begin = reinterpret_cast<const unsigned char*>(&mfd);
  const auto* end = reinterpret_cast<const unsigned char*>(this) + sizeof *this;
  const std::uint16_t sum = CCRC::CalcCS16(begin, static_cast<unsigned>(end - begin));
  return ~static_cast<std::uint32_t>(sum);
}

CLoggerCompress& CLoggerCompress::operator=(const CLoggerDecompress& decoder) {
  packageOpen = false;
  mfd = decoder.mfd;
  itemCache = decoder.itemCache;
  huffman = decoder.huffman;
  for (unsigned q = 0; q < STR_QUEUE_COUNT; ++q) stringQueues[q] = decoder.stringQueues[q];
  lzw.AssignDecoderState(decoder.lzw);
  StoreCRC();
  return *this;
}

// ---- Packages and items ---------------------------------------------------

bool CLoggerCompress::LoggerOpenPackage() {
  if (packageOpen) return false;
  package.Open();
  packageOpen = true;
  return true;
}

bool CLoggerCompress::WritePackage(FiscalCommand& command, const JournalState& state) {
  if (!package.RLECompress()) return false;
  return StoreAtMFD(package.ItemBytes(), 16 + package.LengthBits(), state, command);
}

bool CLoggerCompress::LoggerClosePackage(FiscalCommand& command, const JournalState& state) {
  if (!packageOpen) return true;
  packageOpen = false;
  return WritePackage(command, state);
}

bool CLoggerCompress::Store(unsigned char* bits, unsigned count, const JournalState& state,
                            FiscalCommand& command) {
  if (!packageOpen) return StoreAtMFD(bits, count, state, command);
  if (package.cursor.BitIO(bits, count, true)) return true;

  // The package is full: write it and go on in a new one.
  const bool stored = WritePackage(command, state);
  // A write that failed started a new section, which dropped the package
  // and the adaptive state this record was coded with; the new section's
  // state block already holds the command's effect.
  if (!packageOpen) return stored;
  package.Open();
  if (!package.cursor.BitIO(bits, count, true)) notices.Add(JournalNotice::kPackageOverflow);
  return stored;
}

bool CLoggerCompress::StoreAtMFD(unsigned char* bytes, unsigned bits, const JournalState& state,
                                 FiscalCommand& command) {
  const unsigned n = (bits + 7) / 8;
  unsigned written = 0;
  const SectorWriteStatus st =
      mfd ? mfd->Writer().Write(bytes, n, written) : SectorWriteStatus::WriteFailed;
  if (st != SectorWriteStatus::Written || written < n) Store(state, command, true);
  return true;
}

// ---- Section start ----------------------------------------------------------

bool CLoggerCompress::HuffmanCompress(const unsigned char* rle, unsigned rleLen, unsigned char* block,
                                      unsigned& blockLen) {
  blockLen = 0;
  huffman.Init();
  const unsigned n = huffman.Compress(rle, rleLen, block + 2, kStateHuffmanBytes);
  huffman.Init();
  if (n == 0) return false;
  StoreLe16(block, static_cast<std::uint16_t>(n));
  blockLen = n + 2;
  return true;
}

SectionStoreStatus CLoggerCompress::Store(const JournalState& state, FiscalCommand& command,
                                          bool closeCurrent) {
  Clear();
  *state.lastRecordedTime = command.startTime;
  const std::uint32_t keptChecksum = *state.checksum;
  *state.checksum = CCRC::CalcCRC32(state.record + state.checksumFrom,
                                    static_cast<unsigned>(kStateRecordBytes - state.checksumFrom));

  SectionStoreStatus result = SectionStoreStatus::Stored;
  std::unique_ptr<unsigned char[]> rle(new (std::nothrow) unsigned char[kStateRleBytes]);
  std::unique_ptr<unsigned char[]> block;
  if (!rle) {
    notices.Add(JournalNotice::kNoMemoryForSection);
    result = SectionStoreStatus::MemoryExhausted;
  } else {
    block.reset(new (std::nothrow) unsigned char[kStateHuffmanBytes + 2]);
    if (!block) {
      notices.Add(JournalNotice::kNoMemoryForHuffman);
      result = SectionStoreStatus::MemoryExhausted;
    }
  }

  if (result == SectionStoreStatus::Stored) {
    SectionHeader header;
    header.coo = *state.coo;
    header.time = command.startTime;
    header.user = static_cast<std::uint8_t>(state.userWord->Get() & 0xFF);

    RLE coder;
    coder.SetOutput(rle.get(), kStateRleBytes);
    coder.Compress(state.record, kStateRecordBytes, 0xFFFF);
    coder.CloseCompression();
    unsigned blockLen = 0;
    unsigned written = 0;
    if (coder.Overflowed() || !HuffmanCompress(rle.get(), coder.OutputCount(), block.get(), blockLen))
      result = SectionStoreStatus::Failed;
    else if (!mfd || !mfd->StartNewSection(reinterpret_cast<const unsigned char*>(&header),
                                           sizeof header, written, closeCurrent) ||
             written < sizeof header)
      result = SectionStoreStatus::Failed;
    else if (mfd->Writer().Write(block.get(), blockLen, written) != SectorWriteStatus::Written ||
             written < blockLen)
      result = SectionStoreStatus::Failed;
  }

  *state.checksum = keptChecksum;
  StoreCRC();
  return result;
}

}  // namespace teskmfd
