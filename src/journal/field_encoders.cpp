// Field writers of the journal writer (formats in command_fields.h).
//
// Each writer appends its field to the record's BitMem and returns false when
// the record buffer refuses the bits.
#include <cstring>
#include <memory>
#include <new>

#include "journal/logger_compress.h"

namespace teskmfd {

namespace {

bool PutBits(BitMem& bits, std::uint64_t value, unsigned count) {
  unsigned char bytes[8];
  for (unsigned i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  return bits.BitIO(bytes, count, true);
}

bool IsDigits(const char* s, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

unsigned BoundedLength(const char* s, unsigned max) {
  unsigned n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

unsigned DigitsValue(const char* s, unsigned n) {
  unsigned v = 0;
  for (unsigned i = 0; i < n; ++i) v = v * 10 + static_cast<unsigned>(s[i] - '0');
  return v;
}

}  // namespace

bool CLoggerCompress::StoreCommandToken(BitMem& bits, LOGGER_TOKEN token) {
  return PutBits(bits, token, kRecordKindBits);
}

bool CLoggerCompress::StoreCommandSecondToken(BitMem& bits, CMD_LZW_TOKEN token) {
  return PutBits(bits, token, kSecondTokenBits);
}

bool CLoggerCompress::StoreCommandSize(BitMem& bits, unsigned size) {
  if (size < 3) return PutBits(bits, 0, 2);
  if (size < 64) return PutBits(bits, 1, 2) && PutBits(bits, size, 6);
  if (size < 256) return PutBits(bits, 2, 2) && PutBits(bits, size, 8);
  return PutBits(bits, 3, 2) && PutBits(bits, size, 10);
}

bool CLoggerCompress::StoreSize(BitMem& bits, unsigned size) {
  if (size < 4) return PutBits(bits, 0, 2) && PutBits(bits, size, 2);
  if (size < 64) return PutBits(bits, 1, 2) && PutBits(bits, size, 6);
  if (size < 256) return PutBits(bits, 2, 2) && PutBits(bits, size, 8);
  return PutBits(bits, 3, 2) && PutBits(bits, size, 16);
}

bool CLoggerCompress::StoreCommandRelativeTime(BitMem& bits, RelativeTimeRtc t) {
  const std::uint32_t v = t;
  if (v < 64) return PutBits(bits, 0, 2) && PutBits(bits, v, 6);
  if (v < 2048) return PutBits(bits, 1, 2) && PutBits(bits, v, 11);
  if (v < 65536) return PutBits(bits, 2, 2) && PutBits(bits, v, 16);
  return StoreCommandRelativeTimeRZ(bits, t);
}

bool CLoggerCompress::StoreCommandRelativeTimeRZ(BitMem& bits, RelativeTimeRtc t) {
  return PutBits(bits, 3, 2) && PutBits(bits, static_cast<std::uint32_t>(t), 32);
}

bool CLoggerCompress::StoreFinancial(BitMem& bits, Financial value) {
  Financial d = value;
  d /= BigInt(10);
  // The smallest group count whose 12 * (k + 1) bits hold d.
  BigInt limit(4095);
  unsigned k = 0;
  while (d > limit && k < 7) {
    limit *= BigInt(4096);
    limit += BigInt(4095);
    ++k;
  }
  return PutBits(bits, k, 3) && bits.BitIO(d.bytes, 12 * (k + 1), true);
}

bool CLoggerCompress::StoreQtde(BitMem& bits, Financial quantity) {
  std::uint32_t low = 0;
  for (unsigned i = 0; i < 4; ++i) low |= static_cast<std::uint32_t>(quantity.bytes[i]) << (8 * i);
  const std::uint32_t q = low / 10;
  if (q < 1024) return PutBits(bits, 0, 2) && PutBits(bits, q, 10);
  if (q < 16384) return PutBits(bits, 1, 2) && PutBits(bits, q, 14);
  if (q < 131072) return PutBits(bits, 2, 2) && PutBits(bits, q, 17);
  return PutBits(bits, 3, 2) && PutBits(bits, q & 0xFFFFFFu, 24);
}

bool CLoggerCompress::StoreCodigoCompactado(BitMem& bits, const char* code, unsigned char digits) {
  unsigned left = digits;
  const char* p = code;
  for (; left >= 3; left -= 3, p += 3)
    if (!PutBits(bits, DigitsValue(p, 3), 10)) return false;
  if (left == 1) return PutBits(bits, DigitsValue(p, 1), 4);
  if (left == 2) return PutBits(bits, DigitsValue(p, 2), 8);
  return true;
}

bool CLoggerCompress::StoreCodigo(BitMem& bits, const char* code) {
  // A code is at most the 49 characters the reader accepts.
  const unsigned n = BoundedLength(code, kMaxCodeChars);
  if (IsDigits(code, n)) {
    const auto digits = static_cast<unsigned char>(n);
    if (n == 13) return PutBits(bits, 0, 2) && StoreCodigoCompactado(bits, code, digits);
    if (n == 8) return PutBits(bits, 1, 2) && StoreCodigoCompactado(bits, code, digits);
    const unsigned lengthCode = 10 * (n / 3) + 4 * (n % 3);
    return PutBits(bits, 2, 2) && PutBits(bits, lengthCode, 8) &&
           StoreCodigoCompactado(bits, code, digits);
  }
  if (!PutBits(bits, 3, 2)) return false;
  for (unsigned i = 0; i < n; ++i)
    if (!PutBits(bits, static_cast<unsigned char>(code[i]), 8)) return false;
  return PutBits(bits, 0, 8);
}

bool CLoggerCompress::StoreDescricao(BitMem& bits, const char* description) {
  const unsigned len = static_cast<unsigned>(std::strlen(description));
  // Room for the longest code the model can give, so that a coding never
  // stops halfway and leaves the model out of step with the decoder's.
  const unsigned room = CAHuffman::MaxCompressedSize(len);
  std::unique_ptr<unsigned char[]> code(new (std::nothrow) unsigned char[room]());
  if (!code) return false;
  const unsigned n =
      huffman.Compress(reinterpret_cast<const unsigned char*>(description), len, code.get(), room);
  // A code the reader would refuse is not written.
  if (n == 0 || n > kMaxDescriptionCode) return false;
  return StoreSize(bits, n) && bits.ByteIO(code.get(), n, true);
}

bool CLoggerCompress::StoreSTUnitario(BitMem& bits, const unsigned char* bytes, unsigned char count) {
  return bits.ByteIO(const_cast<unsigned char*>(bytes), count, true);
}

bool CLoggerCompress::StoreString(BitMem& bits, const unsigned char* text, unsigned len, STR_QUEUES q) {
  return teskmfd::StoreString(*this, bits, lzw, stringQueues[q], text, len);
}

bool CLoggerCompress::StoreLZWString(BitMem& bits, const unsigned char* text, unsigned len) {
  return teskmfd::StoreLZWString(*this, bits, lzw, text, len);
}

}  // namespace teskmfd
