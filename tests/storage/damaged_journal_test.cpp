// Damaged journals: truncated dumps, flipped bits, random files, files
// shorter than the fiscal memory image.  Every read must end in a status,
// stay inside its buffer (checked by the sanitizer build) and never deliver
// bytes other than the ones written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "storage/cartridge.h"
#include "storage/journal_builder.h"
#include "storage/test_files.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

struct Record {
  std::uint32_t firstCell;
  std::uint32_t lastCell;
  std::uint32_t sectionSector;  // sector of its section's start
  Bytes bytes;                  // length word and payload
};

struct Reference {
  static constexpr std::uint32_t kSectors = 200;
  CFlashMemory mem{kSectors * kCellsPerSector};
  std::vector<Record> records;
  std::uint32_t lastWrittenSector = 0;
};

// A cartridge with five sections of length-prefixed records of 0 to 300
// payload bytes.  Every section but the first is started with the current
// sector closed, so every written sector except the last has its CRC.
const Reference& BuildReference() {
  static const Reference ref = [] {
    Reference r;
    for (std::uint32_t n = 0; n < 6; ++n) PutSector(r.mem, n, n < 3 ? 0 : 1);
    CMFDSector w;
    w.Init(&r.mem, true);
    std::mt19937 rng(2024);
    unsigned index = 0;
    for (int section = 0; section < 5; ++section) {
      EXPECT_TRUE(w.StartWriteSection(true));
      const std::uint32_t start = w.GetSectorNumber();
      const int count = 20 + section * 7;
      for (int k = 0; k < count; ++k) {
        const unsigned length = (k % 9 == 0) ? 0 : rng() % 301;
        Bytes b = RecordBytes(index++, length + 2);
        b[0] = static_cast<std::uint8_t>(length);
        b[1] = static_cast<std::uint8_t>(length >> 8);
        const std::uint32_t first = WriteCell(w);
        EXPECT_TRUE(WriteRecord(w, b));
        r.records.push_back({first, WriteCell(w) - 1, start, b});
      }
    }
    r.lastWrittenSector = w.GetSectorNumber();
    return r;
  }();
  return ref;
}

struct Walk {
  std::map<std::uint32_t, Bytes> delivered;  // by first cell
  bool badStatus = false;
  bool endless = false;
};

// A status of its list.
template <class Status>
bool KnownStatus(Status s) {
  return *ToString(s) != '\0';
}

// Reads every section as the replay does: records until a status, damage
// resumes at the next section, a record cut by a section start resumes at
// that section.
Walk WalkJournal(MFD& m) {
  Walk walk;
  CMFDSector& r = m.Reader();
  constexpr SectionMoveStatus kFound = SectionMoveStatus::SectionFound;
  SectionMoveStatus st = r.SetReadSection(kFirstSectionSector);
  if (!KnownStatus(st)) walk.badStatus = true;
  if (st != kFound) st = r.JumpNextSection();
  for (int steps = 0; st == kFound; ++steps) {
    if (steps > 100000) {
      walk.endless = true;
      break;
    }
    const std::uint32_t first = r.GetSectorNumber() * kCellsPerSector + r.GetReadCell();
    unsigned char lengthBytes[2];
    unsigned count = 0;
    SectorReadStatus rs = r.Read(lengthBytes, 2, count);
    Bytes rec;
    if (rs == SectorReadStatus::Done) {
      const unsigned length = LoadLe16(lengthBytes);
      rec.resize(length + 2);
      std::memcpy(rec.data(), lengthBytes, 2);
      rs = r.Read(rec.data() + 2, length, count);
    }
    if (!KnownStatus(rs)) walk.badStatus = true;
    if (rs == SectorReadStatus::Done) {
      walk.delivered[first] = rec;
      rs = r.ResyncRead();
      if (!KnownStatus(rs)) walk.badStatus = true;
      if (rs == SectorReadStatus::Done) continue;
      if (rs == SectorReadStatus::SectionStart) continue;  // standing on the next section's start
    } else if (rs == SectorReadStatus::SectionStart) {
      // The record ran into a section start, which is loaded now.
      st = r.SetReadSection(r.GetSectorNumber());
      continue;
    }
    st = r.JumpNextSection();
    if (!KnownStatus(st)) walk.badStatus = true;
  }
  return walk;
}

