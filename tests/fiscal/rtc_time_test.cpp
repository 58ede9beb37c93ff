#include "common/rtc_time.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace teskmfd {
namespace {

using test_support::Calendar;

std::uint32_t Seconds(const CalendarRtc& c) {
  AbsoluteTimeRtc t;
  t = c;
  return t;
}

// Every day from 1970 to 2099, at the start, inside and at the end of the day,
// both ways against the C library's UTC conversion.
TEST(RtcTime, ConversionMatchesUtcForEveryDay1970To2099) {
  const std::uint32_t kTimesOfDay[] = {0, 12 * 3600 + 34 * 60 + 56, 86399};
  for (std::uint32_t day = 0;; ++day) {
    for (const std::uint32_t tod : kTimesOfDay) {
      const std::time_t when = static_cast<std::time_t>(day) * 86400 + tod;
      std::tm tm{};
      ASSERT_NE(gmtime_r(&when, &tm), nullptr);
      if (tm.tm_year + 1900 > 2099) return;
      SCOPED_TRACE(std::to_string(when));

      CalendarRtc c;
      c = AbsoluteTimeRtc(static_cast<std::uint32_t>(when));
      ASSERT_EQ(c.year, tm.tm_year + 1900);
      ASSERT_EQ(c.month, tm.tm_mon + 1);
      ASSERT_EQ(c.day, tm.tm_mday);
      ASSERT_EQ(c.hours, tm.tm_hour);
      ASSERT_EQ(c.minutes, tm.tm_min);
      ASSERT_EQ(c.seconds, tm.tm_sec);
      ASSERT_EQ(c.dayOfWeek, tm.tm_wday);

      const CalendarRtc f = Calendar(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                                     tm.tm_min, tm.tm_sec);
      ASSERT_EQ(Seconds(f), static_cast<std::uint32_t>(timegm(&tm)));
      ASSERT_TRUE(f.ValidDate());

      // The last day of the month is the one whose next day has another month.
      std::tm next{};
      const std::time_t tomorrow = when + 86400;
      gmtime_r(&tomorrow, &next);
      ASSERT_EQ(CheckLastDayOfMonth(AbsoluteTimeRtc(static_cast<std::uint32_t>(when))),
                next.tm_mon != tm.tm_mon);
    }
  }
}

TEST(RtcTime, KnownMoments) {
  struct Case {
    CalendarRtc cal;
    std::uint32_t seconds;
    std::uint8_t dayOfWeek;
  };
  const Case cases[] = {
      {Calendar(1, 1, 1970), 0, 4},
      {Calendar(1, 1, 1972), 63072000, 6},
      {Calendar(29, 2, 2000, 12), 951825600, 2},
      {Calendar(1, 1, 2004), 1072915200, 4},
      {Calendar(31, 12, 2099, 23, 59, 59), AbsoluteTimeRtc::kMax, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(Seconds(c.cal), c.seconds);
    CalendarRtc back;
    back = AbsoluteTimeRtc(c.seconds);
    EXPECT_EQ(back.day, c.cal.day);
    EXPECT_EQ(back.month, c.cal.month);
    EXPECT_EQ(back.year, c.cal.year);
    EXPECT_EQ(back.hours, c.cal.hours);
    EXPECT_EQ(back.minutes, c.cal.minutes);
    EXPECT_EQ(back.seconds, c.cal.seconds);
    EXPECT_EQ(back.dayOfWeek, c.dayOfWeek);
  }
}

TEST(RtcTime, ValidDate) {
  struct Case {
    CalendarRtc cal;
    bool valid;
  };
  const Case cases[] = {
      {Calendar(29, 2, 2000, 12), true},
      {Calendar(29, 2, 2004), true},
      {Calendar(30, 2, 2004), false},
      {Calendar(29, 2, 2003), false},
      {Calendar(0, 1, 2004), false},   // comes back as 31/12/2003
      {Calendar(31, 4, 2004), false},  // comes back as 01/05/2004
      {Calendar(31, 12, 2099), true},
      {Calendar(1, 1, 1970), true},
      {Calendar(1, 0, 2004), false},
      {Calendar(1, 13, 2004), false},
      {Calendar(1, 200, 2004), false},
      {Calendar(32, 1, 2004), false},
      {Calendar(1, 1, 1969), false},
      {Calendar(1, 1, 2200), false},
      {Calendar(15, 6, 2010, 99, 99, 99), true},  // the time of day is not checked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cal.day) + "/" + std::to_string(c.cal.month) + "/" +
                 std::to_string(c.cal.year));
    EXPECT_EQ(c.cal.ValidDate(), c.valid);
  }
}

TEST(RtcTime, ClampedArithmetic) {
  const AbsoluteTimeRtc max(AbsoluteTimeRtc::kMax);
  const AbsoluteTimeRtc t(1000);
  struct Case {
    const char* what;
    std::uint32_t got, expected;
  };
  const Case cases[] = {
      {"max + 1", max + RelativeTimeRtc(1), AbsoluteTimeRtc::kMax},
      {"max + 2^32-1", max + RelativeTimeRtc(0xFFFFFFFFu), AbsoluteTimeRtc::kMax},
      {"t + 500", t + RelativeTimeRtc(500), 1500},
      {"t + plain number", t + 86400, 87400},
      {"t + matlong", t + matlong[3], 4600},
      {"t - 999", t - RelativeTimeRtc(999), 1},
      {"t - 1000", t - RelativeTimeRtc(1000), 0},
      {"t - 5000", t - RelativeTimeRtc(5000), 0},
      {"t - plain number", t - 1, 999},
      {"later - earlier", AbsoluteTimeRtc(5000) - t, 4000},
      {"earlier - later", t - AbsoluteTimeRtc(5000), 0},
      {"same - same", t - t, 0},
      {"beyond max - 0", AbsoluteTimeRtc(0xFFFFFFFFu) - AbsoluteTimeRtc(0), AbsoluteTimeRtc::kMax},
      {"rel + rel", RelativeTimeRtc(3600) + RelativeTimeRtc(60), 3660},
      {"rel + rel clamps", RelativeTimeRtc(4000000000u) + RelativeTimeRtc(4000000000u),
       AbsoluteTimeRtc::kMax},
      {"rel - larger", RelativeTimeRtc(10) - RelativeTimeRtc(11), 0},
      {"rel - smaller", RelativeTimeRtc(10) - RelativeTimeRtc(4), 6},
      {"rel - plain number", RelativeTimeRtc(10) - 3, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

  // The result types of the mixed operations.
  static_assert(std::is_same_v<decltype(t - t), RelativeTimeRtc>);
  static_assert(std::is_same_v<decltype(t - RelativeTimeRtc(1)), AbsoluteTimeRtc>);
  static_assert(std::is_same_v<decltype(t + RelativeTimeRtc(1)), AbsoluteTimeRtc>);
  static_assert(std::is_same_v<decltype(t + 1), AbsoluteTimeRtc>);
}

TEST(RtcTime, TimeOfDayFromConstants) {
  const std::uint32_t endOfDay = 23 * matlong[3] + 59 * matlong[2] + 59 * matlong[1];
  EXPECT_EQ(endOfDay, matlong[4] - 1);
  const AbsoluteTimeRtc unset;
  EXPECT_TRUE(unset == matlong[0]);
}

TEST(RtcTime, DateTimeText) {
  struct Case {
    CalendarRtc cal;
    const char* text;
  };
  const Case cases[] = {
      {Calendar(5, 3, 2004, 7, 8, 9), "05/03/2004 07:08:09"},
      {Calendar(31, 12, 2099, 23, 59, 59), "31/12/2099 23:59:59"},
      {Calendar(0, 0, 0), "00/00/0000 00:00:00"},
      // Out-of-range fields keep the layout's width.
      {Calendar(255, 255, 65535, 255, 255, 255), "55/55/5535 55:55:55"},
  };
  for (const Case& c : cases) {
    char buf[24];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(c.cal.DateTime(buf), buf);
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(buf[20], 'x') << "writes no more than 20 bytes";
  }
}

TEST(RtcTime, CheckLastDayOfMonthAtTheEnds) {
  EXPECT_TRUE(CheckLastDayOfMonth(AbsoluteTimeRtc(AbsoluteTimeRtc::kMax)));
  EXPECT_FALSE(CheckLastDayOfMonth(AbsoluteTimeRtc(0)));
  EXPECT_TRUE(CheckLastDayOfMonth(AbsoluteTimeRtc(Seconds(Calendar(29, 2, 2004, 23, 59, 59)))));
  EXPECT_FALSE(CheckLastDayOfMonth(AbsoluteTimeRtc(Seconds(Calendar(28, 2, 2004)))));
  EXPECT_TRUE(CheckLastDayOfMonth(AbsoluteTimeRtc(Seconds(Calendar(28, 2, 2005)))));
}

TEST(RtcTime, StoredLayout) {
  CalendarRtc c = Calendar(5, 3, 2004, 7, 8, 9);
  c.dayOfWeek = 5;
  std::uint8_t raw[8];
  std::memcpy(raw, &c, sizeof raw);
  const std::uint8_t expected[8] = {9, 8, 7, 5, 5, 3, 0xD4, 0x07};
  EXPECT_EQ(std::memcmp(raw, expected, 8), 0);
  const AbsoluteTimeRtc t(0x11223344u);
  std::uint8_t tb[4];
  std::memcpy(tb, &t, 4);
  EXPECT_EQ(tb[0], 0x44);
  EXPECT_EQ(tb[3], 0x11);
}

}  // namespace
}  // namespace teskmfd
