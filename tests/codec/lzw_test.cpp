#include "codec/lzw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace teskmfd {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Coded {
  Bytes bytes;
  std::uint32_t bits = 0;
};

Coded Encode(CLZW& lzw, const Bytes& text) {
  Coded c;
  c.bytes.assign(text.size() * 2 + 2, 0);
  c.bits = lzw.Compress(text.data(), static_cast<unsigned>(text.size()), c.bytes.data());
  c.bytes.resize((c.bits + 7) / 8);
  return c;
}

// Decodes into a buffer of exactly `len` bytes, so that the sanitizer build
// catches any write past it.
Bytes Decode(CLZW& lzw, const Coded& c, unsigned len, unsigned* result = nullptr) {
  auto out = std::make_unique<std::uint8_t[]>(len ? len : 1);
  const unsigned n = lzw.Decompress(c.bytes.data(), c.bits, out.get(), len);
  if (result) *result = n;
  return Bytes(out.get(), out.get() + (n <= len ? n : 0));
}

// Splits a coded text into its codes, following the widen and clear codes.
// `width` carries the code width over from text to text.
std::vector<unsigned> ListCodes(const Coded& c, unsigned& width) {
  std::vector<unsigned> codes;
  std::uint32_t pos = 0;
  while (pos + width <= c.bits) {
    unsigned v = 0;
    for (unsigned i = 0; i < width; ++i, ++pos)
      v |= ((c.bytes[pos / 8] >> (pos % 8)) & 1u) << i;
    codes.push_back(v);
    if (v == CLZW::kWidenCode) ++width;
    if (v == CLZW::kClearCode) width = 9;
  }
  return codes;
}

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(LzwTest, KnownCodings) {
  struct Case {
    std::string text;
    std::uint32_t bits;
    Bytes bytes;
    std::vector<unsigned> codes;
  };
  const Case cases[] = {
      {"A", 18, {0x41, 0x00, 0x02}, {0x41, 256}},
      {"ABABABA", 45, {0x41, 0x84, 0x0C, 0x2C, 0x08, 0x10}, {0x41, 0x42, 259, 261, 256}},
      // A run: each new string is the previous one plus its own first byte,
      // which the decoder meets before it has defined it.
      {"AAAAAA", 36, {0x41, 0x06, 0x12, 0x04, 0x08}, {0x41, 259, 260, 256}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.text);
    CLZW enc;
    const Coded c = Encode(enc, FromString(tc.text));
    EXPECT_EQ(c.bits, tc.bits);
    EXPECT_EQ(c.bytes, tc.bytes);
    unsigned width = 9;
    EXPECT_EQ(ListCodes(c, width), tc.codes);

    CLZW dec;
    unsigned n = 0;
    EXPECT_EQ(Decode(dec, c, static_cast<unsigned>(tc.text.size()), &n), FromString(tc.text));
    EXPECT_EQ(n, tc.text.size());
  }
}

TEST(LzwTest, HashProbeFindsStoredStringsAndFreeSlots) {
  CLZW lzw;
  // The home slot of (parent, byte) is (byte * 16) xor parent.
  const unsigned home = (0x42u << 4) ^ 0x41u;
  EXPECT_EQ(lzw.FindChildNode(0x41, 0x42), home);
  EXPECT_EQ(lzw.FindChildNode(0, 0), 0u);
  // Coding "AB" stores (A, B) there with code 259.
  Encode(lzw, FromString("AB"));
  EXPECT_EQ(lzw.FindChildNode(0x41, 0x42), home);
  EXPECT_EQ(lzw.EntryAt(home).code, 259);
  EXPECT_EQ(lzw.EntryAt(home).parent, 0x41);
  EXPECT_EQ(lzw.EntryAt(home).byte, 0x42);
  // Another pair with the same home slot probes on by 5021 - home, wrapping
  // below 0, which lands on 2 * home modulo 5021.
  const unsigned b = 0x40, p = home ^ (b << 4);
  EXPECT_EQ(lzw.FindChildNode(p, b), (2 * home) % CLZW::kTableSize);
}

TEST(LzwTest, OutputLimitAndLengthMismatch) {
  CLZW enc;
  const Coded c = Encode(enc, FromString("ABABABA"));
  struct Case {
    unsigned len;
    unsigned result;
  };
  // One byte short of the text fails; more room gives the text's own length,
  // which the caller then compares with what it expected.
  for (Case tc : {Case{6, 0}, Case{7, 7}, Case{8, 7}, Case{1, 0}}) {
    SCOPED_TRACE(tc.len);
    CLZW dec;
    unsigned n = 99;
    Decode(dec, c, tc.len, &n);
    EXPECT_EQ(n, tc.result);
  }
}

