#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "storage/test_files.h"

namespace teskmfd {
namespace {

struct CommandsRun {
  int exitCode;
  std::string out;
  std::string err;
};

CommandsRun ListCommands(const std::string& file) {
  const std::string errPath = testing_files::ScratchPath("commands_stderr.txt");
  const std::string cmd =
      std::string(TESKMFD_BINARY_DIR) + "/mfdinspect commands " + file + " 2>" + errPath;
  CommandsRun run{-1, {}, {}};
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  const int status = ::pclose(p);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto err = testing_files::ReadFile(errPath);
  run.err.assign(err.begin(), err.end());
  return run;
}

std::string FixtureText(const std::string& path) {
  const auto b = testing_files::ReadFile(path);
  return std::string(b.begin(), b.end());
}

TEST(MfdInspectCommands, FixturesGiveTheirListingsByteForByte) {
  for (const char* name : {"a_generic", "a2_journal_end", "b_sales"}) {
    const std::string base = std::string(TESKMFD_TEST_DATA) + "/journals/" + name;
    const std::string expected = FixtureText(base + ".commands");
    ASSERT_FALSE(expected.empty()) << name;
    const CommandsRun run = ListCommands(base + ".mfd");
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(run.out, expected) << name;
    EXPECT_EQ(run.err, "") << name;
  }
}

TEST(MfdInspectCommands, FileThatCannotBeOpenedIsOneLineOnStandardError) {
  const CommandsRun run = ListCommands(testing_files::ScratchPath("no_such_journal.mfd"));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

}  // namespace
}  // namespace teskmfd
