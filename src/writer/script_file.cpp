#include "writer/script_file.h"

#include <stdio.h>  // getline
#include <stdlib.h>

#include <string_view>

namespace teskmfd {

ScriptFile::~ScriptFile() {
  if (file_ != nullptr) std::fclose(file_);
  free(line_);
}

bool ScriptFile::Open(const char* fileName) {
  file_ = std::fopen(fileName, "rb");
  return file_ != nullptr;
}

bool ScriptFile::Next(ScriptStatement& out, std::string& error) {
  error.clear();
  while (!ended_ && file_ != nullptr) {
    const ssize_t n = getline(&line_, &capacity_, file_);
    if (n < 0) {
      ended_ = true;
      if (std::ferror(file_)) {
        error = "line " + std::to_string(lineNumber_ + 1) + ": the script cannot be read";
        return false;
      }
      break;
    }
    ++lineNumber_;
    std::string_view text(line_, static_cast<std::size_t>(n));
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    bool hasStatement = false;
    if (!ParseScriptLine(text, lineNumber_, out, hasStatement, error)) return false;
    if (!hasStatement) continue;
    return rules_.Admit(out, error);
  }
  rules_.End(lineNumber_, error);
  return false;
}

}  // namespace teskmfd
