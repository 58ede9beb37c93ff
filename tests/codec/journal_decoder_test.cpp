// The section decoder's item loop: single commands, packages, the end
// marker, the last item of a section, the end of the journal, and items that
// run where they must not.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/journal_support.h"
#include "journal/logger_compress.h"
#include "journal/logger_decompress.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

constexpr std::uint32_t kT0 = 1104573600;

class Journal {
 public:
  explicit Journal(std::uint32_t sectors = 64) : journal_(sectors), state_(std::make_unique<FiscalData>()) {}

  // Starts a section; `closeCurrent` zero-fills the rest of the current sector.
  void NewSection(bool closeCurrent, std::uint32_t time = kT0, std::uint32_t coo = 100) {
    state_->coo = coo;
    FiscalCommand opening = MakeCommand(4, {}, time);
    ASSERT_EQ(journal_.journal().Store(state_->Journal(), opening, closeCurrent), SectionStoreStatus::Stored);
  }
  // One kind-1 record: a single item, or a record of the open package.
  void Command(std::uint8_t code, std::initializer_list<std::uint8_t> params = {}) {
    FiscalCommand c = MakeCommand(code, params);
    ASSERT_TRUE(writer().LoggerGenericoSemData(c, state_->Journal()));
  }
  // Stores raw bytes as one item.
  void RawItem(const std::vector<unsigned char>& bytes) {
    unsigned written = 0;
    ASSERT_EQ(cartridge().Writer().Write(bytes.data(), static_cast<unsigned>(bytes.size()), written), SectorWriteStatus::Written);
  }
  void OpenPackage() { ASSERT_TRUE(writer().LoggerOpenPackage()); }
  void ClosePackage() {
    FiscalCommand none = MakeCommand(0);
    ASSERT_TRUE(writer().LoggerClosePackage(none, state_->Journal()));
  }

  CLoggerCompress& writer() { return journal_.writer(); }
  FiscalData& state() { return *state_; }
  MFD& cartridge() { return journal_.cartridge(); }
  MemoryJournal& memory() { return journal_; }
  std::vector<DecodedSection> Decode() { return DecodeJournal(journal_.journal()); }

  // Sector and cell where the next item goes.
  std::uint32_t WriteSector() { return cartridge().Writer().GetSectorNumber(); }
  unsigned WriteCell() { return cartridge().Writer().GetWritePosition(); }

 private:
  MemoryJournal journal_;
  std::unique_ptr<FiscalData> state_;
};

std::vector<std::uint8_t> Codes(const DecodedSection& s) {
  std::vector<std::uint8_t> codes;
  for (const FiscalCommand& c : s.commands) codes.push_back(c.buffer[1]);
  return codes;
}

TEST(JournalDecoder, SingleItemThenZeroCellsIsTheEndMarker) {
  Journal j;
  j.NewSection(false);
  j.Command(17, {1, 2});
  j.NewSection(true, kT0 + 60, 101);
  j.Command(18);
  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(Codes(sections[0]), std::vector<std::uint8_t>({17}));
  EXPECT_EQ(sections[0].ended, LoggerStatus::EndMarker);
  EXPECT_EQ(sections[1].coo, 101u);
  EXPECT_EQ(Codes(sections[1]), std::vector<std::uint8_t>({18}));
  EXPECT_EQ(sections[1].ended, LoggerStatus::EndOfData);
}

TEST(JournalDecoder, PackageGivesOneCommandPerCall) {
  // Three commands in one package, followed by the end of the journal, by
  // a closed sector (end marker), or by nothing more than the end of data
  // after a further single item.
  struct Case {
    const char* what;
    std::function<void(Journal&)> after;
    std::vector<std::uint8_t> codes;
    LoggerStatus ended;
  } cases[] = {
      {"end of the journal", [](Journal&) {}, {1, 7, 40}, LoggerStatus::EndOfData},
      {"a new section", [](Journal& j) { j.NewSection(true, kT0 + 5); }, {1, 7, 40}, LoggerStatus::EndMarker},
      {"a single item", [](Journal& j) { j.Command(60); }, {1, 7, 40, 60}, LoggerStatus::EndOfData},
  };
  for (const Case& c : cases) {
    Journal j;
    j.NewSection(false);
    j.OpenPackage();
    j.Command(1, {'R', '$'});
    j.Command(7, {'1', '2', '0', '0'});
    j.Command(40, {0, 1, 2, 3});
    j.ClosePackage();
    c.after(j);
    const auto sections = j.Decode();
    ASSERT_GE(sections.size(), 1u) << c.what;
    EXPECT_EQ(Codes(sections[0]), c.codes) << c.what;
    EXPECT_EQ(sections[0].ended, c.ended) << c.what;
  }
}

