#include "cotepe/line_spool.h"

#include <unistd.h>

#include <cerrno>

namespace teskmfd {

namespace {

// Reads the first `bytes` bytes of `file` a block at a time, from its
// descriptor: a stream whose last write failed may still hold bytes it could
// not write, which the file does not have.  False when they cannot all be
// read.
bool ReadBack(std::FILE* file, std::size_t bytes,
              const std::function<void(std::string_view)>& block) {
  const int fd = ::fileno(file);
  char buffer[65536];
  for (std::size_t at = 0; at < bytes;) {
    const std::size_t want = bytes - at < sizeof buffer ? bytes - at : sizeof buffer;
    const ssize_t got = ::pread(fd, buffer, want, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    block(std::string_view(buffer, static_cast<std::size_t>(got)));
    at += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

LineSpool::~LineSpool() {
  if (file_ != nullptr) std::fclose(file_);
}

void LineSpool::Add(std::string_view line) {
  ++count_;
  pending_.append(line);
  if (!inMemory_ && pending_.size() >= kBlock) Spill();
}

void LineSpool::Spill() {
  if (file_ == nullptr) {
    file_ = std::tmpfile();
    if (file_ == nullptr) {
      inMemory_ = true;
      return;
    }
  }
  if (std::fwrite(pending_.data(), 1, pending_.size(), file_) == pending_.size() &&
      std::fflush(file_) == 0) {
    written_ += pending_.size();
    pending_.clear();
    return;
  }
  // What the file took whole before this block, then the block.
  std::string held;
  held.reserve(written_ + pending_.size());
  ReadBack(file_, written_, [&](std::string_view block) { held.append(block); });
  // A file that cannot give back what it took has lost lines: the held part
  // ends at its last line end, and no line is spliced from two.
  if (held.size() < written_) {
    const std::size_t end = held.rfind('\n');
    held.resize(end == std::string::npos ? 0 : end + 1);
  }
  held.append(pending_);
  pending_ = std::move(held);
  std::fclose(file_);
  file_ = nullptr;
  written_ = 0;
  inMemory_ = true;
}

void LineSpool::Drain(const std::function<void(std::string_view)>& line) {
  std::string partial;  // a line across two blocks of the file
  auto lines = [&](std::string_view text) {
    std::size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string_view::npos) {
      if (partial.empty()) {
        line(text.substr(start, end + 1 - start));
      } else {
        partial.append(text.substr(start, end + 1 - start));
        line(partial);
        partial.clear();
      }
      start = end + 1;
    }
    partial.append(text.substr(start));
  };
  if (file_ != nullptr) {
    // A file that cannot give back what it took has lost lines: no line is
    // spliced from two.
    if (!ReadBack(file_, written_, lines)) partial.clear();
    std::fclose(file_);
    file_ = nullptr;
  }
  lines(pending_);
  if (!partial.empty()) line(partial);
  pending_.clear();
  pending_.shrink_to_fit();
  count_ = 0;
  written_ = 0;
  inMemory_ = false;
}

}  // namespace teskmfd
