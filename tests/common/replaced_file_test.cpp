// The file written whole or not at all: a replaced name keeps what it held
// until Commit and for good after a failure or a Discard, a link stays a
// link, the permission bits are kept; what cannot be replaced is written
// directly, and what may not be written is not replaced behind its back.
#include "common/replaced_file.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/replay_run_support.h"

namespace teskmfd {
namespace {

namespace fs = std::filesystem;
using testing_replay::ReadBytes;
using testing_replay::ScratchDir;
using testing_replay::WriteBytes;

// Every name in `dir` and below it, links as links.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.push_back(e.path().lexically_relative(dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t Umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

TEST(ReplacedFile, TheNameKeepsWhatItHeldUntilCommitAndForGoodAfterAFailure) {
  enum class End { kCommit, kDiscard, kFailure, kDestroyed };
  struct Before {
    const char* what;
    std::function<void(const ScratchDir&)> make;
    std::string name;    // what is opened
    std::string target;  // the file that takes the bytes
    std::string held;    // the target's bytes before ("": none)
    mode_t mode;         // its permission bits after a commit (0: a new file's)
  };
  const Before befores[] = {
      {"no file yet", [](const ScratchDir&) {}, "out.txt", "out.txt", "", 0},
      {"an earlier file",
       [](const ScratchDir& d) {
         WriteBytes(d / "out.txt", "earlier");
         ::chmod((d / "out.txt").c_str(), 0640);
       },
       "out.txt", "out.txt", "earlier", 0640},
      {"a link into another folder",
       [](const ScratchDir& d) {
         fs::create_directories(d / "a/b");
         WriteBytes(d / "a/b/real.txt", "earlier");
         ::chmod((d / "a/b/real.txt").c_str(), 0604);
         fs::create_symlink("b/real.txt", d / "a/hop.txt");
         fs::create_symlink("a/hop.txt", d / "out.txt");
       },
       "out.txt", "a/b/real.txt", "earlier", 0604},
      {"a dangling link",
       [](const ScratchDir& d) {
         fs::create_directory(d / "a");
         fs::create_symlink("a/new.txt", d / "out.txt");
       },
       "out.txt", "a/new.txt", "", 0},
  };
  for (const Before& b : befores) {
    for (const End end : {End::kCommit, End::kDiscard, End::kFailure, End::kDestroyed}) {
      SCOPED_TRACE(std::string(b.what) + ", end " + std::to_string(static_cast<int>(end)));
      ScratchDir dir;
      b.make(dir);
      const std::vector<std::string> names = Names(dir.Path());
      std::string temporary;
      {
        ReplacedFile file;
        ASSERT_TRUE(file.Open(dir / b.name, ReplacedFile::Mode::kReplace));
        EXPECT_TRUE(file.Replacing());
        temporary = file.TemporaryPath();
        const fs::path target = fs::path(dir / b.target);
        EXPECT_EQ(fs::path(temporary).parent_path(), target.parent_path());
        EXPECT_EQ(fs::path(temporary).filename().string().rfind("." + target.filename().string() + ".", 0), 0u);
        EXPECT_EQ(fs::path(temporary).filename().string().size(), target.filename().string().size() + 8);
        EXPECT_EQ(file.WritePath(), temporary);
        EXPECT_TRUE(file.Write("new ", 4));
        EXPECT_TRUE(file.Write("bytes", 5));
        // Nothing of it under the name while it is written.
        EXPECT_EQ(ReadBytes(dir / b.target), b.held);
        switch (end) {
          case End::kCommit:
            EXPECT_TRUE(file.Commit());
            EXPECT_TRUE(file.Commit());
            EXPECT_EQ(file.Error(), 0);
            break;
          case End::kDiscard: file.Discard(); break;
          case End::kFailure:
            file.Fail(0);
            EXPECT_FALSE(file.Write("more", 4));
            EXPECT_FALSE(file.Commit());
            EXPECT_EQ(file.Error(), EIO);
            break;
          case End::kDestroyed: break;
        }
      }
      EXPECT_FALSE(fs::exists(temporary));
      if (end == End::kCommit) {
        EXPECT_EQ(ReadBytes(dir / b.target), "new bytes");
        EXPECT_EQ(ModeOf(dir / b.target), b.mode != 0 ? b.mode : 0666 & ~Umask());
        std::vector<std::string> after = names;
        if (b.held.empty() && b.target != b.name) after.push_back(b.target);
        if (b.held.empty() && b.target == b.name) after = {b.name};
        std::sort(after.begin(), after.end());
        EXPECT_EQ(Names(dir.Path()), after);
      } else {
        EXPECT_EQ(ReadBytes(dir / b.target), b.held);
        EXPECT_EQ(Names(dir.Path()), names);
      }
      EXPECT_EQ(fs::is_symlink(dir / b.name), b.name != b.target);
    }
  }
}

TEST(ReplacedFile, WhatCannotBeReplacedIsWrittenDirectly) {
  ScratchDir dir;
  {
    ReplacedFile file;
    ASSERT_TRUE(file.Open("/dev/null", ReplacedFile::Mode::kReplace));
    EXPECT_FALSE(file.Replacing());
    EXPECT_EQ(file.WritePath(), "/dev/null");
    EXPECT_TRUE(file.Write("x", 1));
    EXPECT_TRUE(file.Commit());
  }
  {
    ReplacedFile file;
    ASSERT_TRUE(file.Open("/dev/full", ReplacedFile::Mode::kReplace));
    EXPECT_FALSE(file.Replacing());
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(file.Error(), ENOSPC);
  }
  {
    // A folder is not replaced by a file: it fails to open.
    ReplacedFile file;
    EXPECT_FALSE(file.Open(dir.Path(), ReplacedFile::Mode::kReplace));
    EXPECT_EQ(file.Error(), EISDIR);
    EXPECT_FALSE(file.Commit());
  }
  {
    // Truncating: the file itself, emptied when opened.
    WriteBytes(dir / "t.txt", "earlier");
    ReplacedFile file;
    ASSERT_TRUE(file.Open(dir / "t.txt", ReplacedFile::Mode::kTruncate));
    EXPECT_FALSE(file.Replacing());
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "");
    EXPECT_TRUE(file.Write("new", 3));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(ReadBytes(dir / "t.txt"), "new");
  }
  {
    ReplacedFile file;
    EXPECT_FALSE(file.Open(dir / "no/such/folder/x.txt", ReplacedFile::Mode::kReplace));
    EXPECT_EQ(file.Error(), ENOENT);
  }
  {
    // A descriptor's name that leads to a regular file (the shell's
    // "> file" or ">> file" behind /dev/stdout) is that file, written in
    // place: the descriptor's file is the one that gets the bytes.
    WriteBytes(dir / "d.txt", "earlier");
    const int fd = ::open((dir / "d.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    struct stat before{};
    ASSERT_EQ(::fstat(fd, &before), 0);
    for (const std::string& name : {"/dev/fd/" + std::to_string(fd),
                                    "/proc/self/../self/fd/" + std::to_string(fd)}) {
      SCOPED_TRACE(name);
      ReplacedFile file;
      ASSERT_TRUE(file.Open(name, ReplacedFile::Mode::kReplace));
      EXPECT_FALSE(file.Replacing());
      EXPECT_TRUE(file.Write("new", 3));
      EXPECT_TRUE(file.Commit());
      struct stat after{};
      ASSERT_EQ(::stat((dir / "d.txt").c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(ReadBytes(dir / "d.txt"), "new");
    }
    ::close(fd);
  }
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"d.txt", "t.txt"}));
}

// A writer of its own fills the file by name; Commit completes it.
TEST(ReplacedFile, AWriterOfItsOwnWritesThePathItIsGiven) {
  ScratchDir dir;
  WriteBytes(dir / "dump.mfd", "earlier");
  ReplacedFile file;
  ASSERT_TRUE(file.Open(dir / "dump.mfd", ReplacedFile::Mode::kReplace));
  std::FILE* own = std::fopen(file.WritePath().c_str(), "wb");
  ASSERT_NE(own, nullptr);
  std::fputs("written by name", own);
  ASSERT_EQ(std::fclose(own), 0);
  EXPECT_EQ(ReadBytes(dir / "dump.mfd"), "earlier");
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ(ReadBytes(dir / "dump.mfd"), "written by name");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"dump.mfd"});
}

