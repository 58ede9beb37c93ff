#include "codec/adaptive_huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "codec/bit_mem.h"

namespace teskmfd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The tree is a Huffman tree in sibling order, and the leaf table and the
// parent links agree with it.
::testing::AssertionResult SiblingProperty(const CAHuffman& h) {
  const int n = h.nextFreeNode();
  if (n < 3 || n > CAHuffman::kNodes || n % 2 == 0)
    return ::testing::AssertionFailure() << "next free node " << n;
  if (h.node(0).parent != -1) return ::testing::AssertionFailure() << "root parent";
  int leaves = 0;
  for (int i = 0; i < n; ++i) {
    const auto& nd = h.node(i);
    if (i > 0 && h.node(i - 1).weight < nd.weight)
      return ::testing::AssertionFailure() << "weight order at " << i;
    if (nd.childIsLeaf) {
      ++leaves;
      if (h.leaf(nd.child) != i) return ::testing::AssertionFailure() << "leaf table at " << i;
    } else {
      const int c = nd.child;
      if (c % 2 != 1 || c + 1 >= n || c <= i)
        return ::testing::AssertionFailure() << "children of " << i << " at " << c;
      if (h.node(c).parent != i || h.node(c + 1).parent != i)
        return ::testing::AssertionFailure() << "parents of children of " << i;
      if (nd.weight != h.node(c).weight + h.node(c + 1).weight)
        return ::testing::AssertionFailure() << "weight sum at " << i;
    }
  }
  if (leaves != (n + 1) / 2) return ::testing::AssertionFailure() << "leaf count";
  for (int s = 0; s < CAHuffman::kSymbols; ++s) {
    const int l = h.leaf(s);
    if (l == -1) continue;
    if (l >= n || !h.node(l).childIsLeaf || h.node(l).child != s)
      return ::testing::AssertionFailure() << "symbol " << s;
  }
  return ::testing::AssertionSuccess();
}

// The code of a symbol in the current model, as stream bits (root first).
std::vector<unsigned> CodeOf(const CAHuffman& h, int symbol) {
  std::vector<unsigned> bits;
  for (int n = h.leaf(symbol); n != 0; n = h.node(n).parent) bits.insert(bits.begin(), n % 2 == 0);
  return bits;
}

Bytes Compress(CAHuffman& h, const Bytes& in) {
  Bytes out(CAHuffman::MaxCompressedSize(static_cast<unsigned>(in.size())));
  unsigned n = h.Compress(in.data(), static_cast<unsigned>(in.size()), out.data());
  out.resize(n);
  return out;
}

// Decodes from an exactly sized heap copy into an exactly sized output, so
// that the sanitizer build sees any access outside either.
std::uint16_t Decompress(CAHuffman& h, const Bytes& in, unsigned capacity, Bytes* out) {
  auto src = std::make_unique<std::uint8_t[]>(in.size());
  std::copy(in.begin(), in.end(), src.get());
  auto dst = std::make_unique<std::uint8_t[]>(capacity);
  std::uint16_t n = h.Decompress(src.get(), dst.get(), static_cast<unsigned>(in.size()), capacity);
  if (out != nullptr) out->assign(dst.get(), dst.get() + (n == CAHuffman::kFailed ? 0 : n));
  return n;
}

TEST(AdaptiveHuffman, InitialTree) {
  CAHuffman h;
  h.Init();
  EXPECT_EQ(h.nextFreeNode(), 3);
  EXPECT_EQ(h.node(0).weight, 2);
  EXPECT_EQ(h.node(1).child, CAHuffman::kEndSymbol);
  EXPECT_EQ(h.node(2).child, CAHuffman::kEscapeSymbol);
  for (int s = 0; s < 256; ++s) ASSERT_EQ(h.leaf(s), -1);
  EXPECT_TRUE(SiblingProperty(h));
}

TEST(AdaptiveHuffman, CodesKnownBlocksWithAFreshModel) {
  const struct {
    Bytes in, out;
  } cases[] = {
      {{}, {0x00}},
      {{0x41}, {0x83, 0x02}},
      {{0x41, 0x41}, {0x83, 0x14}},
      {{0x41, 0x42, 0x41, 0x42}, {0x83, 0x10, 0xEA, 0x01}},
  };
  for (const auto& c : cases) {
    CAHuffman enc;
    Bytes buf(CAHuffman::MaxCompressedSize(static_cast<unsigned>(c.in.size())), 0xCC);
    unsigned n = enc.Compress(c.in.data(), static_cast<unsigned>(c.in.size()), buf.data());
    ASSERT_EQ(n, c.out.size());
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), c.out);
    EXPECT_TRUE(SiblingProperty(enc));

    CAHuffman dec;
    Bytes back;
    EXPECT_EQ(Decompress(dec, c.out, 64, &back), c.in.size());
    EXPECT_EQ(back, c.in);
    EXPECT_TRUE(dec == enc);

    // A model that has seen other data reads the same code differently.
    if (!c.in.empty()) {
      CAHuffman used;
      Compress(used, {0x10, 0x20, 0x41, 0x41, 0x30});
      Bytes other;
      std::uint16_t r = Decompress(used, c.out, 64, &other);
      EXPECT_TRUE(r == CAHuffman::kFailed || other != c.in);
    }
  }
}

