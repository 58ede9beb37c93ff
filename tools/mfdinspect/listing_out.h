// A listing's output: text appended to one large buffer, numbers and hex
// bytes converted without the printf machinery, written to a stream a buffer
// at a time.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace teskmfd::mfdinspect {

class ListingOut {
 public:
  explicit ListingOut(std::FILE* to = stdout) : to_(to) {}
  ~ListingOut() { Flush(); }
  ListingOut(const ListingOut&) = delete;
  ListingOut& operator=(const ListingOut&) = delete;

  ListingOut& Text(std::string_view text) {
    Room(text.size());
    std::memcpy(buffer_ + used_, text.data(), text.size());
    used_ += text.size();
    return *this;
  }
  // Decimal, as "%u" / "%lu".
  ListingOut& Number(std::uint64_t v) {
    Room(20);
    used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + used_ + 20, v).ptr -
                                     buffer_);
    return *this;
  }
  // Eight lower-case hex digits, as "%08x".
  ListingOut& Hex8(std::uint32_t v) {
    Room(8);
    for (int i = 3; i >= 0; --i) {
      std::memcpy(buffer_ + used_, kHexPairs + 2 * ((v >> (8 * i)) & 0xFF), 2);
      used_ += 2;
    }
    return *this;
  }
  // Two lower-case hex digits per byte, as "%02x" of each.
  ListingOut& HexBytes(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
      const std::size_t k = n < kChunk ? n : kChunk;
      Room(2 * k);
      char* out = buffer_ + used_;
      for (std::size_t i = 0; i < k; ++i) std::memcpy(out + 2 * i, kHexPairs + 2 * bytes[i], 2);
      used_ += 2 * k;
      bytes += k;
      n -= k;
    }
    return *this;
  }

  // Writes what is buffered; false once any write to the stream failed.
  bool Flush() {
    if (used_ != 0 && std::fwrite(buffer_, 1, used_, to_) != used_) failed_ = true;
    used_ = 0;
    return !failed_;
  }

 private:
  static constexpr std::size_t kSize = 1 << 18;
  static constexpr std::size_t kChunk = 4096;
  static constexpr char kHexPairs[] =
      "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
      "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"
      "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f"
      "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"
      "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f"
      "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
      "c0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
      "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

  // Makes room for n more bytes (n at most kSize).
  void Room(std::size_t n) {
    if (used_ + n > kSize) Flush();
  }

  std::FILE* to_;
  char buffer_[kSize];
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace teskmfd::mfdinspect
