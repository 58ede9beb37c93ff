// Field readers of the section decoder (formats in command_fields.h).
//
// Every reader clears its destination, reads through the item's bit reader
// and returns its first status other than Done; the product code and the tax
// slot field report any failure as InvalidRecord, the description
// BadDescription when it does not decode.
#include <cstring>

#include "journal/logger_decompress.h"

namespace teskmfd {

namespace {

// What a field or record read gives when it read.
constexpr LoggerStatus kDone = LoggerStatus::Done;

constexpr unsigned kSizeBits[4] = {2, 6, 8, 16};
constexpr unsigned kCommandSizeBits[4] = {0, 6, 8, 10};
constexpr unsigned kTimeBits[4] = {6, 11, 16, 32};
constexpr unsigned kQuantityBits[4] = {10, 14, 17, 24};

// Writes `value` as exactly `width` decimal digits.
void PutDigits(unsigned char* out, unsigned value, unsigned width) {
  for (unsigned i = width; i-- > 0;) {
    out[i] = static_cast<unsigned char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

AbsoluteTimeRtc& CLoggerDecompress::LastRecordedTime() {
  return stateLastRecordedTime ? *stateLastRecordedTime : ownLastRecordedTime;
}

LoggerStatus CLoggerDecompress::ReadValue(std::uint32_t& value, unsigned bits) {
  value = 0;
  unsigned char bytes[4] = {};
  if (const LoggerStatus st = BitIO(bytes, bits); st != kDone) return st;
  value = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
          (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetCommandSize(FiscalCommand& command) {
  command.length = 0;
  std::uint32_t selector = 0, size = 2;
  if (const LoggerStatus st = ReadValue(selector, 2); st != kDone) return st;
  if (selector != 0)
    if (const LoggerStatus st = ReadValue(size, kCommandSizeBits[selector]); st != kDone)
      return st;
  command.length = static_cast<std::uint16_t>(size);
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetSize(unsigned& value) {
  value = 0;
  std::uint32_t selector = 0, v = 0;
  if (const LoggerStatus st = ReadValue(selector, 2); st != kDone) return st;
  if (const LoggerStatus st = ReadValue(v, kSizeBits[selector]); st != kDone) return st;
  value = v;
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetCommandRelativeTime(RelativeTimeRtc& t) {
  t = 0;
  std::uint32_t selector = 0, v = 0;
  if (const LoggerStatus st = ReadValue(selector, 2); st != kDone) return st;
  if (const LoggerStatus st = ReadValue(v, kTimeBits[selector]); st != kDone) return st;
  t = v;
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::ReadTime(AbsoluteTimeRtc& t, AbsoluteTimeRtc base) {
  RelativeTimeRtc difference;
  if (const LoggerStatus st = GetCommandRelativeTime(difference); st != kDone) return st;
  t = base + difference;
  LastRecordedTime() = t;
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetFinancial(Financial& value) {
  value = Financial();
  std::uint32_t k = 0;
  if (const LoggerStatus st = ReadValue(k, 3); st != kDone) return st;
  Financial thousandths;
  if (const LoggerStatus st = BitIO(thousandths.bytes, 12 * (k + 1)); st != kDone) return st;
  // Thousandths times 10,0000: the amount cut to hundredths.
  value = thousandths * Financial(100000);
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetQtde(Financial& quantity) {
  quantity = Financial();
  std::uint32_t selector = 0, q = 0;
  if (const LoggerStatus st = ReadValue(selector, 2); st != kDone) return st;
  if (const LoggerStatus st = ReadValue(q, kQuantityBits[selector]); st != kDone) return st;
  quantity = Financial(static_cast<std::uint32_t>(q * 10));
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetCodigoCompactado(unsigned char* out, unsigned char digits) {
  unsigned left = digits;
  unsigned char* p = out;
  std::uint32_t v = 0;
  // A group the writer cannot give (above 999, a single digit above 9, a
  // pair above 99) is damage: it would not give back the digit count.
  for (; left >= 3; left -= 3, p += 3) {
    if (ReadValue(v, 10) != LoggerStatus::Done || v > 999) return LoggerStatus::InvalidRecord;
    PutDigits(p, v, 3);
  }
  if (left == 1) {
    if (ReadValue(v, 4) != LoggerStatus::Done || v > 9) return LoggerStatus::InvalidRecord;
    PutDigits(p++, v, 1);
  } else if (left == 2) {
    if (ReadValue(v, 8) != LoggerStatus::Done || v > 99) return LoggerStatus::InvalidRecord;
    PutDigits(p, v, 2);
    p += 2;
  }
  *p = 0;
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetCodigo(unsigned char* out, unsigned& len) {
  len = 0;
  std::uint32_t selector = 0;
  if (ReadValue(selector, 2) != LoggerStatus::Done) return LoggerStatus::InvalidRecord;
  switch (selector) {
    case 0:
    case 1: {
      const unsigned char n = selector == 0 ? 13 : 8;
      if (GetCodigoCompactado(out, n) != LoggerStatus::Done) return LoggerStatus::InvalidRecord;
      len = n;
      return LoggerStatus::Done;
    }
    case 2: {
      std::uint32_t code = 0;
      if (ReadValue(code, 8) != LoggerStatus::Done) return LoggerStatus::InvalidRecord;
      const unsigned n = 3 * (code / 10) + (code % 10) / 4;  // at most 76 < kCodeReadRoom
      if (GetCodigoCompactado(out, static_cast<unsigned char>(n)) != LoggerStatus::Done)
        return LoggerStatus::InvalidRecord;
      len = n;
      return LoggerStatus::Done;
    }
    default:
      for (;;) {
        if (BitIO(out + len, 8) != LoggerStatus::Done) return LoggerStatus::InvalidRecord;
        if (len > kMaxCodeChars) return LoggerStatus::InvalidRecord;
        if (out[len] == 0) return LoggerStatus::Done;
        ++len;
      }
  }
}

LoggerStatus CLoggerDecompress::GetDescricao(unsigned char* out, unsigned& len) {
  len = 0;
  unsigned n = 0;
  if (const LoggerStatus st = GetSize(n); st != kDone) return st;
  if (n > kMaxDescriptionCode) return LoggerStatus::BadDescription;
  unsigned char code[kMaxDescriptionCode] = {};
  if (const LoggerStatus st = ByteIO(code, n); st != kDone) return st;
  const std::uint16_t produced = huffman.Decompress(code, out, n, kDescriptionReadRoom);
  if (produced == CAHuffman::kFailed) return LoggerStatus::BadDescription;
  len = produced;
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetSTUnitario(unsigned char* out, unsigned& len) {
  len = 0;
  if (BitIO(out, 8) != LoggerStatus::Done) return LoggerStatus::InvalidRecord;
  const unsigned count = out[0] >> 5;
  if (count > 0 && ByteIO(out + 1, count) != LoggerStatus::Done) return LoggerStatus::InvalidRecord;
  len = 1 + count;
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::GetStreamCommand(unsigned char* stream, unsigned& len) {
  return teskmfd::GetStreamCommand(*this, stream, len);
}

LoggerStatus CLoggerDecompress::GetString(unsigned char* out, unsigned& len, STR_QUEUES q,
                                           unsigned room) {
  len = 0;
  return teskmfd::GetString(*this, lzw, stringQueues[q], out, room, len);
}

LoggerStatus CLoggerDecompress::GetLZWString(unsigned char* out, unsigned rleLen, unsigned bits,
                                              unsigned& len, unsigned room) {
  len = 0;
  return teskmfd::GetLZWString(*this, lzw, out, room, rleLen, bits, len);
}

}  // namespace teskmfd
