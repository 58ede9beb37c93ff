// Text helpers of the document handlers.
//
// Printing helpers lay text out on the 48-column paper through the printer
// emulation (teskmfd::printf): centring in normal width, centring in double
// width (SO, 24 columns), warning boxes, runs of spaces and dots.  Texts are
// CP850 bytes; their length is their byte count.
//
// Input helpers check and clean the fixed-width text fields of protocol
// commands, and convert between decimal digits, binary values and BCD.  The
// numeric readers do not validate: callers check their input with
// CheckAsciiNum first.  The writers put exactly the digits they are asked for
// and only Card162Ascii adds a NUL.
#pragma once

#include <cstdint>

namespace teskmfd {

inline constexpr unsigned kPaperWidth = 48;

// ---- printing ---------------------------------------------------------------

// One line of exactly `width` characters: (width - len) / 2 fill characters,
// the text, the remaining fill characters (the odd one on the right), and a
// line feed.  A width above 48, or a text longer than the width, prints the
// text unchanged with no line feed.
void Center(const char* text, char fill, unsigned width);
// The text centred in double width: SO, then a line of width / 2 characters
// built as by Center.  A width above 48 prints the text unchanged with no
// line feed; a text longer than width / 2 falls back to Center in normal width.
void CenterExpand(const char* text, char fill, unsigned width);
// A warning box in double width: a line of '*', "Aviso", line1, line2 (only
// when not null or empty), a line of '*'.
void PrintWarning(const char* line1, const char* line2);
// n spaces / n dots.
void Space(unsigned n);
void Points(unsigned n);

// ---- checks and cleaning ----------------------------------------------------

// Replaces the trailing spaces of the first n characters (n = 0: the whole
// string) by NUL.
void CleanRightSpaces(char* s, unsigned n);
// True when none of the n bytes is a control byte (below 0x20).
bool CheckAscii(const char* s, unsigned n);
// True when all n bytes are '0'..'9'.
bool CheckAsciiNum(const char* s, unsigned n);
// True when none of the n bytes is a digit.
bool CheckAsciiNaoNum(const char* s, unsigned n);
// Replaces every control byte (below 0x20) of the n bytes by a space.
void AsciiFilter(char* s, unsigned n);

// ---- numbers to digits --------------------------------------------------------

// Two digits v / 10 and v % 10 (v below 100), no NUL.
void Byte2Ascii(char* out, unsigned char v);
// The six least significant decimal digits of v, most significant first, no NUL.
void Card322Ascii(char* out, unsigned long v);
// The n least significant decimal digits of v, most significant first, then a
// NUL; n = 0 writes only the NUL.  out holds n + 1 bytes.
void Card162Ascii(char* out, unsigned v, unsigned char n);

// ---- digits to numbers --------------------------------------------------------

// Value of two digits.
unsigned char Ascii2Byte(const char* s);
// Value of n digits: at most 5 for the 16-bit reader (a value above 65535
// wraps), at most 6 for the 32-bit one.
std::uint16_t Ascii2Card16(const char* s, char n);
std::uint32_t Ascii2Card32(const char* s, char n);

// ---- BCD ------------------------------------------------------------------------

// (v / 10) * 16 + v % 10.
unsigned char Byte2Bcd(unsigned char v);
// Two digits packed as BCD.
unsigned char Ascii2Bcd(const char* s);

}  // namespace teskmfd
