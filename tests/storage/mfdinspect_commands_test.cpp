#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "codec/journal_support.h"
#include "common/crc.h"
#include "common/le_int.h"
#include "storage/test_files.h"
#include "support/test_support.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd {
namespace {

using CommandsRun = test_support::ToolRun;

// mfdinspect commands FILE.
CommandsRun ListCommands(const std::string& file) {
  return test_support::RunCommand({test_support::Tool("mfdinspect"), "commands", file});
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
    EXPECT_EQ(run.console, expected) << name;
    EXPECT_EQ(run.errors, "") << name;
  }
}

TEST(MfdInspectCommands, FileThatCannotBeOpenedIsOneLineOnStandardError) {
  const CommandsRun run = ListCommands(testing_files::ScratchPath("no_such_journal.mfd"));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.console, "");
  ASSERT_FALSE(run.errors.empty());
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
}

// A listing many times the tool's buffer (the two-day shop journal the build
// writes) is, line for line, what printf makes of the walk.
TEST(MfdInspectCommands, LongListingIsThePrintfFormOfTheWalk) {
  const std::string journal = std::string(TESKMFD_BINARY_DIR) + "/examples/shop_days2.mfd";
  class Printf final : public SectionVisitor {
   public:
    void Section(const SectionInfo& s) override {
      Add("section sector=%u coo=%lu time=%u user=%u state=%u crc=", s.sector,
          static_cast<unsigned long>(s.coo), s.time, s.user, s.stateStatus);
      if (s.stateStatus == 0) {
        Add("%08x\n", s.stateCrc);
      } else {
        Add("-\n");
      }
    }
    void Command(const CommandInfo& c) override {
      Add("cmd code=%u len=%u start=%u end=%u data=", c.code, c.length, c.startTime, c.endTime);
      for (std::size_t i = 0; i < c.size; ++i) Add("%02x", static_cast<unsigned>(c.bytes[i]));
      Add("\n");
    }
    void SectionEnd(unsigned status) override { Add("end status=%u\n", status); }
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
      char line[4096];
      va_list args;
      va_start(args, format);
      const int n = std::vsnprintf(line, sizeof line, format, args);
      va_end(args);
      text.append(line, static_cast<std::size_t>(n));
    }
    std::string text;
  } expected;
  ASSERT_TRUE(WalkSections(JournalSource::File(journal), expected));
  expected.text += "journal end\n";
  ASSERT_GT(expected.text.size(), 4u << 20);
  const CommandsRun run = ListCommands(journal);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.console == expected.text) << run.console.size() << " bytes, expected "
                                        << expected.text.size();
}

// A listing that cannot be written is a failure, whether the write fails at
// the end or on the way.
TEST(MfdInspectCommands, ListingThatCannotBeWrittenFails) {
  for (const char* verb : {"commands", "sectors"}) {
    const std::string cmd = std::string(TESKMFD_BINARY_DIR) + "/mfdinspect " + verb + " " +
                            TESKMFD_TEST_DATA + "/journals/b_sales.mfd >/dev/full 2>/dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << verb;
    EXPECT_EQ(WEXITSTATUS(status), 2) << verb;
  }
}

// ---- Journals written here, damaged ------------------------------------------------------

using namespace testing_journal;

// The numbers the listing prints for the statuses met here.
constexpr unsigned kRestored = Wire(SectionReadStatus::Done);
constexpr unsigned kEndMarker = Wire(LoggerStatus::EndMarker);
constexpr unsigned kEndOfData = Wire(LoggerStatus::EndOfData);

struct ListedSection {
  unsigned long coo = 0;
  unsigned state = 0;
  std::string crc;
  std::vector<unsigned> codes;
  unsigned ended = 0;
};

struct Listing {
  std::vector<ListedSection> sections;
  bool complete = false;  // ends with "journal end"
};

unsigned long Field(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(" " + name + "=");
  return at == std::string::npos ? 0 : std::stoul(line.substr(at + name.size() + 2));
}

Listing Parse(const std::string& out) {
  Listing l;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("section ", 0) == 0) {
      ListedSection s;
      s.coo = Field(line, "coo");
      s.state = static_cast<unsigned>(Field(line, "state"));
      s.crc = line.substr(line.find(" crc=") + 5);
      l.sections.push_back(s);
    } else if (line.rfind("cmd ", 0) == 0 && !l.sections.empty()) {
      l.sections.back().codes.push_back(static_cast<unsigned>(Field(line, "code")));
    } else if (line.rfind("end status=", 0) == 0 && !l.sections.empty()) {
      l.sections.back().ended = static_cast<unsigned>(std::stoul(line.substr(11)));
    } else if (line == "journal end") {
      l.complete = true;
    }
  }
  return l;
}

std::vector<unsigned> Widen(const std::vector<std::uint8_t>& codes) {
  return std::vector<unsigned>(codes.begin(), codes.end());
}

