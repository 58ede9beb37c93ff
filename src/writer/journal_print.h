// The journal prints of a printer played from a script.
//
// A journal print request (code 99) asks for the documents of a COO range or
// of a range of days.  The printer answers it with the print itself, an
// internal command that carries the COO range printed (bytes 3-14, two
// six-digit numbers) and writes the journal-reading cell of the fiscal
// memory: 187, logged in the journal, or 190 when the cartridge is full and
// can log nothing more.  For a request by days the range runs from the first
// document of the first day to the last document of the last day that the
// printer issued (0 to 0 when it issued none).
#pragma once

#include <cstdint>
#include <map>

#include "common/rtc_time.h"

namespace teskmfd {

struct FiscalCommand;

inline constexpr std::uint8_t kCodeJournalPrintRequest = 99;
inline constexpr std::uint8_t kCodeJournalPrint = 187;
inline constexpr std::uint8_t kCodeJournalPrintCartridgeFull = 190;

class JournalPrints {
 public:
  // The document `coo` was issued at `time`.
  void NoteDocument(std::uint32_t coo, AbsoluteTimeRtc time);

  // The internal command answering the accepted `request`, starting at
  // `start`; `cartridgeFull` selects 190.  Its length is 15, before the
  // fiscal memory index trailer that its Fiscal stage appends.
  void BuildPrint(const FiscalCommand& request, bool cartridgeFull, AbsoluteTimeRtc start,
                  FiscalCommand& print) const;

 private:
  struct Range {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };
  std::map<std::uint32_t, Range> days_;  // by day number (time / 86400)
};

}  // namespace teskmfd
