#include "storage/flash_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace teskmfd {

namespace {

// Sectors gathered before one write at the end of the file.
constexpr std::size_t kAppendBytes = 64u * kSectorBytes;

std::uint64_t CellOffset(std::uint64_t cell) { return kFiscalMemoryImageSize + cell * kCellSize; }

}  // namespace

CFlashStream::CFlashStream(std::uint32_t cellCount, int fd)
    : cellCount_(std::min(cellCount, kMaxCells) / kCellsPerSector * kCellsPerSector), fd_(fd) {
  std::memset(areas_, kErasedByte, sizeof areas_);
}

CFlashStream::~CFlashStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint32_t CFlashStream::Init() { return GetSize(); }

std::uint32_t CFlashStream::Init2(unsigned char*, unsigned) { return 0; }

std::uint32_t CFlashStream::GetSize() { return cellCount_; }

CartridgeStatus CFlashStream::GetStatus() {
  return cellCount_ != 0 ? CartridgeStatus::Usable : CartridgeStatus::NoDevice;
}

bool CFlashStream::IsCartridgeProtected() { return false; }

bool CFlashStream::WriteFileAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, length, static_cast<off_t>(offset));
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

void CFlashStream::FlushAppend() {
  if (fd_ < 0 || append_.empty()) return;
  WriteFileAt(CellOffset(static_cast<std::uint64_t>(appendFirst_) * kCellsPerSector), append_.data(),
              append_.size());
  append_.clear();
  appendFirst_ = stored_;
}

// Erased sectors from..to-1 at the end of the store.
void CFlashStream::StoreErased(std::uint32_t from, std::uint32_t to) {
  if (from >= to) return;
  if (fd_ < 0) {
    memory_.resize(static_cast<std::size_t>(to) * kSectorBytes, kErasedByte);
  } else {
    for (std::uint32_t s = from; s < to; ++s) {
      append_.insert(append_.end(), kSectorBytes, kErasedByte);
      if (append_.size() >= kAppendBytes) {
        stored_ = s + 1;
        FlushAppend();
      }
    }
  }
  stored_ = to;
}

void CFlashStream::StoreSector(std::uint32_t s, const std::uint8_t* bytes) {
  if (s >= stored_) {
    StoreErased(stored_, s);
    if (fd_ < 0) {
      memory_.resize(static_cast<std::size_t>(s + 1) * kSectorBytes, kErasedByte);
      std::memcpy(&memory_[static_cast<std::size_t>(s) * kSectorBytes], bytes, kSectorBytes);
      stored_ = s + 1;
      return;
    }
    append_.insert(append_.end(), bytes, bytes + kSectorBytes);
    stored_ = s + 1;
    if (append_.size() >= kAppendBytes) FlushAppend();
    return;
  }
  // A sector the store already holds, written again.
  if (fd_ < 0) {
    std::memcpy(&memory_[static_cast<std::size_t>(s) * kSectorBytes], bytes, kSectorBytes);
  } else if (s >= appendFirst_) {
    std::memcpy(&append_[static_cast<std::size_t>(s - appendFirst_) * kSectorBytes], bytes,
                kSectorBytes);
  } else {
    WriteFileAt(CellOffset(static_cast<std::uint64_t>(s) * kCellsPerSector), bytes, kSectorBytes);
  }
}

