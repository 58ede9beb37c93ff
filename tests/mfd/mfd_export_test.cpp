// mfd export beside the library: for every kind of selection on the example
// journals, the file is ExportCotepe's, byte for byte, into a file or to
// standard output, and the same bytes on every run; what it refuses (an
// output that is the journal, a file that is not a journal, an output that
// cannot be written), leaving no part of a file behind and the previous one
// whole; damage, --strict and many journals at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mfd/mfd_support.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::testing_mfd {
namespace {

namespace fs = std::filesystem;

struct Expected {
  std::string file;
  ReplayResult result;
  std::size_t records = 0;
};

Expected LibraryExport(const std::string& journal, const Selection& selection) {
  Expected e;
  StringLineSink file;
  e.result = ExportCotepe(JournalSource::File(journal), selection, file);
  e.file = file.text;
  for (std::size_t at = 0; (at = e.file.find("\r\n", at)) != std::string::npos; at += 2)
    ++e.records;
  return e;
}

// The names in `dir`, sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class MfdExport : public ::testing::Test {
 protected:
  RunResult Mfd(std::vector<std::string> args) const { return dir_.Run("mfd", args); }
  ScratchDir dir_;
};

std::vector<std::string> With(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST_F(MfdExport, EverySelectionWritesTheLibrarysFileByteForByte) {
  struct Case {
    const char* example;
    Selection selection;
    std::vector<std::string> options;
  } const cases[] = {
      {"shop", Selection::WholeJournal(), {}},
      {"bus", Selection::WholeJournal(), {}},
      {"shop_days2", Selection::WholeJournal(), {}},
      {"shop",
       Selection::Dates({4, 1, 2005}, {4, 1, 2005, 23, 59, 59}),
       {"--from", "04/01/2005", "--to", "2005-01-04"}},
      {"shop",
       Selection::Dates({5, 1, 2005}, {31, 12, 2099, 23, 59, 59}),
       {"--from", "05/01/2005"}},
      {"bus", Selection::Dates({1, 1, 1970}, {11, 1, 2005, 23, 59, 59}), {"--to", "11/01/2005"}},
      {"shop", Selection::CooRange(1, 40, 60), {"--coo", "40-60"}},
      {"shop", Selection::CooRange(0, 1, 1), {"--coo", "1", "--user", "0"}},
      {"bus", Selection::CooRange(1, 10, 30), {"--coo", "10-30", "--user", "1"}},
  };
  for (const Case& c : cases) {
    const std::string journal = Example(c.example);
    SCOPED_TRACE(std::string(c.example) +
                 (c.options.empty() ? "" : " " + c.options[0] + " " + c.options[1]));
    const Expected expected = LibraryExport(journal, c.selection);
    ASSERT_GE(expected.records, 19u);  // one at least of each type written
    ASSERT_GT(expected.result.documentsPrinted, 0u);
    auto counted = [](std::size_t n, const std::string& what) {
      return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    const std::string summary =
        "mfd export: " + journal + ": " + counted(expected.records, "record") + ", " +
        counted(expected.result.documentsPrinted, "document") + ", " +
        counted(expected.result.sectionsReplayed, "section") + " read, no damage\n";

    // Into a file, twice: the same bytes, and nothing else left in the folder.
    for (int run = 0; run < 2; ++run) {
      const RunResult toFile = Mfd(With({"export", journal, "-o", "cotepe.txt"}, c.options));
      EXPECT_EQ(toFile.exitCode, 0) << toFile.errors;
      EXPECT_EQ(toFile.console, "");
      EXPECT_EQ(toFile.errors, summary);
      EXPECT_TRUE(dir_.Contents("cotepe.txt") == expected.file) << "run " << run;
      EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"cotepe.txt"});
    }
    // To standard output.
    const RunResult toStdout = Mfd(With({"export", journal, "-o", "-"}, c.options));
    EXPECT_EQ(toStdout.exitCode, 0);
    EXPECT_TRUE(toStdout.console == expected.file);
    EXPECT_EQ(toStdout.errors, summary);
  }
  // The default output is standard output; -q leaves out the summary.
  const RunResult quiet = Mfd({"export", "-q", Example("bus")});
  EXPECT_TRUE(quiet.console == LibraryExport(Example("bus"), Selection::WholeJournal()).file);
  EXPECT_EQ(quiet.errors, "");
}

