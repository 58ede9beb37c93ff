#include "common/crc.h"

#include <cstring>

namespace teskmfd {

namespace {

constexpr std::uint16_t kCrc16Poly = 0x8408;
constexpr std::uint32_t kCrc32Poly = 0xEDB88320u;

// Table k, entry i: the register contribution of byte i followed by k zero
// bytes.  Table 0 is the classic one (i after eight reflected shift-and-xor
// steps with the polynomial); table k is table k - 1 run through one more
// zero byte.
template <typename T>
struct SliceTables {
  std::array<std::array<T, 256>, 8> t{};
};

template <typename T>
constexpr SliceTables<T> MakeSliceTables(T poly) {
  SliceTables<T> s;
  for (unsigned i = 0; i < 256; ++i) {
    T r = static_cast<T>(i);
    for (int k = 0; k < 8; ++k) r = static_cast<T>((r & 1) ? (r >> 1) ^ poly : r >> 1);
    s.t[0][i] = r;
  }
  for (unsigned k = 1; k < 8; ++k)
    for (unsigned i = 0; i < 256; ++i)
      s.t[k][i] = static_cast<T>((s.t[k - 1][i] >> 8) ^ s.t[0][s.t[k - 1][i] & 0xFF]);
  return s;
}

constexpr auto kCrc16 = MakeSliceTables<std::uint16_t>(kCrc16Poly);
constexpr auto kCrc32 = MakeSliceTables<std::uint32_t>(kCrc32Poly);

static_assert(kCrc16.t[0][1] == 0x1189 && kCrc16.t[0][255] == 0x0F78);
static_assert(kCrc32.t[0][1] == 0x77073096u && kCrc32.t[0][255] == 0x2D02EF8Du);

std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The reflected register after `length` bytes, eight at a time, then the
// remaining bytes one at a time.  Works for any register of 16 or 32 bits:
// the register is xored into the first bytes of each group of eight.
template <typename T>
T Slice8(const SliceTables<T>& s, T reg, const std::uint8_t* p, unsigned length) {
  for (; length >= 8; p += 8, length -= 8) {
    const std::uint32_t lo = Load32(p) ^ reg;
    const std::uint32_t hi = Load32(p + 4);
    reg = static_cast<T>(s.t[7][lo & 0xFF] ^ s.t[6][(lo >> 8) & 0xFF] ^ s.t[5][(lo >> 16) & 0xFF] ^
                         s.t[4][lo >> 24] ^ s.t[3][hi & 0xFF] ^ s.t[2][(hi >> 8) & 0xFF] ^
                         s.t[1][(hi >> 16) & 0xFF] ^ s.t[0][hi >> 24]);
  }
  for (; length > 0; ++p, --length) reg = static_cast<T>((reg >> 8) ^ s.t[0][(reg ^ *p) & 0xFF]);
  return reg;
}

// Product of two polynomials modulo the CRC-32 polynomial, both in the
// reflected form (bit 31 is the coefficient of x^0).
constexpr std::uint32_t MulModPoly(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (int i = 0; i < 32; ++i) {
    if (a & 0x80000000u) product ^= b;  // a's term x^i times b
    a <<= 1;
    b = (b & 1) ? (b >> 1) ^ kCrc32Poly : b >> 1;  // b times x
  }
  return product;
}

// x^(8n) modulo the polynomial: what n zero bytes do to the register.
std::uint32_t ZeroBytesOperator(std::uint64_t n) {
  std::uint32_t result = 0x80000000u;  // x^0
  std::uint32_t power = 0x00800000u;   // x^8
  for (; n != 0; n >>= 1) {
    if (n & 1) result = MulModPoly(result, power);
    power = MulModPoly(power, power);
  }
  return result;
}

}  // namespace

const std::array<std::uint16_t, 256> CCRC::m_aryunCRC16Table = kCrc16.t[0];
const std::array<std::uint32_t, 256> CCRC::m_aryulCRC32Table = kCrc32.t[0];

std::uint16_t CCRC::CalcCS16(const void* data, unsigned length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint16_t sum = 0;
  for (unsigned i = 0; i + 1 < length; i += 2)
    sum = static_cast<std::uint16_t>(sum + (p[i] | (p[i + 1] << 8)));
  return sum;
}

std::uint16_t CCRC::CalcCRC16(const void* data, unsigned length) {
  return Slice8<std::uint16_t>(kCrc16, 0, static_cast<const std::uint8_t*>(data), length);
}

std::uint32_t CCRC::CalcCRC32(const void* data, unsigned length) {
  return Slice8<std::uint32_t>(kCrc32, 0xFFFFFFFFu, static_cast<const std::uint8_t*>(data), length) ^
         0xFFFFFFFFu;
}

std::uint16_t CCRC::CalcCRC16Bytewise(const void* data, unsigned length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint16_t reg = 0;
  for (unsigned i = 0; i < length; ++i)
    reg = static_cast<std::uint16_t>((reg >> 8) ^ kCrc16.t[0][(reg ^ p[i]) & 0xFF]);
  return reg;
}

std::uint32_t CCRC::CalcCRC32Bytewise(const void* data, unsigned length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t reg = 0xFFFFFFFFu;
  for (unsigned i = 0; i < length; ++i) reg = (reg >> 8) ^ kCrc32.t[0][(reg ^ p[i]) & 0xFF];
  return reg ^ 0xFFFFFFFFu;
}

std::uint32_t CCRC::UpdateCRC32(std::uint32_t crc, unsigned length, unsigned offset,
                                const void* before, const void* after, unsigned count) {
  // With the initial value and the final xor set aside, the register is
  // linear: the new CRC is the old one xor the register that the difference
  // of the two blocks (zero outside the changed bytes) leaves from 0.  Zero
  // bytes before the change leave a zero register as it is.
  const auto* b = static_cast<const std::uint8_t*>(before);
  const auto* a = static_cast<const std::uint8_t*>(after);
  std::uint32_t reg = 0;
  for (unsigned i = 0; i < count; ++i) reg = (reg >> 8) ^ kCrc32.t[0][(reg ^ b[i] ^ a[i]) & 0xFF];
  const std::uint64_t following = static_cast<std::uint64_t>(length) - offset - count;
  return crc ^ MulModPoly(reg, ZeroBytesOperator(following));
}

}  // namespace teskmfd
