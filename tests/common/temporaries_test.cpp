// The temporaries an interrupted run removes: SIGINT, SIGTERM and SIGHUP take
// every watched one away (watched from any thread) and end the process by the
// same signal; a forgotten one is left alone, and a signal the process
// ignores stays ignored.
#include "temporaries.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/replay_run_support.h"

namespace teskmfd::tools {
namespace {

namespace fs = std::filesystem;
using testing_replay::ScratchDir;
using testing_replay::WriteBytes;

// Runs `body` in a child process; how it ended: its exit code, or 128 + the
// signal that ended it.
int InChild(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(WatchedTemporaries, ASignalRemovesEveryWatchedOneAndEndsTheProcess) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScratchDir dir;
    for (const char* name : {"a", "b", "forgotten", "replaced", "kept"}) WriteBytes(dir / name, name);
    const int end = InChild([&] {
      // The child starts with the parent's dispositions: the default ones.
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
      WatchedTemporary a(dir / "a");
      WatchedTemporary b;
      std::thread other([&] { b.Watch(dir / "b"); });
      other.join();
      WatchedTemporary forgotten(dir / "forgotten");
      forgotten.Forget();
      WatchedTemporary again(dir / "replaced");
      again.Watch(dir / "a");  // in place of "replaced"
      ::raise(signal);
      ::_exit(0);
    });
    EXPECT_EQ(end, 128 + signal);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_FALSE(fs::exists(dir / "b"));
    EXPECT_TRUE(fs::exists(dir / "forgotten"));
    EXPECT_TRUE(fs::exists(dir / "replaced"));
    EXPECT_TRUE(fs::exists(dir / "kept"));
  }
}

TEST(WatchedTemporaries, AnIgnoredSignalStaysIgnored) {
  ScratchDir dir;
  WriteBytes(dir / "t", "t");
  const int end = InChild([&] {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGTERM, SIG_DFL);
    WatchedTemporary t(dir / "t");
    ::raise(SIGHUP);
    // Still running, still watching.
    ::raise(SIGTERM);
    ::_exit(0);
  });
  EXPECT_EQ(end, 128 + SIGTERM);
  EXPECT_FALSE(fs::exists(dir / "t"));
}

// As many temporaries at once as mfd's most jobs write (an output and a log
// each), all removed; slots freed are taken again.
TEST(WatchedTemporaries, EveryOneOfAFullBatchIsRemoved) {
  ScratchDir dir;
  const int end = InChild([&] {
    ::signal(SIGTERM, SIG_DFL);
    for (int round = 0; round < 3; ++round) {
      std::vector<WatchedTemporary> held(kWatchedTemporaries);
      for (int i = 0; i < kWatchedTemporaries; ++i) {
        const std::string path = dir / std::to_string(i);
        WriteBytes(path, "t");
        held[static_cast<std::size_t>(i)].Watch(path);
      }
      if (round == 2) ::raise(SIGTERM);
    }
    ::_exit(0);
  });
  EXPECT_EQ(end, 128 + SIGTERM);
  EXPECT_EQ(fs::directory_iterator(dir.Path()), fs::directory_iterator());
}

}  // namespace
}  // namespace teskmfd::tools
