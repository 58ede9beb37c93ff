// Running mfd beside teskmfd, mfdinspect and mfdwrite in a scratch
// directory, for the tests of the mfd tool.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/replay_run_support.h"
#include "support/test_support.h"

namespace teskmfd::testing_mfd {

using testing_replay::ReadBytes;
using testing_replay::RunResult;
using testing_replay::ScratchDir;
using testing_replay::WriteBytes;

// A journal the build writes from an example script.
inline std::string Example(const std::string& name) {
  return std::string(TESKMFD_BINARY_DIR) + "/examples/" + name + ".mfd";
}

inline std::string DamageFixture(const std::string& name) {
  return std::string(TESKMFD_TEST_DATA) + "/damage/" + name;
}

struct TeskmfdRun {
  int exitCode = -1;
  std::string out;  // the output file
  std::string log;  // TeskMFD.log
};

// teskmfd OUT JOURNAL ARGS... in `dir`: its output file and its log.
inline TeskmfdRun Teskmfd(const ScratchDir& dir, const std::string& journal,
                          const std::vector<std::string>& selection) {
  std::filesystem::remove(dir / "teskmfd.txt");
  std::filesystem::remove(dir / "TeskMFD.log");
  std::vector<std::string> args = {"teskmfd.txt", journal};
  args.insert(args.end(), selection.begin(), selection.end());
  TeskmfdRun run;
  run.exitCode = dir.Run("teskmfd", args).exitCode;
  run.out = dir.Contents("teskmfd.txt");
  run.log = dir.Contents("TeskMFD.log");
  return run;
}

// The text of `cp1252` as iconv converts it to UTF-8.
inline std::string Iconv(const ScratchDir& dir, const std::string& cp1252) {
  WriteBytes(dir / "iconv.in", cp1252);
  const std::string command = "iconv -f WINDOWS-1252 -t UTF-8 " + test_support::Quoted(dir / "iconv.in");
  std::string out;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0) << "iconv failed";
  return out;
}

// Lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

// A copy of `journal` in `dir` as `name` with the byte at `offset` of
// journal sector `sector` inverted.
inline std::string FlippedCopy(const ScratchDir& dir, const std::string& journal,
                               const std::string& name, std::size_t sector, std::size_t offset) {
  std::string bytes = ReadBytes(journal);
  const std::size_t at = 524288 + sector * 256 + offset;
  EXPECT_LT(at, bytes.size());
  if (at < bytes.size()) bytes[at] = static_cast<char>(~bytes[at]);
  WriteBytes(dir / name, bytes);
  return dir / name;
}

}  // namespace teskmfd::testing_mfd
