// Replays of the shared fixture journals (written by an independent writer):
// the whole journal replays without a crash, the log is well formed and the
// journal file is left exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "app/replay_run_support.h"

namespace teskmfd::testing_replay {
namespace {

struct FileStamp {
  std::string bytes;
  long long mtimeNs = 0;
};

FileStamp StampOf(const std::string& path) {
  FileStamp s;
  s.bytes = ReadBytes(path);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }
  return s;
}

class FixtureReplay : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureReplay, WholeJournalReplaysAndLeavesTheJournalAlone) {
  const std::string journal = FixtureJournal(GetParam());
  const FileStamp before = StampOf(journal);
  ASSERT_GT(before.bytes.size(), 524288u);

  ScratchDir dir;
  const RunResult run = dir.Run("teskmfd", {"out.txt", journal, "0"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.console, "");
  ASSERT_TRUE(dir.Exists(kLogName));
  const std::vector<std::string> events = LogEvents(dir.Contents(kLogName));
  EXPECT_FALSE(events.empty());

  // The output holds whole CR LF lines of at most 48 columns.
  const std::string out = dir.Contents("out.txt");
  std::size_t column = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r') {
      ASSERT_TRUE(i + 1 < out.size() && out[i + 1] == '\n') << "CR without LF at " << i;
      ++i;
      column = 0;
    } else {
      ASSERT_NE(out[i], '\n') << "bare LF at " << i;
      ++column;
      ASSERT_LE(column, 48u) << "line too long at " << i;
    }
  }

  const FileStamp after = StampOf(journal);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.mtimeNs, before.mtimeNs);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureReplay,
                         ::testing::Values("a_generic.mfd", "b_sales.mfd", "a2_journal_end.mfd"));

TEST(FixtureReplayLog, RefusedCommandIsLoggedWithItsCooAndSector) {
  // a_generic's first command, a currency programming without its two
  // characters, is refused: the rest of its section is abandoned and, no
  // section following, the journal ends.
  ScratchDir dir;
  const RunResult run = dir.Run("teskmfd", {"out.txt", FixtureJournal("a_generic.mfd"), "0"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.Contents(kLogName), kLogTitle + LogRefused(100, 7) + kLogEndOfData);
  EXPECT_EQ(dir.Contents("out.txt"), "");
}

}  // namespace
}  // namespace teskmfd::testing_replay
