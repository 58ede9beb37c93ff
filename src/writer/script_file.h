// A journal script read from its file a line at a time.
//
// The statements come one by one, each checked against the whole-script
// rules as it comes (journal_script.h), so a script of any length is played
// in the memory of one line.
#pragma once

#include <cstdio>
#include <string>

#include "writer/journal_script.h"

namespace teskmfd {

class ScriptFile {
 public:
  ScriptFile() = default;
  ~ScriptFile();
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // Opens the script; false when it cannot be read.
  bool Open(const char* fileName);

  // The next statement.  False at the end of the script, with `error` empty,
  // or at the first malformed line or broken rule, with `error` saying so
  // ("line N: ...").
  bool Next(ScriptStatement& out, std::string& error);

 private:
  std::FILE* file_ = nullptr;
  char* line_ = nullptr;
  std::size_t capacity_ = 0;
  unsigned lineNumber_ = 0;
  bool ended_ = false;
  ScriptRules rules_;
};

}  // namespace teskmfd
