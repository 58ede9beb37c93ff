#include "storage/flash_device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "storage/test_files.h"

namespace teskmfd {
namespace {

using testing_files::ReadFile;
using testing_files::ScratchPath;
using testing_files::WriteFile;

// A dump of `size` bytes: byte i of the file is (i * 7 + 3) & 0x7F, so cells
// read as written and every byte is distinct from the erased value.
std::vector<std::uint8_t> PatternDump(std::size_t size) {
  std::vector<std::uint8_t> d(size);
  for (std::size_t i = 0; i < size; ++i) d[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0x7F);
  return d;
}

bool IsErasedCell(const SFlashCell& c) {
  for (auto b : c.bytes)
    if (b != 0xFF) return false;
  return true;
}

TEST(FlashFile, CellCountDeviceSizeAndStatusFollowFileSize) {
  struct Case {
    std::size_t fileSize;
    std::uint32_t cells, deviceSize;
    CartridgeStatus status;
  };
  const Case cases[] = {
      {kFiscalMemoryImageSize + 8 * 100, 100, 192, CartridgeStatus::Usable},
      {kFiscalMemoryImageSize + 8 * 64 + 5, 64, 160,
       CartridgeStatus::Usable},  // trailing partial cell ignored
      {kFiscalMemoryImageSize + 8 * 32, 32, 128, CartridgeStatus::Usable},
      {kFiscalMemoryImageSize + 7, 0, 96, CartridgeStatus::NoDevice},
      {kFiscalMemoryImageSize, 0, 96, CartridgeStatus::NoDevice},
      {1000, 0, 96, CartridgeStatus::NoDevice},
      {0, 0, 96, CartridgeStatus::NoDevice},
  };
  for (const auto& c : cases) {
    const std::string path = ScratchPath("size.mfd");
    WriteFile(path, PatternDump(c.fileSize));
    CFlashFile dev(path.c_str());
    EXPECT_EQ(dev.Init(), c.deviceSize) << "file size " << c.fileSize;
    EXPECT_EQ(dev.CellCount(), c.cells) << "file size " << c.fileSize;
    EXPECT_EQ(dev.GetSize(), c.deviceSize) << "file size " << c.fileSize;
    EXPECT_EQ(dev.GetStatus(), c.status) << "file size " << c.fileSize;
  }
}

TEST(FlashFile, ReadsCellsFromAfterFiscalMemoryAndErasedBeyond) {
  const std::string path = ScratchPath("read.mfd");
  const auto dump = PatternDump(kFiscalMemoryImageSize + 8 * 100);
  WriteFile(path, dump);
  CFlashFile dev(path.c_str());
  ASSERT_EQ(dev.Init(), 192u);

  for (std::uint32_t cell : {0u, 1u, 57u, 99u}) {
    SFlashCell c;
    ASSERT_TRUE(dev.Read(cell, c));
    EXPECT_EQ(0, std::memcmp(c.bytes, &dump[kFiscalMemoryImageSize + 8 * cell], 8)) << cell;
  }
  for (std::uint32_t cell : {100u, 150u, 191u, 192u, 0xFFFFFFFFu}) {
    SFlashCell c{};
    ASSERT_TRUE(dev.Read(cell, c));
    EXPECT_TRUE(IsErasedCell(c)) << cell;
  }
  // A block read straddling the last cell: cells in the file, then erased ones.
  SFlashCell block[40];
  ASSERT_TRUE(dev.Read(80, block, 40));
  for (unsigned i = 0; i < 40; ++i) {
    if (80 + i < 100)
      EXPECT_EQ(0, std::memcmp(block[i].bytes, &dump[kFiscalMemoryImageSize + 8 * (80 + i)], 8));
    else
      EXPECT_TRUE(IsErasedCell(block[i])) << i;
  }
}

// Reads go through a window over the file: sweeps forward and backward
// sector by sector (the window grows), random jumps (it restarts small),
// blocks across the window's edges, and the last cells of a file whose size
// is not a whole number of sectors, must all give the file's bytes.
TEST(FlashFile, WindowedReadsGiveTheFileBytesInAnyOrder) {
  const std::string path = ScratchPath("window.mfd");
  const std::uint32_t cells = 3 * CFlashFile::kWindowMaxCells + 1000;  // past three windows
  auto dump = PatternDump(kFiscalMemoryImageSize + 8ull * cells + 3);
  for (std::size_t i = kFiscalMemoryImageSize; i < dump.size(); ++i)
    dump[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  WriteFile(path, dump);
  CFlashFile dev(path.c_str());
  ASSERT_EQ(dev.Init(), cells / 32 * 32 + 96);

  auto expectCells = [&](std::uint32_t first, unsigned count, const char* what) {
    std::vector<SFlashCell> got(count);
    ASSERT_TRUE(dev.Read(first, got.data(), count));
    for (unsigned i = 0; i < count; ++i) {
      const std::uint64_t c = static_cast<std::uint64_t>(first) + i;
      if (c < cells)
        ASSERT_EQ(0, std::memcmp(got[i].bytes, &dump[kFiscalMemoryImageSize + 8 * c], 8))
            << what << " cell " << c;
      else
        ASSERT_TRUE(IsErasedCell(got[i])) << what << " cell " << c;
    }
  };
  for (std::uint32_t s = 0; s * 32 < cells + 96; ++s) expectCells(s * 32, 32, "forward");
  for (std::uint32_t s = (cells + 95) / 32 + 1; s-- > 0;) expectCells(s * 32, 32, "backward");
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    const std::uint32_t first = static_cast<std::uint32_t>(rng() % (cells + 200));
    const unsigned count = i % 3 == 0 ? static_cast<unsigned>(rng() % 70000) : 1 + rng() % 64;
    expectCells(first, count, "random");
  }
  // Single cells either side of every window edge the sweeps could leave.
  for (std::uint32_t edge = CFlashFile::kWindowMinCells; edge < cells; edge += CFlashFile::kWindowMinCells) {
    expectCells(edge - 1, 1, "before an edge");
    expectCells(edge, 1, "at an edge");
  }
}

// A file cut shorter after it was opened: the cells it no longer holds read
// as erased, the others as before.
TEST(FlashFile, FileCutAfterOpeningReadsErasedPastItsNewEnd) {
  const std::string path = ScratchPath("cut.mfd");
  const auto dump = PatternDump(kFiscalMemoryImageSize + 8 * 2000);
  WriteFile(path, dump);
  CFlashFile dev(path.c_str());
  ASSERT_EQ(dev.Init(), 1984u + 96u);
  WriteFile(path, std::vector<std::uint8_t>(dump.begin(), dump.begin() + kFiscalMemoryImageSize + 8 * 700 + 5));
  std::vector<SFlashCell> got(2000);
  ASSERT_TRUE(dev.Read(0, got.data(), 2000));
  for (std::uint32_t c = 0; c < 2000; ++c) {
    if (c < 700)
      ASSERT_EQ(0, std::memcmp(got[c].bytes, &dump[kFiscalMemoryImageSize + 8 * c], 8)) << c;
    else
      ASSERT_TRUE(IsErasedCell(got[c])) << c;
  }
  SFlashCell one;
  ASSERT_TRUE(dev.Read(1500, one));
  EXPECT_TRUE(IsErasedCell(one));
  ASSERT_TRUE(dev.Read(699, one));
  EXPECT_EQ(0, std::memcmp(one.bytes, &dump[kFiscalMemoryImageSize + 8 * 699], 8));
}

TEST(FlashFile, WriteChecksTheFlashRuleAndNeverChangesTheFile) {
  const std::string path = ScratchPath("write.mfd");
  auto dump = PatternDump(kFiscalMemoryImageSize + 8 * 4);
  std::memset(&dump[kFiscalMemoryImageSize + 8 * 1], 0xFF, 8);      // cell 1 erased
  std::memset(&dump[kFiscalMemoryImageSize + 8 * 2], 0xFF, 8);      // cell 2 erased but
  dump[kFiscalMemoryImageSize + 8 * 2 + 5] = 0x00;                  //   byte 5 programmed
  WriteFile(path, dump);
  CFlashFile dev(path.c_str());
  ASSERT_NE(dev.Init(), 0u);

  SFlashCell in = {{0xFF, 1, 2, 3, 4, 5, 6, 7}};
  EXPECT_TRUE(dev.Write(1, in));
  EXPECT_EQ(in.bytes[0], 0x7F);  // the caller's cell gets its written mark
  SFlashCell back;
  dev.Read(1, back);
  EXPECT_TRUE(IsErasedCell(back));  // the read-only file still holds the erased cell

  SFlashCell again = {{0xFF, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_FALSE(dev.Write(0, again));  // written cell
  EXPECT_FALSE(dev.Write(2, again));  // one byte already programmed
  SFlashCell beyond = {{0xFF, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_FALSE(dev.Write(4, beyond));  // past the cells, though inside the device
  EXPECT_EQ(beyond.bytes[0], 0xFF);    // refused before touching the caller's cell

  SFlashCell two[2] = {{{0xFF}}, {{0xFF}}};
  EXPECT_FALSE(dev.Write(1, two, 2));  // cell 1 passes, cell 2 refuses
  EXPECT_TRUE(dev.Erase(0, 3));
  EXPECT_TRUE(dev.IsCartridgeProtected());
  EXPECT_EQ(ReadFile(path), dump);
}

TEST(FlashFile, MissingFileFailsSilentlyAndKeepsCellCount) {
  const std::string path = ScratchPath("vanishing.mfd");
  WriteFile(path, PatternDump(kFiscalMemoryImageSize + 8 * 40));
  CFlashFile dev(path.c_str());
  ASSERT_EQ(dev.Init(), 128u);

  // Init reopens: a grown file gives the new size.
  WriteFile(path, PatternDump(kFiscalMemoryImageSize + 8 * 70));
  EXPECT_EQ(dev.Init(), 160u);

  // The device reports the failure; the message is the replay's to print.
  std::remove(path.c_str());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(dev.Init(), 0u);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(dev.CellCount(), 70u);
  SFlashCell c{};
  EXPECT_TRUE(dev.Read(3, c));  // no stream: reads still succeed, as erased cells
  EXPECT_TRUE(IsErasedCell(c));

  CFlashFile never(ScratchPath("does_not_exist.mfd").c_str());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(never.Init(), 0u);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(never.GetStatus(), CartridgeStatus::NoDevice);
}

TEST(FlashMemory, ProgrammingRuleAndSaveAsDump) {
  CFlashMemory mem(70);
  EXPECT_EQ(mem.Init(), 70u);
  EXPECT_EQ(mem.GetStatus(), CartridgeStatus::Usable);
  EXPECT_FALSE(mem.IsCartridgeProtected());

  SFlashCell a = {{0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
  EXPECT_TRUE(mem.Write(5, a));
  EXPECT_EQ(a.bytes[0], 0x7F);
  SFlashCell b = {{0x80, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_FALSE(mem.Write(5, b));   // already written
  EXPECT_FALSE(mem.Write(70, b));  // outside the device
  SFlashCell back;
  mem.Read(5, back);
  EXPECT_EQ(0, std::memcmp(back.bytes, a.bytes, 8));
  mem.Read(70, back);
  EXPECT_TRUE(IsErasedCell(back));

  // Byte-wise rule: a programmed byte in the middle stops the write there.
  mem.CellBytes()[8 * 6 + 3] = 0x00;
  SFlashCell c = {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}};
  EXPECT_FALSE(mem.Write(6, c));
  mem.Read(6, back);
  const std::uint8_t partial[8] = {0x01, 0x02, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(back.bytes, partial, 8));

  EXPECT_TRUE(mem.Erase(6, 6));
  EXPECT_TRUE(mem.Write(6, c));
  EXPECT_FALSE(mem.Erase(60, 70));

  mem.FiscalMemoryImage()[0] = 0x12;
  mem.FiscalMemoryImage()[kFiscalMemoryImageSize - 1] = 0x34;
  const std::string path = ScratchPath("memory.mfd");
  ASSERT_TRUE(mem.Save(path.c_str()));
  const auto file = ReadFile(path);
  ASSERT_EQ(file.size(), kFiscalMemoryImageSize + 70u * 8);
  EXPECT_EQ(file[0], 0x12);
  EXPECT_EQ(file[kFiscalMemoryImageSize - 1], 0x34);

  CFlashFile dev(path.c_str());
  ASSERT_EQ(dev.Init(), 64u + 96u);
  for (std::uint32_t cell = 0; cell < 70; ++cell) {
    SFlashCell x, y;
    mem.Read(cell, x);
    dev.Read(cell, y);
    EXPECT_EQ(0, std::memcmp(x.bytes, y.bytes, 8)) << cell;
  }
  EXPECT_FALSE(mem.Save(ScratchPath("no_such_dir/x.mfd").c_str()));
}

}  // namespace
}  // namespace teskmfd
