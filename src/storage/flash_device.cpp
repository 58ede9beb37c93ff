#include "storage/flash_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace teskmfd {

namespace {

constexpr std::uint32_t kExtraCells = 3 * kCellsPerSector;

}  // namespace

std::FILE* OpenDumpFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  // A regular file reads the same either way; the flag goes for tidiness.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) ::close(fd);
  return f;
}

// ---------------------------------------------------------------------------
// CFlashFile

CFlashFile::CFlashFile(const char* fileName) : fileName_(fileName ? fileName : "") {}

CFlashFile::~CFlashFile() {
  if (file_) std::fclose(file_);
}

std::uint32_t CFlashFile::Init() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  windowCells_ = 0;
  file_ = OpenDumpFile(fileName_.c_str());
  if (!file_) return 0;
  long long size = 0;
  if (std::fseek(file_, 0, SEEK_END) == 0) size = std::ftell(file_);
  long long cells = size > static_cast<long long>(kFiscalMemoryImageSize)
                        ? (size - kFiscalMemoryImageSize) / kCellSize
                        : 0;
  // Cell numbers are 32-bit; a larger file is used up to what they reach.
  const long long maxCells = (0xFFFFFFFFll - kExtraCells) / kCellsPerSector * kCellsPerSector;
  cellCount_ = static_cast<std::uint32_t>(std::min(cells, maxCells));
  return GetSize();
}

std::uint32_t CFlashFile::Init2(unsigned char*, unsigned) { return 0; }

bool CFlashFile::Erase(std::uint32_t, std::uint32_t) { return true; }

std::uint32_t CFlashFile::GetSize() {
  return cellCount_ / kCellsPerSector * kCellsPerSector + kExtraCells;
}

CartridgeStatus CFlashFile::GetStatus() {
  return cellCount_ != 0 ? CartridgeStatus::Usable : CartridgeStatus::NoDevice;
}

bool CFlashFile::Read(std::uint32_t cell, SFlashCell& out) { return Read(cell, &out, 1); }