// Checks that every delivered record is the one written at its cell, apart
// from the zero cells that close a sector (they read as empty records), and
// returns how many written records were delivered.
std::size_t ExpectOnlyWrittenRecords(const Walk& walk, const Reference& ref, const std::string& what) {
  EXPECT_FALSE(walk.badStatus) << what;
  EXPECT_FALSE(walk.endless) << what;
  std::map<std::uint32_t, const Record*> byCell;
  for (const auto& rec : ref.records) byCell[rec.firstCell] = &rec;
  std::size_t written = 0;
  for (const auto& [cell, bytes] : walk.delivered) {
    auto it = byCell.find(cell);
    if (it == byCell.end()) {
      EXPECT_EQ(bytes, Bytes(2, 0)) << what << ": a record delivered at cell " << cell;
      continue;
    }
    EXPECT_EQ(bytes, it->second->bytes) << what << ": record at cell " << cell;
    ++written;
  }
  return written;
}

TEST(DamagedJournal, IntactReferenceReadsCompletely) {
  const Reference& ref = BuildReference();
  ASSERT_GT(ref.lastWrittenSector, 40u);
  MFD m;
  ASSERT_EQ(m.InitWithDevice(kMFDDeviceFile, std::make_unique<CFlashMemory>(ref.mem)),
            CartridgeStatus::UsableNearlyFull);
  const Walk walk = WalkJournal(m);
  EXPECT_EQ(ExpectOnlyWrittenRecords(walk, ref, "intact"), ref.records.size());
  m.Exit();
}

TEST(DamagedJournal, TruncatedDumpDeliversExactlyTheRecordsThatFit) {
  const Reference& ref = BuildReference();
  const std::string full = testing_files::ScratchPath("full.mfd");
  ASSERT_TRUE(ref.mem.Save(full.c_str()));
  const Bytes dump = testing_files::ReadFile(full);
  const std::size_t journalEnd = kFiscalMemoryImageSize + (ref.lastWrittenSector + 1) * kSectorBytes;

  std::vector<std::size_t> cuts = {0, 1, 1000, kFiscalMemoryImageSize - 1, kFiscalMemoryImageSize,
                                   kFiscalMemoryImageSize + 1, kFiscalMemoryImageSize + 7};
  for (std::size_t at = kFiscalMemoryImageSize; at <= journalEnd + 8; at += 29) cuts.push_back(at);
  for (std::uint32_t n = 5; n <= ref.lastWrittenSector + 1; ++n)
    for (int d : {-9, -8, -3, -1, 0, 1, 2, 8, 9})
      cuts.push_back(kFiscalMemoryImageSize + n * kSectorBytes + d);

  const std::string cutPath = testing_files::ScratchPath("cut.mfd");
  for (std::size_t cut : cuts) {
    testing_files::WriteFile(cutPath, Bytes(dump.begin(), dump.begin() + cut));
    const std::string what = "cut at " + std::to_string(cut);
    MFD m;
    const CartridgeStatus status = m.Init(kMFDDeviceFile, cutPath.c_str());
    EXPECT_LE(status, CartridgeStatus::UsableNearlyFull) << what;
    const Walk walk = WalkJournal(m);
    const std::size_t delivered = ExpectOnlyWrittenRecords(walk, ref, what);
    // Exactly the records whose cells are all in the file are delivered.
    const std::uint32_t cells =
        cut > kFiscalMemoryImageSize ? static_cast<std::uint32_t>((cut - kFiscalMemoryImageSize) / 8) : 0;
    std::size_t expected = 0;
    for (const auto& rec : ref.records) expected += rec.lastCell < cells;
    EXPECT_EQ(delivered, expected) << what;
    m.Exit();
  }
}

