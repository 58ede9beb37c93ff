// Records kept aside until the file can take them: the file holds its records
// sorted by type, while the replay meets them document by document.  A spool
// keeps the lines of one type in a temporary file (std::tmpfile), so that a
// year's journal exports in little memory; when no temporary file can be
// made, in memory.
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

 private:
  std::FILE* file_ = nullptr;
  bool tried_ = false;
  std::string memory_;
  std::size_t count_ = 0;
  std::size_t written_ = 0;  // bytes of whole lines in the file
};

}  // namespace teskmfd
