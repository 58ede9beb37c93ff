#include "index/printer_text.h"

#include "print/printer_emulation.h"

namespace teskmfd {

unsigned char PrintedByte(unsigned char c) { return c >= 0x60 ? TabToConvert[c - 0x60] : c; }

std::string Utf8OfPrinterText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Windows-1252 from 0xA0 on is Latin-1; the printer prints nothing in
    // 0x80..0x9F.
    const unsigned char c = PrintedByte(static_cast<unsigned char>(ch));
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// Base letter of each Windows-1252 byte from 0xC0 (À) to 0xFF (ÿ); 0 where
// the character is no letter with a diacritic.
constexpr char kBaseLetters[65] =
    "AAAAAAACEEEEIIII" "DNOOOOO\0OUUUUY\0s" "aaaaaaaceeeeiiii" "dnooooo\0ouuuuy\0y";

}  // namespace

std::string AsciiOfPrinterText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = PrintedByte(static_cast<unsigned char>(ch));
    char a = ' ';
    if (c >= 0x20 && c <= 0x7E) {
      a = static_cast<char>(c);
    } else if (c >= 0xC0 && kBaseLetters[c - 0xC0] != '\0') {
      a = kBaseLetters[c - 0xC0];
    }
    out += a;
  }
  return out;
}

std::string DecimalText(const Financial& v, int minDecimals) {
  const auto value = v.Value();
  const bool negative = value < 0;
  auto magnitude = static_cast<Unsigned128>(negative ? -value : value);
  const unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  magnitude /= 10000;
  std::string integer;
  do {
    integer.insert(integer.begin(), static_cast<char>('0' + static_cast<unsigned>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  char digits[4] = {static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                    static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10)};
  int decimals = 4;
  while (decimals > minDecimals && digits[decimals - 1] == '0') --decimals;
  std::string out = negative ? "-" : "";
  out += integer;
  if (decimals > 0) {
    out += '.';
    out.append(digits, static_cast<std::size_t>(decimals));
  }
  return out;
}

}  // namespace teskmfd
