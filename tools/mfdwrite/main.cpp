// mfdwrite: plays a printer from a script and writes its journal dump.
//
//   mfdwrite SCRIPT OUT.mfd [--print LIVE.txt]
//
// SCRIPT is a journal script (src/writer/journal_script.h).  OUT.mfd receives
// the fiscal memory image and the journal cells; with --print, LIVE.txt
// receives what the printer printed, through the same printer emulation as
// the replay.
//
// Exit codes: 0 every command ran; 1 the journal was written but some
// command was refused, left the state inconsistent or could not be logged
// (each reported on standard error with its script line); 2 bad arguments,
// an unreadable or malformed script, or an output that cannot be written
// (no journal file is left behind).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/printer_context.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"
#include "writer/journal_script.h"
#include "writer/printer_session.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: mfdwrite SCRIPT OUT.mfd [--print LIVE.txt]\n");
  return 2;
}

const char* TroubleText(teskmfd::CommandTrouble::Kind kind) {
  switch (kind) {
    case teskmfd::CommandTrouble::kRefused: return "refused";
    case teskmfd::CommandTrouble::kInconsistent: return "left the fiscal state inconsistent";
    case teskmfd::CommandTrouble::kNotLogged: return "could not be logged";
  }
  return "failed";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return Usage();
  const char* scriptName = argv[1];
  const char* outName = argv[2];
  const char* liveName = nullptr;
  if (argc == 5) {
    if (std::strcmp(argv[3], "--print") != 0) return Usage();
    liveName = argv[4];
  }

  std::ifstream in(scriptName, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mfdwrite: cannot read %s\n", scriptName);
    return 2;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<teskmfd::ScriptStatement> statements;
  std::string error;
  if (!teskmfd::ParseScript(text, statements, error)) {
    std::fprintf(stderr, "%s: %s\n", scriptName, error.c_str());
    return 2;
  }

  // The printer's output: the live print, or nowhere.
  teskmfd::PrinterContext printer;
  teskmfd::PrinterContext::Scope scope(printer);
  teskmfd::CFileLineSink live;
  teskmfd::CNullLineSink nowhere;
  if (liveName != nullptr && !live.Open(liveName)) {
    std::fprintf(stderr, "mfdwrite: cannot create %s\n", liveName);
    return 2;
  }
  teskmfd::textFile().Attach(liveName != nullptr ? static_cast<teskmfd::CLineSink*>(&live)
                                                 : &nowhere);

  int exitCode = 0;
  {
    teskmfd::PrinterSession session;
    session.PlayAll(statements);
    teskmfd::textFile().Close();
    live.Close();
    for (const teskmfd::CommandTrouble& t : session.Troubles()) {
      std::fprintf(stderr, "%s: line %u: command %u %s (status %u)\n", scriptName, t.line,
                   static_cast<unsigned>(t.code), TroubleText(t.kind),
                   static_cast<unsigned>(t.status));
      exitCode = 1;
    }
    if (!session.Save(outName)) {
      std::fprintf(stderr, "mfdwrite: cannot write %s\n", outName);
      std::remove(outName);
      return 2;
    }
  }
  return exitCode;
}
