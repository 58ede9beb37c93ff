// mfdwrite: plays a printer from a script and writes its journal dump.
//
//   mfdwrite SCRIPT OUT.mfd [--print LIVE.txt] [--erased-tail CELLS]
//   mfdwrite --help
//
// SCRIPT is a journal script (docs/journal-script.md).  OUT.mfd receives
// the fiscal memory image and the journal cells, streamed as the cartridge
// fills; with --print, LIVE.txt receives what the printer printed, through
// the same printer emulation as the replay.
//
// The script is read twice, a line at a time: once to check it whole (a
// malformed script writes nothing), once to play it.
//
// Exit codes: 0 every command ran (and after --help); 1 the journal was
// written but some command was refused, left the state inconsistent or could
// not be logged (each reported on standard error with its script line; a
// full cartridge ends the script there); 2 bad arguments, an unreadable or
// malformed script, or an output that cannot be written (no journal file is
// left behind).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/journal_script.h"
#include "app/printer_session.h"
#include "app/script_file.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"

namespace {

constexpr char kNullSink[] = "/dev/null";

constexpr char kUsage[] =
    "usage: mfdwrite SCRIPT OUT.mfd [--print LIVE.txt] [--erased-tail CELLS]\n"
    "       mfdwrite --help\n"
    "\n"
    "Plays a printer from the journal script SCRIPT and writes the dump of its\n"
    "journal cartridge to OUT.mfd: the fiscal memory image, then the journal\n"
    "cells up to the last sector written.\n"
    "\n"
    "  --print LIVE.txt     what the printer printed, as the replay writes it\n"
    "  --erased-tail CELLS  CELLS erased cells after the written ones, as the\n"
    "                       rest of a real cartridge (within its cells=N)\n"
    "  --help               this text\n"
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

const char* TroubleText(teskmfd::CommandTrouble::Kind kind) {
  switch (kind) {
    case teskmfd::CommandTrouble::kRefused: return "refused";
    case teskmfd::CommandTrouble::kInconsistent: return "left the fiscal state inconsistent";
    case teskmfd::CommandTrouble::kNotLogged: return "could not be logged";
    case teskmfd::CommandTrouble::kCartridgeFull: return "refused";
  }
  return "failed";
}

void Report(const char* scriptName, const teskmfd::CommandTrouble& t) {
  std::fprintf(stderr, "%s: line %u: command %u %s (status %u)%s\n", scriptName, t.line,
               static_cast<unsigned>(t.code), TroubleText(t.kind), static_cast<unsigned>(t.status),
               t.kind == teskmfd::CommandTrouble::kCartridgeFull
                   ? ": the journal cartridge is full; the journal ends before this line"
                   : "");
}

bool ParseCount(const char* text, std::uint64_t& value) {
  if (*text == '\0' || std::strlen(text) > 19) return false;
  value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  return true;
}

// The whole script obeys the syntax and the whole-script rules.
bool CheckScript(const char* scriptName) {
  teskmfd::ScriptFile script;
  if (!script.Open(scriptName)) {
    std::fprintf(stderr, "mfdwrite: cannot read %s\n", scriptName);
    return false;
  }
  teskmfd::ScriptStatement statement;
  std::string error;
  while (script.Next(statement, error)) {
  }
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n", scriptName, error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) return Usage();
  const char* scriptName = argv[1];
  const char* outName = argv[2];
  const char* liveName = nullptr;
  std::uint64_t erasedTail = 0;
  bool tailGiven = false;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    if (std::strcmp(argv[i], "--print") == 0 && liveName == nullptr) {
      liveName = argv[i + 1];
    } else if (std::strcmp(argv[i], "--erased-tail") == 0 && !tailGiven) {
      if (!ParseCount(argv[i + 1], erasedTail)) return Usage();
      tailGiven = true;
    } else {
      return Usage();
    }
  }

  if (!CheckScript(scriptName)) return 2;

  // The printer's output: the live print, or nowhere.
  if (!teskmfd::textFile.Open(liveName != nullptr ? liveName : kNullSink)) {
    std::fprintf(stderr, "mfdwrite: cannot create %s\n", liveName != nullptr ? liveName : kNullSink);
    return 2;
  }
  auto fail = [&](const char* what, const char* name) {
    std::fprintf(stderr, "mfdwrite: %s %s\n", what, name);
    teskmfd::textFile.Close();
    std::remove(outName);
    if (liveName != nullptr) std::remove(liveName);
    return 2;
  };

  int exitCode = 0;
  {
    teskmfd::PrinterSession session;
    if (!session.StreamDumpTo(outName)) return fail("cannot write", outName);
    session.SetErasedTail(erasedTail);
    teskmfd::ScriptFile script;
    if (!script.Open(scriptName)) return fail("cannot read", scriptName);
    teskmfd::ScriptStatement statement;
    std::string error;
    std::size_t reported = 0;
    while (!session.Stopped() && script.Next(statement, error)) {
      session.Play(statement);
      for (; reported < session.Troubles().size(); ++reported) {
        Report(scriptName, session.Troubles()[reported]);
        exitCode = 1;
      }
    }
    // The script changed between the two readings.
    if (!error.empty()) return fail("cannot read", scriptName);
    session.Finish();
    teskmfd::textFile.Close();
    if (!session.Save(outName)) {
      std::fprintf(stderr, "mfdwrite: cannot write %s\n", outName);
      std::remove(outName);
      return 2;
    }
  }
  return exitCode;
}
