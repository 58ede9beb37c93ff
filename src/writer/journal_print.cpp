#include "writer/journal_print.h"

#include <cstdio>
#include <cstring>

#include "journal/fiscal_command.h"

namespace teskmfd {

namespace {

constexpr std::uint32_t kSecondsPerDay = 86400;
constexpr unsigned kKind = 2;
constexpr unsigned kRange = 3;
constexpr unsigned kSecond = kRange + 6;

std::uint32_t Number(const FiscalCommand& c, unsigned at, unsigned digits) {
  std::uint32_t v = 0;
  for (unsigned i = 0; i < digits; ++i) v = v * 10 + static_cast<std::uint32_t>(c.buffer[at + i] - '0');
  return v;
}

// The day number of the date DDMMYY (year 20YY) at `at`; the request's
// check has made sure it is a real date.
std::uint32_t DayOf(const FiscalCommand& c, unsigned at) {
  CalendarRtc date{};
  date.day = static_cast<std::uint8_t>(Number(c, at, 2));
  date.month = static_cast<std::uint8_t>(Number(c, at + 2, 2));
  date.year = static_cast<std::uint16_t>(2000 + Number(c, at + 4, 2));
  AbsoluteTimeRtc t;
  t = date;
  return static_cast<std::uint32_t>(t) / kSecondsPerDay;
}

}  // namespace

void JournalPrints::NoteDocument(std::uint32_t coo, AbsoluteTimeRtc time) {
  auto [it, added] = days_.try_emplace(static_cast<std::uint32_t>(time) / kSecondsPerDay);
  if (added) it->second.first = coo;
  it->second.last = coo;
}

void JournalPrints::BuildPrint(const FiscalCommand& request, bool cartridgeFull,
                               AbsoluteTimeRtc start, FiscalCommand& print) const {
  std::uint32_t first = 0, last = 0;
  if (request.buffer[kKind] == 'D') {
    const std::uint32_t from = DayOf(request, kRange), to = DayOf(request, kSecond);
    bool found = false;
    for (auto it = days_.lower_bound(from); it != days_.end() && it->first <= to; ++it) {
      if (!found) first = it->second.first;
      last = it->second.last;
      found = true;
    }
  } else {
    first = Number(request, kRange, 6);
    last = Number(request, kSecond, 6);
  }
  print = FiscalCommand{};
  print.buffer[0] = request.buffer[0];
  print.buffer[1] = cartridgeFull ? kCodeJournalPrintCartridgeFull : kCodeJournalPrint;
  print.buffer[kKind] = request.buffer[kKind];
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06u%06u", static_cast<unsigned>(first % 1000000),
                static_cast<unsigned>(last % 1000000));
  std::memcpy(print.buffer + kRange, digits, 12);
  print.length = kSecond + 6;
  print.startTime = start;
}

}  // namespace teskmfd
