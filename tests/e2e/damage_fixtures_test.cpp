// End to end: the damaged journals of fixtures/damage.  Each differs in one
// sector from shop_intact.mfd (the shop example: three days, 103 documents,
// sections at sectors 6, 8, 20, 33 and 43) or, for g_large_*, from a large
// journal of 151 sections.  The whole replay and the COO selection of user 1
// must print every document of every section the damage does not touch,
// byte for byte as the intact journal prints it, and the log must name the
// damaged sector.
//
// What each section of the intact journal prints is found by replaying the
// intact journal cut (erased) at each section start: the text a cut at
// section k+1 adds to the one at section k is section k's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/replay_run_support.h"
#include "common/le_int.h"
#include "common/crc.h"
#include "support/test_support.h"

namespace teskmfd::testing_replay {
namespace {

constexpr std::size_t kImage = 524288;
constexpr std::size_t kSector = 256;

std::string DamageFixture(const std::string& name) {
  return std::string(TESKMFD_TEST_DATA) + "/damage/" + name;
}

const std::vector<std::string> kWhole = {"0"};
const std::vector<std::string> kUserOne = {"2", "1", "999999", "1"};

using test_support::Documents;

// The COO of a document's header, for messages.
std::string CooOf(const std::string& doc) {
  const std::size_t at = doc.find("COO:");
  return at == std::string::npos ? "(no header)" : doc.substr(at, 10);
}

class DamageFixtures : public ::testing::Test {
 protected:
  RunResult Replay(const std::string& journal, const std::vector<std::string>& selection,
                   std::string& out, std::string& log) {
    fs::remove(dir_ / kLogName);
    std::vector<std::string> args = {"out.txt", journal};
    args.insert(args.end(), selection.begin(), selection.end());
    const RunResult run = dir_.Run("teskmfd", args);
    out = dir_.Contents("out.txt");
    log = dir_.Contents(kLogName);
    return run;
  }

  // The section starts of a journal, from its sector listing.
  std::vector<std::size_t> SectionStarts(const std::string& journal) {
    const RunResult run = dir_.Run("mfdinspect", {"sectors", journal});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::size_t> starts;
    std::size_t at = 0;
    for (std::size_t end; (end = run.console.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = run.console.substr(at, end - at);
      const std::size_t type = line.find(" type 3");
      if (type != std::string::npos && type + 7 == line.size())
        starts.push_back(std::stoul(line.substr(7, type - 7)));
    }
    return starts;
  }

  // What each section of the intact shop journal prints for a selection.
  std::vector<std::string> SectionTexts(const std::vector<std::string>& selection) {
    const std::string intact = ReadBytes(DamageFixture("shop_intact.mfd"));
    const std::vector<std::size_t> starts = SectionStarts(DamageFixture("shop_intact.mfd"));
    EXPECT_EQ(starts, (std::vector<std::size_t>{6, 8, 20, 33, 43}));
    std::vector<std::string> prints;
    for (std::size_t k = 1; k <= starts.size(); ++k) {
      std::string cut = intact;
      if (k < starts.size()) {
        const std::size_t from = kImage + starts[k] * kSector;
        cut.replace(from, cut.size() - from, cut.size() - from, '\xFF');
      }
      WriteBytes(dir_ / "cut.mfd", cut);
      std::string out, log;
      EXPECT_EQ(Replay("cut.mfd", selection, out, log).exitCode, 0);
      prints.push_back(out);
    }
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < prints.size(); ++k) {
      const std::string before = k == 0 ? "" : prints[k - 1];
      EXPECT_EQ(prints[k].compare(0, before.size(), before), 0) << "cut at section " << k + 1;
      texts.push_back(prints[k].substr(before.size()));
    }
    return texts;
  }

