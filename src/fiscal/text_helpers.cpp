#include "fiscal/text_helpers.h"

#include <cstring>

#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr char kSO = 0x0E;  // double width for the rest of the line

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Prints n copies of c, in chunks.
void Repeat(char c, unsigned n) {
  char chunk[65];
  while (n > 0) {
    const unsigned k = n < 64 ? n : 64;
    std::memset(chunk, c, k);
    chunk[k] = '\0';
    printf("%s", chunk);
    n -= k;
  }
}

}  // namespace

void Center(const char* text, char fill, unsigned width) {
  const std::size_t len = std::strlen(text);
  if (width > kPaperWidth || len > width) {
    printf("%s", text);
    return;
  }
  char line[kPaperWidth + 1];
  const std::size_t left = (width - len) / 2;
  std::memset(line, fill, width);
  std::memcpy(line + left, text, len);
  line[width] = '\0';
  printf("%s\n", line);
}

void CenterExpand(const char* text, char fill, unsigned width) {
  if (width > kPaperWidth) {
    printf("%s", text);
    return;
  }
  if (std::strlen(text) > width / 2) {
    Center(text, fill, width);
    return;
  }
  printf("%c", kSO);
  Center(text, fill, width / 2);
}

void PrintWarning(const char* line1, const char* line2) {
  CenterExpand("", '*', kPaperWidth);
  CenterExpand("Aviso", ' ', kPaperWidth);
  CenterExpand(line1, ' ', kPaperWidth);
  if (line2 != nullptr && line2[0] != '\0') CenterExpand(line2, ' ', kPaperWidth);
  CenterExpand("", '*', kPaperWidth);
}

void Space(unsigned n) { Repeat(' ', n); }
void Points(unsigned n) { Repeat('.', n); }

void CleanRightSpaces(char* s, unsigned n) {
  if (n == 0) n = static_cast<unsigned>(std::strlen(s));
  while (n > 0 && s[n - 1] == ' ') s[--n] = '\0';
}

bool CheckAscii(const char* s, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) < 0x20) return false;
  return true;
}

bool CheckAsciiNum(const char* s, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    if (!IsDigit(s[i])) return false;
  return true;
}

bool CheckAsciiNaoNum(const char* s, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    if (IsDigit(s[i])) return false;
  return true;
}

void AsciiFilter(char* s, unsigned n) {
  for (unsigned i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) < 0x20) s[i] = ' ';
}

void Byte2Ascii(char* out, unsigned char v) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

void Card322Ascii(char* out, unsigned long v) {
  for (int i = 5; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

void Card162Ascii(char* out, unsigned v, unsigned char n) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  out[n] = '\0';
}

unsigned char Ascii2Byte(const char* s) {
  return static_cast<unsigned char>((s[0] - '0') * 10 + (s[1] - '0'));
}

std::uint16_t Ascii2Card16(const char* s, char n) {
  std::uint16_t v = 0;
  for (int i = 0; i < n; ++i) v = static_cast<std::uint16_t>(v * 10 + (s[i] - '0'));
  return v;
}

std::uint32_t Ascii2Card32(const char* s, char n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + static_cast<std::uint32_t>(s[i] - '0');
  return v;
}

unsigned char Byte2Bcd(unsigned char v) {
  return static_cast<unsigned char>((v / 10) * 16 + v % 10);
}

unsigned char Ascii2Bcd(const char* s) {
  return static_cast<unsigned char>(((s[0] - '0') << 4) + (s[1] - '0'));
}

}  // namespace teskmfd
