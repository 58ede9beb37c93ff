// Where a journal dump is read from: a file, or bytes in memory.
//
// A dump is the 524288-byte fiscal memory image followed by the journal
// cells (flash_device.h).  Both readers of a dump take it from the same
// source: the journal cartridge its cells (Cells), the fiscal memory its
// image (ReadImage), which a replay may read again later.  A file is opened
// afresh by each; bytes in memory are not copied and must outlive every
// reader of the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace teskmfd {

class CFlashDrv;

class DumpSource {
 public:
  // No dump: nothing opens.
  DumpSource() = default;
  static DumpSource File(std::string path);
  static DumpSource Memory(const std::uint8_t* bytes, std::size_t size);

  bool IsFile() const { return kind_ == Kind::kFile; }
  bool IsMemory() const { return kind_ == Kind::kMemory; }
  const std::string& Path() const { return path_; }

  // The read-only journal device over the dump's cells, not yet initialised
  // (CFlashDrv::Init opens it): a CFlashFile or a CFlashImage.  Null for no
  // dump.
  std::unique_ptr<CFlashDrv> Cells() const;
  // The dump's first `n` bytes into `out` (resized to n; bytes past a short
  // dump are 0xFF, as never written).  False when the dump cannot be read
  // (no source, or a file that does not open).
  bool ReadImage(std::vector<std::uint8_t>& out, std::size_t n) const;

 private:
  enum class Kind : std::uint8_t { kNone, kFile, kMemory };

  Kind kind_ = Kind::kNone;
  std::string path_;
  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace teskmfd
