/*
 * Walks the format once, copying literal stretches and turning each conversion into a body and an
 * optional sign, which one helper pads to the field width. All output goes through an appender
 * that silently drops what exceeds the capacity, so a long text is cut but still succeeds. An
 * unsupported conversion ends the walk at once, leaving earlier output in the buffer and earlier
 * arguments consumed.
 */
#include "print/print_format.h"

#include <cstring>

#include "print/copy_text.h"

namespace teskmfd {

namespace {

// Appends to the output, keeping what fits.
class Out {
 public:
  Out(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

  void Put(const char* bytes, std::size_t n) {
    // kept_ never exceeds capacity_, so this unsigned subtraction cannot wrap.
    const std::size_t room = capacity_ - kept_;
    if (n > room) n = room;
    CopyText(out_ + kept_, bytes, n);
    kept_ += n;
  }
  void Put(char c) {
    if (kept_ < capacity_) out_[kept_++] = c;
  }
  void Fill(char c, std::size_t n) {
    const std::size_t room = capacity_ - kept_;
    if (n > room) n = room;
    std::memset(out_ + kept_, c, n);
    kept_ += n;
  }
  std::size_t Kept() const { return kept_; }

 private:
  char* out_;
  std::size_t capacity_;
  std::size_t kept_ = 0;
};

// Reads a run of decimal digits; false when it is longer than kMaxWidth.
bool Digits(const char*& p, unsigned& value) {
  value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + static_cast<unsigned>(*p++ - '0');
    // Checked after each digit, so value is at most 4096 before the next multiplication and cannot
    // overflow. With no digits the result is 0, which makes "%.s" a precision of zero.
    if (value > kMaxWidth) return false;
  }
  return true;
}

// The padded field: `body` (after `sign`), widened to `width`.
void Field(Out& out, const char* sign, std::size_t signLength, const char* body,
           std::size_t bodyLength, unsigned width, bool left, bool zeros) {
  const std::size_t used = signLength + bodyLength;
  // The comparison comes first because the unsigned difference would wrap for a body wider than
  // the field.
  const std::size_t pad = width > used ? width - used : 0;
  if (left) {
    out.Put(sign, signLength);
    out.Put(body, bodyLength);
    out.Fill(' ', pad);
  } else if (zeros) {
    out.Put(sign, signLength);
    out.Fill('0', pad);
    out.Put(body, bodyLength);
  } else {
    out.Fill(' ', pad);
    out.Put(sign, signLength);
    out.Put(body, bodyLength);
  }
}

}  // namespace

bool FormatCommon(char* buffer, std::size_t capacity, std::size_t& length, const char* format,
                  std::va_list args) {
  Out out(buffer, capacity);
  const char* p = format;
  for (;;) {
    const char* const literal = p;
    while (*p != '\0' && *p != '%') ++p;
    out.Put(literal, static_cast<std::size_t>(p - literal));
    if (*p == '\0') break;
    ++p;
    if (*p == '%') {
      out.Put('%');
      ++p;
      continue;
    }

    bool left = false;
    bool zeros = false;
    // Flags may repeat in any order, and leading zeros are consumed here, before the width is
    // read. With both flags, as in "%-05d", Field tests left first and pads with spaces.
    for (;; ++p) {
      if (*p == '-') {
        left = true;
      } else if (*p == '0') {
        zeros = true;
      } else {
        break;
      }
    }
    unsigned width = 0;
    if (!Digits(p, width)) return false;
    int precision = -1;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        precision = va_arg(args, int);
        if (precision > static_cast<int>(kMaxWidth)) return false;
        if (precision < 0) precision = -1;  // as if there were none
      } else {
        unsigned digits = 0;
        if (!Digits(p, digits)) return false;
        precision = static_cast<int>(digits);
      }
    }
    const bool isLong = *p == 'l';
    if (isLong) ++p;

    switch (*p++) {
      case 's': {
        if (isLong || zeros) return false;
        const char* s = va_arg(args, const char*);
        if (s == nullptr) return false;
        // With a precision, the scan stops at that many bytes, so the string needs no terminator
        // within them.
        const std::size_t n =
            precision < 0 ? std::strlen(s) : strnlen(s, static_cast<std::size_t>(precision));
        if (width == 0) {
          out.Put(s, n);
        } else {
          Field(out, nullptr, 0, s, n, width, left, false);
        }
        break;
      }
      case 'c': {
        if (isLong || zeros || precision >= 0) return false;
        const char c = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
        if (width == 0) {
          out.Put(c);
        } else {
          Field(out, nullptr, 0, &c, 1, width, left, false);
        }
        break;
      }
      case 'd':
      case 'i':
      case 'u': {
        // The switch has already advanced p, so the conversion letter is one behind.
        const bool isSigned = p[-1] != 'u';
        unsigned long magnitude;
        bool negative = false;
        if (isSigned) {
          const long v = isLong ? va_arg(args, long) : va_arg(args, int);
          negative = v < 0;
          // Negating in unsigned arithmetic also handles the most negative long, whose positive
          // value a long cannot hold.
          magnitude = negative ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        } else {
          magnitude = isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
        }
        char digits[kMaxWidth + 24];
        char* const end = digits + sizeof digits;
        char* d = end;
        // Zero with an explicit precision of 0 produces no digits, only padding.
        if (magnitude != 0 || precision != 0) {
          do {
            *--d = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
          } while (magnitude != 0);
        }
        while (end - d < precision) *--d = '0';
        // The sign stays outside the precision's zeros, and a precision cancels the '0' flag: -42
        // gives "-00042" for "%06d" but "  -042" for "%06.3d".
        Field(out, "-", negative ? 1 : 0, d, static_cast<std::size_t>(end - d), width, left,
              zeros && precision < 0);
        break;
      }
      // A format ending inside a conversion also lands here, returning before p, now past the
      // terminator, is read again.
      default:
        return false;
    }
  }
  length = out.Kept();
  return true;
}

}  // namespace teskmfd
