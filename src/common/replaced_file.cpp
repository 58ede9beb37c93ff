#include "common/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <utility>

namespace teskmfd {

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file beside `path`, ".<name>.XXXXXX", created exclusively and never
// through a link; the umask applies as to any new file (which mkstemp's 0600
// would not let it do without reading the process-wide umask, a race with
// the other threads).  -1 with errno when the directory takes none.
int CreateTemporary(const std::string& path, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  // Room for the dot and the suffix within a file name's 255 bytes.
  const std::string stem = DirectoryOf(path) + "/." + NameOf(path).substr(0, 200) + ".";
  const std::uint64_t seed =
      static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t x = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    std::string name = stem;
    for (int i = 0; i < 6; ++i, x /= 62) name += kLetters[x % 62];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temporary = std::move(name);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return path;
    target.resize(static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : DirectoryOf(path) + "/" + target;
  }
  errno = ELOOP;
  return {};
}

bool WriteAll(int fd, const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, bytes, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) {
      errno = EIO;
      return false;
    }
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

ReplacedFile::~ReplacedFile() { Discard(); }

namespace {

// Whether `path` is in /dev or /proc: a device, or an open descriptor's file
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N), which the caller's shell may
// have opened to append.  Such a name is written in place even when it
// leads to a regular file: replacing that file would drop what the
// descriptor's owner wrote into it and leave the descriptor on the old one.
bool InDevOrProc(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return false;
  const std::filesystem::path normal = absolute.lexically_normal();
  auto part = normal.begin();
  if (part == normal.end() || ++part == normal.end()) return false;  // the root
  return *part == "dev" || *part == "proc";
}

}  // namespace

bool ReplacedFile::Open(const std::string& path, Mode mode) {
  Discard();
  error_ = 0;
  errno = 0;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // A file that may not be written is not replaced either: it fails below
  // as it would fail in place.
  if (mode == Mode::kReplace && !InDevOrProc(path) &&
      (!exists || (S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) == 0))) {
    std::string target = FollowLinks(path);
    // A name no directory takes fails below as it would fail in place.
    if (!target.empty() && NameOf(target).size() <= NAME_MAX && target.size() < PATH_MAX) {
      fd_ = CreateTemporary(target, temporary_);
      if (fd_ >= 0) {
        path_ = std::move(target);
        // The replaced file's permission bits; the umask made the new file's.
        if (exists) ::fchmod(fd_, st.st_mode & 07777);
        return true;
      }
    }
  }
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = ErrnoOr(ENOENT);
    return false;
  }
  return true;
}

void ReplacedFile::Fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool ReplacedFile::Write(const char* bytes, std::size_t n) {
  if (fd_ < 0 || error_ != 0) return false;
  if (n > 0 && !WriteAll(fd_, bytes, n)) Fail(errno);
  return error_ == 0;
}

bool ReplacedFile::Commit() {
  if (fd_ >= 0) {
    // On the disk before it takes the name: a crash after the rename finds
    // the whole new file, never an empty one where the earlier file was.
    if (Replacing() && error_ == 0 && ::fsync(fd_) != 0) Fail(errno);
    // On Linux the descriptor is released even when close is interrupted.
    if (::close(fd_) != 0 && errno != EINTR) Fail(errno);
    fd_ = -1;
    if (Replacing()) {
      if (error_ == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(errno);
      if (error_ != 0) ::unlink(temporary_.c_str());
      temporary_.clear();
    }
  }
  return error_ == 0;
}

void ReplacedFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace teskmfd
