// Calendar and time of the printer's clock.
//
// Times are seconds since 01/01/1970 00:00:00 wall-clock time (no time zone,
// no daylight rule) in an unsigned 32-bit count; 0 marks a time that was never
// set and 4102444799 (31/12/2099 23:59:59) is the largest valid time, to which
// every sum and difference is clamped.  Every year divisible by 4 counts as a
// leap year, which is exact for 1970-2099.  All three types have alignment 1
// and are embedded as they are in the stored fiscal state and in command
// records; the two time types convert to and from uint32_t.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/le_int.h"

namespace teskmfd {

class AbsoluteTimeRtc;
class RelativeTimeRtc;

// Zero, one second, one minute, one hour, one day.
inline constexpr std::uint32_t matlong[5] = {0, 1, 60, 3600, 86400};

// Days before the start of each month, and the days of the year at [12].
inline constexpr std::uint16_t leapYearDays[13] = {0,   31,  60,  91,  121, 152, 182,
                                                   213, 244, 274, 305, 335, 366};
inline constexpr std::uint16_t commonYearDays[13] = {0,   31,  59,  90,  120, 151, 181,
                                                     212, 243, 273, 304, 334, 365};

// Calendar fields, 8 bytes in stored order.
struct CalendarRtc {
  std::uint8_t seconds = 0;    // 0-59
  std::uint8_t minutes = 0;    // 0-59
  std::uint8_t hours = 0;      // 0-23
  std::uint8_t day = 0;        // day of month, 1-31
  std::uint8_t dayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday; set by conversion, never read by it
  std::uint8_t month = 0;      // 1-12
  LeU16 year;                  // four digits

  // Seconds to calendar fields, day of week included.
  CalendarRtc& operator=(const AbsoluteTimeRtc t);
  // "DD/MM/YYYY HH:MM:SS" and a NUL into buf (at least 20 bytes); returns buf.
  // Each field always takes its fixed width: a field out of its range prints
  // its low decimal digits.
  char* DateTime(char* buf) const;
  // True when day, month and year form a real date (1970-2106).
  bool ValidDate() const;
};

static_assert(sizeof(CalendarRtc) == 8 && alignof(CalendarRtc) == 1);
static_assert(offsetof(CalendarRtc, month) == 5 && offsetof(CalendarRtc, year) == 6);
static_assert(std::is_trivially_copyable_v<CalendarRtc>);

// A duration in seconds, never negative, clamped like a time.
class RelativeTimeRtc {
 public:
  constexpr RelativeTimeRtc() = default;
  constexpr RelativeTimeRtc(std::uint32_t v) : value_(v) {}  // NOLINT: implicit by design
  constexpr operator std::uint32_t() const { return value_.Get(); }  // NOLINT

  RelativeTimeRtc operator+(const RelativeTimeRtc d) const;
  RelativeTimeRtc operator-(const RelativeTimeRtc d) const;
  // Plain numbers are seconds.
  template <std::integral I>
  RelativeTimeRtc operator+(I n) const { return *this + RelativeTimeRtc(static_cast<std::uint32_t>(n)); }
  template <std::integral I>
  RelativeTimeRtc operator-(I n) const { return *this - RelativeTimeRtc(static_cast<std::uint32_t>(n)); }

 private:
  LeU32 value_;
};

// A moment, seconds since 01/01/1970; 0 = not set.
class AbsoluteTimeRtc {
 public:
  static constexpr std::uint32_t kMax = 4102444799u;  // 31/12/2099 23:59:59

  constexpr AbsoluteTimeRtc() = default;
  constexpr AbsoluteTimeRtc(std::uint32_t v) : value_(v) {}  // NOLINT: implicit by design
  constexpr operator std::uint32_t() const { return value_.Get(); }  // NOLINT

  // Calendar fields to seconds (day of week ignored), modulo 2^32.
  AbsoluteTimeRtc& operator=(const CalendarRtc& c);

  // Sum clamped to kMax.
  AbsoluteTimeRtc operator+(const RelativeTimeRtc d) const;
  // 0 when d is equal or larger, else the difference clamped to kMax.
  AbsoluteTimeRtc operator-(const RelativeTimeRtc d) const;
  // Elapsed time: 0 when t is equal or later, else the difference clamped.
  RelativeTimeRtc operator-(const AbsoluteTimeRtc t) const;
  // Plain numbers are seconds.
  template <std::integral I>
  AbsoluteTimeRtc operator+(I n) const { return *this + RelativeTimeRtc(static_cast<std::uint32_t>(n)); }
  template <std::integral I>
  AbsoluteTimeRtc operator-(I n) const { return *this - RelativeTimeRtc(static_cast<std::uint32_t>(n)); }

 private:
  LeU32 value_;
};

static_assert(sizeof(AbsoluteTimeRtc) == 4 && alignof(AbsoluteTimeRtc) == 1);
static_assert(sizeof(RelativeTimeRtc) == 4 && alignof(RelativeTimeRtc) == 1);
static_assert(std::is_trivially_copyable_v<AbsoluteTimeRtc>);
static_assert(std::is_trivially_copyable_v<RelativeTimeRtc>);

// True when the date of t is the last day of its month.
bool CheckLastDayOfMonth(AbsoluteTimeRtc t);

}  // namespace teskmfd
