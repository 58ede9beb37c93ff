// Big integers and money.
//
// BigInt is a signed 96-bit two's-complement integer held as 12 little-endian
// bytes (byte 0 least significant, bit 7 of byte 11 the sign).  It has no
// other members and alignment 1, so the fiscal state and the fiscal memory
// records embed it directly and it is copied as its 12 bytes.  Arithmetic
// wraps modulo 2^96; nothing reports overflow.  The operators are inline:
// each loads the 12 bytes into a native 128-bit integer, computes, and stores
// the low 96 bits back.
//
// Financial is the same integer read as a fixed-point value with four decimal
// places (raw = value * 10000).  It adds the fixed-point product (cut toward
// zero to two decimals), the fixed-point quotient and the formatting modes of
// the printed documents.  Its compound operators (*=, /= included) stay raw
// integer operations, which is what callers use to scale protocol inputs to
// four decimals (a price with two decimals times 100, and so on).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace teskmfd {

// The arithmetic works on the compiler's 128-bit integers and keeps the low
// 96 bits.
__extension__ using Unsigned128 = unsigned __int128;
__extension__ using Signed128 = __int128;

class BigInt {
 public:
  static constexpr std::size_t kBytes = 12;

  constexpr BigInt() = default;
  // Unsigned arguments are zero-extended, signed ones sign-extended.
  constexpr BigInt(unsigned char v) { SetUnsigned(v); }       // NOLINT: implicit by design
  constexpr BigInt(unsigned int v) { SetUnsigned(v); }        // NOLINT
  constexpr BigInt(unsigned long v) { SetUnsigned(v); }       // NOLINT
  constexpr BigInt(unsigned long long v) { SetUnsigned(v); }  // NOLINT
  constexpr BigInt(char v) { SetSigned(static_cast<signed char>(v)); }  // NOLINT
  constexpr BigInt(int v) { SetSigned(v); }                   // NOLINT
  constexpr BigInt(long v) { SetSigned(v); }                  // NOLINT
  constexpr BigInt(long long v) { SetSigned(v); }             // NOLINT

  // Value high * 2^64 + low (the top 32 bits given by high).
  static constexpr BigInt FromParts(std::uint64_t low, std::uint32_t high) {
    BigInt r;
    for (std::size_t i = 0; i < 8; ++i) r.bytes[i] = static_cast<std::uint8_t>(low >> (8 * i));
    for (std::size_t i = 0; i < 4; ++i) r.bytes[8 + i] = static_cast<std::uint8_t>(high >> (8 * i));
    return r;
  }

  // Decimal text (an optional leading '-', then digits) to value.
  BigInt& operator=(const char* text);
  // Plain integers assign their value; without this a literal 0 would pick
  // the text form above as a null pointer.
  template <typename T>
    requires std::is_integral_v<T>
  constexpr BigInt& operator=(T v) {
    *this = BigInt(v);
    return *this;
  }
  BigInt& Load(const char* text, unsigned length);
  // Decimal text into buf, which holds at least 31 bytes; returns buf.
  char* ToStr(char* buf) const;

  // True when the value is zero or positive.
  constexpr bool Signal() const { return (bytes[11] & 0x80) == 0; }

  BigInt operator-() const { return FromRaw(0 - Raw()); }
  BigInt operator~() const { return FromRaw(~Raw()); }
  BigInt& operator++() { return Assign(Raw() + 1); }
  BigInt& operator--() { return Assign(Raw() - 1); }
  BigInt operator++(int) { const BigInt old = *this; Assign(Raw() + 1); return old; }
  BigInt operator--(int) { const BigInt old = *this; Assign(Raw() - 1); return old; }

  BigInt& operator+=(const BigInt& b) { return Assign(Raw() + b.Raw()); }
  BigInt& operator-=(const BigInt& b) { return Assign(Raw() - b.Raw()); }
  // Signed product modulo 2^96: the two's-complement product modulo 2^96 is
  // the product of the unsigned representations, so no sign handling.
  BigInt& operator*=(const BigInt& b) { return Assign(Raw() * b.Raw()); }
  // Signed quotient truncated toward zero (see DivMod).
  BigInt& operator/=(const BigInt& b);
  BigInt& operator|=(const BigInt& b) { return Assign(Raw() | b.Raw()); }
  BigInt& operator&=(const BigInt& b) { return Assign(Raw() & b.Raw()); }
  // Logical shifts; n >= 96 clears the value.
  BigInt& operator<<=(unsigned n) { return Assign(n >= 96 ? 0 : Raw() << n); }
  BigInt& operator>>=(unsigned n) { return Assign(n >= 96 ? 0 : Raw() >> n); }