void CFlashFile::FillWindow(std::uint32_t cell) {
  const std::uint32_t end = windowFirst_ + windowCells_;
  std::uint32_t first, span;
  if (windowCells_ != 0 && cell >= end && cell - end < kWindowMinCells) {
    // Reading on past the window's end.
    span = std::clamp(2 * windowSpan_, kWindowMinCells, kWindowMaxCells);
    first = cell;
  } else if (windowCells_ != 0 && cell < windowFirst_ && windowFirst_ - cell <= kWindowMinCells) {
    // Reading back from the window's start: the new window ends there.
    span = std::clamp(2 * windowSpan_, kWindowMinCells, kWindowMaxCells);
    first = windowFirst_ > span ? windowFirst_ - span : 0;
    if (cell < first) first = cell;
  } else {
    span = kWindowMinCells;
    first = cell / kWindowMinCells * kWindowMinCells;
  }
  span = std::min<std::uint32_t>(span, cellCount_ - first);
  if (window_.size() < static_cast<std::size_t>(kWindowMaxCells) * kCellSize)
    window_.resize(static_cast<std::size_t>(kWindowMaxCells) * kCellSize);
  windowFirst_ = first;
  windowSpan_ = span;
  windowCells_ = 0;
  const std::size_t bytes = static_cast<std::size_t>(span) * kCellSize;
  const off_t offset = kFiscalMemoryImageSize + static_cast<off_t>(first) * kCellSize;
  std::size_t got = 0;
  // A short read (the file shrank) or a failed one leaves the window with
  // the whole cells read before it.
  while (got < bytes) {
    const ssize_t n = ::pread(fileno(file_), window_.data() + got, bytes - got,
                              offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  windowCells_ = static_cast<std::uint32_t>(got / kCellSize);
}

bool CFlashFile::Read(std::uint32_t cell, SFlashCell* out, unsigned count) {
  // Cells the file does not hold (past the cell count, or lost to a read
  // error) read as erased.
  for (unsigned i = 0; i < count; ++i) out[i].SetErased();
  if (!file_ || cell >= cellCount_) return true;
  const unsigned inFile = static_cast<unsigned>(std::min<std::uint64_t>(count, cellCount_ - cell));
  unsigned done = 0;
  while (done < inFile) {
    const std::uint32_t at = cell + done;
    if (at < windowFirst_ || at >= windowFirst_ + windowCells_) {
      FillWindow(at);
      // The file did not give this cell: it and the rest stay erased.
      if (at < windowFirst_ || at >= windowFirst_ + windowCells_) break;
    }
    const unsigned chunk =
        static_cast<unsigned>(std::min<std::uint64_t>(inFile - done, windowFirst_ + windowCells_ - at));
    std::memcpy(out + done, window_.data() + static_cast<std::size_t>(at - windowFirst_) * kCellSize,
                static_cast<std::size_t>(chunk) * kCellSize);
    done += chunk;
  }
  return true;
}

bool CFlashFile::Write(std::uint32_t cell, SFlashCell& in) {
  if (cell >= cellCount_) return false;
  in.bytes[0] &= static_cast<std::uint8_t>(~kFreeMark);
  SFlashCell stored;
  Read(cell, stored);
  // Byte by byte: a byte that is not erased refuses programming.  The stream
  // is read-only, so "programming" leaves the file as it is.
  for (unsigned k = 0; k < kCellSize; ++k)
    if (stored.bytes[k] != kErasedByte) return false;
  return true;
}

bool CFlashFile::Write(std::uint32_t cell, SFlashCell* in, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    if (!Write(cell + i, in[i])) return false;
  return true;
}

bool CFlashFile::IsCartridgeProtected() { return true; }

// ---------------------------------------------------------------------------
// CFlashMemory

CFlashMemory::CFlashMemory(std::uint32_t cellCount)
    : fiscalMemory_(kFiscalMemoryImageSize, kErasedByte),
      cells_(static_cast<std::size_t>(cellCount) * kCellSize, kErasedByte) {}

std::uint32_t CFlashMemory::Init() { return GetSize(); }

std::uint32_t CFlashMemory::Init2(unsigned char*, unsigned) { return 0; }

bool CFlashMemory::Erase(std::uint32_t from, std::uint32_t to) {
  if (from > to || to >= CellCount()) return false;
  std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(from) * kCellSize,
            cells_.begin() + (static_cast<std::ptrdiff_t>(to) + 1) * kCellSize, kErasedByte);
  return true;
}

std::uint32_t CFlashMemory::GetSize() { return CellCount(); }

CartridgeStatus CFlashMemory::GetStatus() {
  return CellCount() != 0 ? CartridgeStatus::Usable : CartridgeStatus::NoDevice;
}

bool CFlashMemory::Read(std::uint32_t cell, SFlashCell& out) { return Read(cell, &out, 1); }

bool CFlashMemory::Read(std::uint32_t cell, SFlashCell* out, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t c = static_cast<std::uint64_t>(cell) + i;
    if (c < CellCount())
      std::memcpy(out[i].bytes, &cells_[c * kCellSize], kCellSize);
    else
      out[i].SetErased();
  }
  return true;
}

bool CFlashMemory::Write(std::uint32_t cell, SFlashCell& in) {
  if (cell >= CellCount()) return false;
  in.bytes[0] &= static_cast<std::uint8_t>(~kFreeMark);
  std::uint8_t* stored = &cells_[static_cast<std::size_t>(cell) * kCellSize];
  for (unsigned k = 0; k < kCellSize; ++k) {
    if (stored[k] != kErasedByte) return false;  // earlier bytes stay programmed
    stored[k] = in.bytes[k];
  }
  return true;
}

bool CFlashMemory::Write(std::uint32_t cell, SFlashCell* in, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    if (!Write(cell + i, in[i])) return false;
  return true;
}

bool CFlashMemory::IsCartridgeProtected() { return false; }

bool CFlashMemory::Save(const char* fileName) const {
  std::FILE* f = std::fopen(fileName, "wb");
  if (!f) return false;
  bool ok = std::fwrite(fiscalMemory_.data(), 1, fiscalMemory_.size(), f) == fiscalMemory_.size();
  ok = ok && std::fwrite(cells_.data(), 1, cells_.size(), f) == cells_.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace teskmfd
