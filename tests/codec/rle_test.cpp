#include "codec/rle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "journal/commands_package.h"

namespace teskmfd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Encode(const Bytes& in, const std::vector<std::size_t>& cuts = {}) {
  Bytes out(in.size() * 3 / 2 + 2);
  RLE rle;
  rle.SetOutput(out.data(), static_cast<unsigned>(out.size()));
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    rle.Compress(in.data() + from, static_cast<unsigned>(cut - from), 0xFFFF);
    from = cut;
  }
  rle.Compress(in.data() + from, static_cast<unsigned>(in.size() - from), 0xFFFF);
  rle.CloseCompression();
  EXPECT_FALSE(rle.Overflowed());
  out.resize(rle.OutputCount());
  return out;
}

// Expands into pieces of at most `limit` bytes, each from an exactly sized
// buffer, until the decoder reports nothing left.
Bytes Decode(const Bytes& code, unsigned limit) {
  auto src = std::make_unique<std::uint8_t[]>(code.size());
  std::copy(code.begin(), code.end(), src.get());
  auto piece = std::make_unique<std::uint8_t[]>(limit);
  RLE rle;
  rle.SetOutput(piece.get(), limit);
  rle.StartDecompression(src.get(), static_cast<unsigned>(code.size()));
  Bytes out;
  while (rle.Decompress(true)) {
    EXPECT_LE(rle.OutputCount(), limit);
    out.insert(out.end(), piece.get(), piece.get() + rle.OutputCount());
    if (limit == 0) break;
  }
  return out;
}

