#include "common/money.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace teskmfd {
namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// The value of a 96-bit two's-complement integer, sign-extended.
i128 ValueOf(const BigInt& v) {
  u128 u = 0;
  for (int i = 11; i >= 0; --i) u = (u << 8) | v.bytes[i];
  if (v.bytes[11] & 0x80) u |= ~((static_cast<u128>(1) << 96) - 1);
  return static_cast<i128>(u);
}

// x reduced modulo 2^96 into the signed 96-bit range.
i128 Wrap(i128 x) {
  u128 u = static_cast<u128>(x) & ((static_cast<u128>(1) << 96) - 1);
  if (u >> 95) u |= ~((static_cast<u128>(1) << 96) - 1);
  return static_cast<i128>(u);
}

BigInt Make(i128 x) {
  BigInt r;
  u128 u = static_cast<u128>(x);
  for (int i = 0; i < 12; ++i) r.bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
  return r;
}

std::string Decimal(i128 x) {
  if (x == 0) return "0";
  const bool neg = x < 0;
  u128 u = neg ? -static_cast<u128>(x) : static_cast<u128>(x);
  std::string s;
  while (u != 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  return neg ? "-" + s : s;
}

const i128 kMax = (static_cast<i128>(1) << 95) - 1;
const i128 kMin = -(static_cast<i128>(1) << 95);

// Operands of every size: random bit lengths, random signs, and the values
// where carries, borrows and the division paths change.
std::vector<i128> Operands(std::size_t count, std::uint32_t seed) {
  std::vector<i128> v = {0, 1, -1, 2, -2, 10, -10, 0xFFFFFFFFLL, -0xFFFFFFFFLL, 0x100000000LL,
                         static_cast<i128>(1) << 64, (static_cast<i128>(1) << 64) - 1, kMax, kMin,
                         kMax - 1, kMin + 1, static_cast<i128>(1) << 94};
  std::mt19937_64 rng(seed);
  while (v.size() < count) {
    u128 u = (static_cast<u128>(rng()) << 64) | rng();
    const unsigned bits = 1 + rng() % 96;
    u &= (bits == 128 ? ~static_cast<u128>(0) : (static_cast<u128>(1) << bits) - 1);
    i128 x = Wrap(static_cast<i128>(u));
    if (rng() & 1) x = Wrap(-x);
    v.push_back(x);
  }
  return v;
}

TEST(BigInt, ArithmeticMatchesWideReference) {
  const auto ops = Operands(400, 12345);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    for (std::size_t j = 0; j < ops.size(); j += 1 + (i % 7)) {
      const i128 a = ops[i], b = ops[j];
      const BigInt x = Make(a), y = Make(b);
      SCOPED_TRACE(Decimal(a) + " op " + Decimal(b));
      ASSERT_EQ(ValueOf(x + y), Wrap(a + b));
      ASSERT_EQ(ValueOf(x - y), Wrap(a - b));
      // Product modulo 2^96, computed on the wrapped 128-bit product.
      ASSERT_EQ(ValueOf(x * y), Wrap(static_cast<i128>(static_cast<u128>(a) * static_cast<u128>(b))));
      const BigInt q = x / y;
      const auto [quotient, remainder] = BigInt::DivMod(x, y);
      ASSERT_EQ(quotient, q);
      if (b == 0) {
        ASSERT_EQ(ValueOf(q), 0);
        ASSERT_EQ(ValueOf(remainder), Wrap(a < 0 ? -a : a));
      } else {
        ASSERT_EQ(ValueOf(q), Wrap(a / b));
        const i128 r = a % b;
        // The magnitude of the remainder; it is below 2^95 in every case.
        ASSERT_EQ(ValueOf(remainder), r < 0 ? -r : r);
      }
      ASSERT_EQ(x < y, a < b);
      ASSERT_EQ(x <= y, a <= b);
      ASSERT_EQ(x > y, a > b);
      ASSERT_EQ(x >= y, a >= b);
      ASSERT_EQ(x == y, a == b);
      ASSERT_EQ(x != y, a != b);
    }
  }
}

