// A file written whole or not at all: the one way every output of the
// library and of its tools reaches its name.
//
// Replacing (Mode::kReplace), a regular file, or a name that does not exist
// yet, is written as a new file beside it, ".<name>.XXXXXX" (created
// exclusively, never through a link), which Commit renames onto the name
// once every byte was written and the file closed: until then, and for good
// when anything fails, the name keeps what it held.  A symbolic link is
// followed to the file it names, so the link stays a link.  The replaced
// file's permission bits are kept; a new one gets those the umask leaves of
// 0666.  Written directly instead, as an open in place would:
//   - a name that is there and is no regular file (a device, a pipe): it
//     cannot be replaced;
//   - a name in /dev or /proc (/dev/stdout, /dev/fd/N), even one that leads
//     to a regular file: it is an open descriptor's file, perhaps opened to
//     append, which a replacement would cut off from what it held;
//   - a regular file that may not be written: it then fails to open, as it
//     would in place, rather than be replaced behind its owner's back;
//   - a file whose directory takes no new file (the file itself may be
//     writable);
//   - Mode::kTruncate: always.
//
// Every write, the flush to the disk, the close and the rename are checked;
// the errno of the first failure is kept (Error()) and nothing more is
// written after it.  No signal is handled here: a program that wants an
// interrupted run to leave no temporary removes TemporaryPath() itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace teskmfd {

class ReplacedFile {
 public:
  enum class Mode : std::uint8_t { kTruncate, kReplace };

  ReplacedFile() = default;
  ~ReplacedFile();  // Discard()
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Opens `path` for writing as `mode` says; false with Error() when it
  // cannot be opened at all.  Opening again discards what was open.
  bool Open(const std::string& path, Mode mode);
  bool IsOpen() const { return fd_ >= 0; }
  // The open descriptor (-1 when none), for a writer of its own.
  int Descriptor() const { return fd_; }
  // Writes all of `bytes`; false once anything failed.
  bool Write(const char* bytes, std::size_t n);
  // Records a failure met by a writer of its own (0 counts as EIO); the
  // first one is kept.
  void Fail(int error);

  // Completes the file: a replacing one is flushed to the disk, closed and
  // renamed onto the name; a direct one closed.  False when it never opened
  // or anything failed: a replaced name then keeps what it held and the
  // temporary is removed.  Again after the first: the first's answer.
  bool Commit();
  // Closes without completing: the temporary is removed and the name keeps
  // what it held; a file written directly stays as it is.
  void Discard();

  // The errno of the first failure (opening, writing, flushing, closing,
  // renaming), 0 while none.
  int Error() const { return error_; }
  // Whether the name is replaced at Commit (false: written directly).
  bool Replacing() const { return !temporary_.empty(); }
  // The temporary while replacing, else empty.
  const std::string& TemporaryPath() const { return temporary_; }
  // The file being written: the temporary while replacing, else the name
  // itself (for a writer that opens it by name).
  const std::string& WritePath() const { return Replacing() ? temporary_ : path_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string path_;  // where the file ends up (links followed while replacing)
  std::string temporary_;
};

// The path with the symbolic links of its last component followed, as an
// open would reach the file: the path itself when it is no link (or does not
// exist).  Empty after too many links (errno ELOOP).
std::string FollowLinks(std::string path);

// Writes all of `bytes` to `fd`, again after an interruption; false with
// errno on a failure.
bool WriteAll(int fd, const char* bytes, std::size_t n);

}  // namespace teskmfd
