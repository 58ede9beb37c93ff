#include "fiscalmem/mf_device.h"

#include <cstdio>
#include <cstring>

namespace teskmfd {

namespace {
constexpr std::uint8_t kUnwritten = 0xFF;  // stored value of a memory byte 0
}

bool DdMf::Init(const DumpSource& source) {
  Close();
  if (!source.ReadImage(stored_, kSize)) {
    Close();
    return false;
  }
  writable_ = false;
  return true;
}

void DdMf::OpenBlank() {
  stored_.assign(kSize, kUnwritten);
  writable_ = true;
}

void DdMf::OpenImage(const std::uint8_t* stored, std::size_t n, bool writable) {
  stored_.assign(kSize, kUnwritten);
  if (stored && n) std::memcpy(stored_.data(), stored, n < kSize ? n : kSize);
  writable_ = writable;
}

void DdMf::Close() {
  stored_.clear();
  stored_.shrink_to_fit();
  writable_ = false;
}

std::uint8_t DdMf::Read(std::uint32_t offset) const {
  if (offset >= stored_.size()) return 0;
  return static_cast<std::uint8_t>(255 - stored_[offset]);
}

bool DdMf::Read(std::uint32_t offset, void* out, std::uint32_t n) const {
  auto* p = static_cast<std::uint8_t*>(out);
  bool inside = true;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint64_t at = static_cast<std::uint64_t>(offset) + i;
    if (at >= stored_.size()) {
      p[i] = 0;
      inside = false;
    } else {
      p[i] = static_cast<std::uint8_t>(255 - stored_[at]);
    }
  }
  return inside;
}

bool DdMf::Write(std::uint32_t offset, std::uint8_t value) {
  if (offset >= kSize || !writable_ || offset >= stored_.size()) return false;
  if (stored_[offset] != kUnwritten) return false;
  stored_[offset] = static_cast<std::uint8_t>(255 - value);
  return true;
}

bool DdMf::Write(std::uint32_t offset, const void* in, std::uint32_t n) {
  const auto* p = static_cast<const std::uint8_t*>(in);
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint64_t at = static_cast<std::uint64_t>(offset) + i;
    if (at >= kSize || !Write(static_cast<std::uint32_t>(at), p[i])) return false;
  }
  return true;
}

std::uint32_t DdMf::Dump(std::uint32_t offset, void* out, std::uint32_t n) const {
  if (offset >= stored_.size()) return 0;
  std::uint32_t room = static_cast<std::uint32_t>(stored_.size() - offset);
  if (n > room) n = room;
  std::memcpy(out, stored_.data() + offset, n);
  return n;
}

bool DdMf::Save(const char* fileName) const {
  if (stored_.empty() || !fileName) return false;
  std::FILE* f = std::fopen(fileName, "wb");
  if (!f) return false;
  bool ok = std::fwrite(stored_.data(), 1, stored_.size(), f) == stored_.size();
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace teskmfd