TEST(BigInt, UnaryShiftAndBitOperationsMatchWideReference) {
  const auto ops = Operands(300, 777);
  const u128 mask96 = (static_cast<u128>(1) << 96) - 1;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const i128 a = ops[i], b = ops[(i * 31 + 7) % ops.size()];
    const BigInt x = Make(a);
    SCOPED_TRACE(Decimal(a));
    ASSERT_EQ(ValueOf(-x), Wrap(-a));
    ASSERT_EQ(ValueOf(x), a) << "unary operators leave the operand unchanged";
    ASSERT_EQ(ValueOf(~x), Wrap(~a));
    ASSERT_EQ(!x, a == 0);
    ASSERT_EQ(x(), a != 0);
    ASSERT_EQ(x.Signal(), a >= 0);

    BigInt y = x;
    ASSERT_EQ(ValueOf(++y), Wrap(a + 1));
    ASSERT_EQ(ValueOf(y--), Wrap(a + 1));
    ASSERT_EQ(ValueOf(y), a);
    ASSERT_EQ(ValueOf(--y), Wrap(a - 1));
    ASSERT_EQ(ValueOf(y++), Wrap(a - 1));
    ASSERT_EQ(ValueOf(y), a);

    BigInt o = x, n = x;
    ASSERT_EQ(ValueOf(o |= Make(b)), a | b);
    ASSERT_EQ(ValueOf(n &= Make(b)), a & b);

    for (unsigned s : {0u, 1u, 7u, 31u, 32u, 33u, 63u, 64u, 65u, 95u, 96u, 100u}) {
      BigInt l = x, r = x;
      l <<= s;
      r >>= s;
      const u128 ua = static_cast<u128>(a) & mask96;
      const u128 el = s >= 96 ? 0 : (ua << s) & mask96;
      const u128 er = s >= 96 ? 0 : ua >> s;
      ASSERT_EQ(ValueOf(l), Wrap(static_cast<i128>(el))) << "<<= " << s;
      ASSERT_EQ(ValueOf(r), Wrap(static_cast<i128>(er))) << ">>= " << s;
    }
  }
}

TEST(BigInt, DecimalTextRoundTripsAgainstReference) {
  char buf[31];
  for (const i128 a : Operands(2000, 99)) {
    const BigInt x = Make(a);
    const std::string expected = Decimal(a);
    ASSERT_STREQ(x.ToStr(buf), expected.c_str());
    BigInt loaded;
    loaded.Load(expected.c_str(), static_cast<unsigned>(expected.size()));
    ASSERT_EQ(ValueOf(loaded), a) << expected;
    BigInt assigned = BigInt(77);
    assigned = expected.c_str();
    ASSERT_EQ(ValueOf(assigned), a) << expected;
  }
}

TEST(BigInt, LoadTakesOnlyTheGivenLength) {
  BigInt v(5);
  v.Load("12345", 3);
  EXPECT_EQ(ValueOf(v), 123);
  v.Load("-12345", 3);
  EXPECT_EQ(ValueOf(v), -12);
  v.Load("-", 1);
  EXPECT_EQ(ValueOf(v), 0);
  v.Load("999", 0);
  EXPECT_EQ(ValueOf(v), 0);
  // 2^96 + 5 wraps to 5.
  v = "79228162514264337593543950341";
  EXPECT_EQ(ValueOf(v), 5);
}

