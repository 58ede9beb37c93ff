#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/journal_status.h"
#include "storage/cartridge.h"
#include "storage/journal_builder.h"
#include "storage/test_files.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

using test_support::ToolRun;

// mfdinspect with `args`.
ToolRun Inspect(const std::vector<std::string>& args) {
  std::vector<std::string> line = {test_support::Tool("mfdinspect")};
  line.insert(line.end(), args.begin(), args.end());
  return test_support::RunCommand(line);
}

std::string ReadText(const std::string& path) {
  const auto b = testing_files::ReadFile(path);
  return std::string(b.begin(), b.end());
}

TEST(MfdInspectSectors, FixturesGiveTheirListings) {
  for (const char* name : {"a_generic", "a2_journal_end", "b_sales"}) {
    const std::string base = std::string(TESKMFD_TEST_DATA) + "/journals/" + name;
    const std::string expected = ReadText(base + ".sectors");
    ASSERT_FALSE(expected.empty()) << name;
    const ToolRun run = Inspect({"sectors", base + ".mfd"});
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(run.console, expected) << name;
    EXPECT_EQ(run.errors, "") << name;
  }
}

TEST(MfdInspectSectors, DumpWrittenHereListsEveryKindOfSector) {
  // Sectors: 0-2 serial copies, 3-5 information, 6-8 a first section (its
  // last sector closed by the new section), 9 a second section, 10 written
  // over with a bad CRC (defective, sector 11 being written), 11 still open
  // without CRC (sector 12 erased), 12 defective (erased, with the written
  // sector 13 after it), 13 of the never-written type; the file has 14
  // sectors and the device three more erased ones.
  CFlashMemory mem(14 * kCellsPerSector);
  for (std::uint32_t n = 0; n < 6; ++n) PutSector(mem, n, n < 3 ? 0 : 1);
  {
    CMFDSector w;
    w.Init(&mem, true);
    ASSERT_TRUE(w.StartWriteSection(false));
    ASSERT_TRUE(WriteRecord(w, RecordBytes(1, 600)));  // sectors 6-8
    ASSERT_TRUE(w.StartWriteSection(true));
    ASSERT_EQ(w.GetSectorNumber(), 9u);
    ASSERT_TRUE(WriteRecord(w, RecordBytes(2, 249)));  // fills sector 9, closes it
    ASSERT_TRUE(WriteRecord(w, RecordBytes(3, 249)));  // fills sector 10
    ASSERT_TRUE(WriteRecord(w, RecordBytes(4, 20)));   // sector 11, open
  }
  SectorBytes(mem, 10)[100] ^= 0x08;
  PutSector(mem, 13, 2);
  const std::string path = testing_files::ScratchPath("kinds.mfd");
  ASSERT_TRUE(mem.Save(path.c_str()));

  const int types[] = {0, 0, 0, 1, 1, 1, 3, 4, 4, 3, 6, 4, 6, 2, 5, 5, 5};
  std::string expected;
  for (unsigned n = 0; n < sizeof types / sizeof types[0]; ++n)
    expected += "sector " + std::to_string(n) + " type " + std::to_string(types[n]) + "\n";
  const ToolRun run = Inspect({"sectors", path});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.console, expected);
}

TEST(MfdInspectSectors, ShortFilesAndErrors) {
  // No cells: only the device's three erased sectors.
  const std::string small = testing_files::ScratchPath("small.mfd");
  testing_files::WriteFile(small, Bytes(1000, 0x00));
  ToolRun run = Inspect({"sectors", small});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.console, "sector 0 type 5\nsector 1 type 5\nsector 2 type 5\n");

  run = Inspect({"sectors", testing_files::ScratchPath("missing.mfd")});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.console, "");
  ASSERT_FALSE(run.errors.empty());
  EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;  // one line

  const std::vector<std::vector<std::string>> bad = {
      {}, {"sectors"}, {"sectors", "a", "b"}, {"nosuchverb", "x"}};
  for (const auto& args : bad) {
    SCOPED_TRACE(args.empty() ? "no arguments"
                              : args[0] + " and " + std::to_string(args.size() - 1) + " more");
    run = Inspect(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.console, "");
    EXPECT_FALSE(run.errors.empty());
  }
}

// The usage names every status the commands listing prints, from their lists.
TEST(MfdInspectUsage, NamesTheStatusesOfTheCommandsListing) {
  const ToolRun run = Inspect({});
  EXPECT_EQ(run.exitCode, 2);
  auto named = [&](auto status) {
    char line[64];
    std::snprintf(line, sizeof line, "\n  %2u %s\n", static_cast<unsigned>(Wire(status)),
                  ToString(status));
    return run.errors.find(line) != std::string::npos;
  };
  const std::size_t state = run.errors.find("state=");
  const std::size_t end = run.errors.find("end status=");
  ASSERT_NE(state, std::string::npos) << run.errors;
  ASSERT_NE(end, std::string::npos) << run.errors;
  EXPECT_LT(state, end);
  for (const SectionReadStatus s : status_list::All<SectionReadStatus>())
    EXPECT_TRUE(named(s)) << s;
  for (const LoggerStatus s : status_list::All<LoggerStatus>()) EXPECT_TRUE(named(s)) << s;
}

// The shared fixtures come from an independent writer: the cartridge areas
// and the first records of the first section read as they were written.
TEST(FixtureJournals, CartridgeAreasAndFirstSectionRecords) {
  for (const char* name : {"a_generic", "a2_journal_end", "b_sales"}) {
    const std::string path = std::string(TESKMFD_TEST_DATA) + "/journals/" + name + ".mfd";
    MFD m;
    EXPECT_EQ(m.Init(kMFDDeviceFile, path.c_str()),
              CartridgeStatus::UsableNearlyFull) << name;  // small journals
    char serial[21] = {};
    ASSERT_TRUE(m.GetCartridgeSerialNumber(reinterpret_cast<unsigned char*>(serial), 20)) << name;
    EXPECT_STREQ(serial, "MFD0805000000007788 ") << name;
    unsigned char info[89];
    EXPECT_TRUE(m.GetCartridgeInfo(info, 89)) << name;

    CMFDSector& r = m.Reader();
    ASSERT_EQ(r.SetReadSection(6), SectionMoveStatus::SectionFound) << name;
    unsigned char header[9];
    unsigned count = 0;
    ASSERT_EQ(r.Read(header, 9, count), SectorReadStatus::Done) << name;
    EXPECT_EQ(LoadLe32(header), 100u) << name;  // COO
    EXPECT_EQ(header[8], 1) << name;            // user
    ASSERT_EQ(r.ResyncRead(), SectorReadStatus::Done) << name;
    unsigned char length[2];
    ASSERT_EQ(r.Read(length, 2, count), SectorReadStatus::Done) << name;
    Bytes state(LoadLe16(length));
    ASSERT_GT(state.size(), 0u) << name;
    ASSERT_EQ(r.Read(state.data(), static_cast<unsigned>(state.size()), count), SectorReadStatus::Done) << name;
    EXPECT_EQ(count, state.size()) << name;
    EXPECT_EQ(r.ResyncRead(), SectorReadStatus::Done) << name;
    m.Exit();
  }
}

}  // namespace
}  // namespace teskmfd
