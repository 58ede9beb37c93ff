#include "common/crc.h"

namespace teskmfd {

namespace {

// Entry i is i after eight reflected shift-and-xor steps with the polynomial.
template <typename T>
constexpr std::array<T, 256> MakeReflectedTable(T poly) {
  std::array<T, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    T r = static_cast<T>(i);
    for (int k = 0; k < 8; ++k) r = static_cast<T>((r & 1) ? (r >> 1) ^ poly : r >> 1);
    table[i] = r;
  }
  return table;
}

constexpr auto kCrc16Table = MakeReflectedTable<std::uint16_t>(0x8408);
constexpr auto kCrc32Table = MakeReflectedTable<std::uint32_t>(0xEDB88320u);

static_assert(kCrc16Table[1] == 0x1189 && kCrc16Table[255] == 0x0F78);
static_assert(kCrc32Table[1] == 0x77073096u && kCrc32Table[255] == 0x2D02EF8Du);

}  // namespace

const std::array<std::uint16_t, 256> CCRC::m_aryunCRC16Table = kCrc16Table;
const std::array<std::uint32_t, 256> CCRC::m_aryulCRC32Table = kCrc32Table;

std::uint16_t CCRC::CalcCS16(const void* data, unsigned length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint16_t sum = 0;
  for (unsigned i = 0; i + 1 < length; i += 2)
    sum = static_cast<std::uint16_t>(sum + (p[i] | (p[i + 1] << 8)));
  return sum;
}

std::uint16_t CCRC::CalcCRC16(const void* data, unsigned length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint16_t reg = 0;
  for (unsigned i = 0; i < length; ++i)
    reg = static_cast<std::uint16_t>((reg >> 8) ^ kCrc16Table[(reg ^ p[i]) & 0xFF]);
  return reg;
}

std::uint32_t CCRC::CalcCRC32(const void* data, unsigned length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint32_t reg = 0xFFFFFFFFu;
  for (unsigned i = 0; i < length; ++i) reg = (reg >> 8) ^ kCrc32Table[(reg ^ p[i]) & 0xFF];
  return reg ^ 0xFFFFFFFFu;
}

}  // namespace teskmfd