// Writes one-cell fillers and then the item `last` until `last` ends in
// the final cell of a sector, then starts a new section; the journal is left
// in `j`.  False when no filler count gives that.
std::unique_ptr<Journal> LastItemEndsItsSector(const std::function<void(Journal&)>& last) {
  for (unsigned fillers = 0; fillers < 64; ++fillers) {
    auto j = std::make_unique<Journal>();
    j->NewSection(false);
    for (unsigned i = 0; i < fillers; ++i) j->Command(2 + i % 100);  // 14 bits: one cell
    const std::uint32_t sector = j->WriteSector();
    last(*j);
    if (j->WriteSector() == sector + 1 && j->WriteCell() == 0) {
      j->NewSection(true, kT0 + 100, 200);
      return j;
    }
  }
  return nullptr;
}

TEST(JournalDecoder, LastItemThatFillsItsSectorEndsTheSectionWithTheCommand) {
  struct Case {
    const char* what;
    std::function<void(Journal&)> last;
    std::uint8_t lastCode;
  } cases[] = {
      // Items are whole bytes: at most 5 fit the 47 bits of a sector's last
      // cell, at most 13 end there when they start in the cell before.
      {"a single command", [](Journal& j) { j.Command(123, {9}); }, 123},
      {"a package",
       [](Journal& j) {
         j.OpenPackage();
         j.Command(101, {1});
         j.Command(103, {2});
         j.ClosePackage();
       },
       103},
  };
  for (const Case& c : cases) {
    const auto j = LastItemEndsItsSector(c.last);
    ASSERT_TRUE(j) << c.what;
    const auto sections = j->Decode();
    ASSERT_EQ(sections.size(), 2u) << c.what;
    EXPECT_EQ(sections[0].ended, LoggerStatus::SectionEnded) << c.what;
    ASSERT_FALSE(sections[0].commands.empty());
    EXPECT_EQ(sections[0].commands.back().buffer[1], c.lastCode) << c.what;
    // The reader stood on the next section: its header is the new one.
    EXPECT_EQ(sections[1].sector, sections[0].sector + 1);
    EXPECT_EQ(sections[1].coo, 200u);
    EXPECT_EQ(sections[1].restored, SectionReadStatus::Done);
    EXPECT_EQ(sections[1].ended, LoggerStatus::EndOfData);
  }
}

TEST(JournalDecoder, AfterTheSectionEndedLaterCallsDeliverNothing) {
  Journal j;
  j.NewSection(false);
  j.Command(17);
  j.NewSection(true, kT0 + 1);
  MFDInterface& journal = j.memory().journal();
  ASSERT_EQ(j.cartridge().Reader().SetReadSection(kFirstSectionSector), SectionMoveStatus::SectionFound);
  unsigned long coo;
  AbsoluteTimeRtc time;
  unsigned char user;
  ASSERT_EQ(journal.GetSectionHeader(coo, time, user), SectionReadStatus::Done);
  auto state = std::make_unique<FiscalData>();
  auto decoder = std::make_unique<CLoggerDecompress>(&j.cartridge(), &state->lastRecordedTime);
  ASSERT_EQ(journal.Retrieve(state->Record(), decoder.get()), SectionReadStatus::Done);
  auto command = std::make_unique<FiscalCommand>();
  EXPECT_EQ(decoder->Retrieve(*command), LoggerStatus::Done);
  EXPECT_EQ(decoder->Retrieve(*command), LoggerStatus::EndMarker);
  const std::uint32_t sector = j.cartridge().Reader().GetSectorNumber();
  EXPECT_EQ(decoder->Retrieve(*command), LoggerStatus::EndMarker);
  EXPECT_EQ(command->length, 0u);
  EXPECT_EQ(j.cartridge().Reader().GetSectorNumber(), sector) << "nothing more is read";
}