  BigInt operator+(const BigInt& b) const { return FromRaw(Raw() + b.Raw()); }
  BigInt operator-(const BigInt& b) const { return FromRaw(Raw() - b.Raw()); }
  BigInt operator*(const BigInt& b) const { return FromRaw(Raw() * b.Raw()); }
  BigInt operator/(const BigInt& b) const;

  // Signed quotient truncated toward zero and the magnitude of the remainder
  // (never negative).  Division by zero gives quotient 0 and the dividend's
  // magnitude as the remainder.
  struct QuotientRemainder;
  static QuotientRemainder DivMod(const BigInt& a, const BigInt& b);

  bool operator!() const { return Raw() == 0; }   // value is zero
  bool operator()() const { return Raw() != 0; }  // value is not zero

  bool operator==(const BigInt& b) const { return Raw() == b.Raw(); }
  bool operator!=(const BigInt& b) const { return Raw() != b.Raw(); }
  bool operator<(const BigInt& b) const { return Value() < b.Value(); }
  bool operator<=(const BigInt& b) const { return Value() <= b.Value(); }
  bool operator>(const BigInt& b) const { return Value() > b.Value(); }
  bool operator>=(const BigInt& b) const { return Value() >= b.Value(); }

  // The 96 bits as an unsigned number (bits 96-127 clear), and the signed
  // value they hold, sign-extended.
  Unsigned128 Raw() const {
    std::uint64_t low;
    std::uint32_t high;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&low, bytes, 8);
      std::memcpy(&high, bytes + 8, 4);
    } else {
      low = 0;
      high = 0;
      for (int i = 7; i >= 0; --i) low = (low << 8) | bytes[i];
      for (int i = 11; i >= 8; --i) high = (high << 8) | bytes[i];
    }
    return (static_cast<Unsigned128>(high) << 64) | low;
  }
  Signed128 Value() const { return static_cast<Signed128>(Raw() << 32) >> 32; }
  // The value r modulo 2^96.
  static BigInt FromRaw(Unsigned128 r) {
    BigInt v;
    v.Assign(r);
    return v;
  }

  // The value's 12 bytes, little-endian, exactly as stored.
  std::uint8_t bytes[kBytes] = {};

 private:
  template <typename U>
  constexpr void SetUnsigned(U v) {
    for (std::size_t i = 0; i < kBytes; ++i) {
      bytes[i] = i < sizeof(U) ? static_cast<std::uint8_t>(v >> (8 * i)) : 0;
    }
  }
  template <typename S>
  constexpr void SetSigned(S v) {
    using U = std::make_unsigned_t<S>;
    const U u = static_cast<U>(v);
    const std::uint8_t fill = v < 0 ? 0xFF : 0x00;
    for (std::size_t i = 0; i < kBytes; ++i) {
      bytes[i] = i < sizeof(S) ? static_cast<std::uint8_t>(u >> (8 * i)) : fill;
    }
  }
  BigInt& Assign(Unsigned128 r) {
    const auto low = static_cast<std::uint64_t>(r);
    const auto high = static_cast<std::uint32_t>(r >> 64);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(bytes, &low, 8);
      std::memcpy(bytes + 8, &high, 4);
    } else {
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(low >> (8 * i));
      for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(high >> (8 * i));
    }
    return *this;
  }
};

struct BigInt::QuotientRemainder {
  BigInt quotient;
  BigInt remainder;
};

inline BigInt::QuotientRemainder BigInt::DivMod(const BigInt& a, const BigInt& b) {
  const Signed128 va = a.Value(), vb = b.Value();
  // Magnitudes are at most 2^95, so they and their quotient fit the type.
  const Unsigned128 na = va < 0 ? 0 - static_cast<Unsigned128>(va) : static_cast<Unsigned128>(va);
  const Unsigned128 nb = vb < 0 ? 0 - static_cast<Unsigned128>(vb) : static_cast<Unsigned128>(vb);
  if (nb == 0) return {BigInt(), FromRaw(na)};
  Unsigned128 q, r;
  if ((na >> 64) == 0) {
    // The usual case: a dividend of 64 bits (so the divisor too, or the
    // quotient is 0) divides in one machine instruction.
    const auto n64 = static_cast<std::uint64_t>(na);
    if ((nb >> 64) != 0) {
      q = 0;
      r = na;
    } else {
      const auto d64 = static_cast<std::uint64_t>(nb);
      q = n64 / d64;
      r = n64 % d64;
    }
  } else {
    q = na / nb;
    r = na % nb;
  }
  if ((va < 0) != (vb < 0)) q = 0 - q;
  return {FromRaw(q), FromRaw(r)};
}

