// Playing a journal script into a dump, as mfdwrite and mfd write do: the
// script checked whole first (a malformed script writes nothing), then
// played a line at a time with the dump streamed to its file.  Messages go
// to standard error, each trouble with its script line.
#pragma once

#include <cstdint>
#include <string>

namespace teskmfd::tools {

struct ScriptRun {
  std::string program;     // the name messages begin with ("mfdwrite")
  std::string script;
  std::string dump;
  std::string live;        // empty: the print goes nowhere
  std::uint64_t erasedTail = 0;
};

enum class ScriptRunEnd : std::uint8_t {
  kAllRan,    // every command ran; the dump is written
  kTroubles,  // the dump is written, but some command was refused, left the
              // state inconsistent or could not be logged
  kFailed,    // an unreadable or malformed script, or an output that cannot
              // be written; no dump (nor live print) is left behind
};

ScriptRunEnd RunScript(const ScriptRun& run);

// A decimal count of at most 19 digits.
bool ParseCount(const char* text, std::uint64_t& value);

}  // namespace teskmfd::tools
