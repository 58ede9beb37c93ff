// What the public header tells of a dump without replaying it (its cartridge
// and fiscal memory), and what a replay's damage cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/replay_run_support.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::testing_replay {
namespace {

std::string Example(const std::string& name) {
  return std::string(TESKMFD_BINARY_DIR) + "/examples/" + name + ".mfd";
}

std::string Damaged(const std::string& name) {
  return std::string(TESKMFD_TEST_DATA) + "/damage/" + name;
}

// The COO of every document header of a print ("...COO:nnnnnn" ending a line).
std::vector<long> HeaderCoos(const std::string& print) {
  std::vector<long> coos;
  for (std::size_t at = print.find("COO:"); at != std::string::npos; at = print.find("COO:", at + 1)) {
    if (at + 12 > print.size() || print.compare(at + 10, 2, "\r\n") != 0) continue;
    const std::string digits = print.substr(at + 4, 6);
    if (digits.find_first_not_of("0123456789") == std::string::npos) coos.push_back(std::stol(digits));
  }
  return coos;
}

TEST(JournalInfo, CartridgeAndFiscalMemoryOfAnExample) {
  const JournalSource shop = JournalSource::File(Example("shop"));
  const CartridgeInfo c = ReadCartridge(shop);
  EXPECT_TRUE(c.opened);
  EXPECT_TRUE(c.hasImage);
  EXPECT_EQ(c.dumpBytes, ReadBytes(Example("shop")).size());
  EXPECT_EQ(c.sectors, (c.dumpBytes - 524288) / 256);
  EXPECT_GE(c.status, 3u);
  EXPECT_EQ(c.serialNumber, "MFD050100000012345");
  EXPECT_EQ(c.printer.serialNumber, "BV050100000000012345");
  EXPECT_EQ(c.printer.brand, "ECFBRASIL");
  EXPECT_EQ(c.printer.model, "FS-2100 TH");

  const FiscalMemoryInfo fm = ReadFiscalMemory(shop);
  EXPECT_TRUE(fm.opened);
  EXPECT_TRUE(fm.hasPrinter);
  EXPECT_EQ(fm.printer.serialNumber, c.printer.serialNumber);
  EXPECT_EQ(fm.damagedCells, 0u);
  ASSERT_EQ(fm.areas.size(), 6u);
  for (const FiscalMemoryArea& a : fm.areas) EXPECT_EQ(a.used + a.damaged + a.empty, a.cells) << a.name;

  // One cell of the main area spoiled.
  std::string bytes = ReadBytes(Example("shop"));
  bytes[2048 + 5] = static_cast<char>(bytes[2048 + 5] ^ 0x40);
  const FiscalMemoryInfo spoiled = ReadFiscalMemory(JournalSource::Memory(bytes.data(), bytes.size()));
  EXPECT_EQ(spoiled.damagedCells, 1u);
  EXPECT_EQ(spoiled.areas[2].damaged, 1u);

  // Not a dump.
  const std::string text = "just text\n";
  const CartridgeInfo none = ReadCartridge(JournalSource::Memory(text.data(), text.size()));
  EXPECT_FALSE(none.hasImage);
  EXPECT_LT(none.status, 3u);
  EXPECT_FALSE(ReadCartridge(JournalSource::File("/nonexistent/journal.mfd")).opened);
}

TEST(JournalInfo, DamageTellsTheCooNumbersItCost) {
  struct Case {
    const char* fixture;
    DamageKind kind;
    std::uint32_t sector;
    std::uint32_t coo;        // the last one replayed before the damage
    bool resumed;
    std::uint32_t nextCoo;    // the header COO of the section the replay went on with
  } const cases[] = {
      {"shop_s20_type2_crcok.mfd", DamageKind::kHiddenSection, 20, 36, true, 74},
      {"shop_s16_type5_crcok.mfd", DamageKind::kSectorCrc, 16, 19, true, 36},
      {"shop_s6_typebit.mfd", DamageKind::kHiddenSection, 6, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    StringLineSink document;
    const ReplayResult r =
        Replay(JournalSource::File(Damaged(c.fixture)), Selection::WholeJournal(), document, nullptr);
    ASSERT_EQ(r.damage.size(), 1u);
    const ReplayDamage& d = r.damage[0];
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.sector, c.sector);
    EXPECT_EQ(d.coo, c.coo);
    EXPECT_EQ(d.resumed, c.resumed);
    EXPECT_EQ(d.nextCoo, c.nextCoo);
    EXPECT_EQ(r.lastCoo, 103u);
    // Printed: every COO up to the damage and from the section it went on
    // with; none between.
    const std::uint32_t first = d.documentCut ? d.coo : d.coo + 1;
    const std::vector<long> printed = HeaderCoos(document.text);
    for (const long coo : printed)
      EXPECT_FALSE(coo >= static_cast<long>(first) && coo <= static_cast<long>(d.nextCoo)) << coo;
    for (long coo = 1; coo < static_cast<long>(first); ++coo)
      EXPECT_NE(std::find(printed.begin(), printed.end(), coo), printed.end()) << coo;
    EXPECT_NE(std::find(printed.begin(), printed.end(), static_cast<long>(d.nextCoo) + 1),
              printed.end());
  }
  // A mistyped sector's data were replayed: nothing lost, nothing resumed.
  StringLineSink document;
  const ReplayResult mistyped = Replay(JournalSource::File(Damaged("shop_s10_type0_crcok.mfd")),
                                       Selection::WholeJournal(), document, nullptr);
  ASSERT_EQ(mistyped.damage.size(), 1u);
  EXPECT_EQ(mistyped.damage[0].kind, DamageKind::kMistypedSector);
  EXPECT_FALSE(mistyped.damage[0].resumed);
}

}  // namespace
}  // namespace teskmfd::testing_replay
