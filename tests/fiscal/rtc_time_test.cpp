#include "fiscal/rtc_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace teskmfd {
namespace {

CalendarRtc Cal(int d, int m, int y, int hh = 0, int mm = 0, int ss = 0) {
  CalendarRtc c;
  c.day = static_cast<std::uint8_t>(d);
  c.month = static_cast<std::uint8_t>(m);
  c.year = static_cast<std::uint16_t>(y);
  c.hours = static_cast<std::uint8_t>(hh);
  c.minutes = static_cast<std::uint8_t>(mm);
  c.seconds = static_cast<std::uint8_t>(ss);
  return c;
}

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

      const CalendarRtc f = Cal(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                                tm.tm_sec);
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
}  // namespace
}  // namespace teskmfd
