#include "cotepe/line_spool.h"

namespace teskmfd {

LineSpool::~LineSpool() {
  if (file_ != nullptr) std::fclose(file_);
}

void LineSpool::Add(std::string_view line) {
  if (!tried_) {
    tried_ = true;
    file_ = std::tmpfile();
  }
  ++count_;
  if (file_ != nullptr && std::fwrite(line.data(), 1, line.size(), file_) == line.size()) {
    written_ += line.size();
    return;
  }
  // A temporary file that fails goes on in memory, after the whole lines it
  // holds.
  if (file_ != nullptr) {
    std::string held;
    std::fflush(file_);
    std::rewind(file_);
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) held.append(buffer, got);
    held.resize(written_);
    std::fclose(file_);
    file_ = nullptr;
    memory_ = std::move(held);
  }
  memory_.append(line);
}

void LineSpool::Drain(const std::function<void(std::string_view)>& line) {
  std::string text;
  if (file_ != nullptr) {
    std::fflush(file_);
    std::rewind(file_);
    std::string pending;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
      pending.append(buffer, got);
      std::size_t start = 0, end;
      while ((end = pending.find('\n', start)) != std::string::npos) {
        line(std::string_view(pending).substr(start, end + 1 - start));
        start = end + 1;
      }
      pending.erase(0, start);
    }
    if (!pending.empty()) line(pending);
    std::fclose(file_);
    file_ = nullptr;
  } else {
    std::size_t start = 0, end;
    while ((end = memory_.find('\n', start)) != std::string::npos) {
      line(std::string_view(memory_).substr(start, end + 1 - start));
      start = end + 1;
    }
    if (start < memory_.size()) line(std::string_view(memory_).substr(start));
    memory_.clear();
  }
  count_ = 0;
  written_ = 0;
  tried_ = false;
}

}  // namespace teskmfd
