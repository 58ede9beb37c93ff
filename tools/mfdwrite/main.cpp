// mfdwrite: plays a printer from a script and writes its journal dump.
//
//   mfdwrite SCRIPT OUT.mfd [--print LIVE.txt] [--erased-tail CELLS]
//   mfdwrite --help
//
// SCRIPT is a journal script (docs/journal-script.md).  OUT.mfd receives
// the fiscal memory image and the journal cells, streamed as the cartridge
// fills; with --print, LIVE.txt receives what the printer printed, through
// the same printer emulation as the replay.
//
// The script is read twice, a line at a time: once to check it whole (a
// malformed script writes nothing), once to play it.
//
// The dump is written as a temporary file beside OUT.mfd, ".OUT.mfd.XXXXXX",
// and renamed onto OUT.mfd once complete: a run that fails, or is
// interrupted, leaves no partial dump under that name, and an earlier
// OUT.mfd stays as it was (LIVE.txt likewise).
//
// Exit codes: 0 every command ran (and after --help); 1 the journal was
// written but some command was refused, left the state inconsistent or could
// not be logged (each reported on standard error with its script line; a
// full cartridge ends the script there); 2 bad arguments, an unreadable or
// malformed script, or an output that cannot be written (no journal file is
// left behind).
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "teskmfd/teskmfd.h"

namespace {

constexpr char kUsage[] =
    "usage: mfdwrite SCRIPT OUT.mfd [--print LIVE.txt] [--erased-tail CELLS]\n"
    "       mfdwrite --help\n"
    "\n"
    "Plays a printer from the journal script SCRIPT and writes the dump of its\n"
    "journal cartridge to OUT.mfd: the fiscal memory image, then the journal\n"
    "cells up to the last sector written.\n"
    "\n"
    "  --print LIVE.txt     what the printer printed, as the replay writes it\n"
    "  --erased-tail CELLS  CELLS erased cells after the written ones, as the\n"
    "                       rest of a real cartridge (within its cells=N)\n"
    "  --help               this text\n"
    "\n"
    "Exit codes: 0 every command ran; 1 the journal was written but some\n"
    "command was refused or could not be logged (each named on standard error\n"
    "with its script line; a full cartridge ends the script there); 2 bad\n"
    "arguments, an unreadable or malformed script, or an output that cannot be\n"
    "written.\n"
    "\n"
    "The script syntax: docs/journal-script.md.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

using Kind = teskmfd::ScriptTrouble::Kind;

const char* TroubleText(Kind kind) {
  switch (kind) {
    case Kind::kRefused: return "refused";
    case Kind::kInconsistent: return "left the fiscal state inconsistent";
    case Kind::kNotLogged: return "could not be logged";
    case Kind::kCartridgeFull: return "refused";
  }
  return "failed";
}

void Report(const char* scriptName, const teskmfd::ScriptTrouble& t) {
  std::fprintf(stderr, "%s: line %u: command %u %s (status %u)%s\n", scriptName, t.line, t.code,
               TroubleText(t.kind), t.status,
               t.kind == Kind::kCartridgeFull
                   ? ": the journal cartridge is full; the journal ends before this line"
                   : "");
}

bool ParseCount(const char* text, std::uint64_t& value) {
  if (*text == '\0' || std::strlen(text) > 19) return false;
  value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  return true;
}

// The whole script obeys the syntax and the whole-script rules.
bool CheckScript(const char* scriptName) {
  std::string error;
  if (teskmfd::CheckScriptFile(scriptName, error)) return true;
  if (error.empty()) {
    std::fprintf(stderr, "mfdwrite: cannot read %s\n", scriptName);
  } else {
    std::fprintf(stderr, "%s: %s\n", scriptName, error.c_str());
  }
  return false;
}

// The temporary dump, for the signal handler (no allocation there).
char g_temporary[PATH_MAX + 1] = {};

extern "C" void RemoveTemporaryAndDie(int signal) {
  if (g_temporary[0] != '\0') ::unlink(g_temporary);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The dump's file: a temporary beside the output, renamed onto it by Commit.
// The output's symbolic links are followed, so that a link stays a link.
class DumpFile {
 public:
  explicit DumpFile(const char* outName) {
    char resolved[PATH_MAX];
    target_ = ::realpath(outName, resolved) != nullptr ? resolved : outName;
    const std::size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : target_.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = dir + "/." + name.substr(0, 200) + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    // An earlier dump's permission bits, else those of any new file.
    struct stat st;
    mode_t mode;
    if (::stat(target_.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    ::close(fd);
    temporary_ = pattern;
    if (temporary_.size() <= PATH_MAX) {
      std::memcpy(g_temporary, temporary_.c_str(), temporary_.size() + 1);
      for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, RemoveTemporaryAndDie);
    }
  }
  ~DumpFile() { Discard(); }
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;

  bool IsOpen() const { return !temporary_.empty(); }
  const std::string& TemporaryPath() const { return temporary_; }
  bool Commit() {
    if (temporary_.empty()) return false;
    const bool ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (ok) Forget();
    return ok;
  }
  void Discard() {
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    Forget();
  }

 private:
  void Forget() {
    temporary_.clear();
    g_temporary[0] = '\0';
  }

  std::string target_;
  std::string temporary_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) return Usage();
  const char* scriptName = argv[1];
  const char* outName = argv[2];
  const char* liveName = nullptr;
  std::uint64_t erasedTail = 0;
  bool tailGiven = false;
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    if (std::strcmp(argv[i], "--print") == 0 && liveName == nullptr) {
      liveName = argv[i + 1];
    } else if (std::strcmp(argv[i], "--erased-tail") == 0 && !tailGiven) {
      if (!ParseCount(argv[i + 1], erasedTail)) return Usage();
      tailGiven = true;
    } else {
      return Usage();
    }
  }

  if (!CheckScript(scriptName)) return 2;

  // The printer's output: the live print, or nowhere.
  using LineSink = teskmfd::FileLineSink;
  std::unique_ptr<LineSink> live;
  if (liveName != nullptr) {
    live = std::make_unique<LineSink>(liveName, LineSink::Mode::kReplace);
    if (!live->IsOpen()) {
      std::fprintf(stderr, "mfdwrite: cannot create %s\n", liveName);
      return 2;
    }
  }
  DumpFile dump(outName);
  if (!dump.IsOpen()) {
    if (live) live->Discard();
    std::fprintf(stderr, "mfdwrite: cannot write %s\n", outName);
    return 2;
  }

  int exitCode = 0;
  teskmfd::ScriptFileOptions options;
  options.erasedTail = erasedTail;
  options.onTrouble = [&](const teskmfd::ScriptTrouble& t) {
    Report(scriptName, t);
    exitCode = 1;
  };
  const teskmfd::ScriptFileResult result =
      teskmfd::PlayScriptFile(scriptName, dump.TemporaryPath(), live.get(), options);
  using End = teskmfd::ScriptFileResult::End;
  if (result.end != End::kPlayed) {
    const bool script = result.end == End::kCannotReadScript;
    std::fprintf(stderr, "mfdwrite: %s %s\n", script ? "cannot read" : "cannot write",
                 script ? scriptName : outName);
    dump.Discard();
    if (live) live->Discard();
    return 2;
  }
  if (live && !live->Close()) {
    std::fprintf(stderr, "mfdwrite: cannot write %s: %s\n", liveName, std::strerror(live->Error()));
    dump.Discard();
    return 2;
  }
  if (!dump.Commit()) {
    std::fprintf(stderr, "mfdwrite: cannot write %s: %s\n", outName, std::strerror(errno));
    return 2;
  }
  return exitCode;
}