Bytes Repeat(std::size_t n, std::uint8_t b) { return Bytes(n, b); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

TEST(RunLength, EncodesKnownInputs) {
  const struct {
    const char* name;
    Bytes in, code;
  } cases[] = {
      {"empty", {}, {}},
      {"one byte", {0x41}, {0x41}},
      {"a pair stays", {0x41, 0x41}, {0x41, 0x41}},
      {"three make a run", {0x41, 0x41, 0x41}, {0xFE, 0x02, 0x41}},
      {"run then byte", {0x41, 0x41, 0x41, 0x41, 0x42}, {0xFE, 0x03, 0x41, 0x42}},
      {"literals", {0x41, 0x42, 0x43}, {0x41, 0x42, 0x43}},
      {"pair among literals", {0x41, 0x42, 0x43, 0x43, 0x44}, {0x41, 0x42, 0x43, 0x43, 0x44}},
      {"lone marker", {0xFE}, {0xFE, 0xFE}},
      {"two markers", {0xFE, 0xFE}, {0xFE, 0x01, 0xFE}},
      {"three markers", {0xFE, 0xFE, 0xFE}, {0xFE, 0x02, 0xFE}},
      {"marker among literals", {0x41, 0x42, 0xFE, 0x43, 0x44},
       {0x41, 0x42, 0xFE, 0xFE, 0x43, 0x44}},
      {"longest short run", Repeat(254, 0x41), {0xFE, 0xFD, 0x41}},
      {"shortest long run", Repeat(255, 0x41), {0xFE, 0x00, 0xFE, 0x00, 0x41}},
      {"300 bytes", Repeat(300, 0x41), {0xFE, 0x00, 0x2B, 0x01, 0x41}},
      {"300 markers", Repeat(300, 0xFE), {0xFE, 0x00, 0x2B, 0x01, 0xFE}},
      {"run at the limit", Repeat(65536, 0x41), {0xFE, 0x00, 0xFF, 0xFF, 0x41}},
      {"run past the limit", Repeat(65537, 0x41), {0xFE, 0x00, 0xFF, 0xFF, 0x41, 0x41}},
      {"runs after literals", Cat({{0x01, 0x02}, Repeat(4, 0x00), {0xFE, 0x03}}),
       {0x01, 0x02, 0xFE, 0x03, 0x00, 0xFE, 0xFE, 0x03}},
      {"last byte 0xFF", {0x10, 0xFF}, {0x10, 0xFF}},
      {"pending 0xFD", {0xFD, 0xFD}, {0xFD, 0xFD}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encode(c.in), c.code) << c.name;
    EXPECT_EQ(Decode(c.code, 5000), c.in) << c.name;
  }
}

TEST(RunLength, DecodesCodesTheEncoderDoesNotWrite) {
  const struct {
    const char* name;
    Bytes code, out;
  } cases[] = {
      {"short count 255", {0xFE, 0xFF, 0x41}, Repeat(256, 0x41)},
      {"long form of one", {0xFE, 0x00, 0x00, 0x00, 0x41}, {0x41}},
      {"long form of two", {0xFE, 0x00, 0x01, 0x00, 0x42, 0x43}, {0x42, 0x42, 0x43}},
      {"short run of two", {0xFE, 0x01, 0x41}, {0x41, 0x41}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.code, 5000), c.out) << c.name;
}

TEST(RunLength, DecoderStopsAtItsLimitAndResumes) {
  const Bytes code{0xFE, 0x00, 0x2B, 0x01, 0x41, 0x42};
  std::uint8_t out[16];
  std::fill(std::begin(out), std::end(out), 0xCC);
  RLE rle;
  rle.SetOutput(out, 10);
  rle.StartDecompression(code.data(), static_cast<unsigned>(code.size()));
  EXPECT_TRUE(rle.Decompress(true));
  EXPECT_EQ(rle.OutputCount(), 10u);
  EXPECT_EQ(out[9], 0x41);
  EXPECT_EQ(out[10], 0xCC);
  // A full output expands nothing more until it is reset.
  EXPECT_TRUE(rle.Decompress(false));
  EXPECT_EQ(rle.OutputCount(), 10u);
  EXPECT_EQ(out[10], 0xCC);

  // Pieces of every size reassemble the whole.
  const Bytes whole = Cat({Repeat(300, 0x41), {0x42}});
  for (unsigned limit : {1u, 2u, 7u, 10u, 299u, 300u, 301u, 1000u})
    EXPECT_EQ(Decode(code, limit), whole) << limit;

  // Used-up input with nothing pending.
  RLE done;
  done.SetOutput(out, 16);
  done.StartDecompression(code.data(), 0);
  EXPECT_FALSE(done.Decompress(true));
}

TEST(RunLength, EncoderHonoursItsOutputLimit) {
  const Bytes in = Cat({{1, 2, 3, 4, 5}, Repeat(20, 9), {0xFE}});
  const Bytes full = Encode(in);
  std::uint8_t out[32];
  std::fill(std::begin(out), std::end(out), 0xCC);
  RLE rle;
  rle.SetOutput(out, 6);
  rle.Compress(in.data(), static_cast<unsigned>(in.size()));
  rle.CloseCompression();
  EXPECT_TRUE(rle.Overflowed());
  EXPECT_EQ(rle.OutputCount(), 6u);
  EXPECT_TRUE(std::equal(out, out + 6, full.begin()));
  EXPECT_EQ(out[6], 0xCC);
}

Bytes RandomData(std::mt19937& rng, std::size_t n) {
  Bytes d;
  while (d.size() < n) {
    const unsigned kind = rng() % 6;
    const std::uint8_t b = kind == 0 ? 0xFE : static_cast<std::uint8_t>(rng() % (kind < 3 ? 4 : 256));
    const std::size_t len = rng() % 8 == 0 ? rng() % 700 : 1 + rng() % 3;
    d.insert(d.end(), std::min(len, n - d.size()), b);
  }
  return d;
}

// Random data coded in one call and in random pieces gives the same code,
// never longer than 3/2 of the input, and decodes back in pieces of any size.
TEST(RunLength, RandomRoundTrips) {
  std::mt19937 rng(31337);
  for (int round = 0; round < 400; ++round) {
    const Bytes data = RandomData(rng, rng() % 3000);
    const Bytes code = Encode(data);
    ASSERT_LE(code.size(), (data.size() * 3 + 1) / 2) << round;
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; data.size() > 0 && cuts.size() < 6;) {
      at += rng() % (data.size() / 3 + 1);
      if (at > data.size()) break;
      cuts.push_back(at);
    }
    ASSERT_EQ(Encode(data, cuts), code) << round;
    ASSERT_EQ(Decode(code, 1 + rng() % 500), data) << round;
  }
}

// Random code bytes never make the decoder write past its limit or read past
// its input (the buffers are exactly sized for the sanitizer build).
TEST(RunLength, RandomCodesStayInBounds) {
  std::mt19937 rng(8080);
  for (int round = 0; round < 3000; ++round) {
    Bytes code(rng() % 24);
    for (auto& b : code) b = rng() % 3 == 0 ? 0xFE : static_cast<std::uint8_t>(rng() % 4);
    const unsigned limit = rng() % 40;
    Bytes out = Decode(code, limit);
    if (limit == 0) {
      ASSERT_TRUE(out.empty());
    }
  }
}