inline BigInt& BigInt::operator/=(const BigInt& b) { return *this = DivMod(*this, b).quotient; }
inline BigInt BigInt::operator/(const BigInt& b) const { return DivMod(*this, b).quotient; }

static_assert(sizeof(BigInt) == 12 && alignof(BigInt) == 1);
static_assert(std::is_trivially_copyable_v<BigInt>);
static_assert(std::is_standard_layout_v<BigInt>);

class Financial : public BigInt {
 public:
  constexpr Financial() = default;
  // The argument is the raw value (value * 10000), not scaled.
  constexpr Financial(unsigned char v) : BigInt(v) {}       // NOLINT: implicit by design
  constexpr Financial(unsigned int v) : BigInt(v) {}        // NOLINT
  constexpr Financial(unsigned long v) : BigInt(v) {}       // NOLINT
  constexpr Financial(unsigned long long v) : BigInt(v) {}  // NOLINT
  constexpr Financial(char v) : BigInt(v) {}                // NOLINT
  constexpr Financial(int v) : BigInt(v) {}                 // NOLINT
  constexpr Financial(long v) : BigInt(v) {}                // NOLINT
  constexpr Financial(long long v) : BigInt(v) {}           // NOLINT
  constexpr Financial(const BigInt& v) : BigInt(v) {}       // NOLINT

  Financial& operator=(const char* text) { BigInt::operator=(text); return *this; }
  template <typename T>
    requires std::is_integral_v<T>
  constexpr Financial& operator=(T v) {
    BigInt::operator=(v);
    return *this;
  }

  // Fixed-point product: exact product (eight decimals) cut toward zero to
  // two decimals, in the four-decimal representation.
  Financial operator*(const Financial& b) const;
  // Fixed-point quotient, truncated toward zero.
  Financial operator/(const Financial& b) const;

  // Raw integer operations, with Financial results.
  Financial operator+(const Financial& b) const { return Financial(BigInt::operator+(b)); }
  Financial operator-(const Financial& b) const { return Financial(BigInt::operator-(b)); }
  Financial operator-() const { return Financial(BigInt::operator-()); }
  Financial operator~() const { return Financial(BigInt::operator~()); }
  Financial& operator++() { BigInt::operator++(); return *this; }
  Financial& operator--() { BigInt::operator--(); return *this; }
  Financial operator++(int) { Financial old = *this; BigInt::operator++(); return old; }
  Financial operator--(int) { Financial old = *this; BigInt::operator--(); return old; }
  Financial& operator+=(const BigInt& b) { BigInt::operator+=(b); return *this; }
  Financial& operator-=(const BigInt& b) { BigInt::operator-=(b); return *this; }
  Financial& operator*=(const BigInt& b) { BigInt::operator*=(b); return *this; }
  Financial& operator/=(const BigInt& b) { BigInt::operator/=(b); return *this; }
  Financial& operator|=(const BigInt& b) { BigInt::operator|=(b); return *this; }
  Financial& operator&=(const BigInt& b) { BigInt::operator&=(b); return *this; }
  Financial& operator<<=(unsigned n) { BigInt::operator<<=(n); return *this; }
  Financial& operator>>=(unsigned n) { BigInt::operator>>=(n); return *this; }

  using BigInt::ToStr;
  // Formatted text into buf; returns a pointer to it inside buf.  Modes:
  //   '.'  1.234,56      '+'  +1.234,56 (sign of the value not shown)
  //   ','  1234.56       'V' (and any other) 1234,56
  //   'F'  1,5 / 1       'f'  1,50 / 1,234  'P'  1.5
  //   '%'  raw read as hundredths: 18,00%    '0'  raw digits zero-padded to width
  // The two-decimal modes cut, never round.  A positive width pads with spaces
  // in front, a negative one after; longer texts are not cut.  buf must hold
  // 46 bytes or the width's magnitude plus one, whichever is more.
  char* ToStr(char* buf, unsigned char mode, int width) const;
};

static_assert(sizeof(Financial) == 12 && alignof(Financial) == 1);
static_assert(std::is_trivially_copyable_v<Financial>);
static_assert(std::is_standard_layout_v<Financial>);

// Totalizer limits (raw values).
// 9 999 999 999 999 999,99: the grand total.
inline constexpr Financial fin18Dig = BigInt::FromParts(0x6bc75e2d630fff9cULL, 0x5);
// 999 999 999 999,99: the day's gross sale.
inline constexpr Financial fin14Dig = BigInt::FromParts(0x2386f26fc0ff9cULL, 0);  // 9999999999999900
// 99 999 999 999,99: every other daily totalizer and one payment.
inline constexpr Financial fin13Dig = BigInt::FromParts(0x38d7ea4c67f9cULL, 0);  // 999999999999900

}  // namespace teskmfd