TEST(JournalDecoder, EndMarkerLeavesTheRestOfTheSectionUnread) {
  // An empty package is the end marker; records after it belong to nothing.
  Journal j;
  j.NewSection(false);
  j.Command(17);
  j.OpenPackage();
  j.ClosePackage();
  j.Command(7, {0xFF, 0xFF, 0xFF});
  j.NewSection(true, kT0 + 2, 300);
  j.Command(18);
  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(Codes(sections[0]), std::vector<std::uint8_t>({17}));
  EXPECT_EQ(sections[0].ended, LoggerStatus::EndMarker);
  EXPECT_EQ(sections[1].coo, 300u);
  EXPECT_EQ(Codes(sections[1]), std::vector<std::uint8_t>({18}));
}

TEST(JournalDecoder, RecordThatReadsPastItsPackageIsStatus7) {
  Journal j;
  j.NewSection(false);
  j.OpenPackage();
  j.Command(1);
  // A kind-1 record whose size promises bytes the package does not hold.
  j.writer().StoreCommandToken(j.writer().package.cursor, LT_GEN_SEM_DATA);
  j.writer().StoreCommandSize(j.writer().package.cursor, 200);
  j.ClosePackage();
  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(Codes(sections[0]), std::vector<std::uint8_t>({1}));
  EXPECT_EQ(sections[0].ended, LoggerStatus::PastPackageEnd);
}

std::vector<unsigned char> PackageHeader(unsigned storedBits, unsigned dataBytes) {
  std::vector<unsigned char> item(2 + dataBytes, 0x41);
  StoreLe16(item.data(), static_cast<std::uint16_t>(storedBits << 1));
  return item;
}

TEST(JournalDecoder, PackageThatRunsIntoTheNextSectionIsStatus10AndTheNextSectionIsFound) {
  // The section spans several sectors or only its first one; the package's
  // bytes would run into the section after it in both cases, and the walk
  // goes on with that section exactly once.
  for (unsigned fill : {0u, 700u}) {
    Journal j;
    j.NewSection(false);
    for (unsigned i = 0; i < fill; i += 7) j.Command(1, {1, 2, 3, 4, 5});
    const std::uint32_t packageSector = j.WriteSector();
    j.RawItem(PackageHeader(8 * 1000, 4));
    j.NewSection(true, kT0 + 9, 400);
    j.Command(18);
    ASSERT_EQ(j.WriteSector(), packageSector + 1) << fill;
    const auto sections = j.Decode();
    ASSERT_EQ(sections.size(), 2u) << fill;
    EXPECT_EQ(sections[0].ended, LoggerStatus::BadPackage) << fill;
    EXPECT_EQ(sections[1].coo, 400u) << fill;
    EXPECT_EQ(Codes(sections[1]), std::vector<std::uint8_t>({18})) << fill;
    EXPECT_EQ(sections[1].ended, LoggerStatus::EndOfData) << fill;
  }
}

TEST(JournalDecoder, PackageThatCannotBeFetchedOrExpandedIsStatus10) {
  struct Case {
    const char* what;
    std::vector<unsigned char> item;
  } cases[] = {
      {"bytes past the end of the journal", PackageHeader(8 * 300, 10)},
      {"a stored length beyond the data area", PackageHeader(8 * 4095, 0)},
      // 40 stored bits: a run of 65536 zero bytes.
      {"a run longer than a package expands to", {40 << 1, 0x00, 0xFE, 0x00, 0xFF, 0xFF, 0x00}},
  };
  for (Case& c : cases) {
    Journal j;
    j.NewSection(false);
    j.Command(1);
    j.RawItem(c.item);
    const auto sections = j.Decode();
    ASSERT_EQ(sections.size(), 1u) << c.what;
    EXPECT_EQ(Codes(sections[0]), std::vector<std::uint8_t>({1})) << c.what;
    EXPECT_EQ(sections[0].ended, LoggerStatus::BadPackage) << c.what;
  }
}

