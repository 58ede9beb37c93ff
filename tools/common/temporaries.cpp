#include "temporaries.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace teskmfd::tools {

namespace {

// A slot's state: free, being filled or emptied, or holding a path the
// handler removes.
enum : int { kFree, kBusy, kWatched };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX + 1];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

Slot g_slots[kWatchedTemporaries];
// Slots below this one have been used: the handler looks no further.
std::atomic<int> g_used{0};
// Threads making a temporary not yet watched (HeldSignals).
std::atomic<int> g_making{0};

extern "C" void RemoveTemporariesAndDie(int signal) {
  // A temporary being made on another thread is watched in a moment; a
  // thread whose making waits longer (a file system that hangs) is not
  // waited for.
  for (int waits = 0; waits < 200 && g_making.load(std::memory_order_acquire) > 0; ++waits) {
    struct timespec pause {0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  const int used = g_used.load(std::memory_order_acquire);
  for (int i = 0; i < used; ++i) {
    if (g_slots[i].state.load(std::memory_order_acquire) == kWatched) ::unlink(g_slots[i].path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void InstallHandlers() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    if (::sigaction(signal, &action, &before) == 0 && before.sa_handler == SIG_IGN)
      ::sigaction(signal, &before, nullptr);
  }
}

void Install() {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
}

}  // namespace

void WatchedTemporary::Watch(const std::string& path) {
  Forget();
  if (path.empty() || path.size() > PATH_MAX) return;
  Install();
  for (int i = 0; i < kWatchedTemporaries; ++i) {
    int expected = kFree;
    if (!g_slots[i].state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire))
      continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    int used = g_used.load(std::memory_order_relaxed);
    while (used <= i && !g_used.compare_exchange_weak(used, i + 1, std::memory_order_release)) {
    }
    g_slots[i].state.store(kWatched, std::memory_order_release);
    slot_ = i;
    return;
  }
}

void WatchedTemporary::Forget() {
  if (slot_ < 0) return;
  g_slots[slot_].state.store(kFree, std::memory_order_release);
  slot_ = -1;
}

HeldSignals::HeldSignals(const std::string& output) {
  struct stat st;
  if (::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
  Install();
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  if (::pthread_sigmask(SIG_BLOCK, &signals, &before_) != 0) return;
  g_making.fetch_add(1, std::memory_order_acq_rel);
  held_ = true;
}

void HeldSignals::Release() {
  if (!held_) return;
  held_ = false;
  g_making.fetch_sub(1, std::memory_order_acq_rel);
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace teskmfd::tools
