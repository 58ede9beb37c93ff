// Many journals at once: each on a thread of its own, one printer each.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "teskmfd/teskmfd.h"

namespace teskmfd::mfd {

// Threads to use for `jobs` (0: one per processor), never more than `items`.
unsigned ThreadsFor(unsigned jobs, std::size_t items);

// Calls job(i) for every i below `items`, on `threads` threads (the calling
// one among them); returns when every call has returned.  Each call must be
// independent of the others.
void ForEach(std::size_t items, unsigned threads, const std::function<void(std::size_t)>& job);

// The output file of each journal in `dir`: NAME + suffix, NAME the
// journal's file name without its extension.  False with `error` when two
// journals would write the same file or the folder cannot be made.
bool OutputPaths(const std::vector<std::string>& journals, const std::string& dir,
                 const std::string& suffix, std::vector<std::string>& paths, std::string& error);

// A table of rows on `out`, each column as wide as its widest cell; the
// first row is the heading.  Columns whose cells are all numbers or amounts
// are aligned right.
std::string Table(const std::vector<std::vector<std::string>>& rows);

// How replay, documents and export end, for one journal or several.
struct RunReport {
  const char* command = "";          // "mfd replay": the messages' prefix
  std::vector<std::string> columns;  // the table's count columns, after JOURNAL
  const char* failed = "";           // the RESULT of a journal not done: "not replayed"
  bool quiet = false;
  bool strict = false;
};

// What one journal's run gave, as the report tells it.
struct JournalRun {
  int exitCode = 0;
  std::string error;    // not empty: the run failed, with exitCode
  std::string note;     // what the selection found, when it found nothing
  std::string summary;  // the line of a single journal
  std::vector<std::string> counts;  // the table's count columns
  std::vector<ReplayDamage> damage;
};

// One journal: its error, else its note and (unless quiet) its summary, on
// standard error as "COMMAND: JOURNAL: ...".  The run's exit code on an
// error; else kExitDamage when damage was met and strict, else kExitOk.
int ReportJournal(const RunReport& report, const std::string& journal, const JournalRun& run);

// Several: each journal's error and note on standard error, then (unless
// quiet) the table of the runs on standard output: JOURNAL, the counts,
// RESULT (the output, the damage met, or why the journal was not done).
// kExitFailure when a journal failed or the table could not be written,
// else kExitDamage when damage was met and strict, else kExitOk.
int ReportBatch(const RunReport& report, const std::vector<std::string>& journals,
                const std::vector<std::string>& outputs, const std::vector<JournalRun>& runs);

}  // namespace teskmfd::mfd
