// End to end: a week of a shop written by mfdwrite, replayed by teskmfd.
// The whole-journal replay must reproduce what the printer printed; COO and
// date selections must give exactly the selected documents of that print.
//
// The journal of sales_week.script (COO: document):
//   section 1  the new printer; the CNPJ/IE programming
//   section 2  03/01  0 configuration prints, 1 and 2 coupons, 3 X reading
//              04/01  4 coupon, 5 coupon opened 23:59:57 and closed on 05/01
//              05/01  6 coupon, 7 Z reduction (starts section 3)
//   section 3  06/01  8 coupon, 9 its cancellation, 10 X reading,
//                     11 Z reduction (starts section 4)
//   section 4  07/01  12 coupon
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/replay_run_support.h"

namespace teskmfd::testing_replay {
namespace {

long long ModificationTimeNs(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

class SalesWeek : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult write =
        dir_.Run("mfdwrite", {E2eScript("sales_week.script"), "week.mfd", "--print", "live.txt"});
    ASSERT_EQ(write.exitCode, 0) << write.errors;
    live_ = dir_.Contents("live.txt");
    docs_ = SplitDocuments(live_);
    ASSERT_EQ(docs_.size(), 13u);  // the configuration prints and COO 1 to 12
    for (long coo = 1; coo <= 12; ++coo) ASSERT_EQ(docs_[coo].coo, coo);
  }

  // Replays with the given selection arguments; returns the output and the
  // log's events.
  std::string Replay(const std::vector<std::string>& selection, std::vector<std::string>* events) {
    std::vector<std::string> args = {"out.txt", "week.mfd"};
    args.insert(args.end(), selection.begin(), selection.end());
    const RunResult run = dir_.Run("teskmfd", args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.console, "");
    if (events != nullptr) *events = LogEvents(dir_.Contents(kLogName));
    return dir_.Contents("out.txt");
  }

  ScratchDir dir_;
  std::string live_;
  std::vector<PrintedDocument> docs_;
};

TEST_F(SalesWeek, WholeJournalReproducesThePrintAndLeavesTheJournalAlone) {
  const std::string journal = dir_ / "week.mfd";
  const std::string before = ReadBytes(journal);
  const long long mtime = ModificationTimeNs(journal);

  std::vector<std::string> events;
  EXPECT_EQ(Replay({"0"}, &events), live_);
  EXPECT_EQ(events, std::vector<std::string>{kLogEndOfData});
  EXPECT_EQ(dir_.Contents(kLogName), kLogTitle + kLogEndOfData);

  EXPECT_EQ(ReadBytes(journal), before);
  EXPECT_EQ(ModificationTimeNs(journal), mtime);
}

TEST_F(SalesWeek, CooSelections) {
  struct Case {
    std::vector<std::string> args;  // kind 2: first COO, last COO, user
    std::vector<long> coos;
    const std::string& end;
  } const cases[] = {
      {{"2", "2", "3", "1"}, {2, 3}, kLogEndOfSelection},
      {{"2", "5", "5", "1"}, {5}, kLogEndOfSelection},
      // Across sections: from the middle of section 2 into section 3.
      {{"2", "6", "9", "1"}, {6, 7, 8, 9}, kLogEndOfSelection},
      {{"2", "8", "8", "1"}, {8}, kLogEndOfSelection},
      // A Z reduction first: its report shows the day it closes.
      {{"2", "7", "7", "1"}, {7}, kLogEndOfSelection},
      {{"2", "11", "11", "1"}, {11}, kLogEndOfSelection},
      // Up to the journal's last document: the journal ends first.
      {{"2", "10", "12", "1"}, {10, 11, 12}, kLogEndOfData},
      {{"2", "12", "999999", "1"}, {12}, kLogEndOfData},
      // Nothing selected.
      {{"2", "13", "20", "1"}, {}, kLogEndOfData},
      {{"2", "5", "4", "1"}, {}, kLogEndOfSelection},
      // Another user's documents are not selected, whatever their COO.
      {{"2", "1", "12", "2"}, {}, kLogEndOfData},
  };
  for (const Case& c : cases) {
    std::vector<std::string> events;
    const std::string out = Replay(c.args, &events);
    const std::string label = c.args[1] + ".." + c.args[2] + " user " + c.args[3];
    EXPECT_EQ(out, DocumentsWithCoo(docs_, c.coos)) << label;
    EXPECT_EQ(events, std::vector<std::string>{c.end}) << label;
  }
}

TEST_F(SalesWeek, DateSelectionsPrintWholeDocuments) {
  struct Case {
    std::vector<std::string> args;  // kind 1: first date, last date
    std::vector<long> coos;
    const std::string& end;
  } const cases[] = {
      // Starts and ends inside section 2.  COO 5 is printed whole although
      // it closes after midnight; it does not belong to 05/01.
      {{"1", "040105", "040105"}, {4, 5}, kLogEndOfSelection},
      {{"1", "050105", "050105"}, {6, 7}, kLogEndOfSelection},
      {{"1", "030105", "030105"}, {0, 1, 2, 3}, kLogEndOfSelection},
      // Across the sections 2 and 3.
      {{"1", "040105", "060105"}, {4, 5, 6, 7, 8, 9, 10, 11}, kLogEndOfSelection},
      {{"1", "070105", "311205"}, {12}, kLogEndOfData},
      // Before the first and after the last document.
      {{"1", "010105", "020105"}, {}, kLogEndOfSelection},
      {{"1", "080105", "311205"}, {}, kLogEndOfData},
      // Reversed dates select nothing.
      {{"1", "060105", "040105"}, {}, kLogEndOfSelection},
  };
  for (const Case& c : cases) {
    std::vector<std::string> events;
    const std::string out = Replay(c.args, &events);
    const std::string label = c.args[1] + ".." + c.args[2];
    EXPECT_EQ(out, DocumentsWithCoo(docs_, c.coos)) << label;
    EXPECT_EQ(events, std::vector<std::string>{c.end}) << label;
  }
}

TEST_F(SalesWeek, WholeRangeOfDatesIsTheWholeJournal) {
  std::vector<std::string> events;
  EXPECT_EQ(Replay({"1", "010100", "311299"}, &events), live_);
  EXPECT_EQ(events, std::vector<std::string>{kLogEndOfData});
}

}  // namespace
}  // namespace teskmfd::testing_replay