TEST(JournalDecoder, SingleCommandThatRunsIntoTheNextSectionIsStatus4AndTheNextSectionIsFound) {
  for (unsigned fill : {0u, 700u}) {
    Journal j;
    j.NewSection(false);
    for (unsigned i = 0; i < fill; i += 7) j.Command(1, {1, 2, 3, 4, 5});
    // Flag, kind 1 and a size of 1023 in two bytes; the bytes it promises
    // are the zero cells of the closed sector and then the next section.
    BitMem b;
    b.Open(4, nullptr);
    const unsigned char one = 1;
    b.BitIO(const_cast<unsigned char*>(&one), 1, true);
    j.writer().StoreCommandToken(b, LT_GEN_SEM_DATA);
    j.writer().StoreCommandSize(b, 1023);
    j.RawItem(std::vector<unsigned char>(b.buffer, b.buffer + b.GetOutputSize()));
    b.Close();
    j.NewSection(true, kT0 + 9, 500);
    j.Command(18);
    const auto sections = j.Decode();
    ASSERT_EQ(sections.size(), 2u) << fill;
    EXPECT_EQ(sections[0].ended, LoggerStatus::SectionStart) << fill;
    EXPECT_EQ(sections[1].coo, 500u) << fill;
    EXPECT_EQ(Codes(sections[1]), std::vector<std::uint8_t>({18})) << fill;
  }
}

// An item registration written in full whose description promises more
// bytes than the section holds: the item stream's reader reports the cut
// field as 8, and the section it ran into is still found.
TEST(JournalDecoder, ItemStreamThatRunsIntoTheNextSectionIsStatus8AndTheNextSectionIsFound) {
  for (unsigned fill : {0u, 700u}) {
    Journal j;
    j.NewSection(false);
    for (unsigned i = 0; i < fill; i += 7) j.Command(1, {1, 2, 3, 4, 5});
    // Flag, kind 0, not cached, a 13-digit code and a description size of
    // 600; the bytes it promises are the zero cells and the next section.
    BitMem b;
    b.Open(16, nullptr);
    const unsigned char one = 1, zero = 0;
    b.BitIO(const_cast<unsigned char*>(&one), 1, true);
    j.writer().StoreCommandToken(b, LT_REG_ITEM);
    b.BitIO(const_cast<unsigned char*>(&zero), 1, true);
    j.writer().StoreCodigo(b, "7891234567895");
    j.writer().StoreSize(b, 600);
    j.RawItem(std::vector<unsigned char>(b.buffer, b.buffer + b.GetOutputSize()));
    b.Close();
    j.NewSection(true, kT0 + 9, 500);
    j.Command(18);
    const auto sections = j.Decode();
    ASSERT_EQ(sections.size(), 2u) << fill;
    EXPECT_EQ(sections[0].ended, LoggerStatus::InvalidRecord) << fill;
    EXPECT_EQ(sections[1].coo, 500u) << fill;
    EXPECT_EQ(Codes(sections[1]), std::vector<std::uint8_t>({18})) << fill;
  }
}

TEST(JournalDecoder, ItemsAcrossSectorsAndManyItems) {
  // Records of every size up to the longest command, single and packaged,
  // crossing sector boundaries.
  Journal j(256);
  j.NewSection(false);
  std::vector<std::uint16_t> lengths;
  for (unsigned n = 2; n <= 1023; n += 37) {
    if (n % 3 == 0) j.OpenPackage();
    FiscalCommand c = MakeCommand(1);
    for (unsigned i = 2; i < n; ++i) c.buffer[i] = static_cast<std::uint8_t>(i * 7 + n);
    c.length = static_cast<std::uint16_t>(n);
    ASSERT_TRUE(j.writer().LoggerGenericoSemData(c, j.state().Journal()));
    lengths.push_back(static_cast<std::uint16_t>(n));
    if (n % 3 == 2) j.ClosePackage();
  }
  j.ClosePackage();
  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 1u);
  ASSERT_EQ(sections[0].commands.size(), lengths.size());
  for (unsigned k = 0; k < lengths.size(); ++k) {
    const FiscalCommand& c = sections[0].commands[k];
    ASSERT_EQ(c.length, lengths[k]);
    for (unsigned i = 2; i < c.length; ++i)
      ASSERT_EQ(c.buffer[i], static_cast<std::uint8_t>(i * 7 + c.length)) << k << " " << i;
  }
  EXPECT_EQ(sections[0].ended, LoggerStatus::EndOfData);
  EXPECT_GT(j.WriteSector(), 10u);
}

}  // namespace
}  // namespace teskmfd
