// The replay entry: the journal check, the selection kinds and their
// argument checks, as the built tool runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/replay_run_support.h"

namespace teskmfd::testing_replay {
namespace {

constexpr std::size_t kImage = 524288;
constexpr std::size_t kSector = 256;

// The unusable-journal message as it reaches the output file: Windows-1252
// á and ã, wrapped at 48 columns.
const std::string kUnusableInFile =
    "\r\n"
    "Arquivo nao contem um conjunto de logs v\xE1lidos p\r\n"
    "ara emiss\xE3o.\r\n";

// The fixture journal with sectors [first, last] erased.
std::string WithSectorsErased(const std::string& journal, std::size_t first, std::size_t last) {
  std::string bytes = ReadBytes(FixtureJournal(journal));
  for (std::size_t s = first; s <= last; ++s) {
    const std::size_t at = kImage + s * kSector;
    if (at >= bytes.size()) break;
    for (std::size_t i = at; i < at + kSector && i < bytes.size(); ++i) bytes[i] = '\xFF';
  }
  return bytes;
}

TEST(ReplayEntry, UnusableJournalIsReportedInTheOutputFile) {
  struct Case {
    const char* what;
    std::string journalBytes;  // empty: no journal file at all
    std::string output;
  } const cases[] = {
      {"missing file", "", "Erro na abertura do arquivo MFD.\r\n" + kUnusableInFile},
      {"fiscal memory only", std::string(kImage, '\xFF'), kUnusableInFile},
      {"no serial number area", WithSectorsErased("a_generic.mfd", 0, 2), kUnusableInFile},
      {"no information area", WithSectorsErased("a_generic.mfd", 3, 5), kUnusableInFile},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (!c.journalBytes.empty()) WriteBytes(dir / "j.mfd", c.journalBytes);
    // Kind 1 with a bad date: the journal is checked first.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"out.txt", "j.mfd", "0"},
          std::vector<std::string>{"out.txt", "j.mfd", "1", "320105", "310105"}}) {
      const RunResult run = dir.Run("teskmfd", args);
      EXPECT_EQ(run.exitCode, 1) << c.what;
      EXPECT_EQ(run.console, "") << c.what;
      EXPECT_EQ(dir.Contents("out.txt"), c.output) << c.what;
      EXPECT_FALSE(dir.Exists(kLogName)) << c.what;
    }
  }
}

TEST(ReplayEntry, DateArgumentsAreCheckedAfterTheJournal) {
  const std::string journal = FixtureJournal("a_generic.mfd");
  struct Case {
    std::vector<std::string> args;
    std::string output;
  } const cases[] = {
      {{"out.txt", journal, "1", "320105", "310105"}, "Data Invalida\r\n"},
      {{"out.txt", journal, "1", "010105", "011305"}, "Data Invalida\r\n"},
      {{"out.txt", journal, "1", "0101", "310105"}, "Data Invalida\r\n"},
      {{"out.txt", journal, "1", "01/01/05", "310105"}, "Data Invalida\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const RunResult run = dir.Run("teskmfd", c.args);
    EXPECT_EQ(run.exitCode, 1) << c.args[3] << " " << c.args[4];
    EXPECT_EQ(dir.Contents("out.txt"), c.output) << c.args[3] << " " << c.args[4];
    EXPECT_FALSE(dir.Exists(kLogName));
  }

  // Kind 1 needs both dates.
  ScratchDir dir;
  const RunResult run = dir.Run("teskmfd", {"out.txt", journal, "1", "010105"});
  EXPECT_EQ(run.exitCode, 1);
  const std::string out = dir.Contents("out.txt");
  EXPECT_EQ(out.rfind("A sintaxe do comando esta incorreta!\r\n\r\n TESKMFD [arquivo txt]", 0), 0u)
      << out;
}

TEST(ReplayEntry, DayZeroAndMonthZeroPassTheDateCheck) {
  ScratchDir dir;
  const RunResult run =
      dir.Run("teskmfd", {"out.txt", FixtureJournal("a_generic.mfd"), "1", "000105", "000005"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.Contents("out.txt").find("Data Invalida"), std::string::npos);
  EXPECT_TRUE(dir.Exists(kLogName));
}

TEST(ReplayEntry, KindWithoutReplayLeavesNoLog) {
  ScratchDir dir;
  const RunResult run = dir.Run("teskmfd", {"out.txt", FixtureJournal("b_sales.mfd"), "3"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(dir.Contents("out.txt"), "");
  EXPECT_FALSE(dir.Exists(kLogName));
}

TEST(ReplayEntry, NoSectionToStartFromLogsTheEndOfTheData) {
  // Usable cartridge areas, but no readable section start: the search fails,
  // nothing is printed, and the log says that the data end.
  ScratchDir dir;
  WriteBytes(dir / "j.mfd", WithSectorsErased("b_sales.mfd", 6, 64));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"out.txt", "j.mfd", "0"},
        std::vector<std::string>{"out.txt", "j.mfd", "1", "010105", "311205"},
        std::vector<std::string>{"out.txt", "j.mfd", "2", "1", "999999", "1"}}) {
    const RunResult run = dir.Run("teskmfd", args);
    EXPECT_EQ(run.exitCode, 0) << args[2];
    EXPECT_EQ(dir.Contents("out.txt"), "") << args[2];
    EXPECT_EQ(dir.Contents(kLogName), kLogTitle + kLogEndOfData) << args[2];
  }
}

}  // namespace
}  // namespace teskmfd::testing_replay
