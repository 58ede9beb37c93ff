#include "script_run.h"

#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "teskmfd/teskmfd.h"

namespace teskmfd::tools {

namespace {

using Kind = ScriptTrouble::Kind;

const char* TroubleText(Kind kind) {
  switch (kind) {
    case Kind::kRefused: return "refused";
    case Kind::kInconsistent: return "left the fiscal state inconsistent";
    case Kind::kNotLogged: return "could not be logged";
    case Kind::kCartridgeFull: return "refused";
  }
  return "failed";
}

void Report(const std::string& script, const ScriptTrouble& t) {
  std::fprintf(stderr, "%s: line %u: command %u %s (status %u)%s\n", script.c_str(), t.line, t.code,
               TroubleText(t.kind), t.status,
               t.kind == Kind::kCartridgeFull
                   ? ": the journal cartridge is full; the journal ends before this line"
                   : "");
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

bool ParseCount(const char* text, std::uint64_t& value) {
  if (*text == '\0' || std::strlen(text) > 19) return false;
  value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  return true;
}

ScriptRunEnd RunScript(const ScriptRun& run) {
  const char* program = run.program.c_str();
  // Writing the dump or the print over the script (or one over the other)
  // would destroy what is being read.
  std::error_code same;
  for (const auto& [a, b] : {std::pair{&run.dump, &run.script}, std::pair{&run.live, &run.script},
                             std::pair{&run.live, &run.dump}}) {
    if (!a->empty() && std::filesystem::equivalent(*a, *b, same)) {
      std::fprintf(stderr, "%s: %s is %s\n", program, a->c_str(),
                   b == &run.script ? "the script itself" : "the dump itself");
      return ScriptRunEnd::kFailed;
    }
  }
  std::string error;
  if (!CheckScriptFile(run.script, error)) {
    if (error.empty()) {
      std::fprintf(stderr, "%s: cannot read %s\n", program, run.script.c_str());
    } else {
      std::fprintf(stderr, "%s: %s\n", run.script.c_str(), error.c_str());
    }
    return ScriptRunEnd::kFailed;
  }

  // The printer's output: the live print, or nowhere.
  std::unique_ptr<FileLineSink> live;
  if (!run.live.empty()) {
    live = std::make_unique<FileLineSink>(run.live, FileLineSink::Mode::kReplace);
    if (!live->IsOpen()) {
      std::fprintf(stderr, "%s: cannot create %s\n", program, run.live.c_str());
      return ScriptRunEnd::kFailed;
    }
  }
  DumpFile dump(run.dump.c_str());
  if (!dump.IsOpen()) {
    if (live) live->Discard();
    std::fprintf(stderr, "%s: cannot write %s\n", program, run.dump.c_str());
    return ScriptRunEnd::kFailed;
  }

  bool troubles = false;
  ScriptFileOptions options;
  options.erasedTail = run.erasedTail;
  options.onTrouble = [&](const ScriptTrouble& t) {
    Report(run.script, t);
    troubles = true;
  };
  const ScriptFileResult result =
      PlayScriptFile(run.script, dump.TemporaryPath(), live.get(), options);
  using End = ScriptFileResult::End;
  if (result.end != End::kPlayed) {
    const bool script = result.end == End::kCannotReadScript;
    std::fprintf(stderr, "%s: %s %s\n", program, script ? "cannot read" : "cannot write",
                 script ? run.script.c_str() : run.dump.c_str());
    dump.Discard();
    if (live) live->Discard();
    return ScriptRunEnd::kFailed;
  }
  if (live && !live->Close()) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, run.live.c_str(),
                 std::strerror(live->Error()));
    dump.Discard();
    return ScriptRunEnd::kFailed;
  }
  if (!dump.Commit()) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, run.dump.c_str(),
                 std::strerror(errno));
    return ScriptRunEnd::kFailed;
  }
  return troubles ? ScriptRunEnd::kTroubles : ScriptRunEnd::kAllRan;
}

}  // namespace teskmfd::tools
