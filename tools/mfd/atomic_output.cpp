#include "atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace teskmfd::mfd {

namespace fs = std::filesystem;

AtomicOutput::~AtomicOutput() { Discard(); }

bool AtomicOutput::Open(const std::string& path, std::string& error) {
  Discard();
  path_ = path;
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(target, ec)) {
    target = fs::weakly_canonical(target, ec);
    if (ec) {
      error = "cannot create " + path + ": " + ec.message();
      return false;
    }
  }
  const fs::file_status status = fs::status(target, ec);
  if (fs::is_directory(status)) {
    error = "cannot create " + path + ": it is a folder";
    return false;
  }
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    target_ = target.string();
    file_ = std::fopen(target_.c_str(), "wb");
    if (file_ == nullptr) {
      error = "cannot create " + path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  // The file it replaces keeps its permissions; a new one gets the umask's.
  const mode_t mode = fs::is_regular_file(status)
                          ? static_cast<mode_t>(status.permissions() & fs::perms::mask)
                          : 0666;
  target_ = target.string();

  // A name of this process that no other run uses: the process id and a
  // count, taken again if the name is there already.
  static std::atomic<unsigned> count{0};
  const fs::path folder = target.parent_path();
  std::string stem(1, '.');
  stem += target.filename().string();
  stem += '.';
  stem += std::to_string(getpid());
  stem += '.';
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = (folder / (stem + std::to_string(count++) + ".part")).string();
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    temporary_.clear();
    return false;
  }
  // The mode given to open() went through the umask; the one of a file
  // replaced is kept as it was.
  if (fs::is_regular_file(status)) ::fchmod(fd, mode);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    ::close(fd);
    Discard();
    return false;
  }
  return true;
}

bool AtomicOutput::Commit(std::string& error) {
  if (file_ == nullptr) {
    error = "cannot write " + path_;
    return false;
  }
  bool written = std::fflush(file_) == 0 && (temporary_.empty() || ::fsync(::fileno(file_)) == 0);
  int cause = written ? 0 : errno;
  if (std::fclose(file_) != 0 && written) {
    written = false;
    cause = errno;
  }
  file_ = nullptr;
  if (written && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    written = false;
    cause = errno;
  }
  if (!written) {
    error = "cannot write " + path_ + (cause != 0 ? std::string(": ") + std::strerror(cause) : "");
    Discard();
    return false;
  }
  temporary_.clear();
  return true;
}

void AtomicOutput::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace teskmfd::mfd