TEST_F(MfdExport, RefusalsExitOneSayWhyAndLeaveEveryFileAsItWas) {
  const std::string shop = ReadBytes(Example("shop"));
  WriteBytes(dir_ / "j.mfd", shop);
  fs::create_hard_link(dir_ / "j.mfd", dir_ / "link.mfd");
  WriteBytes(dir_ / "notes.txt", "not a journal\n");
  WriteBytes(dir_ / "old.txt", "old");
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of standard error
  } const cases[] = {
      {{"j.mfd", "-o", "j.mfd"}, "j.mfd: the output j.mfd is the journal itself"},
      {{"j.mfd", "-o", "./link.mfd"}, "j.mfd: the output ./link.mfd is the journal itself"},
      {{"notes.txt", "-o", "old.txt"},
       "notes.txt: not a journal: 14 bytes, shorter than the fiscal memory image"},
      {{"missing.mfd", "-o", "old.txt"}, "missing.mfd: cannot open: No such file or directory"},
      {{"j.mfd", "--coo", "1", "-o", "old.txt"},
       "COO 000001 is held by users 0 and 1: choose one with --user"},
      {{"j.mfd", "--coo", "500-600", "-o", "old.txt"},
       "no document of this journal has a COO in 000500-000600 (its users: 0 and 1)"},
      {{"j.mfd", "-o", "no/such/dir/x.txt"}, "j.mfd: cannot create no/such/dir/x.txt"},
      {{"j.mfd", "-o", "."}, "j.mfd: cannot create .: it is a folder"},
      {{"j.mfd", "-o", "/dev/full"}, "j.mfd: cannot write /dev/full: No space left on device"},
      {{"j.mfd", "--user", "1"}, "requires --coo"},
      {{"j.mfd", "--from", "040105"}, "'040105' is not a date: write DD/MM/YYYY or YYYY-MM-DD"},
      {{"j.mfd", "--coo", "74-37"}, "the COO range 74-37 ends before it begins"},
      {{"j.mfd", "notes.txt"}, "several journals need --output-dir"},
      {{"j.mfd", "-o", "x.txt", "--output-dir", "out"}, "excludes"},
      {{}, "JOURNAL is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const RunResult run = Mfd(With({"export"}, c.args));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    EXPECT_EQ(run.console, "");
  }
  EXPECT_TRUE(dir_.Contents("j.mfd") == shop);
  EXPECT_EQ(dir_.Contents("old.txt"), "old");
  EXPECT_EQ(Names(dir_.Path()),
            (std::vector<std::string>{"j.mfd", "link.mfd", "notes.txt", "old.txt"}));

  // A selection that finds no document still writes the file (its records
  // of the printer alone) and says so.
  const RunResult none =
      Mfd({"export", "j.mfd", "--coo", "500-600", "--user", "1", "-o", "none.txt"});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_NE(none.errors.find("no document of user 1 has a COO in 000500-000600"), std::string::npos)
      << none.errors;
  EXPECT_EQ(dir_.Contents("none.txt").rfind("E01", 0), 0u);
}

