// FormatCommon against std::vsnprintf: every format it takes gives the same
// bytes, every other one is declined.
#include "print/print_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace teskmfd {
namespace {

struct Formatted {
  bool taken;
  std::string text;
};

Formatted Common(std::size_t capacity, const char* format, ...) {
  std::vector<char> out(capacity + 1);
  std::size_t n = 0;
  std::va_list args;
  va_start(args, format);
  const bool taken = FormatCommon(out.data(), capacity, n, format, args);
  va_end(args);
  return {taken, taken ? std::string(out.data(), n) : std::string()};
}

std::string Library(std::size_t capacity, const char* format, ...) {
  std::vector<char> out(capacity + 1);
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(out.data(), out.size(), format, args);
  va_end(args);
  return std::string(out.data(), n < 0 ? 0 : std::min<std::size_t>(n, capacity));
}

// Both ways with the same arguments; the format must be taken.
#define EXPECT_SAME(capacity, format, ...)                                    \
  do {                                                                        \
    const Formatted common = Common(capacity, format, __VA_ARGS__);           \
    EXPECT_TRUE(common.taken) << format;                                      \
    EXPECT_EQ(common.text, Library(capacity, format, __VA_ARGS__)) << format; \
  } while (0)

const char* const kIntFormats[] = {
    "%d",   "%i",    "%5d",   "%-5d",  "%05d",   "%.3d",  "%8.3d", "%-8.3d", "%08.3d",
    "%.0d", "%0.0d", "%-05d", "%.12d", "%1d",    "%u",    "%03u",  "%04u",   "%-4u",
    "%.0u", "%10u",  "%.3d ", "<%6d>", "%d%d%%",
};
const int kInts[] = {0, 1, -1, 7, -7, 42, 999, 1000, -1000, 123456, 9999999, INT_MAX, INT_MIN};

TEST(FormatCommon, IntegersAsTheLibraryFormatsThem) {
  for (const char* format : kIntFormats) {
    for (const int v : kInts) {
      if (std::string(format) == "%d%d%%") {
        EXPECT_SAME(64, format, v, -v / 3);
      } else {
        EXPECT_SAME(64, format, v);
      }
    }
  }
  for (const int v : kInts)
    for (const int precision : {-3, 0, 4}) EXPECT_SAME(64, "%8.*d", precision, v);
}

TEST(FormatCommon, LongIntegersAsTheLibraryFormatsThem) {
  const long longs[] = {0L, -1L, 65535L, 4294967296L, -4294967296L, LONG_MAX, LONG_MIN};
  const unsigned long unsignedLongs[] = {0UL, 1UL, 999999UL, 1000000UL, ULONG_MAX};
  for (const char* format : {"%ld", "%li", "%08ld", "%-12ld", "%.8ld", "%21ld"})
    for (const long v : longs) EXPECT_SAME(64, format, v);
  for (const char* format : {"%lu", "%06lu", "%2lu ", "%-9lu|", "%.0lu", "COO:%06lu"})
    for (const unsigned long v : unsignedLongs) EXPECT_SAME(64, format, v);
}

TEST(FormatCommon, StringsAndCharactersAsTheLibraryFormatsThem) {
  const std::string long300(300, 'x');
  for (const char* s : {"", "a", "CNPJ", "07.123.456/0001-89  ", "\xC7\x80\x1B" "E", long300.c_str()}) {
    for (const char* format : {"%s", "%.3s", "%.0s", "%.s", "%10s", "%-10s", "%5.2s", "[%s]",
                               "%.20s\n", "%-40.30s|"})
      EXPECT_SAME(512, format, s);
    for (const int precision : {-5, -1, 0, 2, 50, 400}) EXPECT_SAME(512, "%.*s", precision, s);
    EXPECT_SAME(512, "%s%c  CCF:%06lu %s", s, 'm', 1234UL, s);
  }
  for (const int c : {int{'a'}, int{' '}, 0x80, 0xFF, -1, 0x141}) {
    for (const char* format : {"%c", "%3c", "%-3c", "\x1B" "3%c", "%c%c.%c"}) EXPECT_SAME(16, format, c, c, c);
  }
  // A NUL from %c is kept, as the library writes it.
  EXPECT_SAME(16, "a%cb", 0);
  EXPECT_SAME(16, "%%%s%%", "x");
}

TEST(FormatCommon, LongTextIsCutAtTheCapacity) {
  const std::string text(100, 'y');
  for (const std::size_t capacity : {0u, 1u, 10u, 99u, 100u, 101u}) {
    EXPECT_SAME(capacity, "%s", text.c_str());
    EXPECT_SAME(capacity, "ab%40d%-50s", -5, text.c_str());
    EXPECT_SAME(capacity, "%60s|%c", "z", 'q');
  }
}

TEST(FormatCommon, DeclinesWhatItDoesNotFormat) {
  // Other conversions, flags, lengths, '*' widths, a '%' at the end, a null
  // string, and widths beyond its bound.
  EXPECT_FALSE(Common(64, "%x", 255).taken);
  EXPECT_FALSE(Common(64, "%02X", 255).taken);
  EXPECT_FALSE(Common(64, "%+d", 5).taken);
  EXPECT_FALSE(Common(64, "% d", 5).taken);
  EXPECT_FALSE(Common(64, "%#o", 5).taken);
  EXPECT_FALSE(Common(64, "%*d", 3, 5).taken);
  EXPECT_FALSE(Common(64, "%5%").taken);
  EXPECT_FALSE(Common(64, "%hd", 5).taken);
  EXPECT_FALSE(Common(64, "%lld", 5LL).taken);
  EXPECT_FALSE(Common(64, "%f", 1.5).taken);
  EXPECT_FALSE(Common(64, "%lc", 65).taken);
  EXPECT_FALSE(Common(64, "%ls", L"w").taken);
  EXPECT_FALSE(Common(64, "%05s", "a").taken);
  EXPECT_FALSE(Common(64, "%.2c", 'a').taken);
  EXPECT_FALSE(Common(64, "abc%").taken);
  EXPECT_FALSE(Common(64, "%s", static_cast<const char*>(nullptr)).taken);
  EXPECT_FALSE(Common(64, "%5000d", 1).taken);
  EXPECT_FALSE(Common(64, "%.5000s", "a").taken);
  EXPECT_FALSE(Common(64, "%.*s", 5000, "a").taken);
}

}  // namespace
}  // namespace teskmfd