// Runs `check` in a child process (as user nobody when the tests run as
// root, so that permissions count) and gives its exit code: 0 when every
// step of it held, else the number of the first that did not.
int InChild(bool unprivileged, const std::function<int()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(100);
    ::_exit(check());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ReplacedFile, AFileThatMayNotBeReplacedIsWrittenInPlaceOrNotAtAll) {
  ScratchDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  // A folder that takes no new file, with a file that may be written.
  fs::create_directory(dir / "ro");
  WriteBytes(dir / "ro/out.txt", "earlier");
  ::chmod((dir / "ro/out.txt").c_str(), 0666);
  ::chmod((dir / "ro").c_str(), 0555);
  // A file that may not be written in a folder that takes new files.
  fs::create_directory(dir / "w");
  ::chmod((dir / "w").c_str(), 0777);
  WriteBytes(dir / "w/kept.txt", "kept");
  ::chmod((dir / "w/kept.txt").c_str(), 0444);

  EXPECT_EQ(InChild(true,
                    [&] {
                      ReplacedFile file;
                      if (!file.Open(dir / "ro/out.txt", ReplacedFile::Mode::kReplace)) return 1;
                      if (file.Replacing()) return 2;
                      if (!file.Write("in place", 8) || !file.Commit()) return 3;
                      return 0;
                    }),
            0);
  EXPECT_EQ(ReadBytes(dir / "ro/out.txt"), "in place");

  EXPECT_EQ(InChild(true,
                    [&] {
                      ReplacedFile file;
                      if (file.Open(dir / "w/kept.txt", ReplacedFile::Mode::kReplace)) return 1;
                      if (file.Error() != EACCES) return 2;
                      return 0;
                    }),
            0);
  EXPECT_EQ(ReadBytes(dir / "w/kept.txt"), "kept");
  EXPECT_EQ(Names(dir / "w"), std::vector<std::string>{"kept.txt"});
  ::chmod((dir / "ro").c_str(), 0755);
}

