// Calendar and time conversions of the printer's clock.
#include "common/rtc_time.h"

namespace teskmfd {

namespace {

constexpr std::uint32_t kDaysTo1972 = 730;     // 1970 and 1971
constexpr std::uint32_t kDaysPerCycle = 1461;  // a leap year and three common years

std::uint32_t Clamp(std::uint64_t v) {
  return v > AbsoluteTimeRtc::kMax ? AbsoluteTimeRtc::kMax : static_cast<std::uint32_t>(v);
}

std::uint32_t Difference(std::uint32_t a, std::uint32_t b) { return b >= a ? 0 : Clamp(a - b); }

std::uint32_t ToSeconds(const CalendarRtc& c) {
  // Unsigned 32-bit arithmetic throughout: out-of-range fields wrap.
  const std::uint32_t year = c.year;
  std::uint32_t days;
  if (year < 1972) {
    days = (year - 1970) * 365u;
  } else {
    const std::uint32_t y = year - 1972;
    days = kDaysTo1972 + kDaysPerCycle * (y / 4);
    const std::uint32_t r = y % 4;
    if (r > 0) days += 366 + (r - 1) * 365;
  }
  const std::uint16_t* table = year % 4 == 0 ? leapYearDays : commonYearDays;
  // Month 13 is the end of the year; a month outside 1..13 adds nothing.
  if (c.month >= 1 && c.month <= 13) days += table[c.month - 1];
  days += static_cast<std::uint32_t>(c.day) - 1;
  return ((days * 24 + c.hours) * 60 + c.minutes) * 60 + c.seconds;
}

void FromSeconds(std::uint32_t t, CalendarRtc& c) {
  c.seconds = static_cast<std::uint8_t>(t % 60);
  c.minutes = static_cast<std::uint8_t>(t / 60 % 60);
  c.hours = static_cast<std::uint8_t>(t / 3600 % 24);
  const std::uint32_t d = t / 86400;
  c.dayOfWeek = static_cast<std::uint8_t>((d + 4) % 7);  // 01/01/1970 was a Thursday

  std::uint32_t year, r;
  const std::uint16_t* table;
  if (d <= kDaysTo1972) {
    year = 1970 + d / 365;
    r = d % 365;
    table = commonYearDays;
  } else {
    year = 1972 + 4 * ((d - kDaysTo1972) / kDaysPerCycle);
    const std::uint32_t e = (d - kDaysTo1972) % kDaysPerCycle;
    if (e < 366) {
      r = e;
      table = leapYearDays;
    } else {
      year += (e - 366) / 365 + 1;
      r = (e - 366) % 365;
      table = commonYearDays;
    }
  }
  std::uint32_t month = 1;
  while (r >= table[month]) ++month;  // r is below table[12]
  c.month = static_cast<std::uint8_t>(month);
  c.day = static_cast<std::uint8_t>(r - table[month - 1] + 1);
  c.year = static_cast<std::uint16_t>(year);
}

void TwoDigits(char* p, unsigned v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

CalendarRtc& CalendarRtc::operator=(const AbsoluteTimeRtc t) {
  FromSeconds(t, *this);
  return *this;
}

char* CalendarRtc::DateTime(char* buf) const {
  const unsigned y = year;
  TwoDigits(buf, day);
  buf[2] = '/';
  TwoDigits(buf + 3, month);
  buf[5] = '/';
  TwoDigits(buf + 6, y / 100);
  TwoDigits(buf + 8, y);
  buf[10] = ' ';
  TwoDigits(buf + 11, hours);
  buf[13] = ':';
  TwoDigits(buf + 14, minutes);
  buf[16] = ':';
  TwoDigits(buf + 17, seconds);
  buf[19] = '\0';
  return buf;
}

bool CalendarRtc::ValidDate() const {
  // The date alone makes the round trip, so the time of day cannot move it.
  CalendarRtc date = *this;
  date.hours = date.minutes = date.seconds = 0;
  CalendarRtc back;
  FromSeconds(ToSeconds(date), back);
  return back.day == day && back.month == month && back.year == year;
}

AbsoluteTimeRtc& AbsoluteTimeRtc::operator=(const CalendarRtc& c) {
  value_ = ToSeconds(c);
  return *this;
}

AbsoluteTimeRtc AbsoluteTimeRtc::operator+(const RelativeTimeRtc d) const {
  return AbsoluteTimeRtc(Clamp(static_cast<std::uint64_t>(*this) + static_cast<std::uint32_t>(d)));
}

AbsoluteTimeRtc AbsoluteTimeRtc::operator-(const RelativeTimeRtc d) const {
  return AbsoluteTimeRtc(Difference(*this, d));
}

RelativeTimeRtc AbsoluteTimeRtc::operator-(const AbsoluteTimeRtc t) const {
  return RelativeTimeRtc(Difference(*this, t));
}

RelativeTimeRtc RelativeTimeRtc::operator+(const RelativeTimeRtc d) const {
  return RelativeTimeRtc(Clamp(static_cast<std::uint64_t>(*this) + static_cast<std::uint32_t>(d)));
}

RelativeTimeRtc RelativeTimeRtc::operator-(const RelativeTimeRtc d) const {
  return RelativeTimeRtc(Difference(*this, d));
}

bool CheckLastDayOfMonth(AbsoluteTimeRtc t) {
  // The day after has another month exactly when the day is its month's
  // last.  Read from the month's length, so that 31/12/2099, whose next day
  // lies past the clamp, still counts.
  CalendarRtc c;
  c = t;
  const std::uint16_t* table = c.year % 4 == 0 ? leapYearDays : commonYearDays;
  return c.day == table[c.month] - table[c.month - 1];
}

}  // namespace teskmfd
