// Texts and amounts of the fiscal state as the index hands them over.
//
// The state keeps its texts in the printer's character set (CP850); the
// printer prints them through its emulation, which turns them into
// Windows-1252.  These convert them the same way, and then to UTF-8 or to
// plain ASCII.  Amounts (Financial: value x 10 000) become exact decimal
// text.
#pragma once

#include <string>
#include <string_view>

#include "common/money.h"

namespace teskmfd {

// The byte the printer prints (Windows-1252) for a byte of its text.
unsigned char PrintedByte(unsigned char c);

// A text of the state as the printer prints it, in UTF-8.
std::string Utf8OfPrinterText(std::string_view text);

// A text of the state in printable ASCII (0x20..0x7E): each accented letter
// as its base letter (Ç as C, ã as a), any other byte outside printable
// ASCII as a space, so that the text keeps one byte per character.
std::string AsciiOfPrinterText(std::string_view text);

// `v` as an exact decimal: an optional '-', the integer digits, and, when
// there are decimals, a '.' and at least `minDecimals` of them (at most
// four, trailing zeros beyond `minDecimals` dropped).  DecimalText of 44,08
// is "44.08"; of 2 with minDecimals 0, "2"; of 0,615 with 0, "0.615".
std::string DecimalText(const Financial& v, int minDecimals = 2);

}  // namespace teskmfd
