// mfd sectors, mfd commands and mfd write: the listings of mfdinspect and
// the script player of mfdwrite, on the same code as those tools.
#include <cstdio>

#include "journal.h"
#include "listing.h"
#include "options.h"
#include "script_run.h"

namespace teskmfd::mfd {

namespace {

int List(const char* verb, const ListOptions& options,
         tools::ListingEnd (*list)(const JournalSource&, std::FILE*, const tools::ListingOptions&)) {
  const std::string& journal = options.journal;
  const std::string unreadable = UnreadableReason(journal);
  if (!unreadable.empty()) {
    std::fprintf(stderr, "mfd %s: %s: %s\n", verb, journal.c_str(), unreadable.c_str());
    return kExitFailure;
  }
  const JournalSource source = JournalSource::File(journal);
  tools::ListingOptions listing;
  listing.explain = options.explain;
  switch (list(source, stdout, listing)) {
    case tools::ListingEnd::kListed: break;
    case tools::ListingEnd::kCannotOpen:
      std::fprintf(stderr, "mfd %s: %s: cannot open\n", verb, journal.c_str());
      return kExitFailure;
    case tools::ListingEnd::kWriteFailed:
      std::fprintf(stderr, "mfd %s: cannot write the standard output\n", verb);
      return kExitFailure;
  }
  const CartridgeInfo cartridge = ReadCartridge(source);
  if (cartridge.status < 3) {
    std::fprintf(stderr, "mfd %s: %s: %s\n", verb, journal.c_str(),
                 NotAJournalReason(source, cartridge.status).c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

int RunSectors(const ListOptions& options) { return List("sectors", options, tools::ListSectors); }

int RunCommands(const ListOptions& options) {
  return List("commands", options, tools::ListCommands);
}

int RunWrite(const WriteOptions& options) {
  tools::ScriptRun run;
  run.program = "mfd write";
  run.script = options.script;
  run.dump = options.dump;
  run.live = options.live;
  run.erasedTail = options.erasedTail;
  switch (tools::RunScript(run)) {
    case tools::ScriptRunEnd::kAllRan: return kExitOk;
    case tools::ScriptRunEnd::kTroubles: return kExitDamage;
    case tools::ScriptRunEnd::kFailed: return kExitFailure;
  }
  return kExitFailure;
}

}  // namespace teskmfd::mfd