// A write the file size limit stops: the error is the write's, the earlier
// file stays and the temporary goes.
TEST(ReplacedFile, AWriteThatFailsPartWayReplacesNothing) {
  ScratchDir dir;
  WriteBytes(dir / "out.txt", "earlier");
  EXPECT_EQ(InChild(false,
                    [&] {
                      ::signal(SIGXFSZ, SIG_IGN);
                      const struct rlimit limit{4096, 4096};
                      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
                      ReplacedFile file;
                      if (!file.Open(dir / "out.txt", ReplacedFile::Mode::kReplace)) return 2;
                      const std::string block(3000, 'x');
                      if (!file.Write(block.data(), block.size())) return 3;
                      if (file.Write(block.data(), block.size())) return 4;
                      if (file.Error() != EFBIG) return 5;
                      if (file.Commit()) return 6;
                      return 0;
                    }),
            0);
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "earlier");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out.txt"});
}

TEST(ReplacedFile, LinksAreFollowedAsAnOpenFollowsThem) {
  ScratchDir dir;
  fs::create_directories(dir / "a/b");
  fs::create_symlink("b/c.txt", dir / "a/rel.txt");
  fs::create_symlink(dir / "a/rel.txt", dir / "abs.txt");
  EXPECT_EQ(FollowLinks(dir / "abs.txt"), dir / "a/b/c.txt");
  EXPECT_EQ(FollowLinks(dir / "plain.txt"), dir / "plain.txt");
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  errno = 0;
  EXPECT_EQ(FollowLinks(dir / "loop1"), "");
  EXPECT_EQ(errno, ELOOP);
  ReplacedFile file;
  EXPECT_FALSE(file.Open(dir / "loop1", ReplacedFile::Mode::kReplace));
  EXPECT_EQ(file.Error(), ELOOP);
}

}  // namespace
}  // namespace teskmfd
