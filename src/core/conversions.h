// Conversions between the public interface's types and the layers' own,
// shared by the sources of the core.
#pragma once

#include "common/rtc_time.h"
#include "index/index_run.h"
#include "replay/dos_logger.h"
#include "replay/replay_entry.h"
#include "storage/dump_source.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd {

inline DumpSource DumpOf(const JournalSource& source) {
  return source.IsFile() ? DumpSource::File(source.Path())
                         : DumpSource::Memory(source.Bytes(), source.Size());
}

// The calendar fields as the printer's clock converts them.
inline AbsoluteTimeRtc TimeOf(const DateTime& d) {
  CalendarRtc c;
  c.day = static_cast<std::uint8_t>(d.day);
  c.month = static_cast<std::uint8_t>(d.month);
  c.year = static_cast<std::uint16_t>(d.year);
  c.hours = static_cast<std::uint8_t>(d.hours);
  c.minutes = static_cast<std::uint8_t>(d.minutes);
  c.seconds = static_cast<std::uint8_t>(d.seconds);
  AbsoluteTimeRtc t;
  t = c;
  return t;
}

inline ReplayEnd EndOf(CDosLogger::End end) {
  switch (end) {
    case CDosLogger::End::kNotRun: return ReplayEnd::kNotRun;
    case CDosLogger::End::kNothingFound: return ReplayEnd::kNothingFound;
    case CDosLogger::End::kEndOfSelection: return ReplayEnd::kEndOfSelection;
    case CDosLogger::End::kEndOfData: return ReplayEnd::kEndOfData;
  }
  return ReplayEnd::kNotRun;
}

// The calendar fields of a moment.
inline DateTime DateOf(AbsoluteTimeRtc t) {
  CalendarRtc c;
  c = t;
  return DateTime{c.day, c.month, static_cast<int>(c.year), c.hours, c.minutes, c.seconds};
}

// The replay manager's selection of a public one.
inline ReplaySelection SelectionOf(const Selection& selection) {
  ReplaySelection run;
  switch (selection.kind) {
    case Selection::Kind::kWholeJournal:
      run.kind = ReplaySelection::kWhole;
      break;
    case Selection::Kind::kDates:
      run.kind = ReplaySelection::kDates;
      run.from = TimeOf(selection.from);
      run.to = TimeOf(selection.to);
      break;
    case Selection::Kind::kCooRange:
      run.kind = ReplaySelection::kCoo;
      run.user = selection.user;
      run.cooFrom = selection.cooFrom;
      run.cooTo = selection.cooTo;
      break;
  }
  return run;
}

// What a replay met, as the public result says it.
inline void TakeOutcome(const CDosLogger::Outcome& outcome, ReplayResult& result) {
  result.end = EndOf(outcome.end);
  result.sectionsReplayed = outcome.sectionsReplayed;
  for (const CDosLogger::DamageEvent& d : outcome.damage)
    result.damage.push_back({d.kind, static_cast<std::uint32_t>(d.sector),
                             static_cast<std::uint32_t>(d.coo), d.documentCut, d.resumed,
                             static_cast<std::uint32_t>(d.nextCoo)});
  result.lastCoo = static_cast<std::uint32_t>(outcome.lastCoo);
  result.lastUser = outcome.lastUser;
}

// The public result of an index run (the document index, the COTEPE file).
inline ReplayResult ResultOf(const IndexRun& done) {
  ReplayResult result;
  result.cartridgeStatus = Wire(done.status);
  if (!done.usable) {
    result.end = ReplayEnd::kUnusableJournal;
    return result;
  }
  TakeOutcome(done.outcome, result);
  result.documentsPrinted = done.documentsPrinted;
  return result;
}

// A public log sink as the replay manager's.
class LogAdapter final : public CReplayLog {
 public:
  void Create(const char* bytes, std::size_t n) override { sink->Start(std::string_view(bytes, n)); }
  void Append(const char* bytes, std::size_t n) override { sink->Append(std::string_view(bytes, n)); }
  LogSink* sink = nullptr;
};

}  // namespace teskmfd
