#include "storage/flash_image.h"

#include <algorithm>
#include <cstring>

namespace teskmfd {

namespace {

constexpr std::uint32_t kExtraCells = 3 * kCellsPerSector;

}  // namespace

std::uint32_t CFlashImage::Init() {
  const std::uint64_t cells = size_ > kFiscalMemoryImageSize ? (size_ - kFiscalMemoryImageSize) / kCellSize : 0;
  // Cell numbers are 32-bit, as for a file.
  const std::uint64_t maxCells = (0xFFFFFFFFull - kExtraCells) / kCellsPerSector * kCellsPerSector;
  cellCount_ = static_cast<std::uint32_t>(std::min(cells, maxCells));
  return GetSize();
}

std::uint32_t CFlashImage::Init2(unsigned char*, unsigned) { return 0; }

bool CFlashImage::Erase(std::uint32_t, std::uint32_t) { return true; }

std::uint32_t CFlashImage::GetSize() {
  return cellCount_ / kCellsPerSector * kCellsPerSector + kExtraCells;
}

CartridgeStatus CFlashImage::GetStatus() {
  return cellCount_ != 0 ? CartridgeStatus::Usable : CartridgeStatus::NoDevice;
}

bool CFlashImage::Read(std::uint32_t cell, SFlashCell& out) { return Read(cell, &out, 1); }

bool CFlashImage::Read(std::uint32_t cell, SFlashCell* out, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t c = static_cast<std::uint64_t>(cell) + i;
    if (c < cellCount_)
      std::memcpy(out[i].bytes, dump_ + kFiscalMemoryImageSize + c * kCellSize, kCellSize);
    else
      out[i].SetErased();
  }
  return true;
}

bool CFlashImage::Write(std::uint32_t cell, SFlashCell& in) {
  if (cell >= cellCount_) return false;
  in.bytes[0] &= static_cast<std::uint8_t>(~kFreeMark);
  const std::uint8_t* stored = dump_ + kFiscalMemoryImageSize + static_cast<std::size_t>(cell) * kCellSize;
  // A byte that is not erased refuses programming; the bytes never change.
  for (unsigned k = 0; k < kCellSize; ++k)
    if (stored[k] != kErasedByte) return false;
  return true;
}

bool CFlashImage::Write(std::uint32_t cell, SFlashCell* in, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    if (!Write(cell + i, in[i])) return false;
  return true;
}

bool CFlashImage::IsCartridgeProtected() { return true; }

}  // namespace teskmfd
