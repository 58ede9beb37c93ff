// CMFDSector::Read takes the data bits of a cell as one 64-bit word; the
// slot-by-slot reader it replaced stays as ReadSlotBySlot.  Two cursors over
// the same device, one reading each way, go through the same random walk of
// reads, resynchronisations and jumps: every status, byte count, byte and
// position must agree, on written journals, damaged ones and random cells.
#include "storage/mfd_sector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/journal_builder.h"
#include "storage/test_files.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

struct Device {
  std::string name;
  std::unique_ptr<CFlashMemory> mem;
};

Device FromDump(const std::string& name, const std::vector<std::uint8_t>& dump) {
  const std::size_t cells =
      dump.size() > kFiscalMemoryImageSize ? (dump.size() - kFiscalMemoryImageSize) / kCellSize : 0;
  auto mem = std::make_unique<CFlashMemory>(static_cast<std::uint32_t>(cells));
  if (cells) std::memcpy(mem->CellBytes(), dump.data() + kFiscalMemoryImageSize, cells * kCellSize);
  return {name, std::move(mem)};
}

// Sectors of random data laid out like a journal: section starts and
// continuations with correct CRCs, some with a bad CRC, some with erased
// cells from a random one on, some never written, and random type bytes.
Device RandomCells(std::uint32_t seed) {
  std::mt19937 rng(seed);
  constexpr std::uint32_t kSectors = 160;
  auto mem = std::make_unique<CFlashMemory>(kSectors * kCellsPerSector);
  for (std::uint32_t n = kFirstSectionSector; n < kSectors; ++n) {
    std::uint8_t* s = SectorBytes(*mem, n);
    const unsigned kind = rng() % 16;
    if (kind == 0) continue;  // erased
    for (unsigned k = 0; k < kSectorBytes; ++k) s[k] = static_cast<std::uint8_t>(rng());
    for (unsigned c = 0; c < kCellsPerSector; ++c) s[c * kCellSize] &= 0x7F;
    s[0] = static_cast<std::uint8_t>(kind == 1 ? rng() : rng() % 4 == 0 ? 3 : 4);
    if (kind == 2) {
      // Cut while being written: erased from a random cell on, no CRC.
      const unsigned from = rng() % kCellsPerSector;
      std::memset(s + from * kCellSize, 0xFF, (kCellsPerSector - from) * kCellSize);
      continue;
    }
    if (kind == 3) {
      // One erased cell in the middle.
      const unsigned c = rng() % kCellsPerSector;
      std::memset(s + c * kCellSize, 0xFF, kCellSize);
    }
    std::uint16_t crc = CCRC::CalcCRC16(s, kSectorBytes - 2);
    if (kind == 4) crc ^= 1;
    StoreLe16(s + kSectorBytes - 2, crc);
  }
  return {"random cells " + std::to_string(seed), std::move(mem)};
}

// Every record length at every cell position, written by the journal writer.
Device WrittenRecords() {
  auto mem = std::make_unique<CFlashMemory>(4096 * kCellsPerSector);
  CMFDSector w;
  w.Init(mem.get(), true);
  EXPECT_TRUE(w.StartWriteSection(false));
  unsigned index = 0;
  bool written = true;
  for (unsigned length = 0; length <= 70 && written; ++length) {
    for (unsigned cell = 0; cell < kCellsPerSector && written; ++cell) {
      while (written && w.GetWritePosition() != cell) written = WriteRecord(w, {});
      written = written && WriteRecord(w, RecordBytes(index++, length));
    }
  }
  EXPECT_TRUE(written) << "the device is full at record " << index;
  return {"written records", std::move(mem)};
}

