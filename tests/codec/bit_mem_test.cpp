#include "codec/bit_mem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace teskmfd {
namespace {

// One bit at a time with a mask: the plain form of the bit order, used to
// check the cursor's whole-byte moves.
struct MaskCursor {
  std::vector<std::uint8_t>& mem;
  std::size_t byte = 0;
  unsigned mask = 1;
  void Step() {
    mask <<= 1;
    if (mask == 0x100) { mask = 1; ++byte; }
  }
  void Write(const std::uint8_t* src, unsigned bits) {
    for (unsigned k = 0; k < bits; ++k) {
      bool b = (src[k / 8] >> (k % 8)) & 1;
      if (b) mem[byte] |= mask; else mem[byte] &= ~mask;
      Step();
    }
  }
  void Read(std::uint8_t* dst, unsigned bits) {
    for (unsigned i = 0; i * 8 < bits; ++i) {
      unsigned r = bits - i * 8 >= 8 ? 8 : bits - i * 8;
      std::uint8_t v = dst[i];
      for (unsigned s = 0; s < r; ++s) {
        v = static_cast<std::uint8_t>((v >> 1) | ((mem[byte] & mask) ? 0x80 : 0));
        Step();
      }
      v = static_cast<std::uint8_t>(v >> (8 - r));
      dst[i] = v;
    }
  }
};

TEST(BitMem, WritesFieldsLeastSignificantBitFirst) {
  std::uint8_t buf[4] = {};
  BitMem m;
  ASSERT_TRUE(m.Open(sizeof buf, buf));
  EXPECT_EQ(m.GetOutputSize(), 0u);
  std::uint8_t five = 5, fortyTwo = 42;
  ASSERT_TRUE(m.BitIO(&five, 3, true));
  ASSERT_TRUE(m.BitIO(&fortyTwo, 6, true));
  EXPECT_EQ(buf[0], 0x55);
  EXPECT_EQ(buf[1], 0x01);
  EXPECT_EQ(m.GetOutputSize(), 2u);
  EXPECT_EQ(m.usedBits, 9u);
  EXPECT_EQ(m.byteIndex, 1u);
  EXPECT_EQ(m.bitMask, 2);
  EXPECT_EQ(m.current, buf + 1);
}

TEST(BitMem, ReadsIntoZeroedOrFilledIntegers) {
  struct Case {
    std::uint8_t stream[3];
    unsigned bits;
    std::uint16_t before;
    std::uint16_t after;
  };
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF}, 10, 0x0000, 1023},
      // Only the first byte of the integer is replaced; its high bits become 0.
      {{0xFF, 0xFF, 0xFF}, 6, 0xFFFF, 0xFF3F},
      {{0x55, 0x01, 0x00}, 3, 0x0000, 5},
      {{0x55, 0x01, 0x00}, 16, 0xFFFF, 0x0155},
      {{0x80, 0x00, 0x00}, 8, 0x1234, 0x1280},
  };
  for (const Case& c : cases) {
    std::uint8_t stream[3];
    std::memcpy(stream, c.stream, 3);
    BitMem m;
    ASSERT_TRUE(m.Open(3, stream));
    std::uint8_t bytes[2];
    bytes[0] = static_cast<std::uint8_t>(c.before);
    bytes[1] = static_cast<std::uint8_t>(c.before >> 8);
    ASSERT_TRUE(m.BitIO(bytes, c.bits, false));
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), c.after) << "bits " << c.bits;
    EXPECT_EQ(m.usedBits, c.bits);
  }
  // The fields read back in the order written.
  std::uint8_t stream[2] = {0x55, 0x01};
  BitMem m;
  ASSERT_TRUE(m.Open(2, stream));
  std::uint8_t a = 0, b = 0;
  ASSERT_TRUE(m.BitIO(&a, 3, false));
  ASSERT_TRUE(m.BitIO(&b, 6, false));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 42);
}

TEST(BitMem, RefusesWritesThatDoNotFit) {
  std::uint8_t buf[1] = {0xA5};
  BitMem m;
  ASSERT_TRUE(m.Open(1, buf));
  std::uint8_t v[2] = {0xFF, 0xFF};
  EXPECT_FALSE(m.BitIO(v, 9, true));
  EXPECT_EQ(m.usedBits, 0u);
  EXPECT_EQ(m.bitMask, 1);
  EXPECT_EQ(buf[0], 0xA5);
  EXPECT_TRUE(m.BitIO(v, 5, true));
  EXPECT_FALSE(m.ByteIO(v, 1, true));  // 3 bits left
  EXPECT_TRUE(m.BitIO(v, 3, true));
  EXPECT_EQ(buf[0], 0xFF);
  EXPECT_FALSE(m.WriteBit(1));
  // A cursor read past its end has no room for writes.
  std::uint8_t big[4] = {};
  BitMem r;
  ASSERT_TRUE(r.Open(1, big));
  ASSERT_TRUE(r.BitIO(v, 12, false));
  EXPECT_FALSE(r.BitIO(v, 1, true));
  EXPECT_FALSE(r.WriteBit(0));
}

