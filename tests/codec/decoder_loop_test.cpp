// The section decoder on damaged sections: an item that runs into the next
// section must not cost that section.
#include <gtest/gtest.h>

#include <memory>

#include "codec/logger_decompress.h"
#include "fiscal/fiscal_data.h"
#include "storage/journal_builder.h"
#include "storage/mfd_interface.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

// Two sections, in sectors 6 and 7; the zero cells that close sector 6 after
// the first section's state are replaced by `item`, laid from there to the
// end of the sector (which is sealed with its CRC again).
struct TwoSections {
  MFDInterface journal;
  CFlashMemory* mem = nullptr;

  explicit TwoSections(const Bytes& item) {
    auto device = std::make_unique<CFlashMemory>(40 * kCellsPerSector);
    mem = device.get();
    journal.Cartridge().InitWithDevice(kMFDDeviceFile, std::move(device));
    auto state = std::make_unique<FiscalData>();
    FiscalCommand command{};
    command.startTime = 1104573600u;
    state->coo = 100;
    EXPECT_EQ(journal.Store(*state, command, true), 0);
    const std::uint32_t itemCell = WriteCell(journal.Cartridge().Writer());
    state->coo = 200;
    EXPECT_EQ(journal.Store(*state, command, true), 0);
    EXPECT_EQ(itemCell / kCellsPerSector, kFirstSectionSector);
    EXPECT_EQ(journal.Cartridge().Writer().GetSectorNumber(), kFirstSectionSector + 1);

    std::memset(mem->CellBytes() + itemCell * kCellSize, 0xFF,
                (kFirstSectionCell + kCellsPerSector - itemCell) * kCellSize);
    CMFDSector w;
    w.Init(mem, true);
    w.JumpSector(kFirstSectionSector);
    unsigned written = 0;
    w.Write(item.data(), static_cast<unsigned>(item.size()), written);  // fills sector 6, then fails
    EXPECT_TRUE(SectorCrcGood(*mem, kFirstSectionSector));
  }
};

// Bits of an item, least significant first.
struct ItemBits {
  Bytes bytes = Bytes(1024, 0);
  BitMem bits;
  ItemBits() { bits.Open(static_cast<unsigned>(bytes.size()), bytes.data()); }
  ItemBits& Put(unsigned value, unsigned n) {
    std::uint8_t v[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    bits.BitIO(v, n, true);
    return *this;
  }
};

TEST(DecoderLoop, ItemRunningIntoTheNextSectionLeavesItToTheSearch) {
  struct Case {
    const char* what;
    Bytes item;
    std::uint16_t status;
  };
  // A single-command item registration written in full whose coded
  // description is longer than the rest of the sector: the item stream's
  // reader reports the cut field as 8.
  ItemBits item;
  item.Put(1, 1).Put(LT_REG_ITEM, kRecordKindBits).Put(0, 1);
  item.Put(0, 2).Put(123, 10).Put(456, 10).Put(789, 10).Put(12, 10).Put(3, 4);  // 13-digit code
  item.Put(3, 2).Put(600, 16);                                                  // description size
  for (int i = 0; i < 300; ++i) item.Put(0x55, 8);
  // A command of kind 1 whose bytes run on: the bit reader's own 4.
  ItemBits bytes;
  bytes.Put(1, 1).Put(LT_GEN_SEM_DATA, kRecordKindBits).Put(3, 2).Put(1000, 10);
  for (int i = 0; i < 60; ++i) bytes.Put(0x55, 8);
  for (const Case& c : {Case{"item stream", item.bytes, kLoggerInvalidRecord},
                        Case{"command bytes", bytes.bytes, kLoggerSectionStart}}) {
    SCOPED_TRACE(c.what);
    TwoSections j(c.item);
    CMFDSector& r = j.journal.Cartridge().Reader();
    ASSERT_EQ(r.SetReadSection(kFirstSectionSector), 4);
    unsigned long coo = 0;
    AbsoluteTimeRtc time;
    unsigned char user = 0;
    ASSERT_EQ(j.journal.GetSectionHeader(coo, time, user), 0);
    auto state = std::make_unique<FiscalData>();
    auto decoder = std::make_unique<CLoggerDecompress>(&j.journal.Cartridge(), state.get());
    ASSERT_EQ(j.journal.Retrieve(*state, decoder.get()), 0);
    auto command = std::make_unique<FiscalCommand>();
    EXPECT_EQ(decoder->Retrieve(*command), c.status);
    decoder.reset();

    ASSERT_EQ(r.JumpNextSection(), 4);
    EXPECT_EQ(r.GetSectorNumber(), kFirstSectionSector + 1);
    ASSERT_EQ(j.journal.GetSectionHeader(coo, time, user), 0);
    EXPECT_EQ(coo, 200u);
    j.journal.Cartridge().Exit();
  }
}

}  // namespace
}  // namespace teskmfd
