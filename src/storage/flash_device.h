// Journal flash devices.
//
// The journal cartridge is a flash memory of 8-byte cells.  A byte can only be
// programmed while it is erased (0xFF); bit 7 of byte 0 is the cell's free
// mark (1 = erased, 0 = written) and every write clears it.
//
// A journal dump file holds the 512 KiB fiscal memory image followed by the
// cells:
//
//   offset 0                 524288 bytes   fiscal memory image (not read here)
//   offset 0x80000 + 8 * i   8 bytes        journal cell i
//
// Cell count = (file size - 524288) / 8, rounded down; a trailing partial cell
// is not a cell.
//
//   CFlashDrv     the driver interface everything above the cells sees
//   CFlashFile    a dump file opened for reading only; it reports three
//                 erased sectors beyond the file's whole sectors and never
//                 changes the file.  Cells are read through a window of at
//                 most 256 KiB: a read next to the window extends it in the
//                 same direction, doubling the span up to the bound (the
//                 replay walks the journal sector by sector, forward or
//                 backward), and a read elsewhere (a search probing
//                 sections) fills a 4 KiB window around its cell.
//   CFlashMemory  a writable device held in memory, saved as a dump file;
//                 used by the journal writer and the tests
//   CFlashImage   a dump in memory, read-only as a file (flash_image.h)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "common/cartridge_status.h"

namespace teskmfd {

inline constexpr std::uint32_t kFiscalMemoryImageSize = 0x80000;
inline constexpr unsigned kCellSize = 8;
inline constexpr unsigned kCellsPerSector = 32;
inline constexpr std::uint8_t kErasedByte = 0xFF;
inline constexpr std::uint8_t kFreeMark = 0x80;

// What a dump that cannot be opened makes the replay print into the
// document (the devices themselves never print).
inline constexpr char kDumpOpenErrorText[] = "Erro na abertura do arquivo MFD.\n";

// A dump file opened for reading, binary; null when it does not open or is
// not a regular file.  A FIFO or a device is refused without waiting (it is
// opened non-blocking and looked at before anything is read), so that a
// FIFO without a writer cannot hang the reader.
std::FILE* OpenDumpFile(const char* path);

struct SFlashCell {
  std::uint8_t bytes[kCellSize];

  bool IsErased() const { return (bytes[0] & kFreeMark) != 0; }
  void SetErased() {
    for (auto& b : bytes) b = kErasedByte;
  }
};
static_assert(sizeof(SFlashCell) == 8 && alignof(SFlashCell) == 1);
static_assert(std::is_trivially_copyable_v<SFlashCell>);

class CFlashDrv {
 public:
  virtual ~CFlashDrv() = default;

  // Prepares the device; returns its size in cells, 0 on failure.
  virtual std::uint32_t Init() = 0;
  virtual std::uint32_t Init2(unsigned char* data, unsigned length) = 0;
  virtual bool Erase(std::uint32_t from, std::uint32_t to) = 0;
  // Size in cells.
  virtual std::uint32_t GetSize() = 0;
  // Usable when the device has cells, else NoDevice.
  virtual CartridgeStatus GetStatus() = 0;
  virtual bool Read(std::uint32_t cell, SFlashCell& out) = 0;
  virtual bool Read(std::uint32_t cell, SFlashCell* out, unsigned count) = 0;
  // Programs one cell; clears bit 7 of byte 0 of `in` first.  Fails on a cell
  // outside the device or one that is not erased.
  virtual bool Write(std::uint32_t cell, SFlashCell& in) = 0;
  // Programs consecutive cells, stopping at the first failure.
  virtual bool Write(std::uint32_t cell, SFlashCell* in, unsigned count) = 0;
  virtual bool IsCartridgeProtected() = 0;
};

// Read-only journal device over a dump file.  Device size = cell count rounded
// down to whole sectors, plus 96 cells; cells past the file read as erased.
class CFlashFile : public CFlashDrv {
 public:
  explicit CFlashFile(const char* fileName);
  ~CFlashFile() override;
  CFlashFile(const CFlashFile&) = delete;
  CFlashFile& operator=(const CFlashFile&) = delete;

  // Opens (or reopens) the file for binary reading.  On failure returns 0,
  // the cell count staying as it was (the replay then prints
  // kDumpOpenErrorText).
  std::uint32_t Init() override;
  std::uint32_t Init2(unsigned char* data, unsigned length) override;
  bool Erase(std::uint32_t from, std::uint32_t to) override;
  std::uint32_t GetSize() override;
  CartridgeStatus GetStatus() override;
  bool Read(std::uint32_t cell, SFlashCell& out) override;
  bool Read(std::uint32_t cell, SFlashCell* out, unsigned count) override;
  // Checks the flash rule against the file; the file itself never changes.
  bool Write(std::uint32_t cell, SFlashCell& in) override;
  bool Write(std::uint32_t cell, SFlashCell* in, unsigned count) override;
  bool IsCartridgeProtected() override;

  std::uint32_t CellCount() const { return cellCount_; }

  static constexpr std::uint32_t kWindowMinCells = 4096 / kCellSize;
  static constexpr std::uint32_t kWindowMaxCells = 256 * 1024 / kCellSize;

 private:
  // Reads cells of the file into the window so that it holds `cell`, if
  // the file gives them.
  void FillWindow(std::uint32_t cell);

  std::string fileName_;
  std::FILE* file_ = nullptr;
  std::uint32_t cellCount_ = 0;
  // Cells [windowFirst_, windowFirst_ + windowCells_) of the file, as read;
  // windowSpan_ is how many the last fill asked for.
  std::vector<std::uint8_t> window_;
  std::uint32_t windowFirst_ = 0;
  std::uint32_t windowCells_ = 0;
  std::uint32_t windowSpan_ = 0;
};

// Writable journal device in memory.  Its size is exactly its cell count; it
// obeys the programming rule and can be saved as a dump file.
class CFlashMemory : public CFlashDrv {
 public:
  // `cellCount` erased cells and an erased (all 0xFF) fiscal memory image.
  explicit CFlashMemory(std::uint32_t cellCount);

  std::uint32_t Init() override;
  std::uint32_t Init2(unsigned char* data, unsigned length) override;
  // Erases cells `from` to `to`, both included; false when the range is not
  // inside the device.
  bool Erase(std::uint32_t from, std::uint32_t to) override;
  std::uint32_t GetSize() override;
  CartridgeStatus GetStatus() override;
  bool Read(std::uint32_t cell, SFlashCell& out) override;
  bool Read(std::uint32_t cell, SFlashCell* out, unsigned count) override;
  bool Write(std::uint32_t cell, SFlashCell& in) override;
  bool Write(std::uint32_t cell, SFlashCell* in, unsigned count) override;
  bool IsCartridgeProtected() override;

  // The fiscal memory image written in front of the cells by Save
  // (kFiscalMemoryImageSize bytes, as stored in the file).
  std::uint8_t* FiscalMemoryImage() { return fiscalMemory_.data(); }
  // Raw cell bytes (8 per cell), for building or damaging test journals.
  std::uint8_t* CellBytes() { return cells_.data(); }
  std::uint32_t CellCount() const { return static_cast<std::uint32_t>(cells_.size() / kCellSize); }

  // Writes the dump: fiscal memory image, then the cells.  False on any I/O
  // failure.
  bool Save(const char* fileName) const;

 private:
  std::vector<std::uint8_t> fiscalMemory_;
  std::vector<std::uint8_t> cells_;
};

}  // namespace teskmfd
