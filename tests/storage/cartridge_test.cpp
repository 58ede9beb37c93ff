#include "storage/cartridge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "storage/journal_builder.h"
#include "storage/test_files.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

const Bytes kSerial = {'M', 'F', 'D', '-', '0', '0', '1', '2', '3', '4',
                       '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E'};

Bytes Identification() { return RecordBytes(89, 89); }

// Writes the serial number record into serial copy `copy`.
void PutSerial(CFlashMemory& mem, unsigned copy, const Bytes& serial = kSerial) {
  CMFDSector s;
  s.Init(&mem, false);
  ASSERT_TRUE(s.JumpSector(copy));
  ASSERT_EQ(s.Open(kSectorSerialNumber), SectorWriteStatus::Written);
  unsigned written = 0;
  ASSERT_EQ(s.Write(serial.data(), static_cast<unsigned>(serial.size()), written), SectorWriteStatus::Written);
  ASSERT_EQ(s.Close(), SectorWriteStatus::Written);
}

// A cartridge with both areas in all three copies and `written` cells of
// journal (written marks only) from sector 6 on.
std::unique_ptr<CFlashMemory> Cartridge(std::uint32_t cells, std::uint32_t written = 0) {
  auto mem = std::make_unique<CFlashMemory>(cells);
  for (unsigned copy = 0; copy < 3; ++copy) PutSerial(*mem, copy);
  const Bytes id = Identification();
  CMFDSector s;
  s.Init(mem.get(), false);
  for (unsigned copy = 0; copy < 3; ++copy) {
    s.JumpSector(3 + copy);
    s.Open(kSectorCartridgeInfo);
    unsigned n = 0;
    s.Write(id.data(), 89, n);
    s.Close();
  }
  for (std::uint32_t cell = kFirstSectionCell; cell < kFirstSectionCell + written; ++cell)
    mem->CellBytes()[cell * kCellSize] = 0;
  return mem;
}

TEST(Cartridge, StatusWithoutAUsableDevice) {
  MFD m;
  EXPECT_EQ(m.GetCartridgeStatus(), CartridgeStatus::NoDevice);  // before Init
  EXPECT_EQ(m.InitWithDevice(kMFDDeviceFile, std::make_unique<CFlashMemory>(0)),
            CartridgeStatus::NoDevice);

  // A file that does not open: the device failed, and nothing is printed
  // (the replay prints the message).
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(m.Init(kMFDDeviceFile, testing_files::ScratchPath("missing.mfd").c_str()),
            CartridgeStatus::NoDevice);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(m.DeviceFailed());

  // No longer than the fiscal memory image: no cells.
  const std::string small = testing_files::ScratchPath("small.mfd");
  testing_files::WriteFile(small, Bytes(kFiscalMemoryImageSize, 0xFF));
  EXPECT_EQ(m.Init(kMFDDeviceFile, small.c_str()), CartridgeStatus::NoDevice);
  EXPECT_FALSE(m.DeviceFailed());
  EXPECT_EQ(m.FreeSpace(), 0u);  // the device's phantom sectors hold no journal
  m.Exit();
  EXPECT_EQ(m.GetDevice(), nullptr);
  EXPECT_EQ(m.GetCartridgeStatus(), CartridgeStatus::NoDevice);
  EXPECT_EQ(m.FreeSpace(), 0u);
  unsigned char b;
  EXPECT_FALSE(m.GetCartridgeSerialNumber(&b, 1));
}

