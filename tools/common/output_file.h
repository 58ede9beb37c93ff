// An output of the tools: standard output ("-"), or a named file written
// whole or not at all (FileLineSink replacing it) whose temporary an
// interrupted run removes (WatchedTemporary).  The messages name the output
// as the tools say it: "cannot create NAME: REASON", "cannot write NAME:
// REASON".
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "temporaries.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::tools {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // Discard()
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // `path`, or standard output for "-"; false with Message() when the file
  // cannot be created.  `name` names the file in the messages (empty: the
  // path).  Opening again discards what was open.
  bool Open(const std::string& path, std::string name = {});
  // An open stream instead (standard error), named `name` in the messages.
  void OpenStream(std::FILE* stream, std::string name);

  void Write(std::string_view bytes);
  // Completes the output: a file takes its name, a stream is flushed.  False
  // with Message() when anything could not be written; the named file then
  // keeps what it held.
  bool Commit();
  // Closes without completing: the named file keeps what it held.
  void Discard();

  bool IsOpen() const { return file_ != nullptr || stream_ != nullptr; }
  const std::string& Message() const { return message_; }

 private:
  void Failed(const char* what, int error);

  std::string name_;
  std::unique_ptr<FileLineSink> file_;
  std::FILE* stream_ = nullptr;
  int streamError_ = -1;  // the errno of a stream's first failure; -1 while none
  WatchedTemporary watch_;
  std::string message_;
};

}  // namespace teskmfd::tools