void CFlashStream::LoadStored(std::uint32_t s, std::uint8_t* bytes) {
  if (fd_ < 0) {
    std::memcpy(bytes, &memory_[static_cast<std::size_t>(s) * kSectorBytes], kSectorBytes);
    return;
  }
  if (s >= appendFirst_) {
    std::memcpy(bytes, &append_[static_cast<std::size_t>(s - appendFirst_) * kSectorBytes],
                kSectorBytes);
    return;
  }
  std::size_t done = 0;
  const std::uint64_t offset = CellOffset(static_cast<std::uint64_t>(s) * kCellsPerSector);
  while (done < kSectorBytes) {
    const ssize_t n = ::pread(fd_, bytes + done, kSectorBytes - done,
                              static_cast<off_t>(offset + done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done < kSectorBytes) {
    // What cannot be read back is lost from the dump too.
    failed_ = true;
    std::memset(bytes + done, kErasedByte, kSectorBytes - done);
  }
}

void CFlashStream::Evict(Slot& slot) {
  if (slot.dirty) StoreSector(slot.sector, slot.bytes);
  slot.dirty = false;
}

std::uint8_t* CFlashStream::SectorBytes(std::uint32_t s, bool forWrite) {
  if (s < kAreaSectors) return &areas_[static_cast<std::size_t>(s) * kSectorBytes];
  if (last_ != nullptr && last_->sector == s) {
    last_->lastUse = ++uses_;
    return last_->bytes;
  }
  Slot* victim = &window_[0];
  for (Slot& slot : window_) {
    if (slot.sector == s) {
      last_ = &slot;
      slot.lastUse = ++uses_;
      return slot.bytes;
    }
    if (slot.lastUse < victim->lastUse) victim = &slot;
  }
  // Erased and not held: nothing to load for a read.
  if (s >= stored_ && !forWrite) return nullptr;
  Evict(*victim);
  victim->sector = s;
  victim->lastUse = ++uses_;
  if (s < stored_)
    LoadStored(s, victim->bytes);
  else
    std::memset(victim->bytes, kErasedByte, kSectorBytes);
  last_ = victim;
  return victim->bytes;
}

bool CFlashStream::Read(std::uint32_t cell, SFlashCell& out) { return Read(cell, &out, 1); }

bool CFlashStream::Read(std::uint32_t cell, SFlashCell* out, unsigned count) {
  unsigned i = 0;
  while (i < count) {
    const std::uint64_t c = static_cast<std::uint64_t>(cell) + i;
    const unsigned inSector = kCellsPerSector - static_cast<unsigned>(c % kCellsPerSector);
    const unsigned n = std::min(count - i, inSector);
    const std::uint8_t* bytes =
        c < cellCount_ ? SectorBytes(static_cast<std::uint32_t>(c / kCellsPerSector), false)
                       : nullptr;
    if (bytes == nullptr) {
      for (unsigned k = 0; k < n; ++k) out[i + k].SetErased();
    } else {
      std::memcpy(out[i].bytes, bytes + (c % kCellsPerSector) * kCellSize,
                  static_cast<std::size_t>(n) * kCellSize);
    }
    i += n;
  }
  return true;
}

bool CFlashStream::Write(std::uint32_t cell, SFlashCell& in) {
  if (cell >= cellCount_) return false;
  in.bytes[0] &= static_cast<std::uint8_t>(~kFreeMark);
  const std::uint32_t s = cell / kCellsPerSector;
  std::uint8_t* stored = SectorBytes(s, true) + (cell % kCellsPerSector) * kCellSize;
  if (stored[0] != kErasedByte) return false;
  if (s >= kAreaSectors) last_->dirty = true;
  usedSectors_ = std::max(usedSectors_, s + 1);
  for (unsigned k = 0; k < kCellSize; ++k) {
    if (stored[k] != kErasedByte) return false;  // earlier bytes stay programmed
    stored[k] = in.bytes[k];
  }
  return true;
}

bool CFlashStream::Write(std::uint32_t cell, SFlashCell* in, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    if (!Write(cell + i, in[i])) return false;
  return true;
}

bool CFlashStream::Erase(std::uint32_t from, std::uint32_t to) {
  if (from > to || to >= cellCount_) return false;
  for (std::uint32_t s = from / kCellsPerSector; s <= to / kCellsPerSector; ++s) {
    bool held = s < kAreaSectors || s < stored_;
    for (const Slot& slot : window_) held = held || slot.sector == s;
    if (!held) continue;  // already erased
    std::uint8_t* bytes = SectorBytes(s, true);
    if (s >= kAreaSectors) last_->dirty = true;
    const std::uint32_t first = std::max(from, s * kCellsPerSector) - s * kCellsPerSector;
    const std::uint32_t last = std::min(to, s * kCellsPerSector + kCellsPerSector - 1) -
                               s * kCellsPerSector;
    std::memset(bytes + first * kCellSize, kErasedByte, (last - first + 1) * kCellSize);
  }
  return true;
}

std::uint64_t CFlashStream::DumpCells(std::uint64_t erasedTail) const {
  const std::uint64_t used = UsedCells();
  return std::min<std::uint64_t>(used + erasedTail, std::max<std::uint64_t>(used, cellCount_));
}

std::vector<std::uint8_t> CFlashStream::Dump(const std::uint8_t* image, std::uint64_t erasedTail) {
  const std::uint64_t cells = DumpCells(erasedTail);
  std::vector<std::uint8_t> bytes(image, image + kFiscalMemoryImageSize);
  bytes.resize(kFiscalMemoryImageSize + cells * kCellSize);
  auto* out = reinterpret_cast<SFlashCell*>(bytes.data() + kFiscalMemoryImageSize);
  for (std::uint64_t c = 0; c < cells; c += kCellsPerSector) {
    const unsigned n = static_cast<unsigned>(std::min<std::uint64_t>(kCellsPerSector, cells - c));
    Read(static_cast<std::uint32_t>(c), out + c, n);
  }
  return bytes;
}

void CFlashStream::FlushWindow() {
  // In sector order, so that new sectors join the end of the store.
  std::vector<Slot*> dirty;
  for (Slot& slot : window_)
    if (slot.dirty) dirty.push_back(&slot);
  std::sort(dirty.begin(), dirty.end(), [](const Slot* a, const Slot* b) { return a->sector < b->sector; });
  for (Slot* slot : dirty) Evict(*slot);
}

bool CFlashStream::Finish(const std::uint8_t* image, std::uint64_t erasedTail) {
  if (fd_ < 0) return false;
  FlushWindow();
  const std::uint64_t cells = DumpCells(erasedTail);
  const auto sectors = static_cast<std::uint32_t>((cells + kCellsPerSector - 1) / kCellsPerSector);
  StoreErased(stored_, sectors);
  FlushAppend();
  WriteFileAt(0, image, kFiscalMemoryImageSize);
  WriteFileAt(CellOffset(0), areas_, sizeof areas_);
  if (::ftruncate(fd_, static_cast<off_t>(CellOffset(cells))) != 0) failed_ = true;
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

}  // namespace teskmfd
