#include "script_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "temporaries.h"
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

  // The printer's output (the live print, or nowhere) and the dump, each
  // replaced only when complete; the dump is streamed by name into its
  // temporary.
  std::unique_ptr<FileLineSink> live;
  WatchedTemporary liveWatch, dumpWatch;
  if (!run.live.empty()) {
    HeldSignals held(run.live);
    live = std::make_unique<FileLineSink>(run.live, FileLineSink::Mode::kReplace);
    if (!live->IsOpen()) {
      std::fprintf(stderr, "%s: cannot create %s\n", program, run.live.c_str());
      return ScriptRunEnd::kFailed;
    }
    liveWatch.Watch(live->TemporaryPath());
  }
  HeldSignals held(run.dump);
  FileLineSink dump(run.dump, FileLineSink::Mode::kReplace);
  if (!dump.IsOpen()) {
    if (live) live->Discard();
    std::fprintf(stderr, "%s: cannot write %s\n", program, run.dump.c_str());
    return ScriptRunEnd::kFailed;
  }
  dumpWatch.Watch(dump.TemporaryPath());
  held.Release();

  bool troubles = false;
  ScriptFileOptions options;
  options.erasedTail = run.erasedTail;
  options.onTrouble = [&](const ScriptTrouble& t) {
    Report(run.script, t);
    troubles = true;
  };
  const ScriptFileResult result =
      PlayScriptFile(run.script, dump.WritePath(), live.get(), options);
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
  if (!dump.Close()) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", program, run.dump.c_str(),
                 std::strerror(dump.Error()));
    return ScriptRunEnd::kFailed;
  }
  return troubles ? ScriptRunEnd::kTroubles : ScriptRunEnd::kAllRan;
}

}  // namespace teskmfd::tools
