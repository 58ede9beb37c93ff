#include "storage/dump_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "storage/flash_device.h"
#include "storage/flash_image.h"

namespace teskmfd {

DumpSource DumpSource::File(std::string path) {
  DumpSource s;
  s.kind_ = Kind::kFile;
  s.path_ = std::move(path);
  return s;
}

DumpSource DumpSource::Memory(const std::uint8_t* bytes, std::size_t size) {
  DumpSource s;
  s.kind_ = Kind::kMemory;
  s.bytes_ = bytes;
  s.size_ = bytes != nullptr ? size : 0;
  return s;
}

std::unique_ptr<CFlashDrv> DumpSource::Cells() const {
  switch (kind_) {
    case Kind::kFile: return std::unique_ptr<CFlashDrv>(new (std::nothrow) CFlashFile(path_.c_str()));
    case Kind::kMemory: return std::unique_ptr<CFlashDrv>(new (std::nothrow) CFlashImage(bytes_, size_));
    case Kind::kNone: break;
  }
  return nullptr;
}

bool DumpSource::ReadImage(std::vector<std::uint8_t>& out, std::size_t n) const {
  switch (kind_) {
    case Kind::kFile: {
      std::FILE* f = OpenDumpFile(path_.c_str());
      if (f == nullptr) return false;
      out.assign(n, kErasedByte);
      const std::size_t got = std::fread(out.data(), 1, n, f);
      (void)got;  // a short file leaves the rest unwritten
      std::fclose(f);
      return true;
    }
    case Kind::kMemory:
      out.assign(n, kErasedByte);
      if (size_ != 0) std::memcpy(out.data(), bytes_, std::min(n, size_));
      return true;
    case Kind::kNone: break;
  }
  return false;
}

}  // namespace teskmfd