std::vector<Device> Devices() {
  std::vector<Device> all;
  for (const char* name : {"a2_journal_end.mfd", "a_generic.mfd", "b_sales.mfd"})
    all.push_back(FromDump(name, testing_files::ReadFile(std::string(TESKMFD_TEST_DATA) + "/journals/" + name)));
  for (const char* example : {"shop", "bus"}) {
    const auto dump = testing_files::ReadFile(std::string(TESKMFD_BINARY_DIR) + "/examples/" + example + ".mfd");
    EXPECT_GT(dump.size(), kFiscalMemoryImageSize) << "the build makes the example journals";
    all.push_back(FromDump(example, dump));
  }
  all.push_back(WrittenRecords());
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) all.push_back(RandomCells(seed));
  // A written journal with damage: flipped bits in every tenth sector, and
  // written marks of cells cleared or set.
  {
    Device d = WrittenRecords();
    d.name = "written records, damaged";
    std::mt19937 rng(9);
    const std::uint32_t sectors = d.mem->CellCount() / kCellsPerSector;
    for (std::uint32_t n = kFirstSectionSector; n < sectors; n += 10) {
      std::uint8_t* s = SectorBytes(*d.mem, n);
      s[rng() % kSectorBytes] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      s[(rng() % kCellsPerSector) * kCellSize] |= 0x80;
      if (rng() % 2) StoreLe16(s + kSectorBytes - 2, CCRC::CalcCRC16(s, kSectorBytes - 2));
    }
    all.push_back(std::move(d));
  }
  return all;
}

struct Position {
  std::uint32_t sector;
  std::uint16_t cell;
  std::uint8_t bit;
  bool operator==(const Position&) const = default;
};

Position Where(const CMFDSector& c) { return {c.GetSectorNumber(), c.GetReadCell(), c.GetReadBit()}; }

std::string Show(const Position& p) {
  return "sector " + std::to_string(p.sector) + " cell " + std::to_string(p.cell) + " bit " +
         std::to_string(p.bit);
}

TEST(SectorReadReference, WordReaderMatchesSlotReaderOnEveryWalk) {
  for (const Device& d : Devices()) {
    SCOPED_TRACE(d.name);
    ASSERT_GT(d.mem->CellCount(), 0u);
    CMFDSector word, slot;
    word.Init(d.mem.get(), false);
    slot.Init(d.mem.get(), false);
    const std::uint32_t sectors = d.mem->CellCount() / kCellsPerSector;
    std::mt19937 rng(77);
    ASSERT_EQ(word.SetReadSection(kFirstSectionSector), slot.SetReadSection(kFirstSectionSector));
    std::vector<unsigned char> a(1024), b(1024);
    for (int step = 0; step < 30000; ++step) {
      const unsigned pick = rng() % 100;
      std::string what;
      // Each step's status as its wire value, for one comparison of both.
      unsigned sa = 0, sb = 0;
      if (pick < 70) {
        // Mostly short reads, as the decoder makes; sometimes long ones.
        const unsigned length = rng() % 8 == 0 ? rng() % 1000 : rng() % 24;
        unsigned ca = 0xDEAD, cb = 0xBEEF;
        std::memset(a.data(), 0x5A, a.size());
        std::memset(b.data(), 0xA5, b.size());
        sa = Wire(word.Read(a.data(), length, ca));
        sb = Wire(slot.ReadSlotBySlot(b.data(), length, cb));
        what = "read " + std::to_string(length);
        ASSERT_EQ(ca, cb) << what << " at step " << step;
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), length)) << what << " at step " << step;
      } else if (pick < 90) {
        sa = Wire(word.ResyncRead());
        sb = Wire(slot.ResyncRead());
        what = "resync";
      } else if (pick < 95) {
        sa = Wire(word.JumpNextSection());
        sb = Wire(slot.JumpNextSection());
        what = "next section";
      } else {
        const std::uint32_t n = kFirstSectionSector + rng() % (sectors - kFirstSectionSector);
        const bool section = rng() % 2;
        sa = section ? Wire(word.SetReadSection(n)) : word.SetReadSector(n);
        sb = section ? Wire(slot.SetReadSection(n)) : slot.SetReadSector(n);
        what = (section ? "section of " : "sector ") + std::to_string(n);
      }
      ASSERT_EQ(sa, sb) << what << " at step " << step;
      ASSERT_EQ(Where(word), Where(slot))
          << what << " at step " << step << ": " << Show(Where(word)) << " against " << Show(Where(slot));
      // A walk that ran off the journal starts again.
      if (sa == Wire(SectorReadStatus::EndOfData) && rng() % 2) {
        ASSERT_EQ(word.SetReadSection(kFirstSectionSector), slot.SetReadSection(kFirstSectionSector));
      }
    }
  }
}

}  // namespace
}  // namespace teskmfd
