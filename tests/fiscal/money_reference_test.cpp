// The inline 128-bit arithmetic of BigInt against the word-by-word arithmetic
// it replaced, kept here as the reference: every operation on the same
// operands must give the same 12 bytes (and the same remainder, comparison or
// text).
#include "common/money.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace teskmfd {
namespace {

// --- the previous implementation: three 32-bit words, schoolbook product,
// bit-at-a-time long division ---------------------------------------------------
namespace reference {

struct Words {
  std::uint32_t w[3];
};

Words Load(const BigInt& v) {
  Words r{};
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t* p = v.bytes + 4 * i;
    r.w[i] = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
             (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  return r;
}

BigInt Store(const Words& x) {
  BigInt v;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) v.bytes[4 * i + j] = static_cast<std::uint8_t>(x.w[i] >> (8 * j));
  return v;
}

bool IsNegative(const Words& x) { return (x.w[2] & 0x80000000u) != 0; }
bool IsZero(const Words& x) { return (x.w[0] | x.w[1] | x.w[2]) == 0; }

Words Add(const Words& a, const Words& b) {
  Words r{};
  std::uint64_t carry = 0;
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t s = static_cast<std::uint64_t>(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<std::uint32_t>(s);
    carry = s >> 32;
  }
  return r;
}

Words Sub(const Words& a, const Words& b) {
  Words r{};
  std::uint64_t borrow = 0;
  for (int i = 0; i < 3; ++i) {
    const std::uint64_t d = static_cast<std::uint64_t>(a.w[i]) - b.w[i] - borrow;
    r.w[i] = static_cast<std::uint32_t>(d);
    borrow = (d >> 32) & 1;
  }
  return r;
}

Words Negate(const Words& a) { return Sub(Words{}, a); }
Words Magnitude(const Words& a) { return IsNegative(a) ? Negate(a) : a; }

int CompareUnsigned(const Words& a, const Words& b) {
  for (int i = 2; i >= 0; --i)
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  return 0;
}

int Compare(const BigInt& x, const BigInt& y) {
  const Words a = Load(x), b = Load(y);
  if (IsNegative(a) != IsNegative(b)) return IsNegative(a) ? -1 : 1;
  return CompareUnsigned(a, b);
}

Words MulLow(const Words& a, const Words& b) {
  std::uint32_t r[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; i + j < 3; ++j) {
      const std::uint64_t t = static_cast<std::uint64_t>(a.w[i]) * b.w[j] + r[i + j] + carry;
      r[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  return Words{{r[0], r[1], r[2]}};
}

Words ShiftLeft(const Words& a, unsigned n) {
  if (n >= 96) return Words{};
  Words r{};
  const unsigned ws = n / 32, bs = n % 32;
  for (int i = 2; i >= 0; --i) {
    const int src = i - static_cast<int>(ws);
    if (src < 0) continue;
    std::uint32_t v = a.w[src] << bs;
    if (bs != 0 && src > 0) v |= a.w[src - 1] >> (32 - bs);
    r.w[i] = v;
  }
  return r;
}

Words ShiftRight(const Words& a, unsigned n) {
  if (n >= 96) return Words{};
  Words r{};
  const unsigned ws = n / 32, bs = n % 32;
  for (int i = 0; i < 3; ++i) {
    const unsigned src = i + ws;
    if (src > 2) continue;
    std::uint32_t v = a.w[src] >> bs;
    if (bs != 0 && src < 2) v |= a.w[src + 1] << (32 - bs);
    r.w[i] = v;
  }
  return r;
}

int BitLength(const Words& a) {
  for (int i = 2; i >= 0; --i) {
    if (a.w[i] != 0) {
      int n = 32;
      while ((a.w[i] >> (n - 1)) == 0) --n;
      return 32 * i + n;
    }
  }
  return 0;
}

void DivModUnsigned(const Words& n, const Words& d, Words& q, Words& r) {
  q = Words{};
  r = Words{};
  if (d.w[1] == 0 && d.w[2] == 0) {
    const std::uint64_t dv = d.w[0];
    std::uint64_t rem = 0;
    for (int i = 2; i >= 0; --i) {
      const std::uint64_t cur = (rem << 32) | n.w[i];
      q.w[i] = static_cast<std::uint32_t>(cur / dv);
      rem = cur % dv;
    }
    r.w[0] = static_cast<std::uint32_t>(rem);
    return;
  }
  for (int bit = BitLength(n) - 1; bit >= 0; --bit) {
    r = ShiftLeft(r, 1);
    r.w[0] |= (n.w[bit / 32] >> (bit % 32)) & 1u;
    if (CompareUnsigned(r, d) >= 0) {
      r = Sub(r, d);
      q.w[bit / 32] |= 1u << (bit % 32);
    }
  }
}

// Quotient, and the remainder's magnitude the old division left in its global.
void Divide(const BigInt& x, const BigInt& y, BigInt& quotient, BigInt& remainder) {
  const Words a = Load(x), d = Load(y);
  const bool negative = IsNegative(a) != IsNegative(d);
  const Words na = Magnitude(a), nd = Magnitude(d);
  Words q{}, r{};
  if (IsZero(nd)) {
    r = na;
  } else {
    DivModUnsigned(na, nd, q, r);
  }
  if (negative) q = Negate(q);
  quotient = Store(q);
  remainder = Store(r);
}

BigInt LoadText(const char* text, unsigned length) {
  Words v{};
  const bool negative = length > 0 && text[0] == '-';
  const Words ten{{10, 0, 0}};
  for (unsigned i = negative ? 1 : 0; i < length; ++i) {
    v = MulLow(v, ten);
    v = Add(v, Load(BigInt(text[i] - '0')));
  }
  if (negative) v = Negate(v);
  return Store(v);
}

std::string ToText(const BigInt& value) {
  Words x = Load(value);
  const bool negative = IsNegative(x);
  x = Magnitude(x);
  char tmp[31];
  tmp[30] = '\0';
  int pos = 30;
  do {
    std::uint64_t rem = x.w[2] % 10;
    x.w[2] /= 10;
    std::uint64_t cur = (rem << 32) | x.w[1];
    x.w[1] = static_cast<std::uint32_t>(cur / 10);
    rem = cur % 10;
    cur = (rem << 32) | x.w[0];
    x.w[0] = static_cast<std::uint32_t>(cur / 10);
    rem = cur % 10;
    tmp[--pos] = static_cast<char>('0' + rem);
  } while (!IsZero(x) && pos > 0);
  if (negative) tmp[--pos] = '-';
  return tmp + pos;
}

}  // namespace reference

// What one operation produced: up to two values and a number (a comparison,
// a flag), compared as a whole.
struct Outcome {
  BigInt first, second;
  int number = 0;
  std::string text;

  bool operator==(const Outcome& o) const {
    return std::memcmp(first.bytes, o.first.bytes, 12) == 0 &&
           std::memcmp(second.bytes, o.second.bytes, 12) == 0 && number == o.number &&
           text == o.text;
  }
};

std::string Hex(const BigInt& v) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 11; i >= 0; --i) {
    s += digits[v.bytes[i] >> 4];
    s += digits[v.bytes[i] & 15];
  }
  return s;
}

std::string Show(const Outcome& o) {
  return Hex(o.first) + " " + Hex(o.second) + " " + std::to_string(o.number) + " '" + o.text + "'";
}

BigInt FromWide(unsigned __int128 u) {
  BigInt r;
  for (int i = 0; i < 12; ++i) r.bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
  return r;
}

// Edge values: zero, one, word and half-word boundaries, the extremes of the
// signed range, powers of ten and the totalizer limits, each also negated.
std::vector<BigInt> EdgeValues() {
  using u128 = unsigned __int128;
  std::vector<u128> raw = {0, 1, 2, 3, 7, 9, 10, 100, 10000, 1000000};
  for (unsigned bit : {15u, 16u, 31u, 32u, 33u, 47u, 48u, 63u, 64u, 65u, 94u, 95u}) {
    raw.push_back(static_cast<u128>(1) << bit);
    raw.push_back((static_cast<u128>(1) << bit) - 1);
    raw.push_back((static_cast<u128>(1) << bit) + 1);
  }
  u128 ten = 1;
  for (int k = 0; k < 29; ++k, ten *= 10) raw.push_back(ten);
  std::vector<BigInt> v;
  for (u128 u : raw) {
    v.push_back(FromWide(u));
    v.push_back(-FromWide(u));
  }
  v.push_back(fin13Dig);
  v.push_back(fin14Dig);
  v.push_back(fin18Dig);
  v.push_back(fin13Dig + BigInt(1));
  v.push_back(FromWide((static_cast<u128>(1) << 96) - 1));  // all ones: -1
  return v;
}

// A random operand: mostly values of a random bit length with a random sign,
// one in eight an edge value.
BigInt RandomOperand(std::mt19937_64& rng, const std::vector<BigInt>& edges) {
  using u128 = unsigned __int128;
  if (rng() % 8 == 0) return edges[rng() % edges.size()];
  u128 u = (static_cast<u128>(rng()) << 64) | rng();
  const unsigned bits = static_cast<unsigned>(rng() % 97);
  u = bits == 0 ? 0 : u & ((static_cast<u128>(1) << bits) - 1);
  BigInt x = FromWide(u);
  return (rng() & 1) ? -x : x;
}

struct Operation {
  const char* name;
  Outcome (*now)(const BigInt&, const BigInt&);
  Outcome (*before)(const BigInt&, const BigInt&);
};

using reference::Load;
using reference::Store;

const Operation kOperations[] = {
    {"+", [](const BigInt& a, const BigInt& b) { return Outcome{a + b, {}, 0, {}}; },
     [](const BigInt& a, const BigInt& b) { return Outcome{Store(reference::Add(Load(a), Load(b))), {}, 0, {}}; }},
    {"-", [](const BigInt& a, const BigInt& b) { return Outcome{a - b, {}, 0, {}}; },
     [](const BigInt& a, const BigInt& b) { return Outcome{Store(reference::Sub(Load(a), Load(b))), {}, 0, {}}; }},
    {"+= -=",
     [](const BigInt& a, const BigInt& b) {
       BigInt x = a, y = a;
       x += b;
       y -= b;
       return Outcome{x, y, 0, {}};
     },
     [](const BigInt& a, const BigInt& b) {
       return Outcome{Store(reference::Add(Load(a), Load(b))), Store(reference::Sub(Load(a), Load(b))), 0, {}};
     }},
    {"*", [](const BigInt& a, const BigInt& b) { BigInt x = a; x *= b; return Outcome{a * b, x, 0, {}}; },
     [](const BigInt& a, const BigInt& b) {
       const BigInt p = Store(reference::MulLow(Load(a), Load(b)));
       return Outcome{p, p, 0, {}};
     }},
    {"DivMod",
     [](const BigInt& a, const BigInt& b) {
       const auto [q, r] = BigInt::DivMod(a, b);
       BigInt x = a;
       x /= b;
       return Outcome{q, r, x == a / b && x == q, {}};
     },
     [](const BigInt& a, const BigInt& b) {
       Outcome o;
       reference::Divide(a, b, o.first, o.second);
       o.number = 1;
       return o;
     }},
    {"compare",
     [](const BigInt& a, const BigInt& b) {
       const int bits = (a < b) | (a <= b) << 1 | (a > b) << 2 | (a >= b) << 3 | (a == b) << 4 |
                        (a != b) << 5 | (!a) << 6 | a() << 7 | a.Signal() << 8;
       return Outcome{{}, {}, bits, {}};
     },
     [](const BigInt& a, const BigInt& b) {
       const int c = reference::Compare(a, b);
       const bool zero = reference::IsZero(Load(a));
       const int bits = (c < 0) | (c <= 0) << 1 | (c > 0) << 2 | (c >= 0) << 3 | (c == 0) << 4 |
                        (c != 0) << 5 | zero << 6 | !zero << 7 | !reference::IsNegative(Load(a)) << 8;
       return Outcome{{}, {}, bits, {}};
     }},
    {"- ~", [](const BigInt& a, const BigInt&) { return Outcome{-a, ~a, 0, {}}; },
     [](const BigInt& a, const BigInt&) {
       reference::Words n = Load(a);
       for (auto& w : n.w) w = ~w;
       return Outcome{Store(reference::Negate(Load(a))), Store(n), 0, {}};
     }},
    {"++ --",
     [](const BigInt& a, const BigInt&) {
       BigInt inc = a, dec = a;
       const bool postfixGivesOld = inc++ == a && dec-- == a;
       ++inc;
       --dec;
       return Outcome{inc, dec, postfixGivesOld, {}};
     },
     [](const BigInt& a, const BigInt&) {
       const reference::Words two{{2, 0, 0}};
       return Outcome{Store(reference::Add(Load(a), two)), Store(reference::Sub(Load(a), two)), 1, {}};
     }},
    {"| &",
     [](const BigInt& a, const BigInt& b) {
       BigInt o = a, n = a;
       o |= b;
       n &= b;
       return Outcome{o, n, 0, {}};
     },
     [](const BigInt& a, const BigInt& b) {
       reference::Words o = Load(a), n = Load(a);
       const reference::Words y = Load(b);
       for (int i = 0; i < 3; ++i) {
         o.w[i] |= y.w[i];
         n.w[i] &= y.w[i];
       }
       return Outcome{Store(o), Store(n), 0, {}};
     }},
    {"<<= >>=",
     [](const BigInt& a, const BigInt& b) {
       const unsigned n = b.bytes[0] % 100;
       BigInt l = a, r = a;
       l <<= n;
       r >>= n;
       return Outcome{l, r, 0, {}};
     },
     [](const BigInt& a, const BigInt& b) {
       const unsigned n = b.bytes[0] % 100;
       return Outcome{Store(reference::ShiftLeft(Load(a), n)), Store(reference::ShiftRight(Load(a), n)), 0, {}};
     }},
    {"ToStr Load",
     [](const BigInt& a, const BigInt&) {
       char buf[31];
       const std::string text = a.ToStr(buf);
       BigInt back;
       back.Load(text.c_str(), static_cast<unsigned>(text.size()));
       return Outcome{back, {}, 0, text};
     },
     [](const BigInt& a, const BigInt&) {
       const std::string text = reference::ToText(a);
       return Outcome{reference::LoadText(text.c_str(), static_cast<unsigned>(text.size())), {}, 0, text};
     }},
    {"Financial * /",
     [](const BigInt& a, const BigInt& b) {
       return Outcome{Financial(a) * Financial(b), Financial(a) / Financial(b), 0, {}};
     },
     [](const BigInt& a, const BigInt& b) {
       BigInt q, r;
       reference::Divide(Store(reference::MulLow(Load(a), Load(b))), BigInt(1000000), q, r);
       const BigInt product = Store(reference::MulLow(Load(q), Load(BigInt(100))));
       reference::Divide(Store(reference::MulLow(Load(a), Load(BigInt(10000)))), b, q, r);
       return Outcome{product, q, 0, {}};
     }},
};

TEST(BigIntReference, EveryOperationMatchesThePreviousArithmeticOnRandomAndEdgeOperands) {
  const std::vector<BigInt> edges = EdgeValues();
  std::mt19937_64 rng(20240601);
  constexpr int kPairs = 100000;
  for (int i = 0; i < kPairs; ++i) {
    // Every pair of edge values first, then random pairs.
    const std::size_t e = edges.size();
    const bool edgePair = static_cast<std::size_t>(i) < e * e;
    const BigInt a = edgePair ? edges[i / e] : RandomOperand(rng, edges);
    const BigInt b = edgePair ? edges[i % e] : RandomOperand(rng, edges);
    for (const Operation& op : kOperations) {
      const Outcome now = op.now(a, b), before = op.before(a, b);
      ASSERT_EQ(now, before) << op.name << " of " << Hex(a) << ", " << Hex(b) << ": " << Show(now)
                             << " instead of " << Show(before);
    }
  }
}

// Load takes any characters, not only digits: each adds its signed value
// minus '0', as the previous code did.
TEST(BigIntReference, LoadOfArbitraryTextMatchesThePreviousArithmetic) {
  std::mt19937_64 rng(77);
  for (int i = 0; i < 20000; ++i) {
    char text[48];
    const unsigned length = static_cast<unsigned>(rng() % sizeof text);
    for (unsigned k = 0; k < length; ++k) {
      const unsigned pick = static_cast<unsigned>(rng() % 4);
      text[k] = pick < 2 ? static_cast<char>('0' + rng() % 10)
                         : pick == 2 ? '-' : static_cast<char>(rng());
    }
    BigInt now;
    now.Load(text, length);
    const BigInt before = reference::LoadText(text, length);
    ASSERT_EQ(Hex(now), Hex(before)) << std::string(text, length);
  }
}

}  // namespace
}  // namespace teskmfd
