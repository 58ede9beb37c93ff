// Records kept aside until the file can take them: the file holds its records
// sorted by type, while the replay meets them document by document.  A spool
// keeps the lines of one type in a temporary file (std::tmpfile), so that a
// year's journal exports in little memory; when no temporary file can be
// made, or it cannot take the lines (a full disk), in memory.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace teskmfd {

class LineSpool {
 public:
  LineSpool() = default;
  ~LineSpool();
  LineSpool(const LineSpool&) = delete;
  LineSpool& operator=(const LineSpool&) = delete;

  // One line, its line end included.
  void Add(std::string_view line);
  std::size_t Count() const { return count_; }
  // Every line added, in order, a line a call; the spool is then empty.
  void Drain(const std::function<void(std::string_view)>& line);

  // Lines are written to the temporary file in blocks of this many bytes.
  static constexpr std::size_t kBlock = 1 << 16;

 private:
  // Writes the pending lines into the file.  A write that fails leaves the
  // file's bytes uncertain after the last block it took whole: those bytes
  // are read back and the spool goes on in memory.
  void Spill();

  std::FILE* file_ = nullptr;
  bool inMemory_ = false;  // no file (none could be made, or it failed)
  std::string pending_;    // the lines after the file's; all of them in memory
  std::size_t count_ = 0;
  std::size_t written_ = 0;  // bytes in the file, each taken by a write and a flush
};

}  // namespace teskmfd
