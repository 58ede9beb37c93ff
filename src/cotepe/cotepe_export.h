// The electronic file of a printer's data in the layout of Ato COTEPE/ICMS
// 17/04 (docs/cotepe-17-04.md), from a journal dump.
//
// ExportCotepe replays a selection for its document index
// (index/index_run.h) and writes, from the records the fiscal logic gave and
// from the fiscal memory at the head of the dump:
//   E01 the printer and the period, E02 the current user,
//   E05 the GT codings, E06 the currency symbols, E07 the firmware versions,
//   E08 the journal cartridges, E09 the technical interventions, E10 the
//   journal prints (the fiscal memory's registrations, whole),
//   E11 the counters and grand total after the last journal record,
//   E12 each Z reduction with its E13 partial totalizers, E17 non-fiscal
//   totalizers and E18 payment methods,
//   E14 each coupon and passenger ticket with its E15 items,
//   E16 each other document that takes a COO,
//   E19 each non-fiscal receipt with its E20 operations,
//   E21 each payment of a coupon, ticket or receipt.
// A type the data give nothing for carries one record with only its prefix.
// E03, E04 and E22 (layouts not established) and the signature EAD (the
// software that hands the file over signs it) are not written.
//
// The file is ASCII, one record a line, CR LF after each, records sorted by
// type and within a type in journal order (user, then counter).  Nothing in
// it depends on the moment of the export: the same journal gives the same
// bytes.
#pragma once

#include <string>
#include <string_view>

#include "index/index_run.h"
#include "replay/dos_logger.h"
#include "replay/replay_entry.h"
#include "storage/dump_source.h"

namespace teskmfd {

// Where the file goes: one record a call, its CR LF included.
class CotepeOutput {
 public:
  virtual ~CotepeOutput() = default;
  virtual void Record(std::string_view line) = 0;
};

struct CotepeSettings {
  // E01 field 17: the version of the program that writes the file, NN.NN.NN.
  std::string programVersion = "00.00.00";
  CReplayLog* log = nullptr;  // the replay's log; null: none
};

// Writes nothing when the journal is not usable.
IndexRun ExportCotepe(const DumpSource& source, const ReplaySelection& selection,
                      CotepeOutput& output, const CotepeSettings& settings);

}  // namespace teskmfd