TEST(DamagedJournal, FlippedBitLosesOnlyWhatFollowsItInItsSection) {
  const Reference& ref = BuildReference();
  std::mt19937 rng(77);
  for (std::uint32_t sector = 0; sector < ref.lastWrittenSector; ++sector) {
    std::vector<unsigned> bits = {7, 0, 8 * 255 + 3};  // free mark of cell 0, type bit, CRC
    for (int k = 0; k < 3; ++k) bits.push_back(rng() % (kSectorBytes * 8));
    for (unsigned bit : bits) {
      auto mem = std::make_unique<CFlashMemory>(ref.mem);
      SectorBytes(*mem, sector)[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      const std::string what = "sector " + std::to_string(sector) + " bit " + std::to_string(bit);
      MFD m;
      EXPECT_GE(m.InitWithDevice(kMFDDeviceFile, std::move(mem)), CartridgeStatus::Usable) << what;
      const Walk walk = WalkJournal(m);
      ExpectOnlyWrittenRecords(walk, ref, what);
      // Records are lost only from the damaged sector on, up to the end of
      // its section; a section whose start sector is damaged is lost whole.
      for (const auto& rec : ref.records) {
        const bool lost = rec.sectionSector <= sector && sector <= rec.lastCell / kCellsPerSector;
        if (!lost) {
          EXPECT_EQ(walk.delivered.count(rec.firstCell), 1u) << what << " cell " << rec.firstCell;
        }
      }
      m.Exit();
    }
  }
}

TEST(DamagedJournal, DamageInTheOpenSectorOrBeyondStillEndsInStatuses) {
  const Reference& ref = BuildReference();
  for (std::uint32_t sector : {ref.lastWrittenSector, ref.lastWrittenSector + 1, Reference::kSectors - 1}) {
    for (unsigned bit : {7u, 100u, 2047u}) {
      auto mem = std::make_unique<CFlashMemory>(ref.mem);
      SectorBytes(*mem, sector)[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      MFD m;
      m.InitWithDevice(kMFDDeviceFile, std::move(mem));
      const Walk walk = WalkJournal(m);
      EXPECT_FALSE(walk.badStatus);
      EXPECT_FALSE(walk.endless);
      m.Exit();
    }
  }
}

TEST(DamagedJournal, RandomFilesAndShortFiles) {
  std::mt19937 rng(5);
  const std::string path = testing_files::ScratchPath("random.mfd");
  const std::size_t image = kFiscalMemoryImageSize;
  const std::size_t sizes[] = {0, 17, image - 3, image, image + 8 * 100 + 3,
                               image + kSectorBytes * 40, image + kSectorBytes * 300 + 5};
  for (std::size_t size : sizes) {
    for (int fill = 0; fill < 3; ++fill) {
      Bytes bytes(size);
      for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
      // Mostly-written variants: random data under cleared free marks, so
      // that sectors read as written and their CRCs decide.
      if (fill > 0)
        for (std::size_t i = kFiscalMemoryImageSize; i < size; i += 8) bytes[i] &= 0x7F;
      if (fill == 2 && size > kFiscalMemoryImageSize)  // type bytes of sections
        for (std::size_t i = kFiscalMemoryImageSize; i < size; i += kSectorBytes) bytes[i] = 3;
      testing_files::WriteFile(path, bytes);
      const std::string what = "size " + std::to_string(size) + " fill " + std::to_string(fill);
      MFD m;
      const CartridgeStatus status = m.Init(kMFDDeviceFile, path.c_str());
      EXPECT_LE(status, CartridgeStatus::UsableNearlyFull) << what;
      if (size <= kFiscalMemoryImageSize) {
        EXPECT_EQ(status, CartridgeStatus::NoDevice) << what;
      }
      unsigned char area[89];
      m.GetCartridgeSerialNumber(area, 20);
      m.GetCartridgeInfo(area, 89);
      const Walk walk = WalkJournal(m);
      EXPECT_FALSE(walk.badStatus) << what;
      EXPECT_FALSE(walk.endless) << what;
      // Every sector's type can be taken, and positioning stays on the device.
      CMFDSector& r = m.Reader();
      const std::uint32_t sectors = m.GetDevice()->GetSize() / kCellsPerSector;
      for (std::uint32_t n = 0; n < sectors; ++n) {
        r.GetSectorType(n);
        EXPECT_TRUE(KnownStatus(r.SetReadSection(n))) << what;
        EXPECT_LT(r.GetSectorNumber(), sectors) << what;
      }
      m.FreeSpace();
      m.FreeSpaceFromRead();
      m.Exit();
    }
  }
}

}  // namespace
}  // namespace teskmfd