// A shop's journal of several sections on an in-memory device.
class ShopJournal {
 public:
  ShopJournal() : journal_(512), state_(std::make_unique<FiscalData>()) {
    state_->coo = 1000;
    state_->mfIndex[10] = 1;
    FiscalCommand opening = MakeCommand(4, {}, 1104573600);
    EXPECT_EQ(journal_.journal().Store(state_->Journal(), opening, false), SectionStoreStatus::Stored);
    day_ = std::make_unique<ShopDay>(journal_.journal(), *state_, 77);
  }

  void Documents(unsigned count, unsigned perSection) {
    EXPECT_TRUE(day_->Documents(count, perSection));
    Starts();
  }
  void RawItem(const std::vector<unsigned char>& bytes) {
    unsigned written = 0;
    ASSERT_EQ(journal_.cartridge().Writer().Write(bytes.data(), static_cast<unsigned>(bytes.size()), written), SectorWriteStatus::Written);
  }
  void NewSection() {
    FiscalCommand z = MakeCommand(5, {}, day_->Now() + 10, day_->Now() + 20);
    ASSERT_EQ(journal_.journal().Store(state_->Journal(), z, true), SectionStoreStatus::Stored);
    day_->SectionStarted();
  }
  ShopDay& Day() { return *day_; }

  // Section start sectors, in order.
  std::vector<std::uint32_t> Starts() {
    std::vector<std::uint32_t> starts;
    for (std::uint32_t n = kFirstSectionSector; n < 512; ++n)
      if (journal_.SectorBytes(n)[0] == kSectorSectionStart) starts.push_back(n);
    return starts;
  }
  const std::vector<std::vector<std::uint8_t>>& Codes() const { return day_->Codes(); }
  std::uint8_t* Sector(std::uint32_t n) { return journal_.SectorBytes(n); }
  void FixCrc(std::uint32_t n) {
    std::uint8_t* s = Sector(n);
    StoreLe16(s + kSectorBytes - 2, CCRC::CalcCRC16(s, kSectorBytes - 2));
  }

  // Saves the dump, cut to `cells` journal cells when given.
  std::string Save(const std::string& name, std::size_t cells = 0) {
    const std::string path = testing_files::ScratchPath(name);
    EXPECT_TRUE(journal_.memory().Save(path.c_str()));
    if (cells) {
      auto bytes = testing_files::ReadFile(path);
      bytes.resize(kFiscalMemoryImageSize + cells * kCellSize);
      testing_files::WriteFile(path, bytes);
    }
    return path;
  }

 private:
  MemoryJournal journal_;
  std::unique_ptr<FiscalData> state_;
  std::unique_ptr<ShopDay> day_;
};

TEST(MfdInspectCommands, JournalOfManySectionsWrittenHere) {
  ShopJournal j;
  j.Documents(60, 12);
  j.Documents(3, 100);
  const auto starts = j.Starts();
  ASSERT_EQ(starts.size(), 6u);
  ASSERT_GT(starts[1] - starts[0], 2u) << "sections of several sectors";
  const CommandsRun run = ListCommands(j.Save("shop.mfd"));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");
  const Listing l = Parse(run.console);
  EXPECT_TRUE(l.complete);
  ASSERT_EQ(l.sections.size(), 6u);
  for (unsigned i = 0; i < 6; ++i) {
    EXPECT_EQ(l.sections[i].state, kRestored) << i;
    EXPECT_EQ(l.sections[i].crc.size(), 8u) << i;
    EXPECT_EQ(l.sections[i].codes, Widen(j.Codes()[i])) << i;
    EXPECT_EQ(l.sections[i].ended, i < 5 ? kEndMarker : kEndOfData) << i;
  }
  EXPECT_EQ(l.sections[1].coo, 1012u);
}

std::vector<unsigned char> PackageRunningOn() {
  std::vector<unsigned char> package(6, 0x41);
  StoreLe16(package.data(), static_cast<std::uint16_t>((8 * 3000) << 1));
  return package;
}

// Halves the length word of the state record of the section starting in
// sector `n` (after the header's two cells) and makes the sector's CRC
// match again.
void CutStateRecord(ShopJournal& j, std::uint32_t n) {
  std::uint8_t* cell = j.Sector(n) + 2 * kCellSize;
  auto place = [](unsigned slot, unsigned& byte, unsigned& bit, unsigned& valueBit) {
    byte = slot < 7 ? 0 : 1 + (slot - 7) / 8;
    bit = slot < 7 ? 6 - slot : 7 - (slot - 7) % 8;
    valueBit = slot / 8 * 8 + (7 - slot % 8);  // bytes most significant bit first
  };
  unsigned length = 0, byte, bit, k;
  for (unsigned slot = 0; slot < 16; ++slot) {
    place(slot, byte, bit, k);
    length |= ((cell[byte] >> bit) & 1u) << k;
  }
  const unsigned shorter = length / 2;
  for (unsigned slot = 0; slot < 16; ++slot) {
    place(slot, byte, bit, k);
    cell[byte] = static_cast<std::uint8_t>((cell[byte] & ~(1u << bit)) | (((shorter >> k) & 1u) << bit));
  }
  j.FixCrc(n);
}

