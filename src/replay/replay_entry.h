// Replay entry: one replay of a journal dump, from opening the journal to
// releasing it.
//
// Open makes the dump's cells the cartridge of a new replay manager and of
// the fiscal logic's journal (Fiscal::logger) and reports the cartridge
// status; a status below 3 prints the unusable-journal message and leaves
// nothing to run.  Run replays one selection (whole journal, dates, or the
// COO range of one user); Close releases the cartridge.  Everything runs in
// the printer context installed on the calling thread and prints into its
// document.
#pragma once

#include <cstdint>
#include <memory>

#include "common/rtc_time.h"
#include "replay/dos_logger.h"
#include "storage/dump_source.h"

namespace teskmfd {

// What a replay selects (see the top of dos_logger.h).
struct ReplaySelection {
  enum Kind : std::uint8_t {
    kWhole,  // every moment from 01/01/1970 00:00:00 to 31/12/2099 23:59:58
    kDates,  // the documents that begin in [from, to]
    kCoo,    // the documents of `user` whose COO lies in [cooFrom, cooTo]
  };
  Kind kind = kWhole;
  AbsoluteTimeRtc from;
  AbsoluteTimeRtc to;
  unsigned char user = 0;
  unsigned long cooFrom = 0;
  unsigned long cooTo = 0;
};

class FiscalContext;

class ReplayEntry {
 public:
  // The cartridge statuses from this one on can be replayed.

  // `log` receives the replay's log (null: none); it must outlive the entry.
  explicit ReplayEntry(CReplayLog* log = nullptr);
  ~ReplayEntry();
  ReplayEntry(const ReplayEntry&) = delete;
  ReplayEntry& operator=(const ReplayEntry&) = delete;

  // Opens the journal of `source` (which must outlive the entry).  Returns
  // the cartridge status, also stored as FiscalData::cS(); below 3 the
  // unusable-journal message has been printed and the cartridge released.
  CartridgeStatus Open(const DumpSource& source);
  bool Usable() const { return usable_; }
  // Replays one selection of a usable journal.
  void Run(const ReplaySelection& selection);
  // Releases the cartridge; also done by the destructor.
  void Close();

  CDosLogger& Manager() { return *manager_; }

 private:
  std::unique_ptr<CDosLogger> manager_;
  FiscalContext* fiscal_ = nullptr;  // whose journal shows the cartridge
  bool usable_ = false;
  bool open_ = false;
};

}  // namespace teskmfd
