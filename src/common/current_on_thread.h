// The object of a kind that the running printer uses on this thread.
//
// Each layer that holds state of a running printer (the printer emulation,
// the emulated clock, the fiscal memory, the fiscal logic's own values) keeps
// it in one object and reaches it through T::Current(): the object that the
// innermost T::Scope on the calling thread installed.  A printer context
// (commands/printer_context.h) owns one object of every kind and installs
// them all at once, so that code deep in the fiscal logic reaches the
// printer it runs in without a global and two printers can run on two
// threads.
//
//   class PrinterEmulation : public CurrentOnThread<PrinterEmulation> { ... };
//   PrinterEmulation emulation;
//   PrinterEmulation::Scope scope(emulation);   // Current() is `emulation`
//
// Scopes nest: a Scope puts back, when it ends, what was installed before
// it.  Using Current() where nothing is installed is a programming error: it
// says so on standard error and aborts.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace teskmfd {

template <typename T>
class CurrentOnThread {
 public:
  // The installed object; aborts when there is none.
  static T& Current() {
    T* const current = current_;
    if (current == nullptr) NoneInstalled();
    return *current;
  }
  // The installed object, or null.
  static T* Installed() { return current_; }

  class Scope {
   public:
    explicit Scope(T& object) : previous_(current_) { current_ = &object; }
    ~Scope() { current_ = previous_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    T* previous_;
  };

 protected:
  CurrentOnThread() = default;
  ~CurrentOnThread() = default;

 private:
  [[noreturn]] static void NoneInstalled() {
    std::fputs("teskmfd: no printer context installed on this thread\n", stderr);
    std::abort();
  }

  // Constant-initialised: read without a guard.
  static inline thread_local T* current_ = nullptr;
};

}  // namespace teskmfd
