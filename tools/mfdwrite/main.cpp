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
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "teskmfd/teskmfd.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: mfdwrite SCRIPT OUT.mfd [--print LIVE.txt]\n");
  return 2;
}

const char* TroubleText(teskmfd::ScriptTrouble::Kind kind) {
  switch (kind) {
    case teskmfd::ScriptTrouble::Kind::kRefused: return "refused";
    case teskmfd::ScriptTrouble::Kind::kInconsistent: return "left the fiscal state inconsistent";
    case teskmfd::ScriptTrouble::Kind::kNotLogged: return "could not be logged";
  }
  return "failed";
}

bool WriteFile(const char* name, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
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
  teskmfd::ParsedScript script;
  std::string error;
  if (!script.Parse(text, error)) {
    std::fprintf(stderr, "%s: %s\n", scriptName, error.c_str());
    return 2;
  }

  // The printer's output: the live print, or nowhere.
  std::unique_ptr<teskmfd::FileLineSink> live;
  if (liveName != nullptr) {
    live = std::make_unique<teskmfd::FileLineSink>(liveName);
    if (!live->IsOpen()) {
      std::fprintf(stderr, "mfdwrite: cannot create %s\n", liveName);
      return 2;
    }
  }

  const teskmfd::ScriptResult result = teskmfd::PlayScript(script, live.get());
  if (live) live->Close();
  int exitCode = 0;
  for (const teskmfd::ScriptTrouble& t : result.troubles) {
    std::fprintf(stderr, "%s: line %u: command %u %s (status %u)\n", scriptName, t.line, t.code,
                 TroubleText(t.kind), t.status);
    exitCode = 1;
  }
  if (!WriteFile(outName, result.journal)) {
    std::fprintf(stderr, "mfdwrite: cannot write %s\n", outName);
    std::remove(outName);
    return 2;
  }
  return exitCode;
}
