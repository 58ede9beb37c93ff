// An output file written whole or not at all: the bytes go into a temporary
// file beside it, which takes the file's name only once it is complete, so
// that a run that fails, or is stopped, never leaves a part of a file where
// a whole one is expected (nor spoils the one that was there).
#pragma once

#include <cstdio>
#include <string>

namespace teskmfd::mfd {

class AtomicOutput {
 public:
  AtomicOutput() = default;
  ~AtomicOutput();  // a temporary not committed is removed
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // Creates the temporary in the folder of `path` (of its target when `path`
  // is a symbolic link, which stays one), with the permissions of the file it
  // replaces, or those a new file gets.  A `path` that is there and is no
  // regular file (a device, a pipe) is written directly: it cannot be
  // replaced.  False with `error`.
  bool Open(const std::string& path, std::string& error);
  std::FILE* File() const { return file_; }

  // Writes the temporary to the disk and gives it the file's name.  False
  // with `error` when something could not be written; the temporary is then
  // removed and the file left as it was.
  bool Commit(std::string& error);

 private:
  void Discard();

  std::string path_;       // as given, for the messages
  std::string target_;     // the file the temporary becomes
  std::string temporary_;  // empty: none (not open, committed, or written directly)
  std::FILE* file_ = nullptr;
};

}  // namespace teskmfd::mfd
