// Big integers and money: decimal text to value and back, the fixed-point
// product and quotient, and the texts of the printed documents.  The integer
// arithmetic itself is inline in the header.
#include "common/money.h"

#include <cstring>

namespace teskmfd {

BigInt& BigInt::operator=(const char* text) {
  return Load(text ? text : "", text ? static_cast<unsigned>(std::strlen(text)) : 0u);
}

BigInt& BigInt::Load(const char* text, unsigned length) {
  Unsigned128 v = 0;
  const bool negative = length > 0 && text[0] == '-';
  unsigned i = negative ? 1 : 0;
  for (; i < length; ++i) {
    // The digit value is added as a signed number, as the character gives it.
    // Wrapping modulo 2^128 keeps the low 96 bits exact.
    v = v * 10 + static_cast<Unsigned128>(static_cast<Signed128>(text[i] - '0'));
  }
  if (negative) v = 0 - v;
  return Assign(v);
}

char* BigInt::ToStr(char* buf) const {
  // Digits from position 29 down, then moved to the start of buf.  The
  // magnitude is at most 2^95 (29 digits); below 2^64 the digits come from
  // 64-bit divisions.
  const Signed128 value = Value();
  const bool negative = value < 0;
  Unsigned128 x = negative ? 0 - static_cast<Unsigned128>(value) : static_cast<Unsigned128>(value);
  char tmp[31];
  tmp[30] = '\0';
  int pos = 30;
  while ((x >> 64) != 0) {
    tmp[--pos] = static_cast<char>('0' + static_cast<unsigned>(x % 10));
    x /= 10;
  }
  auto x64 = static_cast<std::uint64_t>(x);
  do {
    tmp[--pos] = static_cast<char>('0' + x64 % 10);
    x64 /= 10;
  } while (x64 != 0);
  if (negative) tmp[--pos] = '-';
  std::memcpy(buf, tmp + pos, 31 - pos);
  return buf;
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
