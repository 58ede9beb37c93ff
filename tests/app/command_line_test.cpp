#include "command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace teskmfd {
namespace {

// An exact-size heap copy, so that a read past the terminator is caught by
// the address sanitizer.
std::unique_ptr<char[]> ExactCopy(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto copy = std::make_unique<char[]>(size);
  std::memcpy(copy.get(), text, size);
  return copy;
}

TEST(IsNumeric, AcceptsOnlyDecimalDigits) {
  struct Case {
    const char* text;
    bool numeric;
  } const cases[] = {
      {"", true},       {"0", true},     {"0123456789", true}, {"123", true},
      {"12a", false},   {" 1", false},   {"1 ", false},        {"-1", false},
      {"+1", false},    {"1.5", false},  {"01/01/05", false},  {"/v", false},
      {"\xB2", false},  {"0x1", false},
  };
  for (const Case& c : cases) {
    auto text = ExactCopy(c.text);
    EXPECT_EQ(IsNumeric(text.get()), c.numeric) << '"' << c.text << '"';
  }
}

TEST(IsValidDate, ReadsDayMonthYear) {
  struct Case {
    const char* text;
    int day, month, year;
  } const cases[] = {
      {"310105", 31, 1, 2005},
      {"000105", 0, 1, 2005},
      {"010000", 1, 0, 2000},
      {"311299", 31, 12, 2099},
      {"310299", 31, 2, 2099},        // days of the month are not checked
      {"3101051234", 31, 1, 2005},    // digits after the sixth are ignored
  };
  for (const Case& c : cases) {
    int day = -1, month = -1, year = -1;
    auto text = ExactCopy(c.text);
    EXPECT_TRUE(IsValidDate(text.get(), day, month, year)) << c.text;
    EXPECT_EQ(day, c.day) << c.text;
    EXPECT_EQ(month, c.month) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
  }
}

TEST(IsValidDate, RefusesBadDatesWithoutReadingPastTheText) {
  const char* const invalid[] = {
      "320105", "991299", "011305", "019905",  // day above 31, month above 12
      "01/01/05", "0101a5", " 10105",          // not numeric
      "", "3", "31", "3101", "31010",          // shorter than six characters
  };
  for (const char* date : invalid) {
    int day = 0, month = 0, year = 0;
    auto text = ExactCopy(date);
    EXPECT_FALSE(IsValidDate(text.get(), day, month, year)) << '"' << date << '"';
  }
}

}  // namespace
}  // namespace teskmfd