TEST(Cartridge, StatusFromTheAreas) {
  struct Case {
    const char* what;
    void (*damage)(CFlashMemory&);
    CartridgeStatus status;
  };
  const Case cases[] = {
      {"all copies good", [](CFlashMemory&) {}, CartridgeStatus::Usable},
      {"serial sectors erased",
       [](CFlashMemory& m) { std::memset(m.CellBytes(), 0xFF, 3 * kSectorBytes); },
       CartridgeStatus::NoSerialNumber},
      {"serial copies of the wrong type",
       [](CFlashMemory& m) {
         for (unsigned n = 0; n < 3; ++n) PutSector(m, n, 4);
       },
       CartridgeStatus::NoSerialNumber},
      {"information sectors erased",
       [](CFlashMemory& m) { std::memset(SectorBytes(m, 3), 0xFF, 3 * kSectorBytes); },
       CartridgeStatus::NoCartridgeInfo},
      {"only the last information copy left",
       [](CFlashMemory& m) { std::memset(SectorBytes(m, 3), 0xFF, 2 * kSectorBytes); },
       CartridgeStatus::Usable},
      {"serial copies 0 and 1 defective",
       [](CFlashMemory& m) {
         SectorBytes(m, 0)[20] ^= 0x01;
         SectorBytes(m, 1)[20] ^= 0x01;
       },
       CartridgeStatus::Usable},
      {"all serial copies defective",
       [](CFlashMemory& m) {
         for (unsigned n = 0; n < 3; ++n) SectorBytes(m, n)[9] ^= 0x10;
       },
       CartridgeStatus::NoSerialNumber},
  };
  for (const auto& c : cases) {
    auto mem = Cartridge(32 * 2000);
    c.damage(*mem);
    MFD m;
    EXPECT_EQ(m.InitWithDevice(kMFDDeviceFile, std::move(mem)), c.status) << c.what;
    m.Exit();
  }
}

TEST(Cartridge, SerialNumberFromTheFirstCleanCopy) {
  auto mem = Cartridge(32 * 2000);
  Bytes third = kSerial;
  third[19] = 'Z';
  std::memset(SectorBytes(*mem, 2), 0xFF, kSectorBytes);
  PutSerial(*mem, 2, third);
  SectorBytes(*mem, 0)[30] ^= 0x04;  // copies 0 and 1 defective
  SectorBytes(*mem, 1)[200] ^= 0x80;
  MFD m;
  ASSERT_EQ(m.InitWithDevice(kMFDDeviceFile, std::move(mem)), CartridgeStatus::Usable);
  Bytes got(20);
  ASSERT_TRUE(m.GetCartridgeSerialNumber(got.data(), 20));
  EXPECT_EQ(got, third);
  Bytes info(89);
  ASSERT_TRUE(m.GetCartridgeInfo(info.data(), 89));
  EXPECT_EQ(info, Identification());
  m.Exit();
}

TEST(Cartridge, StatusFromFreeSpace) {
  struct Case {
    std::uint32_t free;
    CartridgeStatus status;
  };
  const std::uint32_t kCells = 330080;  // size / 33 = 10002
  const Case cases[] = {
      {20000, CartridgeStatus::Usable},
      {10002, CartridgeStatus::Usable},
      {10001, CartridgeStatus::UsableLowSpace},
      {9000, CartridgeStatus::UsableLowSpace},
      {8192, CartridgeStatus::UsableLowSpace},
      {8191, CartridgeStatus::UsableVeryLowSpace},
      {5000, CartridgeStatus::UsableVeryLowSpace},
      {4096, CartridgeStatus::UsableVeryLowSpace},
      {4095, CartridgeStatus::UsableNearlyFull},
      {200, CartridgeStatus::UsableNearlyFull},
  };
  for (const auto& c : cases) {
    auto mem = Cartridge(kCells, kCells - kFirstSectionCell - c.free);
    MFD m;
    EXPECT_EQ(m.InitWithDevice(kMFDDeviceFile, std::move(mem)), c.status) << c.free;
    EXPECT_EQ(m.FreeSpace(), c.free);
    m.Exit();
  }
}

TEST(Cartridge, FreeSpaceFromTheReaderCursor) {
  MFD m;
  ASSERT_EQ(m.InitWithDevice(kMFDDeviceFile, Cartridge(32 * 1000, 32 * 10 + 7)),
            CartridgeStatus::Usable);
  EXPECT_EQ(m.FreeSpace(), 32u * 1000 - (kFirstSectionCell + 32 * 10 + 7));
  ASSERT_TRUE(m.Reader().SetReadSector(10));  // fully written (by marks)
  EXPECT_EQ(m.FreeSpaceFromRead(), 32u * (1000 - 11));
  ASSERT_TRUE(m.Reader().SetReadSector(16));  // 7 leading written cells
  EXPECT_EQ(m.FreeSpaceFromRead(), 32u * (1000 - 17) + 25);
  m.Exit();
}