// Texts that repeat, so that strings grow long, plus noise.
Bytes RandomText(std::mt19937& rng, unsigned len) {
  static const char* words[] = {"CUPOM ", "FISCAL ", "TOTAL ", "R$ ", "0,00 ", "\0\0\0", "\xFE\xFE",
                                "DINHEIRO ", "ITEM ", "\n"};
  Bytes t;
  while (t.size() < len) {
    if (rng() % 4 == 0) {
      t.push_back(static_cast<std::uint8_t>(rng()));
    } else {
      const char* w = words[rng() % 10];
      const std::size_t wl = (w[0] == '\0') ? 3 : std::char_traits<char>::length(w);
      t.insert(t.end(), w, w + wl);
    }
  }
  t.resize(len);
  return t;
}

TEST(LzwTest, DictionaryCarriesAcrossTextsThroughWidenAndClear) {
  Bytes first;
  for (int i = 0; i < 3000; ++i) {
    first.push_back(0x41);
    first.push_back(0x42);
  }
  std::mt19937 rng(7);
  Bytes second(9000);
  for (auto& b : second) b = static_cast<std::uint8_t>(rng());
  const Bytes third = FromString("ABABAB and the end");
  const Bytes texts[] = {first, second, third};

  CLZW enc, dec;
  unsigned width = 9, widens = 0, clears = 0;
  std::vector<Coded> coded;
  for (const Bytes& t : texts) {
    coded.push_back(Encode(enc, t));
    for (unsigned code : ListCodes(coded.back(), width)) {
      widens += code == CLZW::kWidenCode;
      clears += code == CLZW::kClearCode;
    }
  }
  EXPECT_GE(widens, 4u);
  EXPECT_GE(clears, 1u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    unsigned n = 0;
    EXPECT_EQ(Decode(dec, coded[i], static_cast<unsigned>(texts[i].size()), &n), texts[i]);
    EXPECT_EQ(n, texts[i].size());
  }

  // The second text decoded without the first: the codes name strings the
  // fresh dictionary does not hold.
  CLZW fresh;
  unsigned n = 0;
  const Bytes got = Decode(fresh, coded[1], static_cast<unsigned>(second.size()), &n);
  EXPECT_TRUE(n != second.size() || got != second);
}

TEST(LzwTest, RandomTextsRoundTripAndADecoderThatMissesOneDiverges) {
  std::mt19937 rng(12345);
  std::vector<Bytes> texts;
  for (int i = 0; i < 400; ++i) texts.push_back(RandomText(rng, 1 + rng() % 1400));

  CLZW enc;
  std::vector<Coded> coded;
  unsigned width = 9, clears = 0;
  for (const Bytes& t : texts) {
    coded.push_back(Encode(enc, t));
    for (unsigned code : ListCodes(coded.back(), width)) clears += code == CLZW::kClearCode;
  }
  EXPECT_GE(clears, 5u);

  CLZW dec;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    unsigned n = 0;
    ASSERT_EQ(Decode(dec, coded[i], static_cast<unsigned>(texts[i].size()), &n), texts[i]) << i;
    ASSERT_EQ(n, texts[i].size()) << i;
  }

  // Skipping one text leaves the decoder's dictionary short of that text's
  // strings and its code width possibly behind: the texts right after it no
  // longer decode as written.
  for (std::size_t skip : {3u, 57u, 200u}) {
    SCOPED_TRACE(skip);
    CLZW lagging;
    for (std::size_t i = 0; i < skip; ++i)
      Decode(lagging, coded[i], static_cast<unsigned>(texts[i].size()));
    unsigned wrong = 0;
    for (std::size_t i = skip + 1; i < skip + 4; ++i) {
      unsigned n = 0;
      const Bytes got = Decode(lagging, coded[i], static_cast<unsigned>(texts[i].size()), &n);
      wrong += n != texts[i].size() || got != texts[i];
    }
    EXPECT_GT(wrong, 0u);
  }
}

TEST(LzwTest, EncoderTakesOverADecodersState) {
  std::mt19937 rng(99);
  std::vector<Bytes> texts;
  for (int i = 0; i < 60; ++i) texts.push_back(RandomText(rng, 1 + rng() % 1000));
  // Strings whose parent is the byte 0 must be taken over too.
  texts.push_back(Bytes(300, 0x00));

  CLZW enc, dec;
  for (const Bytes& t : texts) {
    const Coded c = Encode(enc, t);
    Decode(dec, c, static_cast<unsigned>(t.size()));
  }
  CLZW resumed;
  resumed.AssignDecoderState(dec);
  EXPECT_EQ(resumed.NextCode(), enc.NextCode());
  EXPECT_EQ(resumed.CodeWidth(), enc.CodeWidth());

  // Both encoders now code the same texts bit for bit, across widen and
  // clear codes, and the decoder follows them.
  for (int i = 0; i < 40; ++i) {
    Bytes t = RandomText(rng, 1 + rng() % 1200);
    if (i == 0) t = Bytes(200, 0x00);
    const Coded a = Encode(enc, t);
    const Coded b = Encode(resumed, t);
    ASSERT_EQ(a.bits, b.bits) << i;
    ASSERT_EQ(a.bytes, b.bytes) << i;
    ASSERT_EQ(Decode(dec, b, static_cast<unsigned>(t.size())), t) << i;
  }
}