TEST(BigInt, ConstructorsExtendBySignedness) {
  struct Case {
    BigInt value;
    i128 expected;
  };
  const Case cases[] = {
      {BigInt(static_cast<unsigned char>(0xFF)), 255},
      {BigInt(static_cast<char>(-1)), -1},
      {BigInt(static_cast<char>(0x7F)), 127},
      {BigInt(0xFFFFFFFFu), 0xFFFFFFFFLL},
      {BigInt(-2), -2},
      {BigInt(0xFFFFFFFFFFFFFFFFul), static_cast<i128>(0xFFFFFFFFFFFFFFFFull)},
      {BigInt(-5000000000L), -5000000000LL},
      {BigInt(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueOf(c.value), c.expected) << Decimal(c.expected);
}

TEST(BigInt, DivisionEdgeCases) {
  struct Case {
    i128 a, b, q, rest;
  };
  const Case cases[] = {
      {-7, 2, -3, 1},
      {7, -2, -3, 1},
      {-7, -2, 3, 1},
      {7, 0, 0, 7},
      {-7, 0, 0, 7},
      {0, 0, 0, 0},
      {kMin, 1, kMin, 0},
      {kMin, -1, kMin, 0},  // 2^95 wraps to the most negative value
      {kMin, kMin, 1, 0},
      {kMax, kMin, 0, kMax},
      {kMin, kMax, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Decimal(c.a) + " / " + Decimal(c.b));
    BigInt x = Make(c.a);
    const auto [quotient, remainder] = BigInt::DivMod(x, Make(c.b));
    x /= Make(c.b);
    EXPECT_EQ(ValueOf(x), c.q);
    EXPECT_EQ(ValueOf(quotient), c.q);
    EXPECT_EQ(ValueOf(remainder), Wrap(c.rest));
  }
}

TEST(BigInt, IncrementWrapsAtTheLimits) {
  BigInt v = Make(kMax);
  ++v;
  EXPECT_EQ(ValueOf(v), kMin);
  --v;
  EXPECT_EQ(ValueOf(v), kMax);
  BigInt all = Make(-1);
  all += BigInt(1);
  EXPECT_TRUE(!all);
  EXPECT_LT(Make(kMin), BigInt(0));
  EXPECT_LT(BigInt(-1), Make(kMax));
}

Financial Raw(i128 x) { return Financial(Make(x)); }

TEST(Financial, FixedPointProductAndQuotient) {
  struct Case {
    i128 a, b, product, quotient;
  };
  const Case cases[] = {
      {25000, 33330, 83300, 7500},       // 2,5 * 3,333 = 8,3325 cut to 8,33
      {100000, 30000, 300000, 33333},    // 10 and 3
      {-25000, 33330, -83300, -7500},    // cut toward zero for negatives too
      {10000, 10000, 10000, 10000},
      {1, 1, 0, 10000},
      {123456789, 0, 0, 0},              // quotient by zero is 0
      {-15000, -20000, 30000, 7500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Decimal(c.a) + " , " + Decimal(c.b));
    EXPECT_EQ(ValueOf(Raw(c.a) * Raw(c.b)), c.product);
    EXPECT_EQ(ValueOf(Raw(c.a) / Raw(c.b)), c.quotient);
  }
}

TEST(Financial, FixedPointMatchesWideReferenceOnAmounts) {
  std::mt19937_64 rng(4242);
  for (int i = 0; i < 20000; ++i) {
    // Amounts up to about 10^14 with four decimals, so products fit 96 bits.
    const i128 a = static_cast<i128>(rng() % 1000000000000000000ULL) * ((rng() & 1) ? -1 : 1);
    const i128 b = static_cast<i128>(rng() % (1 + (rng() % 100000000000ULL))) * ((rng() & 1) ? -1 : 1);
    SCOPED_TRACE(Decimal(a) + " , " + Decimal(b));
    ASSERT_EQ(ValueOf(Raw(a) * Raw(b)), Wrap(Wrap(a * b) / 1000000 * 100));
    ASSERT_EQ(ValueOf(Raw(a) / Raw(b)), b == 0 ? 0 : Wrap(Wrap(a * 10000) / b));
  }
}

TEST(Financial, CompoundOperatorsStayRawAndKeepTheType) {
  Financial price(1234);  // 0,1234 in raw units
  price *= 100;           // scaling a two-decimal price
  EXPECT_EQ(ValueOf(price), 123400);
  Financial total = price + Financial(600);
  total += price;
  EXPECT_EQ(ValueOf(total), 247400);
  Financial neg = -total;
  char buf[64];
  EXPECT_STREQ(neg.ToStr(buf, '.', 0), "-24,74");
  total = 250;
  EXPECT_EQ(ValueOf(total), 250);
  total = "-1234";
  EXPECT_EQ(ValueOf(total), -1234);
  total = BigInt(9);
  EXPECT_EQ(ValueOf(total), 9);
}

TEST(Financial, FormattingModes) {
  struct Case {
    i128 raw;
    char mode;
    int width;
    const char* text;
  };
  const Case cases[] = {
      {0, '.', 0, "0,00"},
      {500, '.', 0, "0,05"},
      {50, '.', 0, "0,00"},
      {12345678, '.', 0, "1.234,56"},
      {1234567890123456, '.', 0, "123.456.789.012,34"},
      {1239999, '.', 0, "123,99"},
      {12345678999, '.', 0, "1.234.567,89"},
      {-12345678, '.', 0, "-1.234,56"},
      {-50, '.', 0, "-0,00"},
      {12345678, '+', 0, "+1.234,56"},
      {-12345678, '+', 0, "+1.234,56"},
      {12345678, ',', 0, "1234.56"},
      {-12345678, ',', 0, "-1234.56"},
      {12345678, 'V', 0, "1234,56"},
      {7, 'V', 0, "0,00"},
      {15000, 'F', 0, "1,5"},
      {10000, 'F', 0, "1"},
      {12345, 'F', 0, "1,2345"},
      {0, 'F', 0, "0"},
      {-15000, 'F', 0, "-1,5"},
      {15000, 'f', 0, "1,50"},
      {12340, 'f', 0, "1,234"},
      {12345, 'f', 0, "1,2345"},
      {10000, 'f', 0, "1,00"},
      {15000, 'P', 0, "1.5"},
      {10000, 'P', 0, "1"},
      {1800, '%', 0, "18,00%"},
      {250, '%', 0, "02,50%"},
      {12345, '%', 0, "123,45%"},
      {0, '%', 0, "00,00%"},
      {123, '0', 20, "00000000000000000123"},
      {123, '0', 2, "123"},
      {0, '0', 0, "0"},
      {-123, '0', 5, "00123"},
      {10000, '.', -10, "1,00      "},
      {10000, '.', 10, "      1,00"},
      {12345678, '+', 12, "   +1.234,56"},
      {1234567890123456, '.', 5, "123.456.789.012,34"},
      {kMin, 'V', 0, "-3961408125713216879677197,51"},
      {kMax, '.', 0, "3.961.408.125.713.216.879.677.197,51"},
  };
  for (const Case& c : cases) {
    char buf[96];
    std::memset(buf, 'x', sizeof buf);
    SCOPED_TRACE(Decimal(c.raw) + " mode " + c.mode + " width " + std::to_string(c.width));
    EXPECT_STREQ(Raw(c.raw).ToStr(buf, static_cast<unsigned char>(c.mode), c.width), c.text);
  }
}

TEST(Financial, NegativeZeroPaddedKeepsSignBeforeReturnedDigits) {
  char buf[64];
  const char* text = Financial(-123).ToStr(buf, '0', 6);
  EXPECT_STREQ(text, "000123");
  EXPECT_EQ(text, buf + 1);
  EXPECT_EQ(buf[0], '-');
}

TEST(Financial, LimitConstants) {
  char buf[64];
  EXPECT_EQ(ValueOf(fin18Dig), static_cast<i128>(9999999999999999990ULL) * 10);
  EXPECT_STREQ(fin18Dig.ToStr(buf), "99999999999999999900");
  EXPECT_STREQ(fin18Dig.ToStr(buf, '.', 0), "9.999.999.999.999.999,99");
  EXPECT_STREQ(fin14Dig.ToStr(buf, '.', 0), "999.999.999.999,99");
  EXPECT_STREQ(fin13Dig.ToStr(buf, '.', 0), "99.999.999.999,99");
  EXPECT_LT(fin13Dig, fin14Dig);
  EXPECT_LT(fin14Dig, fin18Dig);
}


// A literal 0 is also a null pointer constant: assignment must still take the
// integer, never read it as a text.
TEST(Financial, IntegerAssignmentIsNeverReadAsText) {
  Financial f(123456);
  f = 0;
  EXPECT_TRUE(!f);
  f = -5;
  EXPECT_EQ(f, Financial(-5));
  BigInt b(7);
  b = 0;
  EXPECT_TRUE(!b);
  f = static_cast<const char*>(nullptr);
  EXPECT_TRUE(!f);
}

}  // namespace
}  // namespace teskmfd
