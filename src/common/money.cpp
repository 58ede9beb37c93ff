// Big integers and money: arithmetic on three 32-bit words loaded from the
// 12 stored bytes, and the decimal texts of the printed documents.
#include "common/money.h"

#include <cstring>

namespace teskmfd {

BigInt bigIntResto;

namespace {

// The value as three 32-bit words, word 0 least significant.
struct Words {
  std::uint32_t w[3];
};

Words LoadWords(const BigInt& v) {
  Words r{};
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t* p = v.bytes + 4 * i;
    r.w[i] = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
             (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }
  return r;
}

void StoreWords(BigInt& v, const Words& x) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) v.bytes[4 * i + j] = static_cast<std::uint8_t>(x.w[i] >> (8 * j));
  }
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

Words Negate(const Words& a) {
  const Words zero{};
  return Sub(zero, a);
}

// Magnitude as an unsigned 96-bit value (the most negative value maps to 2^95).
Words Magnitude(const Words& a) { return IsNegative(a) ? Negate(a) : a; }

int CompareUnsigned(const Words& a, const Words& b) {
  for (int i = 2; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

Words MulLow(const Words& a, const Words& b) {
  // Schoolbook product; only the words below 2^96 are kept.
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

// Division of magnitudes (each at most 2^95); divisor not zero.
void DivModUnsigned(const Words& n, const Words& d, Words& q, Words& r) {
  q = Words{};
  r = Words{};
  if (d.w[1] == 0 && d.w[2] == 0) {
    // Short division by one word.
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
  // Binary long division from the dividend's top bit down.  Magnitudes are
  // at most 2^95, so the running remainder (below d) never loses its top bit
  // when shifted.
  for (int bit = BitLength(n) - 1; bit >= 0; --bit) {
    r = ShiftLeft(r, 1);
    r.w[0] |= (n.w[bit / 32] >> (bit % 32)) & 1u;
    if (CompareUnsigned(r, d) >= 0) {
      r = Sub(r, d);
      q.w[bit / 32] |= 1u << (bit % 32);
    }
  }
}

}  // namespace

BigInt& BigInt::operator=(const char* text) {
  return Load(text ? text : "", text ? static_cast<unsigned>(std::strlen(text)) : 0u);
}

BigInt& BigInt::Load(const char* text, unsigned length) {
  Words v{};
  const bool negative = length > 0 && text[0] == '-';
  unsigned i = negative ? 1 : 0;
  const Words ten{{10, 0, 0}};
  for (; i < length; ++i) {
    v = MulLow(v, ten);
    // The digit value is added as a signed number, as the character gives it.
    v = Add(v, LoadWords(BigInt(text[i] - '0')));
  }
  if (negative) v = Negate(v);
  StoreWords(*this, v);
  return *this;
}

char* BigInt::ToStr(char* buf) const {
  // Digits from position 29 down, then moved to the start of buf.
  Words x = LoadWords(*this);
  const bool negative = IsNegative(x);
  x = Magnitude(x);
  char tmp[31];
  tmp[30] = '\0';
  int pos = 30;
  std::uint64_t rem = 0;
  do {
    const std::uint32_t w2 = x.w[2], w1 = x.w[1], w0 = x.w[0];
    rem = w2 % 10;
    x.w[2] = w2 / 10;
    std::uint64_t cur = (rem << 32) | w1;
    x.w[1] = static_cast<std::uint32_t>(cur / 10);
    rem = cur % 10;
    cur = (rem << 32) | w0;
    x.w[0] = static_cast<std::uint32_t>(cur / 10);
    rem = cur % 10;
    tmp[--pos] = static_cast<char>('0' + rem);
  } while (!IsZero(x) && pos > 0);
  if (negative) tmp[--pos] = '-';
  std::memcpy(buf, tmp + pos, 31 - pos);
  // The last division by 10 leaves its remainder, as any division does.
  bigIntResto = BigInt(static_cast<unsigned>(rem));
  return buf;
}

BigInt BigInt::operator-() const {
  BigInt r;
  StoreWords(r, Negate(LoadWords(*this)));
  return r;
}

BigInt BigInt::operator~() const {
  BigInt r;
  for (std::size_t i = 0; i < kBytes; ++i) r.bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
  return r;
}

BigInt& BigInt::operator++() { return *this += BigInt(1); }
BigInt& BigInt::operator--() { return *this -= BigInt(1); }

BigInt BigInt::operator++(int) {
  const BigInt old = *this;
  ++*this;
  return old;
}

BigInt BigInt::operator--(int) {
  const BigInt old = *this;
  --*this;
  return old;
}

BigInt& BigInt::operator+=(const BigInt& b) {
  StoreWords(*this, Add(LoadWords(*this), LoadWords(b)));
  return *this;
}

BigInt& BigInt::operator-=(const BigInt& b) {
  StoreWords(*this, Sub(LoadWords(*this), LoadWords(b)));
  return *this;
}

BigInt& BigInt::operator*=(const BigInt& b) {
  // The two's-complement product modulo 2^96 equals the product of the
  // magnitudes with the sign applied, so no sign handling is needed.
  StoreWords(*this, MulLow(LoadWords(*this), LoadWords(b)));
  return *this;
}

BigInt& BigInt::operator/=(const BigInt& b) {
  const Words a = LoadWords(*this), d = LoadWords(b);
  const bool negative = IsNegative(a) != IsNegative(d);
  const Words na = Magnitude(a), nd = Magnitude(d);
  Words q{}, r{};
  if (IsZero(nd)) {
    r = na;
  } else {
    DivModUnsigned(na, nd, q, r);
  }
  if (negative) q = Negate(q);
  StoreWords(*this, q);
  StoreWords(bigIntResto, r);
  return *this;
}

BigInt& BigInt::operator|=(const BigInt& b) {
  for (std::size_t i = 0; i < kBytes; ++i) bytes[i] |= b.bytes[i];
  return *this;
}

BigInt& BigInt::operator&=(const BigInt& b) {
  for (std::size_t i = 0; i < kBytes; ++i) bytes[i] &= b.bytes[i];
  return *this;
}

BigInt& BigInt::operator<<=(unsigned n) {
  StoreWords(*this, ShiftLeft(LoadWords(*this), n));
  return *this;
}

BigInt& BigInt::operator>>=(unsigned n) {
  StoreWords(*this, ShiftRight(LoadWords(*this), n));
  return *this;
}

bool BigInt::operator!() const { return IsZero(LoadWords(*this)); }
bool BigInt::operator()() const { return !IsZero(LoadWords(*this)); }

bool BigInt::operator==(const BigInt& b) const { return std::memcmp(bytes, b.bytes, kBytes) == 0; }

int BigInt::Compare(const BigInt& b) const {
  const bool na = !Signal(), nb = !b.Signal();
  if (na != nb) return na ? -1 : 1;
  return CompareUnsigned(LoadWords(*this), LoadWords(b));
}

Financial Financial::operator*(const Financial& b) const {
  BigInt r = *this;
  r *= b;
  r /= BigInt(1000000);
  r *= BigInt(100);
  return Financial(r);
}

Financial Financial::operator/(const Financial& b) const {
  BigInt r = *this;
  r *= BigInt(10000);
  r /= b;
  return Financial(r);
}

char* Financial::ToStr(char* buf, unsigned char mode, int width) const {
  char raw[31];
  BigInt::ToStr(raw);
  const bool negative = raw[0] == '-';
  const char* digits = raw + (negative ? 1 : 0);
  std::size_t n = std::strlen(digits);

  if (mode == '0') {
    // Raw digits only, zero-padded to the width; a '-' stays in front of the
    // returned text.
    char* out = buf;
    if (negative) *out++ = '-';
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    std::size_t pad = n < w ? w - n : 0;
    std::memset(out, '0', pad);
    std::memcpy(out + pad, digits, n + 1);
    return out;
  }

  const bool plus = mode == '+';
  if (plus) mode = '.';

  // At least one integer digit and four decimals.
  char padded[32];
  const std::size_t lead = n < 5 ? 5 - n : 0;
  std::memset(padded, '0', lead);
  std::memcpy(padded + lead, digits, n + 1);
  n += lead;
  const char* integer = padded;
  const std::size_t intLen = n - 4;
  const char* decimals = padded + intLen;

  char text[48];
  std::size_t len = 0;
  if (negative && !plus) text[len++] = '-';
  if (plus) text[len++] = '+';

  switch (mode) {
    case '.': {
      for (std::size_t i = 0; i < intLen; ++i) {
        if (i != 0 && (intLen - i) % 3 == 0) text[len++] = '.';
        text[len++] = integer[i];
      }
      text[len++] = ',';
      text[len++] = decimals[0];
      text[len++] = decimals[1];
      break;
    }
    case ',':
      std::memcpy(text + len, integer, intLen);
      len += intLen;
      text[len++] = '.';
      text[len++] = decimals[0];
      text[len++] = decimals[1];
      break;
    case 'F':
    case 'f':
    case 'P': {
      std::memcpy(text + len, integer, intLen);
      len += intLen;
      std::size_t keep = 4;
      const std::size_t minKeep = mode == 'f' ? 2 : 0;
      while (keep > minKeep && decimals[keep - 1] == '0') --keep;
      if (keep > 0) {
        text[len++] = mode == 'P' ? '.' : ',';
        std::memcpy(text + len, decimals, keep);
        len += keep;
      }
      break;
    }
    case '%': {
      // The raw value read as hundredths; one leading '0' of the padding goes.
      const char* p = padded;
      std::size_t m = n;
      if (p[0] == '0') {
        ++p;
        --m;
      }
      std::memcpy(text + len, p, m - 2);
      len += m - 2;
      text[len++] = ',';
      text[len++] = p[m - 2];
      text[len++] = p[m - 1];
      text[len++] = '%';
      break;
    }
    default:
      std::memcpy(text + len, integer, intLen);
      len += intLen;
      text[len++] = ',';
      text[len++] = decimals[0];
      text[len++] = decimals[1];
      break;
  }

  std::size_t w = width < 0 ? static_cast<std::size_t>(-static_cast<long>(width))
                            : static_cast<std::size_t>(width);
  std::size_t pad = len < w ? w - len : 0;
  if (width > 0) {
    std::memset(buf, ' ', pad);
    std::memcpy(buf + pad, text, len);
  } else {
    std::memcpy(buf, text, len);
    std::memset(buf + len, ' ', pad);
  }
  buf[len + pad] = '\0';
  return buf;
}

}  // namespace teskmfd