TEST(CommandsPackage, StoresAndExpandsTheKnownPackage) {
  CommandsPackage p;
  p.Open();
  std::uint8_t zeros[10] = {};
  std::uint8_t three = 3;
  ASSERT_TRUE(p.cursor.BitIO(zeros, 80, true));
  ASSERT_TRUE(p.cursor.BitIO(&three, 4, true));
  ASSERT_TRUE(p.RLECompress());
  EXPECT_EQ(p.LengthBits(), 28u);
  const Bytes item(p.ItemBytes(), p.ItemBytes() + 2 + (28 + 7) / 8);
  EXPECT_EQ(item, (Bytes{0x38, 0x00, 0xFE, 0x09, 0x00, 0x03}));

  ASSERT_TRUE(p.RLEDecompress(28));
  EXPECT_EQ(p.LengthBits(), 84u);
  EXPECT_EQ(p.header.Get() & 1, 0);
  EXPECT_EQ(Bytes(p.data, p.data + 11), Cat({Repeat(10, 0), {0x03}}));
}

// Records of random bit lengths, up to a full package, survive storing and
// expanding bit for bit.
TEST(CommandsPackage, RoundTripsRandomRecords) {
  std::mt19937 rng(555);
  auto p = std::make_unique<CommandsPackage>();
  for (int round = 0; round < 200; ++round) {
    p->Open();
    const unsigned bits = round == 0 ? CommandsPackage::kMaxExpanded * 8 : rng() % 16377;
    const Bytes records = RandomData(rng, (bits + 7) / 8);
    for (unsigned done = 0; done < bits;) {
      unsigned n = std::min(bits - done, 1 + static_cast<unsigned>(rng() % 60));
      std::uint8_t field[8] = {};
      for (unsigned k = 0; k < n; ++k)
        field[k / 8] |= ((records[(done + k) / 8] >> ((done + k) % 8)) & 1) << (k % 8);
      ASSERT_TRUE(p->cursor.BitIO(field, n, true));
      done += n;
    }
    ASSERT_TRUE(p->RLECompress());
    const unsigned stored = p->LengthBits();
    ASSERT_EQ(stored % 8, bits % 8);
    ASSERT_TRUE(p->RLEDecompress(stored)) << round;
    ASSERT_EQ(p->LengthBits(), bits);
    BitMem r;
    ASSERT_TRUE(r.Open(CommandsPackage::kDataSize, p->data));
    for (unsigned k = 0; k < bits; ++k)
      ASSERT_EQ(r.ReadBit(), (records[k / 8] >> (k % 8)) & 1u) << round << " bit " << k;
  }
}

TEST(CommandsPackage, RefusesWhatCannotBeExpanded) {
  const struct {
    const char* name;
    Bytes data;
    unsigned bits;
  } cases[] = {
      {"more code than the area holds", {}, (CommandsPackage::kDataSize + 1) * 8},
      {"partial byte past the area", {}, CommandsPackage::kDataSize * 8 + 1},
      {"records over 2047 bytes", {0xFE, 0x00, 0xFF, 0x07, 0x41}, 40},
      {"2047 bytes and a partial byte", {0xFE, 0x00, 0xFE, 0x07, 0x41, 0x01}, 43},
      {"run count cut short", {0xFE, 0x00, 0x2B}, 24},
      {"lone marker", {0x41, 0xFE}, 16},
  };
  for (const auto& c : cases) {
    auto p = std::make_unique<CommandsPackage>();
    std::fill(std::begin(p->data), std::end(p->data), 0x11);
    std::copy(c.data.begin(), c.data.end(), p->data);
    p->header = 0x1234;
    EXPECT_FALSE(p->RLEDecompress(c.bits)) << c.name;
  }
  // The largest package expands whole.
  auto p = std::make_unique<CommandsPackage>();
  const Bytes max{0xFE, 0x00, 0xFE, 0x07, 0x41};
  std::copy(max.begin(), max.end(), p->data);
  ASSERT_TRUE(p->RLEDecompress(40));
  EXPECT_EQ(p->LengthBits(), CommandsPackage::kMaxExpanded * 8);
  EXPECT_EQ(p->data[2046], 0x41);

  // Records the cursor could not have written are refused as well.
  auto q = std::make_unique<CommandsPackage>();
  q->Open();
  q->cursor.usedBits = (CommandsPackage::kMaxExpanded + 1) * 8;
  EXPECT_FALSE(q->RLECompress());
}

// Random stored data never takes the expansion outside the package.
TEST(CommandsPackage, RandomStoredDataStaysInBounds) {
  std::mt19937 rng(999);
  auto p = std::make_unique<CommandsPackage>();
  for (int round = 0; round < 2000; ++round) {
    for (auto& b : p->data) b = rng() % 4 == 0 ? 0xFE : static_cast<std::uint8_t>(rng());
    const unsigned bits = rng() % (CommandsPackage::kDataSize * 8 + 64);
    if (p->RLEDecompress(bits)) {
      ASSERT_LE(p->LengthBits(), CommandsPackage::kMaxExpanded * 8u);
    }
  }
}

}  // namespace
}  // namespace teskmfd
