// Test journals on the in-memory flash device.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/crc.h"
#include "common/le_int.h"
#include "storage/flash_device.h"
#include "storage/mfd_sector.h"

namespace teskmfd::testing_journal {

using Bytes = std::vector<std::uint8_t>;

// Byte pattern of record `index`: distinct per record and per position, with
// both bit values in every byte position.
inline Bytes RecordBytes(unsigned index, unsigned length) {
  Bytes b(length);
  std::uint32_t x = index * 2654435761u + 12345u;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<std::uint8_t>(x >> 16);
  }
  return b;
}

// Raw bytes of sector n of a memory device.
inline std::uint8_t* SectorBytes(CFlashMemory& mem, std::uint32_t n) {
  return mem.CellBytes() + static_cast<std::size_t>(n) * kSectorBytes;
}

// Programs sector n directly: type byte, the given fill in every other byte,
// written marks cleared, and a correct CRC unless `goodCrc` is false.
inline void PutSector(CFlashMemory& mem, std::uint32_t n, std::uint8_t type, bool goodCrc = true,
                      std::uint8_t fill = 0x00) {
  std::uint8_t* s = SectorBytes(mem, n);
  std::memset(s, fill, kSectorBytes);
  for (unsigned c = 0; c < kCellsPerSector; ++c) s[c * kCellSize] &= 0x7F;
  s[0] = type;
  std::uint16_t crc = CCRC::CalcCRC16(s, kSectorBytes - 2);
  if (!goodCrc) crc ^= 0x0001;
  s[kSectorBytes - 2] = static_cast<std::uint8_t>(crc);
  s[kSectorBytes - 1] = static_cast<std::uint8_t>(crc >> 8);
}

inline bool SectorCrcGood(CFlashMemory& mem, std::uint32_t n) {
  const std::uint8_t* s = SectorBytes(mem, n);
  return CCRC::CalcCRC16(s, kSectorBytes - 2) == LoadLe16(s + kSectorBytes - 2);
}

inline bool CellErased(CFlashMemory& mem, std::uint32_t cell) {
  return (mem.CellBytes()[static_cast<std::size_t>(cell) * kCellSize] & 0x80) != 0;
}

// Writes one record with a cursor that must be a writer; true when it was
// written whole.
inline bool WriteRecord(CMFDSector& w, const Bytes& b) {
  unsigned written = 0;
  return w.Write(b.data(), static_cast<unsigned>(b.size()), written) == SectorWriteStatus::Written &&
         written == b.size();
}

inline std::uint32_t WriteCell(const CMFDSector& w) { return w.GetFirstCell() + w.GetWritePosition(); }

}  // namespace teskmfd::testing_journal
