#include "common/crc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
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

// The eight-table forms against the one-table forms, on every length up to a
// few groups of eight past a sector, at every alignment, then on long blocks
// (a fiscal state is 19 287 bytes).
TEST(Crc, SlicedFormsMatchTheBytewiseFormsOnRandomBuffers) {
  std::mt19937 rng(8);
  std::vector<std::uint8_t> buffer(40000);
  for (auto& b : buffer) b = static_cast<std::uint8_t>(rng());
  for (unsigned length = 0; length < 300; ++length) {
    for (unsigned align = 0; align < 8; ++align) {
      const std::uint8_t* p = buffer.data() + align + 7 * length;
      ASSERT_EQ(CCRC::CalcCRC16(p, length), CCRC::CalcCRC16Bytewise(p, length))
          << "length " << length << " at " << align;
      ASSERT_EQ(CCRC::CalcCRC32(p, length), CCRC::CalcCRC32Bytewise(p, length))
          << "length " << length << " at " << align;
    }
  }
  for (int i = 0; i < 50; ++i) {
    const unsigned length = static_cast<unsigned>(rng() % 20000);
    const std::uint8_t* p = buffer.data() + rng() % (buffer.size() - length);
    ASSERT_EQ(CCRC::CalcCRC16(p, length), CCRC::CalcCRC16Bytewise(p, length)) << length;
    ASSERT_EQ(CCRC::CalcCRC32(p, length), CCRC::CalcCRC32Bytewise(p, length)) << length;
  }
  // Blocks of a single value, where a table-index mistake would hide least.
  for (std::uint8_t fill : {0x00, 0xFF, 0x80, 0x01}) {
    std::vector<std::uint8_t> same(1000, fill);
    EXPECT_EQ(CCRC::CalcCRC16(same.data(), 1000), BitwiseKermit(same)) << int(fill);
    EXPECT_EQ(CCRC::CalcCRC32(same.data(), 1000), BitwiseCrc32(same)) << int(fill);
  }
}

// A CRC-32 brought up to date after a change equals the CRC-32 computed over
// the changed block: changes of every size at the start, the end and inside
// blocks of random lengths.
TEST(Crc, UpdatedCrc32EqualsTheCrcOfTheChangedBlock) {
  std::mt19937 rng(31);
  for (int i = 0; i < 3000; ++i) {
    const unsigned length = 1 + static_cast<unsigned>(rng() % (i < 2000 ? 300 : 25000));
    std::vector<std::uint8_t> block(length);
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    const unsigned count = 1 + static_cast<unsigned>(rng() % std::min(length, 80u));
    unsigned offset = static_cast<unsigned>(rng() % (length - count + 1));
    if (i % 5 == 0) offset = 0;
    if (i % 5 == 1) offset = length - count;
    const std::uint32_t crc = CCRC::CalcCRC32(block.data(), length);
    const std::vector<std::uint8_t> before(block.begin() + offset, block.begin() + offset + count);
    for (unsigned k = 0; k < count; ++k)
      if (rng() % 2) block[offset + k] = static_cast<std::uint8_t>(rng());
    ASSERT_EQ(CCRC::UpdateCRC32(crc, length, offset, before.data(), block.data() + offset, count),
              CCRC::CalcCRC32(block.data(), length))
        << "length " << length << " offset " << offset << " count " << count;
  }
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
      {std::vector<std::uint8_t>(20000, 0xFF), static_cast<std::uint16_t>(10000u * 0xFFFFu)},
      {std::vector<std::uint8_t>(70001, 0x01), static_cast<std::uint16_t>(35000u * 0x0101u)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CCRC::CalcCS16(c.bytes.data(), static_cast<unsigned>(c.bytes.size())), c.sum);
}

}  // namespace
}  // namespace teskmfd