TEST(LzwTest, EmptyTextIsOneCodeAndDecodesToNothing) {
  CLZW enc;
  const Coded c = Encode(enc, {});
  // The end code does not fit the two bytes an empty text gets.
  EXPECT_EQ(c.bits, 9u);
  CLZW dec;
  unsigned n = 99;
  Decode(dec, c, 0, &n);
  EXPECT_EQ(n, 0u);
  // Nothing entered the dictionary on either side.
  EXPECT_EQ(enc.NextCode(), 259u);
  EXPECT_EQ(dec.NextCode(), 259u);
}

TEST(LzwTest, DamagedCodeFails) {
  std::mt19937 rng(5);
  // Bring both sides into a used state first.
  CLZW enc, dec;
  for (int i = 0; i < 5; ++i) {
    const Bytes t = RandomText(rng, 800);
    Decode(dec, Encode(enc, t), 800);
  }
  const Bytes text = RandomText(rng, 700);
  const Coded good = Encode(enc, text);
  {
    CLZW d = dec;
    ASSERT_EQ(Decode(d, good, 700), text);
  }

  // Every truncation: the end code is missing.
  for (std::uint32_t bits = 0; bits < good.bits; ++bits) {
    CLZW d = dec;
    Coded cut{Bytes(good.bytes.begin(), good.bytes.begin() + (bits + 7) / 8), bits};
    unsigned n = 99;
    Decode(d, cut, 700, &n);
    ASSERT_EQ(n, 0u) << bits;
  }

  // Hand-made faults on a fresh dictionary.
  struct Case {
    const char* name;
    std::vector<std::pair<unsigned, unsigned>> codes;  // (value, width)
  };
  const Case cases[] = {
      {"first code names an undefined string", {{300, 9}, {256, 9}}},
      {"first code is a control code", {{257, 9}, {0x41, 10}, {256, 10}}},
      {"code beyond the one being defined", {{0x41, 9}, {260, 9}, {256, 9}}},
      {"widen past 12 bits", {{0x41, 9}, {257, 9}, {257, 10}, {257, 11}, {257, 12}, {256, 13}}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Coded c;
    c.bytes.assign(16, 0);
    for (auto [v, w] : tc.codes)
      for (unsigned i = 0; i < w; ++i, ++c.bits)
        if ((v >> i) & 1) c.bytes[c.bits / 8] |= static_cast<std::uint8_t>(1u << (c.bits % 8));
    CLZW d;
    unsigned n = 99;
    Decode(d, c, 100, &n);
    EXPECT_EQ(n, 0u);
  }

  // Random code streams on a used dictionary and a fresh one: a failure or
  // some text, never a read or write outside the buffers.
  for (int round = 0; round < 3000; ++round) {
    Coded c;
    c.bytes.resize(1 + rng() % 200);
    for (auto& b : c.bytes) b = static_cast<std::uint8_t>(rng());
    c.bits = static_cast<std::uint32_t>(c.bytes.size() * 8 - rng() % 8);
    const unsigned len = rng() % 600;
    CLZW d = dec;
    unsigned n = 0;
    Decode(d, c, len, &n);
    ASSERT_LE(n, len);
    CLZW f;
    Decode(f, c, len, &n);
    ASSERT_LE(n, len);
  }

  // A dictionary filled without a clear code is refused rather than run
  // past its table.
  {
    Coded c;
    c.bytes.assign(8000, 0);
    unsigned width = 9;
    auto put = [&](unsigned v) {
      for (unsigned i = 0; i < width; ++i, ++c.bits)
        if ((v >> i) & 1) c.bytes[c.bits / 8] |= static_cast<std::uint8_t>(1u << (c.bits % 8));
    };
    put(0x41);
    for (unsigned next = 259; next < 4200; ++next) {
      put(0x41);
      if (next == 511 || next == 1023 || next == 2047) {
        put(CLZW::kWidenCode);
        ++width;
      }
    }
    put(CLZW::kEndCode);
    CLZW d;
    unsigned n = 99;
    Decode(d, c, 10000, &n);
    EXPECT_EQ(n, 0u);
  }
}

}  // namespace
}  // namespace teskmfd