TEST(MfdInspectCommands, DamagedSectionsShowTheirStatusAndTheListingGoesOn) {
  // Three sections: twelve documents, the damaged one, five documents.
  struct Case {
    const char* what;
    std::function<void(ShopJournal&)> middle;   // the second section
    std::function<void(ShopJournal&)> damage;
    // Of the second section: the state read, and the end status listed
    // (the state's when it was not restored).
    SectionReadStatus state;
    unsigned ended;
  } cases[] = {
      {"a package read meets a sector with a flipped bit",
       [](ShopJournal& j) { for (int i = 0; i < 15; ++i) j.Day().Coupon(); },
       [](ShopJournal& j) { j.Sector(j.Starts()[1] + 1)[77] ^= 0x04; }, SectionReadStatus::Done,
       Wire(LoggerStatus::BadPackage)},
      {"a single command meets a sector with a flipped bit",
       [](ShopJournal& j) { for (int i = 0; i < 100; ++i) j.Day().Reading(); },
       [](ShopJournal& j) { j.Sector(j.Starts()[1] + 1)[200] ^= 0x80; }, SectionReadStatus::Done,
       Wire(LoggerStatus::DefectiveSector)},
      {"a state record cut short",
       [](ShopJournal& j) { for (int i = 0; i < 5; ++i) j.Day().Coupon(); },
       [](ShopJournal& j) { CutStateRecord(j, j.Starts()[1]); },
       SectionReadStatus::StateUndecodable, Wire(SectionReadStatus::StateUndecodable)},
      {"a package whose length runs into the next section",
       [](ShopJournal& j) {
         for (int i = 0; i < 10; ++i) j.Day().Coupon();
         j.RawItem(PackageRunningOn());
       },
       [](ShopJournal&) {}, SectionReadStatus::Done, Wire(LoggerStatus::BadPackage)},
      {"the same from the first sector of its section",
       [](ShopJournal& j) { j.RawItem(PackageRunningOn()); }, [](ShopJournal&) {},
       SectionReadStatus::Done, Wire(LoggerStatus::BadPackage)},
      {"record kind 7",
       [](ShopJournal& j) {
         for (int i = 0; i < 3; ++i) j.Day().Coupon();
         j.RawItem({0x0F});
         for (int i = 0; i < 2; ++i) j.Day().Coupon();
       },
       [](ShopJournal&) {}, SectionReadStatus::Done, Wire(LoggerStatus::InvalidRecord)},
  };
  for (const Case& c : cases) {
    ShopJournal j;
    j.Documents(12, 12);
    c.middle(j);
    j.NewSection();
    j.Documents(5, 100);
    ASSERT_EQ(j.Starts().size(), 3u) << c.what;
    c.damage(j);
    const CommandsRun run = ListCommands(j.Save("damaged.mfd"));
    EXPECT_EQ(run.exitCode, 0) << c.what;
    const Listing l = Parse(run.console);
    EXPECT_TRUE(l.complete) << c.what;
    ASSERT_EQ(l.sections.size(), 3u) << c.what << "\n" << run.console;
    EXPECT_EQ(l.sections[0].codes, Widen(j.Codes()[0])) << c.what;
    EXPECT_EQ(l.sections[0].ended, kEndMarker) << c.what;
    EXPECT_EQ(l.sections[1].state, Wire(c.state)) << c.what;
    const bool restored = c.state == SectionReadStatus::Done;
    EXPECT_EQ(l.sections[1].crc == "-", !restored) << c.what;
    EXPECT_EQ(l.sections[1].ended, c.ended) << c.what;
    if (!restored) {
      EXPECT_TRUE(l.sections[1].codes.empty()) << c.what;
    }
    // The section after the damaged one is listed whole, once.
    EXPECT_EQ(l.sections[2].state, kRestored) << c.what;
    EXPECT_EQ(l.sections[2].codes, Widen(j.Codes()[2])) << c.what;
    EXPECT_EQ(l.sections[2].ended, kEndOfData) << c.what;
  }
}

TEST(MfdInspectCommands, DumpCutInsideAStateRecordEndsTheListing) {
  ShopJournal j;
  j.Documents(24, 12);
  const auto starts = j.Starts();
  ASSERT_EQ(starts.size(), 3u);
  // Keep the last section's header cells and the first cell of its state.
  const CommandsRun run = ListCommands(j.Save("cut.mfd", starts[2] * kCellsPerSector + 3));
  EXPECT_EQ(run.exitCode, 0);
  const Listing l = Parse(run.console);
  EXPECT_TRUE(l.complete);
  ASSERT_EQ(l.sections.size(), 3u);
  EXPECT_EQ(l.sections[1].ended, kEndMarker);
  EXPECT_EQ(l.sections[2].state, Wire(SectionReadStatus::EndOfData));
  EXPECT_EQ(l.sections[2].crc, "-");
  EXPECT_TRUE(l.sections[2].codes.empty());
  EXPECT_EQ(l.sections[2].ended, Wire(SectionReadStatus::EndOfData));
}

}  // namespace
}  // namespace teskmfd