TEST(AdaptiveHuffman, UpdateSwapsAHeavierLeafUp) {
  CAHuffman h;
  Compress(h, {0x41});
  // The new leaf outweighs the end leaf: its parent moved up to node 1.
  EXPECT_EQ(h.nextFreeNode(), 5);
  EXPECT_EQ(h.node(0).weight, 3);
  EXPECT_FALSE(h.node(1).childIsLeaf);
  EXPECT_EQ(h.node(1).weight, 2);
  EXPECT_EQ(h.leaf(CAHuffman::kEndSymbol), 2);
  EXPECT_EQ(h.leaf(CAHuffman::kEscapeSymbol), 3);
  EXPECT_EQ(h.leaf(0x41), 4);
  EXPECT_EQ(h.node(4).weight, 1);
  EXPECT_TRUE(SiblingProperty(h));

  // A leaf that passes every node above it trades places all the way up.
  for (int i = 0; i < 5; ++i) h.UpdateModel(0x41);
  EXPECT_TRUE(SiblingProperty(h));
  EXPECT_EQ(h.leaf(0x41), 1);
  EXPECT_EQ((std::vector<unsigned>{0}), CodeOf(h, 0x41));
}

TEST(AdaptiveHuffman, RebuildHalvesWeightsAndKeepsTheTree) {
  std::mt19937 rng(7);
  CAHuffman h;
  Bytes data(5000);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 97 * (rng() % 3));
  Compress(h, data);
  ASSERT_TRUE(SiblingProperty(h));
  std::vector<int> before(CAHuffman::kSymbols, -1);
  for (int s = 0; s < CAHuffman::kSymbols; ++s)
    if (h.leaf(s) != -1) before[s] = h.node(h.leaf(s)).weight;
  h.RebuildTree();
  ASSERT_TRUE(SiblingProperty(h));
  for (int s = 0; s < CAHuffman::kSymbols; ++s) {
    if (before[s] == -1) {
      EXPECT_EQ(h.leaf(s), -1);
    } else {
      EXPECT_EQ(h.node(h.leaf(s)).weight, (before[s] + 1) / 2) << s;
    }
  }
}

TEST(AdaptiveHuffman, RebuildsWhenTheRootReaches0x8000) {
  CAHuffman h;
  Bytes run(0x7FFE, 0x41);  // root: 2 + 0x7FFE
  Bytes code = Compress(h, run);
  ASSERT_EQ(h.node(0).weight, 0x8000);
  h.UpdateModel(0x41);
  // Halved (end 1, escape 1, 0x41 16383), then counted once.
  EXPECT_EQ(h.node(0).weight, 1 + 1 + 16383 + 1);
  EXPECT_EQ(h.node(h.leaf(0x41)).weight, 16384);
  EXPECT_TRUE(SiblingProperty(h));

  CAHuffman dec;
  Bytes back;
  ASSERT_EQ(Decompress(dec, code, 0x7FFE, &back), 0x7FFE);
  EXPECT_EQ(back, run);
}

// One encoder and one decoder carry their models over many blocks, through
// several rebuilds; the models stay equal block by block.
TEST(AdaptiveHuffman, LongRoundTripCarriesTheModel) {
  std::mt19937 rng(12345);
  CAHuffman enc, dec;
  int rebuilds = 0;
  std::uint16_t lastRoot = enc.node(0).weight;
  std::vector<Bytes> codes, blocks;
  std::size_t total = 0;
  while (rebuilds < 4 || blocks.size() < 60 || total < 100000) {
    // Skewed bytes, with a changing alphabet, and now and then long blocks.
    Bytes block(rng() % 5 == 0 ? 2000 + rng() % 9000 : rng() % 60);
    const unsigned spread = 1 + rng() % 256;
    for (auto& b : block) {
      unsigned r = rng() % spread;
      b = static_cast<std::uint8_t>((r * r) % 256);
    }
    Bytes code = Compress(enc, block);
    ASSERT_FALSE(code.empty());
    Bytes back;
    ASSERT_EQ(Decompress(dec, code, static_cast<unsigned>(block.size()), &back), block.size());
    ASSERT_EQ(back, block);
    ASSERT_TRUE(dec == enc) << "block " << blocks.size();
    if (enc.node(0).weight < lastRoot) ++rebuilds;
    lastRoot = enc.node(0).weight;
    total += block.size();
    codes.push_back(code);
    blocks.push_back(block);
  }
  EXPECT_TRUE(SiblingProperty(enc));
  EXPECT_GE(rebuilds, 4);
  EXPECT_GT(total, 100000u);

  // A decoder that misses one block goes astray on the ones after it.
  CAHuffman skip;
  bool diverged = false;
  for (std::size_t i = 0; i < blocks.size() && !diverged; ++i) {
    if (i == 3) continue;
    Bytes back;
    std::uint16_t r = Decompress(skip, codes[i], 20000, &back);
    if (i > 3) diverged = r == CAHuffman::kFailed || back != blocks[i];
    ASSERT_TRUE(SiblingProperty(skip));
  }
  EXPECT_TRUE(diverged);
}

