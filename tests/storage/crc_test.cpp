#include "common/crc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace teskmfd {
namespace {

// Bit-at-a-time forms of the two CRCs, independent of the tables.
std::uint16_t BitwiseKermit(const std::vector<std::uint8_t>& d) {
  std::uint16_t r = 0;
  for (std::uint8_t b : d) {
    r ^= b;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? static_cast<std::uint16_t>((r >> 1) ^ 0x8408) : r >> 1;
  }
  return r;
}
std::uint32_t BitwiseCrc32(const std::vector<std::uint8_t>& d) {
  std::uint32_t r = 0xFFFFFFFFu;
  for (std::uint8_t b : d) {
    r ^= b;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
  }
  return ~r;
}

TEST(Crc, CheckValuesOfKnownStrings) {
  const char* digits = "123456789";
  EXPECT_EQ(CCRC::CalcCRC16(digits, 9), 0x2189);
  EXPECT_EQ(CCRC::CalcCRC32(digits, 9), 0xCBF43926u);
  const char* fox = "The quick brown fox jumps over the lazy dog";
  EXPECT_EQ(CCRC::CalcCRC32(fox, static_cast<unsigned>(std::strlen(fox))), 0x414FA339u);
}

TEST(Crc, TablesMatchBitwiseComputationOnRandomBlocks) {
  std::mt19937 rng(12345);
  for (unsigned len : {1u, 2u, 7u, 254u, 255u, 1000u}) {
    std::vector<std::uint8_t> d(len);
    for (auto& b : d) b = static_cast<std::uint8_t>(rng());
    EXPECT_EQ(CCRC::CalcCRC16(d.data(), len), BitwiseKermit(d)) << "length " << len;
    EXPECT_EQ(CCRC::CalcCRC32(d.data(), len), BitwiseCrc32(d)) << "length " << len;
  }
  EXPECT_EQ(CCRC::m_aryunCRC16Table[0x80], 0x8408);
  EXPECT_EQ(CCRC::m_aryulCRC32Table[0x80], 0xEDB88320u);
}

TEST(Crc, WordSumIsLittleEndianModulo65536AndDropsOddByte) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t sum;
  };
  const Case cases[] = {
      {{0x34, 0x12}, 0x1234},
      {{0x34, 0x12, 0x99}, 0x1234},               // odd last byte left out
      {{0x01, 0x00, 0x02, 0x00, 0x03}, 0x0003},
      {{0xFF, 0xFF, 0x02, 0x00}, 0x0001},         // wraps modulo 65536
      {{0x00, 0x80, 0x00, 0x80, 0x01, 0x00}, 0x0001},
      {{0x7F}, 0x0000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CCRC::CalcCS16(c.bytes.data(), static_cast<unsigned>(c.bytes.size())), c.sum);
}

}  // namespace
}  // namespace teskmfd
