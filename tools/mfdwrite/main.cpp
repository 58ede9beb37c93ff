// mfdwrite: plays a printer from a script and writes its journal dump.
//
//   mfdwrite SCRIPT OUT.mfd [--print LIVE.txt] [--erased-tail CELLS]
//   mfdwrite --help | --version
//
// SCRIPT is a journal script (docs/journal-script.md).  OUT.mfd receives
// the fiscal memory image and the journal cells, streamed as the cartridge
// fills; with --print, LIVE.txt receives what the printer printed, through
// the same printer emulation as the replay.
//
// The script is read twice, a line at a time: once to check it whole (a
// malformed script writes nothing), once to play it.
//
// The dump is written as a temporary file beside OUT.mfd, ".OUT.mfd.XXXXXX",
// and renamed onto OUT.mfd once complete: a run that fails, or is
// interrupted, leaves no partial dump under that name, and an earlier
// OUT.mfd stays as it was (LIVE.txt likewise).
//
// Exit codes: 0 every command ran (and after --help and --version); 1 the
// journal was written but some command was refused, left the state
// inconsistent or could not be logged (each reported on standard error with its script line; a
// full cartridge ends the script there); 2 bad arguments, an unreadable or
// malformed script, or an output that cannot be written (no journal file is
// left behind).
#include <cstdio>
#include <cstring>

#include "script_run.h"
#include "teskmfd/teskmfd.h"

namespace {

constexpr char kUsage[] =
    "usage: mfdwrite SCRIPT OUT.mfd [--print LIVE.txt] [--erased-tail CELLS]\n"
    "       mfdwrite --help | --version\n"
    "\n"
    "Plays a printer from the journal script SCRIPT and writes the dump of its\n"
    "journal cartridge to OUT.mfd: the fiscal memory image, then the journal\n"
    "cells up to the last sector written.\n"
    "\n"
    "  --print LIVE.txt     what the printer printed, as the replay writes it\n"
    "  --erased-tail CELLS  CELLS erased cells after the written ones, as the\n"
    "                       rest of a real cartridge (within its cells=N)\n"
    "  --help, -h           this text\n"
    "  --version            the version\n"
    "\n"
    "Exit codes: 0 every command ran; 1 the journal was written but some\n"
    "command was refused or could not be logged (each named on standard error\n"
    "with its script line; a full cartridge ends the script there); 2 bad\n"
    "arguments, an unreadable or malformed script, or an output that cannot be\n"
    "written.\n"
    "\n"
    "The script syntax: docs/journal-script.md.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("mfdwrite %s\n", teskmfd::Version());
    return 0;
  }
  if (argc < 3) return Usage();
  teskmfd::tools::ScriptRun run;
  run.program = "mfdwrite";
  run.script = argv[1];
  run.dump = argv[2];
  bool liveGiven = false;
  bool tailGiven = false;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    if (std::strcmp(argv[i], "--print") == 0 && !liveGiven) {
      run.live = argv[i + 1];
      liveGiven = true;
    } else if (std::strcmp(argv[i], "--erased-tail") == 0 && !tailGiven) {
      if (!teskmfd::tools::ParseCount(argv[i + 1], run.erasedTail)) return Usage();
      tailGiven = true;
    } else {
      return Usage();
    }
  }
  switch (teskmfd::tools::RunScript(run)) {
    case teskmfd::tools::ScriptRunEnd::kAllRan: return 0;
    case teskmfd::tools::ScriptRunEnd::kTroubles: return 1;
    case teskmfd::tools::ScriptRunEnd::kFailed: return 2;
  }
  return 2;
}
