// One replay of a journal for its document index.
//
// IndexJournal replays one selection in a printer context of its own, with
// its print going nowhere, and hands every document the replay prints to a
// sink (document_indexer.h).  The replay is the tool's: every command of the
// selection runs its Check, Fiscal and Print stages, so the state evolves as
// in a printing replay, byte for byte.
#pragma once

#include <functional>

#include "common/cartridge_status.h"
#include "index/document_indexer.h"
#include "replay/dos_logger.h"
#include "replay/replay_entry.h"
#include "storage/dump_source.h"

namespace teskmfd {

struct IndexRun {
  CartridgeStatus status = CartridgeStatus::NoDevice;
  bool usable = false;        // the cartridge status allowed a replay
  CDosLogger::Outcome outcome;
  unsigned documentsPrinted = 0;
};

struct IndexRunOptions {
  bool items = false;          // record items and operations
  CReplayLog* log = nullptr;   // the replay's log; null: none
  // Called after the replay of a usable journal, while its printer context
  // is still installed (memoriaFiscal() is the journal's fiscal memory), with
  // the state at the end of the last section replayed (null when none was).
  std::function<void(const FiscalData* lastState)> atEnd;
};

IndexRun IndexJournal(const DumpSource& source, const ReplaySelection& selection,
                      IndexedDocumentSink& sink, const IndexRunOptions& options);

}  // namespace teskmfd