// The output fails part-way (a full disk; here a limit on the size of the
// files the tool may write): the previous file stays whole and no part of
// the new one is left.  The records kept aside meanwhile, in temporary files
// under the same limit, are all written to a pipe, which has none.
TEST_F(MfdExport, AWriteThatFailsLeavesThePreviousFileWhole) {
  const std::string journal = Example("shop");
  const std::string expected = LibraryExport(journal, Selection::WholeJournal()).file;
  ASSERT_GT(expected.size(), 16u * 1024);
  WriteBytes(dir_ / "cotepe.txt", "the previous file");
  auto limited = [&](const std::vector<std::string>& args) {
    std::vector<std::string> line = {"sh",
                                     "-c",
                                     "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\"",
                                     test_support::Tool("mfd"),
                                     "export",
                                     journal};
    line.insert(line.end(), args.begin(), args.end());
    return test_support::RunCommand(line, dir_.Path());
  };
  const RunResult failed = limited({"-o", "cotepe.txt"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_NE(failed.errors.find("cannot write cotepe.txt: File too large"), std::string::npos)
      << failed.errors;
  EXPECT_EQ(dir_.Contents("cotepe.txt"), "the previous file");
  EXPECT_EQ(Names(dir_.Path()), std::vector<std::string>{"cotepe.txt"});

  const RunResult piped = limited({});
  EXPECT_EQ(piped.exitCode, 0) << piped.errors;
  EXPECT_TRUE(piped.console == expected);
}

TEST_F(MfdExport, DamageExitsThreeOnlyWhenStrictAndManyJournalsGoIntoTheFolder) {
  const std::string damaged = DamageFixture("shop_s20_type2_crcok.mfd");
  const Expected expected = LibraryExport(damaged, Selection::WholeJournal());
  ASSERT_FALSE(expected.result.damage.empty());
  const RunResult lenient = Mfd({"export", damaged, "-o", "lenient.txt"});
  EXPECT_EQ(lenient.exitCode, 0);
  EXPECT_NE(lenient.errors.find(" read, damage: section hidden by its damaged first sector 20 (COO "
                                "000037-000074 not replayed)\n"),
            std::string::npos)
      << lenient.errors;
  const RunResult strict = Mfd({"export", "--strict", damaged, "-o", "strict.txt"});
  EXPECT_EQ(strict.exitCode, 3);
  EXPECT_EQ(strict.errors, lenient.errors);
  EXPECT_TRUE(dir_.Contents("lenient.txt") == expected.file);
  EXPECT_TRUE(dir_.Contents("strict.txt") == expected.file);

  WriteBytes(dir_ / "notes.txt", "x");
  const std::vector<std::string> journals = {Example("shop"), Example("bus"), damaged,
                                             dir_ / "notes.txt"};
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(dir_ / "out");
    const RunResult batch = Mfd(With(
        {"export", "--output-dir", "out", "-j", jobs, "--coo", "10-30", "--user", "1"}, journals));
    EXPECT_EQ(batch.exitCode, 1);
    EXPECT_NE(batch.errors.find("notes.txt: not a journal"), std::string::npos) << batch.errors;
    const std::vector<std::string> table = Lines(batch.console);
    ASSERT_EQ(table.size(), journals.size() + 1) << batch.console;
    EXPECT_EQ(table[0].rfind("JOURNAL", 0), 0u);
    EXPECT_NE(table[0].find("RECORDS  DOCUMENTS  SECTIONS  DAMAGE  RESULT"), std::string::npos);
    for (std::size_t i = 0; i + 1 < journals.size(); ++i) {
      const std::string name = fs::path(journals[i]).stem().string();
      EXPECT_EQ(table[i + 1].rfind(journals[i], 0), 0u) << table[i + 1];
      EXPECT_TRUE(dir_.Contents("out/" + name + ".cotepe.txt") ==
                  LibraryExport(journals[i], Selection::CooRange(1, 10, 30)).file)
          << name;
    }
    EXPECT_NE(table.back().find("not exported: not a journal"), std::string::npos);
    EXPECT_EQ(Names(dir_ / "out"), (std::vector<std::string>{"bus.cotepe.txt", "shop.cotepe.txt",
                                                             "shop_s20_type2_crcok.cotepe.txt"}));
  }
}

}  // namespace
}  // namespace teskmfd::testing_mfd
