// Little-endian integers with byte alignment.
//
// The journal stores records (fiscal state, section headers, fiscal memory
// cells) exactly as laid out in memory.  These types hold their value as
// little-endian bytes, so a record built from them has alignment 1, no padding
// and the same bytes on any host; fields can still be used as plain integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace teskmfd {

template <typename T>
class LeInt {
  static_assert(std::is_integral_v<T>);

 public:
  using value_type = T;

  constexpr LeInt() = default;
  constexpr LeInt(T v) { Set(v); }  // NOLINT: implicit by design

  constexpr T Get() const {
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<U>((v << 8) | bytes_[i]);
    return static_cast<T>(v);
  }
  constexpr void Set(T v) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bytes_[i] = static_cast<std::uint8_t>(u & 0xFF);
      u = static_cast<U>(u >> 8);
    }
  }

  constexpr operator T() const { return Get(); }  // NOLINT: implicit by design
  constexpr LeInt& operator=(T v) { Set(v); return *this; }

  constexpr LeInt& operator+=(T v) { Set(static_cast<T>(Get() + v)); return *this; }
  constexpr LeInt& operator-=(T v) { Set(static_cast<T>(Get() - v)); return *this; }
  constexpr LeInt& operator|=(T v) { Set(static_cast<T>(Get() | v)); return *this; }
  constexpr LeInt& operator&=(T v) { Set(static_cast<T>(Get() & v)); return *this; }
  constexpr LeInt& operator^=(T v) { Set(static_cast<T>(Get() ^ v)); return *this; }
  constexpr LeInt& operator++() { return *this += 1; }
  constexpr LeInt& operator--() { return *this -= 1; }
  constexpr T operator++(int) { T old = Get(); ++*this; return old; }
  constexpr T operator--(int) { T old = Get(); --*this; return old; }

  std::uint8_t* data() { return bytes_; }
  const std::uint8_t* data() const { return bytes_; }

 private:
  std::uint8_t bytes_[sizeof(T)] = {};
};

using LeU16 = LeInt<std::uint16_t>;
using LeU32 = LeInt<std::uint32_t>;
using LeI16 = LeInt<std::int16_t>;
using LeI32 = LeInt<std::int32_t>;

static_assert(sizeof(LeU16) == 2 && alignof(LeU16) == 1);
static_assert(sizeof(LeU32) == 4 && alignof(LeU32) == 1);
static_assert(std::is_trivially_copyable_v<LeU32>);

// Bounded little-endian loads and stores on raw byte buffers.
inline std::uint16_t LoadLe16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace teskmfd
