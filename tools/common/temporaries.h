// The temporaries an interrupted run removes.  Each output written whole or
// not at all is watched from the moment its temporary is made until it takes
// the output's name or is removed; SIGINT, SIGTERM or SIGHUP then removes
// every watched temporary and ends the process as the signal would have
// (a signal the process was started ignoring, as under nohup, stays
// ignored).  A killed run (SIGKILL, a crash) can still leave one behind,
// never a part of a file under an output's name.
//
// A temporary is made under HeldSignals, so that a signal that comes between
// its making and its watch waits for the watch.
//
// The handler allocates nothing and reads only fixed buffers: up to
// kWatchedTemporaries paths at once, each up to PATH_MAX bytes; one more is
// not watched (its run still removes it when it fails).  Watching and
// forgetting may happen on any thread.
#pragma once

#include <signal.h>

#include <string>

namespace teskmfd::tools {

inline constexpr int kWatchedTemporaries = 2048;

class WatchedTemporary {
 public:
  WatchedTemporary() = default;
  explicit WatchedTemporary(const std::string& path) { Watch(path); }
  ~WatchedTemporary() { Forget(); }
  WatchedTemporary(const WatchedTemporary&) = delete;
  WatchedTemporary& operator=(const WatchedTemporary&) = delete;

  // Watches `path` in place of what was watched before (an empty path:
  // nothing).  The handlers are installed by the first watch of the process.
  void Watch(const std::string& path);
  // The temporary took its name or was removed: no longer watched.
  void Forget();

 private:
  int slot_ = -1;
};

// Holds SIGINT, SIGTERM and SIGHUP off the calling thread while the
// temporary of `output` is made and watched (and makes a handler on another
// thread wait, a moment at most, for the watch).  An output that is there and
// is no regular file gets no temporary, and its open may wait (a pipe without
// a reader): nothing is held for it, so that Ctrl-C still ends such a run.
class HeldSignals {
 public:
  explicit HeldSignals(const std::string& output);
  ~HeldSignals() { Release(); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  // The temporary is watched (or there is none): a signal held meanwhile
  // comes now.
  void Release();

 private:
  bool held_ = false;
  sigset_t before_{};
};

}  // namespace teskmfd::tools
