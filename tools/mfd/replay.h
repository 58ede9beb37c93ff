// mfd replay: one journal's replay, as the batch and the single run do it.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "selection.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::mfd {

// What a replay was asked: the selection (and whether its user is to be
// found from the journal), where its documents and log go.
struct ReplayRequest : SelectionRequest {
  Encoding encoding = Encoding::kCp1252;
  std::string output = "-";  // a file, or "-" for standard output
  std::string log;           // a file, "-" for standard error, or empty for none
};

struct ReplayOutcome {
  int exitCode = kExitOk;
  std::string error;  // why the journal was not replayed (exit code 1)
  std::string note;   // what the selection found, when it found nothing
  ReplayResult result;
};

// The selection of the command line; false with `error`.
bool RequestOf(const ReplayOptions& options, ReplayRequest& request, std::string& error);

// Replays one journal; the output file is made only once the journal is
// found usable and the selection resolved.
ReplayOutcome ReplayJournal(const std::string& journal, const ReplayRequest& request);

}  // namespace teskmfd::mfd