TEST(Cartridge, SetCartridgeInfoWritesThreeCopiesAndReportsFailures) {
  auto mem = std::make_unique<CFlashMemory>(32 * 100);
  for (unsigned copy = 0; copy < 3; ++copy) PutSerial(*mem, copy);
  CFlashMemory* raw = mem.get();
  MFD m;
  ASSERT_EQ(m.InitWithDevice(kMFDDeviceFile, std::move(mem)), CartridgeStatus::NoCartridgeInfo);
  const Bytes id = Identification();
  EXPECT_EQ(m.SetCartridgeInfo(id.data(), 89), 0);
  // 100 sectors: little free space.
  EXPECT_EQ(m.GetCartridgeStatus(), CartridgeStatus::UsableNearlyFull);
  for (unsigned n = 3; n < 6; ++n) {
    EXPECT_TRUE(SectorCrcGood(*raw, n)) << n;
    EXPECT_EQ(m.Reader().GetSectorType(n), 1) << n;
  }
  Bytes got(89);
  ASSERT_TRUE(m.GetCartridgeInfo(got.data(), 89));
  EXPECT_EQ(got, id);
  EXPECT_EQ(m.SetCartridgeInfo(id.data(), 89), 7);  // written already: every copy fails

  // Copy 1 cannot be programmed: only its bit is set.
  std::memset(SectorBytes(*raw, 3), 0xFF, 3 * kSectorBytes);
  SectorBytes(*raw, 4)[8 * 3] = 0x00;
  EXPECT_EQ(m.SetCartridgeInfo(id.data(), 89), 2);
  ASSERT_TRUE(m.GetCartridgeInfo(got.data(), 89));
  EXPECT_EQ(got, id);
  m.Exit();
}

TEST(Cartridge, StartNewSectionWritesTheHeaderRecordIntoASectionStart) {
  MFD m;
  ASSERT_EQ(m.InitWithDevice(kMFDDeviceFile, Cartridge(32 * 2000)), CartridgeStatus::Usable);
  const Bytes header = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  unsigned written = 0;
  ASSERT_TRUE(m.StartNewSection(header.data(), 9, written, true));
  EXPECT_EQ(written, 9u);
  ASSERT_TRUE(WriteRecord(m.Writer(), RecordBytes(1, 300)));
  ASSERT_TRUE(m.StartNewSection(header.data(), 9, written, false));
  const std::uint32_t second = m.Writer().GetSectorNumber();
  EXPECT_EQ(second, 8u);  // 300 bytes took sectors 6 and 7
  ASSERT_EQ(m.Reader().SetReadSection(7), SectionMoveStatus::SectionFound);
  EXPECT_EQ(m.Reader().GetSectorNumber(), 6u);
  ASSERT_EQ(m.Reader().JumpNextSection(), SectionMoveStatus::SectionFound);
  EXPECT_EQ(m.Reader().GetSectorNumber(), 8u);
  Bytes got(9);
  unsigned count = 0;
  ASSERT_EQ(m.Reader().Read(got.data(), 9, count), SectorReadStatus::Done);
  EXPECT_EQ(got, header);
  EXPECT_EQ(m.Reader().ResyncRead(), SectorReadStatus::Done);
  m.Exit();
}

TEST(Cartridge, MemberwiseCopySharesTheDeviceWithItsOwnCursors) {
  MFD m;
  ASSERT_EQ(m.InitWithDevice(kMFDDeviceFile, Cartridge(32 * 2000)), CartridgeStatus::Usable);
  MFD copy = m;
  EXPECT_EQ(copy.GetDevice(), m.GetDevice());
  ASSERT_TRUE(m.Reader().SetReadSector(4));
  Bytes got(20);
  ASSERT_TRUE(copy.GetCartridgeSerialNumber(got.data(), 20));
  EXPECT_EQ(m.Reader().GetSectorNumber(), 4u);  // the copy moved only its own reader
  EXPECT_EQ(copy.GetCartridgeStatus(), CartridgeStatus::Usable);
  m.Exit();
}

}  // namespace
}  // namespace teskmfd