TEST(AdaptiveHuffman, RejectsInputThatDoesNotEndRight) {
  std::mt19937 rng(99);
  Bytes data(300);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 40);
  CAHuffman enc;
  const Bytes code = Compress(enc, data);
  ASSERT_GT(code.size(), 10u);
  // Every truncation loses the end symbol.
  for (std::size_t len = 0; len < code.size(); ++len) {
    CAHuffman dec;
    EXPECT_EQ(Decompress(dec, Bytes(code.begin(), code.begin() + len), 1000, nullptr),
              CAHuffman::kFailed)
        << len;
    EXPECT_TRUE(SiblingProperty(dec));
  }
  // A whole byte left over after the end symbol.
  Bytes longer = code;
  longer.push_back(0);
  CAHuffman dec;
  EXPECT_EQ(Decompress(dec, longer, 1000, nullptr), CAHuffman::kFailed);
}

TEST(AdaptiveHuffman, StopsAtTheOutputCapacity) {
  Bytes data(500, 0x20);
  CAHuffman enc;
  const Bytes code = Compress(enc, data);
  const struct { unsigned capacity; std::uint16_t result; } cases[] = {
      {0, CAHuffman::kFailed}, {1, CAHuffman::kFailed}, {499, CAHuffman::kFailed},
      {500, 500}, {501, 500}};
  for (auto c : cases) {
    CAHuffman dec;
    EXPECT_EQ(Decompress(dec, code, c.capacity, nullptr), c.result) << c.capacity;
  }
  // The empty block decodes into no room at all.
  CAHuffman e2, d2;
  EXPECT_EQ(Decompress(d2, Compress(e2, {}), 0, nullptr), 0);
}

TEST(AdaptiveHuffman, CompressRefusesAnOutputTooSmall) {
  Bytes data{1, 2, 3, 4, 5, 6, 7, 8};
  CAHuffman probe;
  const Bytes full = Compress(probe, data);
  for (unsigned cap = 0; cap < full.size(); ++cap) {
    CAHuffman enc;
    auto out = std::make_unique<std::uint8_t[]>(cap + 1);
    EXPECT_EQ(enc.Compress(data.data(), static_cast<unsigned>(data.size()), out.get(), cap), 0u);
  }
  CAHuffman enc;
  Bytes out(full.size());
  EXPECT_EQ(enc.Compress(data.data(), static_cast<unsigned>(data.size()), out.data(),
                         static_cast<unsigned>(out.size())),
            full.size());
  EXPECT_EQ(out, full);
}

// An escape of a byte the model already holds is not a code the encoder
// writes; repeated, it would take more leaves than the tree has.
TEST(AdaptiveHuffman, RejectsAnEscapeOfAKnownByte) {
  CAHuffman shadow;
  Bytes stream(1200);
  BitMem w;
  ASSERT_TRUE(w.Open(static_cast<unsigned>(stream.size()), stream.data()));
  for (int rep = 0; rep < 300; ++rep) {
    for (unsigned b : CodeOf(shadow, CAHuffman::kEscapeSymbol)) ASSERT_TRUE(w.WriteBit(b));
    std::uint8_t byte = 0x41;
    ASSERT_TRUE(w.BitIO(&byte, 8, true));
    if (rep == 0) {
      shadow.AddNewNode(0x41);
      shadow.UpdateModel(0x41);
    }
  }
  stream.resize(w.GetOutputSize());
  CAHuffman dec;
  EXPECT_EQ(Decompress(dec, stream, 4096, nullptr), CAHuffman::kFailed);
  EXPECT_TRUE(SiblingProperty(dec));
  EXPECT_EQ(dec.nextFreeNode(), 5);
}

// Random bytes as code: every decode either fails or reproduces a block
// that the same model codes back to those bytes; never a touch outside the
// buffers, and the model stays a valid tree for the next block.
TEST(AdaptiveHuffman, RandomCodeStreams) {
  std::mt19937 rng(4242);
  CAHuffman dec;
  int decoded = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes junk(rng() % 40);
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng());
    const unsigned capacity = rng() % 64;
    CAHuffman before = dec;
    Bytes out;
    std::uint16_t r = Decompress(dec, junk, capacity, &out);
    ASSERT_TRUE(SiblingProperty(dec)) << round;
    if (r != CAHuffman::kFailed) {
      ++decoded;
      ASSERT_LE(r, capacity);
      // The encoder writes the same bits; the unused top of the last byte
      // is zero in its output.
      Bytes again = Compress(before, out);
      ASSERT_EQ(again.size(), junk.size()) << round;
      ASSERT_TRUE(std::equal(again.begin(), again.end() - 1, junk.begin())) << round;
      bool lastByteMatches = false;
      for (unsigned r = 1; r <= 8; ++r)
        lastByteMatches |= (junk.back() & ((1u << r) - 1)) == again.back();
      ASSERT_TRUE(lastByteMatches) << round;
    }
    if (round % 500 == 0) dec.Init();
  }
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace teskmfd
