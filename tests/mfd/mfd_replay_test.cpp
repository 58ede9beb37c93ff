// mfd replay beside teskmfd: the same documents and the same log, byte for
// byte, for every kind of selection on the example journals; UTF-8 as iconv
// gives it; the errors, the summary, the exit codes; many journals at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mfd/mfd_support.h"

namespace teskmfd::testing_mfd {
namespace {

namespace fs = std::filesystem;

struct SelectionCase {
  const char* example;
  std::vector<std::string> teskmfd;  // the kind and its parameters
  std::vector<std::string> mfd;      // mfd replay's options for the same
};

const SelectionCase kSelections[] = {
    {"shop", {"0"}, {}},
    {"shop", {"1", "040105", "040105"}, {"--from", "04/01/2005", "--to", "04/01/2005"}},
    {"shop", {"1", "030105", "040105"}, {"--from", "2005-01-03", "--to", "2005-01-04"}},
    {"shop", {"1", "040105", "311299"}, {"--from", "04/01/2005"}},
    {"shop", {"2", "37", "74", "1"}, {"--coo", "37-74", "--user", "1"}},
    {"shop", {"2", "40", "60", "1"}, {"--coo", "40-60"}},
    {"shop", {"2", "50", "50", "1"}, {"--coo", "50"}},
    {"shop", {"2", "1", "1", "0"}, {"--coo", "1", "--user", "0"}},
    {"bus", {"0"}, {}},
    {"bus", {"1", "110105", "110105"}, {"--from", "11/01/2005", "--to", "2005-01-11"}},
    {"bus", {"2", "10", "30", "1"}, {"--coo", "10-30"}},
    {"shop_days2", {"0"}, {}},
    {"shop_days2", {"1", "040105", "040105"}, {"--from", "04/01/2005", "--to", "04/01/2005"}},
    {"shop_days2", {"2", "1500", "1600", "1"}, {"--coo", "1500-1600"}},
};

class MfdReplay : public ::testing::Test {
 protected:
  RunResult Mfd(std::vector<std::string> args) const { return dir_.Run("mfd", args); }
  ScratchDir dir_;
};

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST_F(MfdReplay, EverySelectionPrintsTeskmfdsDocumentsAndLog) {
  for (const SelectionCase& c : kSelections) {
    SCOPED_TRACE(std::string(c.example) + " " + c.teskmfd[0] + (c.mfd.empty() ? "" : " " + c.mfd[1]));
    const std::string journal = Example(c.example);
    const TeskmfdRun expected = Teskmfd(dir_, journal, c.teskmfd);
    ASSERT_EQ(expected.exitCode, 0);
    ASSERT_FALSE(expected.out.empty());

    // Into a file, with the log.
    const RunResult toFile =
        Mfd(With({"replay", journal, "-o", "mfd.txt", "--log", "mfd.log"}, c.mfd));
    EXPECT_EQ(toFile.exitCode, 0) << toFile.errors;
    EXPECT_TRUE(dir_.Contents("mfd.txt") == expected.out);
    EXPECT_TRUE(dir_.Contents("mfd.log") == expected.log);
    EXPECT_EQ(toFile.console, "");
    // No log file of its own.
    EXPECT_FALSE(dir_.Exists("TeskMFD.log") && dir_.Contents("TeskMFD.log") != expected.log);

    // To standard output, the summary on standard error.
    const RunResult toStdout = Mfd(With({"replay", journal}, c.mfd));
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_TRUE(toStdout.console == expected.out);
    const std::vector<std::string> errors = Lines(toStdout.errors);
    ASSERT_EQ(errors.size(), 1u) << toStdout.errors;
    EXPECT_EQ(errors[0].rfind("mfd replay: " + journal + ": ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(" printed, "), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(" read, no damage"), std::string::npos) << errors[0];
  }
}

TEST_F(MfdReplay, Utf8IsIconvOfTheWindows1252Text) {
  for (const char* example : {"shop", "bus", "shop_days2"}) {
    SCOPED_TRACE(example);
    const TeskmfdRun expected = Teskmfd(dir_, Example(example), {"0"});
    ASSERT_NE(expected.out.find('\xC7'), std::string::npos);  // some text beyond ASCII
    const RunResult run = Mfd({"replay", Example(example), "--encoding", "utf-8", "--log", "u.log"});
    EXPECT_EQ(run.exitCode, 0);
    const std::string utf8 = Iconv(dir_, expected.out);
    ASSERT_FALSE(utf8.empty());
    EXPECT_TRUE(run.console == utf8);
    EXPECT_TRUE(dir_.Contents("u.log") == Iconv(dir_, expected.log));
  }
}

TEST_F(MfdReplay, UsageErrorsAndUnusableJournalsExitOneAndSayWhy) {
  WriteBytes(dir_ / "notes.txt", "not a journal\n");
  const std::string shop = Example("shop");
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of standard error
  } const cases[] = {
      {{"replay", shop, "--from", "32/01/2005"}, "'32/01/2005' is not a day of the calendar"},
      {{"replay", shop, "--to", "2005-02-29"}, "'2005-02-29' is not a day of the calendar"},
      {{"replay", shop, "--from", "040105"}, "'040105' is not a date: write DD/MM/YYYY or YYYY-MM-DD"},
      {{"replay", shop, "--from", "05/01/2005", "--to", "04/01/2005"}, "is after --to"},
      {{"replay", shop, "--coo", "74-37"}, "the COO range 74-37 ends before it begins"},
      {{"replay", shop, "--coo", "1234567"}, "is not a COO range"},
      {{"replay", shop, "--coo", "5", "--from", "04/01/2005"}, "excludes"},
      {{"replay", shop, "--user", "1"}, "requires --coo"},
      {{"replay", shop, "--encoding", "latin1"}, "latin1"},
      {{"replay"}, "JOURNAL is required"},
      {{"replay", shop, "--coo", "1"}, "COO 000001 is held by users 0 and 1: choose one with --user"},
      {{"replay", shop, "--coo", "500-600"},
       "no document of this journal has a COO in 000500-000600 (its users: 0 and 1)"},
      {{"replay", "notes.txt"}, "notes.txt: not a journal: 14 bytes, shorter than the fiscal memory image"},
      {{"replay", "missing.mfd"}, "missing.mfd: cannot open: No such file or directory"},
      {{"replay", shop, "-o", "no/such/dir/out.txt"}, "cannot create no/such/dir/out.txt"},
      {{"replay", "notes.txt", "-o", "notes.txt"}, "the output notes.txt is the journal itself"},
      {{"replay", "notes.txt", "--log", "./notes.txt"}, "the output ./notes.txt is the journal itself"},
      {{"replay", shop, "-o", "x.txt", "--log", "./x.txt"}, "the log ./x.txt is the output x.txt itself"},
      {{"replay", shop, "-o", "notes.txt", "--log", "notes.txt"},
       "the log notes.txt is the output notes.txt itself"},
      {{"replay", shop, Example("bus")}, "several journals need --output-dir"},
      {{"replay", shop, "-o", "x.txt", "--output-dir", "out"}, "excludes"},
      {{"frobnicate"}, "A subcommand is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult run = Mfd(c.args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    EXPECT_EQ(run.console, "");
    // No document file is left for a journal that was not replayed.
    EXPECT_FALSE(dir_.Exists("x.txt"));
  }
  EXPECT_EQ(dir_.Contents("notes.txt"), "not a journal\n");
}

TEST_F(MfdReplay, AUserWithoutDocumentsInTheRangeIsSaidAndPrintsNothing) {
  const RunResult run = Mfd({"replay", Example("shop"), "--coo", "37-74", "--user", "2"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.console, "");
  EXPECT_NE(run.errors.find("no document of user 2 has a COO in 000037-000074 (the journal's users: "
                            "0 and 1)"),
            std::string::npos)
      << run.errors;
}

TEST_F(MfdReplay, DamageIsNamedAndExitsThreeOnlyWhenStrict) {
  struct Case {
    const char* fixture;
    std::string damage;  // the summary's damage
  } const cases[] = {
      {"shop_s16_type5_crcok.mfd", "damage: defective sector 16 (COO 000020-000036 not replayed)"},
      {"shop_s20_type2_crcok.mfd",
       "damage: section hidden by its damaged first sector 20 (COO 000037-000074 not replayed)"},
      {"shop_s10_type0_crcok.mfd", "damage: sector 10 of a wrong type (its data were replayed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string journal = DamageFixture(c.fixture);
    const TeskmfdRun expected = Teskmfd(dir_, journal, {"0"});
    const RunResult lenient = Mfd({"replay", journal, "-o", "out.txt", "--log", "out.log"});
    EXPECT_EQ(lenient.exitCode, 0);
    EXPECT_TRUE(dir_.Contents("out.txt") == expected.out);
    EXPECT_TRUE(dir_.Contents("out.log") == expected.log);
    EXPECT_NE(lenient.errors.find(" read, " + c.damage + "\n"), std::string::npos) << lenient.errors;
    const RunResult strict = Mfd({"replay", journal, "-o", "strict.txt", "--strict"});
    EXPECT_EQ(strict.exitCode, 3);
    EXPECT_TRUE(dir_.Contents("strict.txt") == expected.out);
    EXPECT_EQ(strict.errors, lenient.errors);
  }
}

TEST_F(MfdReplay, ManyJournalsGoIntoTheOutputFolderWithASummary) {
  WriteBytes(dir_ / "notes.txt", "not a journal\n");
  const std::vector<std::string> journals = {Example("shop"), Example("bus"), Example("shop_days2"),
                                             DamageFixture("shop_s16_type5_crcok.mfd"),
                                             dir_ / "notes.txt"};
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(dir_ / "out");
    const RunResult run = Mfd(With({"replay", "--output-dir", "out", "-j", jobs, "--coo", "10-30",
                                    "--user", "1"},
                                   journals));
    EXPECT_EQ(run.exitCode, 1);  // the text file
    EXPECT_NE(run.errors.find("notes.txt: not a journal"), std::string::npos) << run.errors;
    const std::vector<std::string> table = Lines(run.console);
    ASSERT_EQ(table.size(), journals.size() + 1) << run.console;
    EXPECT_EQ(table[0].rfind("JOURNAL", 0), 0u);
    for (std::size_t i = 0; i < journals.size(); ++i) {
      const std::string& journal = journals[i];
      const std::string name = fs::path(journal).stem().string();
      EXPECT_EQ(table[i + 1].rfind(journal, 0), 0u) << table[i + 1];
      if (name == "notes") {
        EXPECT_NE(table[i + 1].find("not replayed: not a journal"), std::string::npos);
        EXPECT_FALSE(dir_.Exists("out/notes.txt"));
        continue;
      }
      const TeskmfdRun expected = Teskmfd(dir_, journal, {"2", "10", "30", "1"});
      EXPECT_TRUE(dir_.Contents("out/" + name + ".txt") == expected.out) << name;
      EXPECT_TRUE(dir_.Contents("out/" + name + ".log") == expected.log) << name;
    }
  }
  // Without the text file, damage exits 3 only when strict.
  const std::vector<std::string> sound(journals.begin(), journals.end() - 1);
  EXPECT_EQ(Mfd(With({"replay", "--output-dir", "out2"}, sound)).exitCode, 0);
  EXPECT_EQ(Mfd(With({"replay", "--output-dir", "out2", "--strict"}, sound)).exitCode, 3);
  EXPECT_EQ(Mfd({"replay", "--output-dir", "out3", "-q", Example("shop")}).console, "");

  // Two journals of the same name would write the same files.
  const RunResult clash = Mfd({"replay", "--output-dir", "out", Example("shop"),
                               DamageFixture("shop_intact.mfd"), Example("shop")});
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_NE(clash.errors.find("two journals named shop would both write"), std::string::npos)
      << clash.errors;
}

}  // namespace
}  // namespace teskmfd::testing_mfd