TEST(BitMem, OutputSizeCountsTouchedBytes) {
  const struct { unsigned bits, size; } cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  for (auto c : cases) {
    std::uint8_t buf[4] = {};
    std::uint8_t v[4] = {};
    BitMem m;
    ASSERT_TRUE(m.Open(4, buf));
    ASSERT_TRUE(m.BitIO(v, c.bits, true));
    EXPECT_EQ(m.GetOutputSize(), c.size) << c.bits;
  }
}

TEST(BitMem, OwnsOnlyWhatItAllocated) {
  BitMem owned;
  ASSERT_TRUE(owned.Open(1047, nullptr));
  EXPECT_TRUE(owned.ownsBuffer);
  EXPECT_EQ(owned.capacityBits, 1047u * 8);
  for (unsigned i = 0; i < 1047; ++i) ASSERT_EQ(owned.buffer[i], 0) << i;
  EXPECT_TRUE(owned.Close());
  EXPECT_FALSE(owned.ownsBuffer);
  EXPECT_EQ(owned.capacityBits, 0u);
  EXPECT_FALSE(owned.Close());

  std::uint8_t buf[8] = {1, 2, 3};
  BitMem borrowed;
  ASSERT_TRUE(borrowed.Open(8, buf));
  std::uint8_t x = 0;
  ASSERT_TRUE(borrowed.BitIO(&x, 4, false));
  EXPECT_FALSE(borrowed.Close());
  EXPECT_EQ(borrowed.buffer, buf);
  EXPECT_EQ(borrowed.capacityBits, 64u);
  EXPECT_EQ(borrowed.usedBits, 4u);
}

TEST(BitMem, SingleBitAccessMatchesFieldAccess) {
  std::uint8_t buf[2] = {};
  BitMem w;
  ASSERT_TRUE(w.Open(2, buf));
  const unsigned bits[] = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1};
  for (unsigned b : bits) ASSERT_TRUE(w.WriteBit(b));
  EXPECT_EQ(buf[0], 0x8D);
  EXPECT_EQ(buf[1], 0x05);
  BitMem r;
  ASSERT_TRUE(r.Open(2, buf));
  for (unsigned b : bits) EXPECT_EQ(r.ReadBit(), b);
  EXPECT_EQ(r.usedBits, 11u);
}

// Random fields of 0 to 40 bits, written over a buffer of random bytes and
// read into buffers of random bytes, give the bytes that stepping bit by bit
// with a mask gives: bits outside the fields are never touched.
TEST(BitMem, MatchesBitByBitStepping) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    const unsigned size = 1 + rng() % 64;
    std::vector<std::uint8_t> fast(size), slow(size);
    for (auto& b : fast) b = static_cast<std::uint8_t>(rng());
    slow = fast;
    const std::vector<std::uint8_t> original = fast;
    BitMem m;
    ASSERT_TRUE(m.Open(size, fast.data()));
    MaskCursor ref{slow};
    std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> fields;
    unsigned used = 0;
    for (;;) {
      unsigned bits = rng() % 41;
      std::vector<std::uint8_t> src(6);
      for (auto& b : src) b = static_cast<std::uint8_t>(rng());
      bool fits = used + bits <= size * 8;
      ASSERT_EQ(m.BitIO(src.data(), bits, true), fits);
      if (!fits) break;
      ref.Write(src.data(), bits);
      used += bits;
      fields.emplace_back(bits, src);
      ASSERT_EQ(fast, slow);
      ASSERT_EQ(m.usedBits, used);
      ASSERT_EQ(m.byteIndex, used / 8);
      ASSERT_EQ(m.bitMask, 1u << (used % 8));
    }
    // Bits past the last field are the buffer's original ones.
    for (unsigned k = used; k < size * 8; ++k)
      ASSERT_EQ((fast[k / 8] >> (k % 8)) & 1, (original[k / 8] >> (k % 8)) & 1);

    BitMem r;
    ASSERT_TRUE(r.Open(size, fast.data()));
    MaskCursor refRead{slow};
    for (auto& [bits, src] : fields) {
      std::uint8_t a[6], b[6];
      for (int i = 0; i < 6; ++i) a[i] = b[i] = static_cast<std::uint8_t>(rng());
      ASSERT_TRUE(r.BitIO(a, bits, false));
      refRead.Read(b, bits);
      ASSERT_EQ(std::memcmp(a, b, 6), 0) << "bits " << bits;
      // Reading undoes writing: the value modulo 2^bits.
      for (unsigned k = 0; k < bits; ++k)
        ASSERT_EQ((a[k / 8] >> (k % 8)) & 1, (src[k / 8] >> (k % 8)) & 1);
    }
  }
}

}  // namespace
}  // namespace teskmfd
