#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "storage/cartridge.h"
#include "storage/journal_builder.h"
#include "storage/test_files.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

ToolRun Inspect(const std::string& args) {
  const std::string errPath = testing_files::ScratchPath("stderr.txt");
  const std::string cmd = std::string(TESKMFD_BINARY_DIR) + "/mfdinspect " + args + " 2>" + errPath;
  ToolRun run{-1, {}, {}};
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return run;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  const int status = ::pclose(p);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto err = testing_files::ReadFile(errPath);
  run.err.assign(err.begin(), err.end());
  return run;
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
    const ToolRun run = Inspect("sectors " + base + ".mfd");
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(run.out, expected) << name;
    EXPECT_EQ(run.err, "") << name;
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
  const ToolRun run = Inspect("sectors " + path);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, expected);
}

TEST(MfdInspectSectors, ShortFilesAndErrors) {
  // No cells: only the device's three erased sectors.
  const std::string small = testing_files::ScratchPath("small.mfd");
  testing_files::WriteFile(small, Bytes(1000, 0x00));
  ToolRun run = Inspect("sectors " + small);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "sector 0 type 5\nsector 1 type 5\nsector 2 type 5\n");

  run = Inspect("sectors " + testing_files::ScratchPath("missing.mfd"));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line

  for (const char* bad : {"", "sectors", "sectors a b", "nosuchverb x"}) {
    run = Inspect(bad);
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_EQ(run.out, "") << bad;
    EXPECT_FALSE(run.err.empty()) << bad;
  }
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
