#include "script_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <memory>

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

  // The printer's output: the live print, or nowhere.
  std::unique_ptr<FileLineSink> live;
  if (!run.live.empty()) {
    live = std::make_unique<FileLineSink>(run.live);
    if (!live->IsOpen()) {
      std::fprintf(stderr, "%s: cannot create %s\n", program, run.live.c_str());
      return ScriptRunEnd::kFailed;
    }
  }

  bool troubles = false;
  ScriptFileOptions options;
  options.erasedTail = run.erasedTail;
  options.onTrouble = [&](const ScriptTrouble& t) {
    Report(run.script, t);
    troubles = true;
  };
  const ScriptFileResult result = PlayScriptFile(run.script, run.dump, live.get(), options);
  if (live) live->Close();
  using End = ScriptFileResult::End;
  if (result.end != End::kPlayed) {
    const bool script = result.end == End::kCannotReadScript;
    std::fprintf(stderr, "%s: %s %s\n", program, script ? "cannot read" : "cannot write",
                 script ? run.script.c_str() : run.dump.c_str());
    std::remove(run.dump.c_str());
    if (!run.live.empty()) std::remove(run.live.c_str());
    return ScriptRunEnd::kFailed;
  }
  return troubles ? ScriptRunEnd::kTroubles : ScriptRunEnd::kAllRan;
}

}  // namespace teskmfd::tools
