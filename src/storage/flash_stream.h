// A writable journal device of any size, streamed into its dump.
//
// The journal writer fills a cartridge from its start to its end and, once a
// sector is closed, never comes back to it; the only cells it visits again
// are the cartridge areas (sectors 0-5, read after every command for the
// cartridge status) and the sectors around its write position (a section
// start looks at the sector before; a sector's last cell and CRC are
// programmed when it closes).  CFlashStream therefore keeps the cartridge
// areas and a small window of recent sectors in memory and moves the sectors
// that leave the window to a backing store: the dump file itself, at the
// place each cell has in the dump, or a growing byte array.  A sector read
// again after it left the window is read back from the store, so the device
// behaves in every respect as a flash device of `cellCount` cells held
// whole; only its memory stays small.
//
// Cells never written and never stored read as erased.  The dump holds the
// fiscal memory image, the cells of the sectors up to the last one holding a
// written cell, and, when asked, erased cells after them.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/flash_device.h"
#include "storage/mfd_sector.h"

namespace teskmfd {

class CFlashStream : public CFlashDrv {
 public:
  // The largest device a dump can describe: a dump is read with 96 erased
  // cells added after its whole sectors, and cell numbers are 32 bits.
  static constexpr std::uint32_t kMaxCells = (0xFFFFFFFFu - 3 * kCellsPerSector) /
                                             kCellsPerSector * kCellsPerSector;

  // A device of `cellCount` cells (rounded down to whole sectors, at most
  // kMaxCells).  With `fd` (a file open for reading and writing, owned from
  // now on) the sectors leaving memory go to that file at their dump
  // offsets; without, to memory.
  explicit CFlashStream(std::uint32_t cellCount, int fd = -1);
  ~CFlashStream() override;
  CFlashStream(const CFlashStream&) = delete;
  CFlashStream& operator=(const CFlashStream&) = delete;

  std::uint32_t Init() override;
  std::uint32_t Init2(unsigned char* data, unsigned length) override;
  bool Erase(std::uint32_t from, std::uint32_t to) override;
  std::uint32_t GetSize() override;
  CartridgeStatus GetStatus() override;
  bool Read(std::uint32_t cell, SFlashCell& out) override;
  bool Read(std::uint32_t cell, SFlashCell* out, unsigned count) override;
  bool Write(std::uint32_t cell, SFlashCell& in) override;
  bool Write(std::uint32_t cell, SFlashCell* in, unsigned count) override;
  bool IsCartridgeProtected() override;

  // Cells of the sectors up to the last one holding a written cell.
  std::uint32_t UsedCells() const { return usedSectors_ * kCellsPerSector; }
  // The cells a dump holds: the used cells and `erasedTail` erased cells
  // after them, within the device.
  std::uint64_t DumpCells(std::uint64_t erasedTail) const;

  // The whole dump: `image` (kFiscalMemoryImageSize bytes), then DumpCells.
  std::vector<std::uint8_t> Dump(const std::uint8_t* image, std::uint64_t erasedTail);
  // Completes the dump file: the image, every cell still in memory, the
  // erased tail; the file is cut after the last dump cell and closed.  False
  // when there is no file or any write to it failed, now or before.
  bool Finish(const std::uint8_t* image, std::uint64_t erasedTail);

  // A write to the backing file failed (the device goes on in memory terms,
  // but its dump is lost).
  bool Failed() const { return failed_; }

 private:
  static constexpr unsigned kWindowSectors = 8;
  static constexpr std::uint32_t kAreaSectors = 6;

  struct Slot {
    std::uint32_t sector = 0xFFFFFFFFu;
    std::uint64_t lastUse = 0;
    bool dirty = false;
    std::uint8_t bytes[kSectorBytes];
  };

  std::uint32_t SectorCount() const { return cellCount_ / kCellsPerSector; }
  // The memory of sector s, loaded if needed; null for an erased sector not
  // held when `forWrite` is false.
  std::uint8_t* SectorBytes(std::uint32_t s, bool forWrite);
  void Evict(Slot& slot);
  void StoreSector(std::uint32_t s, const std::uint8_t* bytes);
  void StoreErased(std::uint32_t from, std::uint32_t to);
  void LoadStored(std::uint32_t s, std::uint8_t* bytes);
  void FlushAppend();
  bool WriteFileAt(std::uint64_t offset, const std::uint8_t* bytes, std::size_t length);
  void FlushWindow();

  std::uint32_t cellCount_;
  int fd_;
  bool failed_ = false;
  std::uint64_t uses_ = 0;
  Slot* last_ = nullptr;
  std::uint8_t areas_[kAreaSectors * kSectorBytes];
  Slot window_[kWindowSectors];
  // Sectors kAreaSectors .. stored_ - 1 are in the store (the memory array,
  // or the file together with the append buffer).
  std::uint32_t stored_ = kAreaSectors;
  std::uint32_t usedSectors_ = 0;
  std::vector<std::uint8_t> memory_;  // store without a file, from sector 0
  std::vector<std::uint8_t> append_;  // sectors after the file's end, not yet written
  std::uint32_t appendFirst_ = kAreaSectors;
};

}  // namespace teskmfd
