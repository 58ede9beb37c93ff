// Section access: headers, the searches by COO and by time, restoring the
// saved state, and starting sections.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/journal_support.h"
#include "common/le_int.h"
#include "common/crc.h"
#include "journal/mfd_interface.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

constexpr std::uint32_t kT0 = 1104573600;

struct SectionPlan {
  std::uint32_t coo;
  std::uint32_t time;
  std::uint8_t user;
  unsigned fillers;  // commands after the state: the section's size
};

struct WrittenSection {
  SectionPlan plan;
  std::uint32_t sector;
};

// A journal of the given sections, each started with its sector closed.
class SectionJournal {
 public:
  SectionJournal(const std::vector<SectionPlan>& plans, std::uint32_t sectors = 256)
      : journal_(sectors), state_(std::make_unique<FiscalData>()) {
    for (const SectionPlan& s : plans) {
      state_->coo = s.coo;
      state_->mfIndex[10] = static_cast<std::uint16_t>(0x0100 | s.user);
      FiscalCommand opening = MakeCommand(5, {}, s.time);
      EXPECT_EQ(journal_.journal().Store(state_->Journal(), opening, !sections_.empty()), SectionStoreStatus::Stored);
      sections_.push_back({s, journal_.cartridge().Writer().GetSectorNumber()});
      for (unsigned i = 0; i < s.fillers; ++i) {
        FiscalCommand c = MakeCommand(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        EXPECT_TRUE(journal_.writer().LoggerGenericoSemData(c, state_->Journal()));
      }
    }
  }

  MFDInterface& journal() { return journal_.journal(); }
  MemoryJournal& memory() { return journal_; }
  const std::vector<WrittenSection>& sections() const { return sections_; }

  // The section the reader stands in after a search, checked through its
  // header and its restored state; -1 when it is none of them.
  int Found() {
    const std::uint32_t sector = journal().Cartridge().Reader().GetSectorNumber();
    for (unsigned i = 0; i < sections_.size(); ++i) {
      if (sections_[i].sector != sector) continue;
      auto state = std::make_unique<FiscalData>();
      if (journal().Retrieve(state->Record()) != SectionReadStatus::Done || state->coo != sections_[i].plan.coo) return -2;
      return static_cast<int>(i);
    }
    return -1;
  }

 private:
  MemoryJournal journal_;
  std::unique_ptr<FiscalData> state_;
  std::vector<WrittenSection> sections_;
};

// 30 sections of 1 to 4 sectors; COO and time grow; the user changes from 1
// to 2 at section 20, its COO starting again.
std::vector<SectionPlan> ManySections() {
  std::vector<SectionPlan> plans;
  for (unsigned k = 0; k < 30; ++k) {
    const bool second = k >= 20;
    plans.push_back({second ? 5 + 10 * (k - 20) : 100 + 10 * k, kT0 + 1000 * k,
                     static_cast<std::uint8_t>(second ? 2 : 1), (k * 37) % 50});
  }
  return plans;
}

// ---- Headers -----------------------------------------------------------------------

TEST(MfdInterface, SectionHeaderValuesAndWhereTheReaderStands) {
  SectionJournal j({{123456, kT0 + 5, 3, 2}, {123460, kT0 + 99, 4, 0}});
  CMFDSector& reader = j.journal().Cartridge().Reader();
  ASSERT_EQ(reader.SetReadSection(kFirstSectionSector), SectionMoveStatus::SectionFound);
  unsigned long coo = 0;
  AbsoluteTimeRtc time;
  unsigned char user = 0;
  ASSERT_EQ(j.journal().GetSectionHeader(coo, time, user), SectionReadStatus::Done);
  EXPECT_EQ(coo, 123456u);
  EXPECT_EQ(static_cast<std::uint32_t>(time), kT0 + 5);
  EXPECT_EQ(user, 3);
  // The reader stands on the state record: the restored state is the one stored.
  auto state = std::make_unique<FiscalData>();
  ASSERT_EQ(j.journal().Retrieve(state->Record()), SectionReadStatus::Done);
  EXPECT_EQ(state->coo, 123456u);
  EXPECT_EQ(static_cast<std::uint32_t>(state->lastRecordedTime), kT0 + 5);
  EXPECT_TRUE(state->CheckCRC());
}

TEST(MfdInterface, SectionHeaderStatuses) {
  SectionJournal j({{100, kT0, 1, 40}});  // sectors 6 and 7
  CMFDSector& reader = j.journal().Cartridge().Reader();
  unsigned long coo = 0;
  AbsoluteTimeRtc time;
  unsigned char user = 0;
  ASSERT_TRUE(reader.SetReadSector(7));
  EXPECT_EQ(j.journal().GetSectionHeader(coo, time, user), SectionReadStatus::Unreadable) << "not a section start";
  ASSERT_TRUE(reader.SetReadSector(20));
  EXPECT_EQ(j.journal().GetSectionHeader(coo, time, user), SectionReadStatus::EndOfData) << "erased";

  // A section start whose header record was cut after 6 bytes.
  MemoryJournal cut;
  const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
  unsigned written = 0;
  ASSERT_TRUE(cut.cartridge().StartNewSection(bytes, 6, written, false));
  ASSERT_EQ(cut.cartridge().Reader().SetReadSection(kFirstSectionSector), SectionMoveStatus::SectionFound);
  EXPECT_EQ(cut.journal().GetSectionHeader(coo, time, user), SectionReadStatus::Unreadable);
}

// ---- Searches ------------------------------------------------------------------------

TEST(MfdInterface, SearchByCooFindsTheSectionTheDocumentLiesIn) {
  SectionJournal j(ManySections());
  ASSERT_GT(j.sections().back().sector, 60u);
  struct Case {
    unsigned long coo;
    unsigned char user;
    int section;
  } cases[] = {
      {0, 0, 0},      // the first section
      {50, 1, 0},     // before the first header: the first section
      {100, 1, 0},    // a header's own COO lies in the section before it
      {101, 1, 0},
      {105, 1, 0},
      {110, 1, 0},
      {111, 1, 1},
      {200, 1, 9},
      {255, 1, 15},
      {290, 1, 18},
      {291, 1, 19},
      {5000, 1, 19},  // past the user's last header: the user's last section
      {1, 2, 20},     // before the user's first header: the user's first section
      {6, 2, 20},
      {16, 2, 21},
      {95, 2, 28},
      {96, 2, 29},
      {99999, 2, 29},  // past everything: the last section
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(j.journal().Search(c.coo, c.user)) << c.coo << "/" << int(c.user);
    EXPECT_EQ(j.Found(), c.section) << c.coo << "/" << int(c.user);
  }
}

TEST(MfdInterface, SearchByTimeFindsTheSectionTheMomentLiesIn) {
  SectionJournal j(ManySections());
  struct Case {
    std::uint32_t time;
    int section;
  } cases[] = {
      {0, 0},                    // earlier than everything: the first section
      {kT0 - 1, 0},
      {kT0, 0},
      {kT0 + 999, 0},
      {kT0 + 1000, 1},           // a header's own time is its section
      {kT0 + 14500, 14},
      {kT0 + 28999, 28},
      {kT0 + 29000, 29},
      {0xFFFFFFFFu, 29},         // later than everything: the last section
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(j.journal().Search(AbsoluteTimeRtc(c.time))) << c.time;
    EXPECT_EQ(j.Found(), c.section) << c.time;
  }
}

TEST(MfdInterface, OnlySectionInSectorSixIsFoundByBothSearches) {
  SectionJournal j({{100, kT0, 1, 3}});
  ASSERT_EQ(j.journal().Cartridge().Writer().GetSectorNumber(), kFirstSectionSector);
  for (unsigned long coo : {0ul, 1ul, 100ul, 5000ul}) {
    ASSERT_TRUE(j.journal().Search(coo, static_cast<unsigned char>(coo ? 1 : 0))) << coo;
    EXPECT_EQ(j.Found(), 0) << coo;
  }
  for (std::uint32_t t : {0u, kT0, kT0 + 100000}) {
    ASSERT_TRUE(j.journal().Search(AbsoluteTimeRtc(t))) << t;
    EXPECT_EQ(j.Found(), 0) << t;
  }
}

TEST(MfdInterface, SearchesFailOnlyWithoutAnyReadableSectionStart) {
  MemoryJournal empty;
  EXPECT_FALSE(empty.journal().Search(0, 0));
  EXPECT_FALSE(empty.journal().Search(10, 1));
  EXPECT_FALSE(empty.journal().Search(AbsoluteTimeRtc(kT0)));

  // The first section's sector is defective: a probe that lands in it finds
  // no section start before it and takes the first one after it.
  SectionJournal j({{100, kT0, 1, 0}, {110, kT0 + 10, 1, 0}, {120, kT0 + 20, 1, 0}});
  j.memory().SectorBytes(kFirstSectionSector)[100] ^= 0x10;
  ASSERT_TRUE(j.journal().Search(0, 0));
  EXPECT_EQ(j.Found(), 1);
  ASSERT_TRUE(j.journal().Search(AbsoluteTimeRtc(kT0 + 5)));
  EXPECT_EQ(j.Found(), 1);
  ASSERT_TRUE(j.journal().Search(105, 1));
  EXPECT_EQ(j.Found(), 1);
  ASSERT_TRUE(j.journal().Search(AbsoluteTimeRtc(kT0 + 25)));
  EXPECT_EQ(j.Found(), 2);

  // A cartridge information copy whose type byte reads 3, with a header
  // that reads, right before the defective first section: the backward
  // search stops on it, but sections begin at sector 6.
  std::uint8_t* info = j.memory().SectorBytes(kFirstSectionSector - 1);
  std::memcpy(info, j.memory().SectorBytes(kFirstSectionSector + 1), kSectorBytes);
  StoreLe16(info + kSectorBytes - 2, CCRC::CalcCRC16(info, kSectorBytes - 2));
  ASSERT_EQ(j.journal().Cartridge().Reader().GetSectorType(kFirstSectionSector - 1), kSectorSectionStart);
  for (unsigned long coo : {0ul, 105ul, 115ul}) {
    ASSERT_TRUE(j.journal().Search(coo, static_cast<unsigned char>(coo ? 1 : 0))) << coo;
    EXPECT_EQ(j.Found(), 1) << coo;
  }
  ASSERT_TRUE(j.journal().Search(AbsoluteTimeRtc(kT0 + 5)));
  EXPECT_EQ(j.Found(), 1);
}

// Damage to the first sector of one section of many: every search for a
// document or moment of another section ends in that section, as in the
// intact journal; one of the damaged section ends in the section before it,
// from which a replay goes on (the first one after it when there is none
// before it; by COO also when the one before it is another user's).
TEST(MfdInterface, SearchesStepOverADamagedSectionStart) {
  const std::vector<SectionPlan> plans = ManySections();
  struct Damage {
    const char* what;
    int offset;  // -1: the whole sector erased
    std::uint8_t value;
    bool sealed;  // the CRC made to match again
  } const damages[] = {
      {"a flipped bit, CRC bad", 40, 0x04, false},
      {"type 0, CRC good", 0, 0, true},
      {"type 2, CRC good", 0, 2, true},
      {"type 4, CRC good", 0, 4, true},
      {"type 5, CRC good", 0, 5, true},
      {"erased", -1, 0, false},
  };
  for (const unsigned hidden : {0u, 1u, 13u, 20u, 28u}) {
    for (const Damage& d : damages) {
      SectionJournal j(plans);
      std::uint8_t* sector = j.memory().SectorBytes(j.sections()[hidden].sector);
      if (d.offset < 0) std::memset(sector, 0xFF, kSectorBytes);
      else if (d.offset == 0) sector[0] = d.value;
      else sector[d.offset] ^= d.value;
      if (d.sealed) StoreLe16(sector + kSectorBytes - 2, CCRC::CalcCRC16(sector, kSectorBytes - 2));
      const std::string where = std::string(d.what) + ", section " + std::to_string(hidden);
      const int before = hidden == 0 ? 1 : static_cast<int>(hidden) - 1;
      const bool userStarts = hidden > 0 && plans[hidden - 1].user != plans[hidden].user;
      for (unsigned k = 0; k < plans.size(); ++k) {
        const int want = k == hidden ? before : static_cast<int>(k);
        const SectionPlan& p = plans[k];
        // A COO inside the section, and the section's own moment.
        ASSERT_TRUE(j.journal().Search(p.coo + 1, p.user)) << where;
        EXPECT_EQ(j.Found(), k == hidden && userStarts ? want + 2 : want)
            << where << ": COO " << p.coo + 1 << "/" << int(p.user);
        ASSERT_TRUE(j.journal().Search(AbsoluteTimeRtc(p.time + 1))) << where;
        EXPECT_EQ(j.Found(), want) << where << ": time of section " << k;
      }
    }
  }
}

// ---- Restoring the state ----------------------------------------------------------------

TEST(MfdInterface, RetrieveStatuses) {
  struct Case {
    const char* what;
    std::vector<unsigned char> record;  // the record after the header; empty: none
    bool nextSection;                   // a section follows right after
    SectionReadStatus status;
  } cases[] = {
      {"no state record: the data ends", {}, false, SectionReadStatus::EndOfData},
      {"a length the data does not hold", {0x00, 0x40, 1, 2, 3}, false, SectionReadStatus::EndOfData},
      {"a length that runs into the next section", {0x00, 0x40, 1, 2, 3}, true,
       SectionReadStatus::Unreadable},
      {"a code that does not decode", {4, 0, 0xFF, 0xFF, 0xFF, 0xFF}, false,
       SectionReadStatus::StateUndecodable},
      {"an empty code", {0, 0}, false, SectionReadStatus::StateUndecodable},
  };
  for (const Case& c : cases) {
    MemoryJournal m;
    const unsigned char header[9] = {100, 0, 0, 0, 0, 0, 0, 0, 1};
    unsigned written = 0;
    ASSERT_TRUE(m.cartridge().StartNewSection(header, 9, written, false)) << c.what;
    if (!c.record.empty()) {
      ASSERT_EQ(m.cartridge().Writer().Write(c.record.data(), static_cast<unsigned>(c.record.size()), written), SectorWriteStatus::Written);
    }
    if (c.nextSection) {
      ASSERT_TRUE(m.cartridge().StartNewSection(header, 9, written, true));
    }
    ASSERT_EQ(m.cartridge().Reader().SetReadSection(kFirstSectionSector), SectionMoveStatus::SectionFound);
    unsigned long coo;
    AbsoluteTimeRtc time;
    unsigned char user;
    ASSERT_EQ(m.journal().GetSectionHeader(coo, time, user), SectionReadStatus::Done) << c.what;
    auto state = std::make_unique<FiscalData>();
    EXPECT_EQ(m.journal().Retrieve(state->Record()), c.status) << c.what;
    // A record cut by the next section leaves that section to the search
    // for the next section, which the replay runs after the failure.
    if (c.nextSection) {
      EXPECT_EQ(m.cartridge().Reader().JumpNextSection(), SectionMoveStatus::SectionFound) << c.what;
      EXPECT_EQ(m.cartridge().Reader().GetSectorNumber(), kFirstSectionSector + 1) << c.what;
    }
  }
}

TEST(MfdInterface, RetrieveOutsideASectionStart) {
  SectionJournal j({{100, kT0, 1, 40}});
  CMFDSector& reader = j.journal().Cartridge().Reader();
  auto state = std::make_unique<FiscalData>();
  ASSERT_TRUE(reader.SetReadSector(7));
  EXPECT_EQ(j.journal().Retrieve(state->Record()), SectionReadStatus::Unreadable);
  ASSERT_TRUE(reader.SetReadSector(30));
  EXPECT_EQ(j.journal().Retrieve(state->Record()), SectionReadStatus::EndOfData);
}

TEST(MfdInterface, RetrieveStartsTheDecodersModelAfresh) {
  SectionJournal j({{100, kT0, 1, 0}});
  ASSERT_TRUE(j.journal().Search(0, 0));
  auto state = std::make_unique<FiscalData>();
  auto decoder = std::make_unique<CLoggerDecompress>(&j.journal().Cartridge(), &state->lastRecordedTime);
  ASSERT_EQ(j.journal().Retrieve(state->Record(), decoder.get()), SectionReadStatus::Done);
  EXPECT_TRUE(decoder->Huffman() == CAHuffman());
  EXPECT_TRUE(state->CheckCRC());
}

// ---- Starting sections ---------------------------------------------------------------------

TEST(MfdInterface, StoreStartsSectionsUntilTheDeviceIsFull) {
  MemoryJournal m(9);  // sectors 6, 7 and 8 for the journal
  auto state = std::make_unique<FiscalData>();
  FiscalCommand c = MakeCommand(5, {}, kT0);
  EXPECT_EQ(m.journal().Store(state->Journal(), c, false), SectionStoreStatus::Stored);
  EXPECT_EQ(m.journal().Store(state->Journal(), c, true), SectionStoreStatus::Stored);
  EXPECT_EQ(m.journal().Store(state->Journal(), c, true), SectionStoreStatus::Stored);
  EXPECT_EQ(m.cartridge().Writer().GetSectorNumber(), 8u);
  EXPECT_EQ(m.journal().Store(state->Journal(), c, true), SectionStoreStatus::Failed);
  // The writer is left with empty adaptive state either way.
  EXPECT_EQ(m.writer().ItemCache().NextIndex(), 0u);
  EXPECT_FALSE(m.writer().PackageOpen());
  EXPECT_TRUE(m.journal().CLoggerCompressRecover());
}

}  // namespace
}  // namespace teskmfd