  ScratchDir dir_;
};

TEST_F(DamageFixtures, ShopJournalsPrintEveryUntouchedSection) {
  struct Case {
    const char* file;
    int lost;  // the section whose documents may be missing; -1 none
    std::vector<std::string> whole;  // log events of the whole replay
    std::vector<std::string> userOne;  // of the COO selection
  };
  const Case cases[] = {
      // Sector 6, the first section (the intervention's X reading, COO 1 of
      // user 0), hidden: no section start before the one in sector 8.
      {"shop_s6_typebit.mfd", 0, {LogHiddenSection(0, 0, 6), kLogEndOfData}, {kLogEndOfData}},
      {"shop_s6_type2_crcok_kind2_recovers.mfd", 0, {LogHiddenSection(0, 0, 6), kLogEndOfData},
       {kLogEndOfData}},
      // A continuation sector of the first day with the type byte 0: read on.
      {"shop_s10_type0_crcok.mfd", -1, {LogMistypedSector(10), kLogEndOfData},
       {LogMistypedSector(10), kLogEndOfData}},
      // A continuation sector of the first day that reads as erased, and
      // one erased: the rest of the first day is lost.
      {"shop_s16_type5_crcok.mfd", 1, {LogSectorCrc(16), kLogEndOfData},
       {LogSectorCrc(16), kLogEndOfData}},
      {"shop_s9_erased.mfd", 1, {LogSectorCrc(9), kLogEndOfData}, {LogSectorCrc(9), kLogEndOfData}},
      // The second day's section start with the type byte 2: that day
      // (after COO 36, up to COO 74) is lost.
      {"shop_s20_type2_crcok.mfd", 2, {LogHiddenSection(36, 74, 20), kLogEndOfData},
       {LogHiddenSection(36, 74, 20), kLogEndOfData}},
      // Written here from shop_intact.mfd: bit 0 of byte 1 of sector 19, the
      // first day's last, flipped and the CRC made to match.  The first day
      // is left inside its cash closing report, whose repeated "NÃO É
      // DOCUMENTO FISCAL" line must not run on into the next days.
      {"report_cut.mfd", 1, {LogBadData(19), kLogEndOfData}, {LogBadData(19), kLogEndOfData}},
  };
  {
    std::string cut = ReadBytes(DamageFixture("shop_intact.mfd"));
    unsigned char* s = reinterpret_cast<unsigned char*>(cut.data()) + kImage + 19 * kSector;
    s[1] ^= 0x01;
    StoreLe16(s + kSector - 2, CCRC::CalcCRC16(s, kSector - 2));
    WriteBytes(dir_ / "report_cut.mfd", cut);
  }
  const std::vector<std::string> wholeTexts = SectionTexts(kWhole);
  const std::vector<std::string> userOneTexts = SectionTexts(kUserOne);
  ASSERT_EQ(wholeTexts.size(), 5u);
  ASSERT_FALSE(wholeTexts[2].empty());
  for (const Case& c : cases) {
    for (const bool whole : {true, false}) {
      const std::vector<std::string>& texts = whole ? wholeTexts : userOneTexts;
      const std::string what = std::string(c.file) + (whole ? ", whole" : ", COO 1-999999 of user 1");
      std::string out, log;
      const std::string journal = dir_.Exists(c.file) ? c.file : DamageFixture(c.file);
      const RunResult run = Replay(journal, whole ? kWhole : kUserOne, out, log);
      EXPECT_EQ(run.exitCode, 0) << what;
      EXPECT_EQ(LogEvents(log), whole ? c.whole : c.userOne) << what;
      // Every document of every other section, byte for byte.
      for (std::size_t k = 0; k < texts.size(); ++k) {
        if (static_cast<int>(k) == c.lost) continue;
        for (const std::string& doc : Documents(texts[k]))
          EXPECT_NE(out.find(doc), std::string::npos)
              << what << ": section " << k << ", document " << CooOf(doc) << " missing";
      }
      // Nothing else: the other sections' prints in order, and of the
      // damaged section what it printed before the damage.
      std::string before, after;
      for (std::size_t k = 0; k < texts.size(); ++k) {
        if (c.lost < 0 || static_cast<int>(k) < c.lost) before += texts[k];
        if (c.lost >= 0 && static_cast<int>(k) > c.lost) after += texts[k];
      }
      ASSERT_GE(out.size(), before.size() + after.size()) << what;
      EXPECT_EQ(out.substr(0, before.size()), before) << what;
      EXPECT_EQ(out.substr(out.size() - after.size()), after) << what;
      if (c.lost >= 0) {
        const std::string part = out.substr(before.size(), out.size() - before.size() - after.size());
        EXPECT_EQ(texts[c.lost].compare(0, part.size(), part), 0) << what;
        EXPECT_TRUE(part.size() < texts[c.lost].size() || texts[c.lost].empty()) << what;
      }
    }
  }
}

TEST_F(DamageFixtures, LargeJournalPrintsAsItsSoundCounterpart) {
  // Sector 3488, a continuation sector inside a section, has the type byte
  // 2 with a matching CRC.  The sound journal is the same with the type
  // byte 4 and the CRC made to match: its listing shows no damage.
  const std::string damaged = ReadBytes(DamageFixture("g_large_s3488_type2_crcok.mfd"));
  std::string sound = damaged;
  unsigned char* s = reinterpret_cast<unsigned char*>(sound.data()) + kImage + 3488 * kSector;
  ASSERT_EQ(s[0], 2);
  s[0] = 4;
  StoreLe16(s + kSector - 2, CCRC::CalcCRC16(s, kSector - 2));
  WriteBytes(dir_ / "sound.mfd", sound);

  const RunResult soundListing = dir_.Run("mfdinspect", {"commands", "sound.mfd"});
  ASSERT_EQ(soundListing.exitCode, 0);
  std::size_t sections = 0;
  for (std::size_t at = soundListing.console.find("section "); at != std::string::npos;
       at = soundListing.console.find("section ", at + 1)) {
    ++sections;
    const std::string line = soundListing.console.substr(at, soundListing.console.find('\n', at) - at);
    EXPECT_NE(line.find(" state=0 "), std::string::npos) << line;
  }
  EXPECT_EQ(sections, 151u);
  for (const char* bad : {"end status=3", "end status=4", "end status=8", "end status=9",
                          "end status=10", "end status=11"})
    EXPECT_EQ(soundListing.console.find(bad), std::string::npos) << bad;
  // The walk reads the damaged sector on: the same listing.
  EXPECT_EQ(dir_.Run("mfdinspect", {"commands", DamageFixture("g_large_s3488_type2_crcok.mfd")}).console,
            soundListing.console);

  // Both replays as the sound journal's.  The journal's own coupons are
  // refused at their first payment (its states program no payment method),
  // so each section is left there and logged, the damaged sector's part
  // among them: the log has nothing more to say.
  for (const std::vector<std::string>& selection : {kWhole, kUserOne}) {
    std::string soundOut, soundLog, out, log;
    ASSERT_EQ(Replay("sound.mfd", selection, soundOut, soundLog).exitCode, 0);
    ASSERT_EQ(Replay(DamageFixture("g_large_s3488_type2_crcok.mfd"), selection, out, log).exitCode, 0);
    EXPECT_FALSE(soundOut.empty()) << selection[0];
    EXPECT_TRUE(out == soundOut) << selection[0];
    EXPECT_EQ(LogEvents(log), LogEvents(soundLog)) << selection[0];
  }
}

}  // namespace
}  // namespace teskmfd::testing_replay
