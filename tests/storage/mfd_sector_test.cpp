#include "storage/mfd_sector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "storage/journal_builder.h"
#include "storage/test_files.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

struct Placed {
  std::uint32_t start;  // first cell of the record
  Bytes bytes;
};

// Writes, for every record length 0..maxLength and every cell position
// 0..31 inside a sector, zero-length filler records up to that position and
// then the record.  Returns every record written, fillers included.
std::vector<Placed> WriteEveryLengthAtEveryCell(CMFDSector& w, unsigned maxLength) {
  std::vector<Placed> placed;
  unsigned index = 0;
  for (unsigned length = 0; length <= maxLength; ++length) {
    for (unsigned cell = 0; cell < kCellsPerSector; ++cell) {
      while (w.GetWritePosition() != cell) {
        placed.push_back({WriteCell(w), {}});
        EXPECT_TRUE(WriteRecord(w, {}));
      }
      placed.push_back({WriteCell(w), RecordBytes(index++, length)});
      EXPECT_TRUE(WriteRecord(w, placed.back().bytes)) << "length " << length << " cell " << cell;
    }
  }
  return placed;
}

// Reads the records back from the start of the section at sector 6, each in
// pieces whose sizes come from `pieces` (cycled; 0 = the whole rest).
void ReadBack(CMFDSector& r, const std::vector<Placed>& placed, const std::vector<unsigned>& pieces) {
  ASSERT_EQ(r.SetReadSection(kFirstSectionSector), SectionMoveStatus::SectionFound);
  std::size_t pieceIndex = 0;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Bytes& want = placed[i].bytes;
    ASSERT_EQ(r.GetSectorNumber() * kCellsPerSector + r.GetReadCell(), placed[i].start) << "record " << i;
    ASSERT_EQ(r.GetReadBit(), 0);
    Bytes got(want.size() + 1, 0xAA);
    unsigned offset = 0;
    do {
      unsigned piece = pieces[pieceIndex++ % pieces.size()];
      const unsigned rest = static_cast<unsigned>(want.size()) - offset;
      if (piece == 0 || piece > rest) piece = rest;
      unsigned count = 0;
      ASSERT_EQ(r.Read(got.data() + offset, piece, count), SectorReadStatus::Done) << "record " << i;
      ASSERT_EQ(count, piece);
      offset += piece;
    } while (offset < want.size());
    EXPECT_EQ(got[want.size()], 0xAA) << "read past the requested length";
    got.pop_back();
    ASSERT_EQ(got, want) << "record " << i << " length " << want.size();
    ASSERT_EQ(r.ResyncRead(), SectorReadStatus::Done) << "record " << i;
  }
  unsigned char b;
  unsigned count = 1;
  EXPECT_EQ(r.Read(&b, 1, count), SectorReadStatus::EndOfData);  // nothing after the last record
  EXPECT_EQ(count, 0u);
}

class RoundTrip : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kCells = 32 * 16000;
  CFlashMemory mem{kCells};
  CMFDSector writer, reader;

  void SetUp() override {
    writer.Init(&mem, true);
    ASSERT_EQ(WriteCell(writer), kFirstSectionCell);
    ASSERT_TRUE(writer.StartWriteSection(false));
    placed = WriteEveryLengthAtEveryCell(writer, 300);
    reader.Init(&mem, false);
  }
  std::vector<Placed> placed;
};

TEST_F(RoundTrip, EveryLengthAtEveryCellReadsBackWholeAndInPieces) {
  ReadBack(reader, placed, {0});
  ReadBack(reader, placed, {1, 3, 0});
  ReadBack(reader, placed, {2, 7, 5, 1, 11, 64});
}

TEST_F(RoundTrip, ClosedSectorsCarryTheirTypeAndCrc) {
  const std::uint32_t last = writer.GetSectorNumber();
  ASSERT_GT(last, kFirstSectionSector + 100);
  for (std::uint32_t n = kFirstSectionSector; n < last; ++n) {
    ASSERT_TRUE(SectorCrcGood(mem, n)) << "sector " << n;
    ASSERT_EQ(reader.GetSectorType(n), n == kFirstSectionSector ? 3 : 4) << "sector " << n;
  }
  // The sector being filled has no CRC yet and still reads as a continuation.
  EXPECT_EQ(reader.GetSectorType(last), 4);
}

TEST_F(RoundTrip, DumpFileReadsBackTheSame) {
  const std::string path = testing_files::ScratchPath("roundtrip.mfd");
  ASSERT_TRUE(mem.Save(path.c_str()));
  CFlashFile file(path.c_str());
  ASSERT_EQ(file.Init(), kCells + 96);
  CMFDSector r;
  r.Init(&file, false);
  ReadBack(r, placed, {0});
}

TEST_F(RoundTrip, NewWriterCursorFindsTheEndOfTheJournal) {
  CMFDSector again;
  again.Init(&mem, true);
  EXPECT_EQ(WriteCell(again), WriteCell(writer));
  EXPECT_TRUE(again.FreeToWrite());
}

}  // namespace
}  // namespace teskmfd

namespace teskmfd {
namespace {

using namespace testing_journal;

// A device whose sectors follow `layout`, one character per sector from
// sector 0: '0'-'4' a sector of that type with a good CRC, '5' erased, '6' a
// type-4 sector with a bad CRC, 'x' a type-3 sector with a bad CRC.
CFlashMemory MakeLayout(const std::string& layout) {
  CFlashMemory mem(static_cast<std::uint32_t>(layout.size()) * kCellsPerSector);
  for (std::uint32_t n = 0; n < layout.size(); ++n) {
    const char t = layout[n];
    if (t >= '0' && t <= '4') PutSector(mem, n, static_cast<std::uint8_t>(t - '0'));
    if (t == '6') PutSector(mem, n, 4, false);
    if (t == 'x') PutSector(mem, n, 3, false);
  }
  return mem;
}

TEST(SectorType, FromTypeByteCrcAndNextSector) {
  struct Case {
    const char* what;
    std::string layout;  // sector 6 is the one examined
    int type;
  };
  const Case cases[] = {
      {"erased, nothing written after it: the end", "000111" "5" "5", 5},
      {"erased, a written sector after it: defective", "000111" "5" "5" "4", 6},
      {"good CRC", "000111" "3" "4", 3},
      {"good CRC, last on device", "000111" "2", 2},
      {"bad CRC, next erased: still being filled", "000111" "x" "5", 3},
      {"bad CRC, next written: defective", "000111" "x" "4", 6},
      {"bad CRC, no next sector", "000111" "x", 3},
      {"bad CRC continuation, next written", "000111" "6" "3", 6},
  };
  for (const auto& c : cases) {
    CFlashMemory mem = MakeLayout(c.layout);
    CMFDSector s;
    s.Init(&mem, false);
    EXPECT_EQ(s.GetSectorType(6), c.type) << c.what;
    ASSERT_TRUE(s.JumpSector(6));
    EXPECT_EQ(s.GetSectorType(), c.type) << c.what;
    EXPECT_EQ(s.GetSectorNumber(), 6u) << c.what;
  }

  // Type byte 0x7F (cell 0 programmed without a type) is a continuation, CRC
  // or not; bit 7 set in a programmed sector's first byte means erased, and
  // with a written sector after it defective.  A written journal sector whose
  // type byte says erased is defective, its CRC good or not; in the
  // cartridge areas the type byte stands.
  CFlashMemory mem = MakeLayout("000115" "6" "6" "4" "4");
  SectorBytes(mem, 6)[0] = 0x7F;
  SectorBytes(mem, 7)[0] = 0x83;
  PutSector(mem, 9, 5);
  PutSector(mem, 5, 5);
  CMFDSector s;
  s.Init(&mem, false);
  EXPECT_EQ(s.GetSectorType(6), 4);
  EXPECT_EQ(s.GetSectorType(7), 6);
  EXPECT_EQ(s.GetSectorType(9), 6);
  EXPECT_EQ(s.GetSectorType(5), 5);
  EXPECT_EQ(s.GetSectorType(10), 6);  // beyond the device
  EXPECT_EQ(s.GetSectorType(0xFFFFFFFFu), 6);
}

TEST(SectorType, ProbingAnotherSectorKeepsTheLoadedOne) {
  CFlashMemory mem = MakeLayout("000111" "3" "4" "x" "4");
  CMFDSector s;
  s.Init(&mem, false);
  ASSERT_TRUE(s.SetReadSector(7));
  SectorBytes(mem, 7)[3] = 0x5A;  // changed on the device: the reload shows it
  EXPECT_EQ(s.GetSectorType(8), 6);
  EXPECT_EQ(s.GetSectorNumber(), 7u);
  EXPECT_EQ(s.GetSectorBuffer()[0].bytes[3], 0x5A);
  EXPECT_EQ(s.GetSectorType(), 6);  // sector 7's CRC is now wrong, sector 8 written
}

TEST(SectorCursor, ReaderStartsAtFirstSectorThatIsNotDefective) {
  CFlashMemory mem = MakeLayout("66" "0111" "3");
  CMFDSector r;
  r.Init(&mem, false);
  EXPECT_EQ(r.GetSectorNumber(), 2u);
  EXPECT_EQ(r.GetReadCell(), 0);
  EXPECT_EQ(r.GetReadBit(), 0);
}

TEST(SectionSearch, NextSectionStepsOverFiveErasedSectorsAndDefectiveOnes) {
  struct Case {
    std::string layout;  // sector 6 onwards
    SectionMoveStatus status;
    std::uint32_t sector;  // loaded afterwards
  };
  constexpr SectionMoveStatus kFound = SectionMoveStatus::SectionFound;
  constexpr SectionMoveStatus kNone = SectionMoveStatus::NoSection;
  const Case cases[] = {
      {"3443", kFound, 9},
      {"3555553", kFound, 12},     // five erased sectors stepped over
      {"35555553", kFound, 13},    // more as well: a written sector follows them
      {"3555555", kNone, 12},      // nothing written after them: the sixth ends it
      {"355555455555" "3", kFound, 18},  // a written sector resets the count
      {"3663", kFound, 9},         // defective sectors are skipped
      {"34", kNone, 7},            // no further sector
      {"3x4", kNone, 8},           // bad CRC at the end: not a section start
  };
  for (const auto& c : cases) {
    CFlashMemory mem = MakeLayout("000111" + c.layout);
    CMFDSector r;
    r.Init(&mem, false);
    ASSERT_EQ(r.SetReadSection(6), SectionMoveStatus::SectionFound) << c.layout;
    EXPECT_EQ(r.JumpNextSection(), c.status) << c.layout;
    EXPECT_EQ(r.GetSectorNumber(), c.sector) << c.layout;
    if (c.status == kFound) {
      EXPECT_EQ(r.GetReadCell() + r.GetReadBit(), 0) << c.layout;
    }
  }
}

TEST(SectionSearch, SetReadSectionAndPreviousSectionStopAtCartridgeSectors) {
  struct Case {
    std::string layout;  // from sector 0
    std::uint32_t from;
    SectionMoveStatus status;
    std::uint32_t sector;
  };
  constexpr SectionMoveStatus kFound = SectionMoveStatus::SectionFound;
  constexpr SectionMoveStatus kNone = SectionMoveStatus::NoSection;
  const Case cases[] = {
      {"000111" "344", 6, kFound, 6},
      {"000111" "344", 8, kFound, 6},
      {"000111" "34434", 10, kFound, 9},
      {"000111" "44", 7, kNone, 5},            // runs into the information copies
      {"000112" "44", 7, kNone, 5},            // a never-written sector stops too
      {"000111" "3555555" "4", 13, kFound, 6},  // erased with written after: damage
      {"000111" "355555" "4", 12, kFound, 6},
      {"000111" "3" "5555555", 13, kNone, 7},  // six erased at the end stop it
      {"000111" "36" "4", 8, kFound, 6},
      {"000111" "344", 9, kNone, 8},           // not on the device: nothing moves
  };
  for (const auto& c : cases) {
    CFlashMemory mem = MakeLayout(c.layout);
    CMFDSector r;
    r.Init(&mem, false);
    ASSERT_TRUE(r.SetReadSector(c.layout.size() - 1));
    EXPECT_EQ(r.SetReadSection(c.from), c.status) << c.layout << " from " << c.from;
    EXPECT_EQ(r.GetSectorNumber(), c.status == kNone && c.from >= c.layout.size()
                                       ? c.layout.size() - 1
                                       : c.sector)
        << c.layout << " from " << c.from;
  }

  // From the first section start the backward search meets the cartridge.
  CFlashMemory mem = MakeLayout("000111" "34");
  CMFDSector r;
  r.Init(&mem, false);
  ASSERT_EQ(r.SetReadSection(6), SectionMoveStatus::SectionFound);
  EXPECT_EQ(r.JumpPreviousSection(), SectionMoveStatus::NoSection);
  EXPECT_EQ(r.GetSectorNumber(), 5u);
}

// Writer on a fresh journal, standing at the start of a new section.
struct FreshJournal {
  explicit FreshJournal(std::uint32_t sectors = 40) : mem(sectors * kCellsPerSector) {
    for (std::uint32_t n = 0; n < 6; ++n) PutSector(mem, n, n < 3 ? 0 : 1);
    w.Init(&mem, true);
    started = w.StartWriteSection(false);
    r.Init(&mem, false);
  }
  CFlashMemory mem;
  CMFDSector w, r;
  bool started = false;
};

TEST(SectorWrite, RecordPlacementExamples) {
  FreshJournal j;
  ASSERT_TRUE(j.started);
  ASSERT_EQ(WriteCell(j.w), kFirstSectionCell);
  const std::uint8_t* c = j.mem.CellBytes() + kFirstSectionCell * kCellSize;  // cell 0 of sector 6

  // 7 bytes at cell 0 fill it; cell 1 is programmed with no data bits.
  ASSERT_TRUE(WriteRecord(j.w, {1, 2, 3, 4, 5, 6, 7}));
  const std::uint8_t cell0[8] = {0x03, 1, 2, 3, 4, 5, 6, 7};
  const std::uint8_t zero[8] = {};
  EXPECT_EQ(0, std::memcmp(c, cell0, 8));
  EXPECT_EQ(0, std::memcmp(c + 8, zero, 8));
  EXPECT_EQ(j.w.GetWritePosition(), 2);

  // A zero-length record owns one empty cell.
  ASSERT_TRUE(WriteRecord(j.w, {}));
  EXPECT_EQ(0, std::memcmp(c + 16, zero, 8));
  EXPECT_EQ(j.w.GetWritePosition(), 3);

  // 8 bytes at cell 3: 63 bits in cell 3 (7 under the written mark), one in
  // cell 4; the next record starts at cell 5.
  ASSERT_TRUE(WriteRecord(j.w, Bytes(8, 0xA5)));
  const std::uint8_t cell3[8] = {0x52, 0xD2, 0xD2, 0xD2, 0xD2, 0xD2, 0xD2, 0xD2};
  const std::uint8_t cell4[8] = {0x40, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(c + 24, cell3, 8));
  EXPECT_EQ(0, std::memcmp(c + 32, cell4, 8));
  EXPECT_EQ(j.w.GetWritePosition(), 5);
  EXPECT_TRUE(CellErased(j.mem, kFirstSectionCell + 5));

  // Fillers up to cell 24, then 61 bytes that end exactly at the end of cell
  // 31: the sector is closed and cell 0 of the next one is programmed empty.
  while (j.w.GetWritePosition() != 24) ASSERT_TRUE(WriteRecord(j.w, {}));
  ASSERT_TRUE(WriteRecord(j.w, RecordBytes(1, 61)));
  EXPECT_TRUE(SectorCrcGood(j.mem, 6));
  EXPECT_EQ(j.w.GetSectorNumber(), 7u);
  EXPECT_EQ(j.w.GetWritePosition(), 1);
  const std::uint8_t emptyContinuation[8] = {0x04, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(SectorBytes(j.mem, 7), emptyContinuation, 8));

  // 249 bytes from cell 1 cross into sector 8 (1937 slots left in sector 7).
  ASSERT_TRUE(WriteRecord(j.w, RecordBytes(2, 249)));
  EXPECT_TRUE(SectorCrcGood(j.mem, 7));
  EXPECT_EQ(j.w.GetSectorNumber(), 8u);
  EXPECT_EQ(SectorBytes(j.mem, 8)[0], 0x04);

  // A record that ends inside cell 31 closes the sector; the next record
  // starts at cell 0 of the following sector, which becomes type 4.
  while (j.w.GetWritePosition() != 0) ASSERT_TRUE(WriteRecord(j.w, {}));
  ASSERT_EQ(j.w.GetSectorNumber(), 9u);
  FreshJournal k;
  ASSERT_TRUE(WriteRecord(k.w, RecordBytes(3, 249)));  // 1992 of 1993 slots
  EXPECT_TRUE(SectorCrcGood(k.mem, 6));
  EXPECT_EQ(k.w.GetSectorNumber(), 7u);
  EXPECT_EQ(k.w.GetWritePosition(), 0);
  EXPECT_TRUE(CellErased(k.mem, 7 * kCellsPerSector));
  ASSERT_TRUE(WriteRecord(k.w, {9}));
  EXPECT_EQ(SectorBytes(k.mem, 7)[0], 0x04);
  EXPECT_EQ(SectorBytes(k.mem, 7)[1], 9);

  // The CRC covers the type byte and every data byte.
  const std::uint8_t* s6 = SectorBytes(k.mem, 6);
  EXPECT_EQ(LoadLe16(s6 + 254), CCRC::CalcCRC16(s6, 254));
}

TEST(SectorRead, ResyncAtTheEndOfASectorReportsWhatFollows) {
  struct Case {
    const char* what;
    int next;  // -1 none (device ends), 3 section start, 5 erased, 6 defective
    SectorReadStatus status;
  };
  const Case cases[] = {
      {"next sector starts a section", 3, SectorReadStatus::SectionStart},
      {"next sector erased", 5, SectorReadStatus::EndOfData},
      {"no next sector", -1, SectorReadStatus::EndOfData},
      {"next sector defective", 6, SectorReadStatus::DefectiveSector},
      {"next sector erased, a written one after it", 7, SectorReadStatus::DefectiveSector},
  };
  for (const auto& c : cases) {
    FreshJournal j(c.next == -1 ? 7 : 9);
    const Bytes rec = RecordBytes(7, 249);  // ends inside cell 31 of sector 6
    unsigned written = 0;
    // With no sector after it the writer cannot open the next one.
    ASSERT_EQ(j.w.Write(rec.data(), 249, written),
              c.next == -1 ? SectorWriteStatus::WriteFailed : SectorWriteStatus::Written)
        << c.what;
    ASSERT_EQ(written, 249u);
    if (c.next == 3) {
      ASSERT_TRUE(j.w.StartWriteSection(true));
      ASSERT_TRUE(WriteRecord(j.w, {1, 2, 3}));
    } else if (c.next == 6) {
      PutSector(j.mem, 7, 4, false);
      PutSector(j.mem, 8, 4);
    } else if (c.next == 7) {
      PutSector(j.mem, 8, 4);
    }
    ASSERT_EQ(j.r.SetReadSection(6), SectionMoveStatus::SectionFound) << c.what;
    Bytes got(rec.size());
    unsigned count = 0;
    ASSERT_EQ(j.r.Read(got.data(), static_cast<unsigned>(got.size()), count), SectorReadStatus::Done) << c.what;
    EXPECT_EQ(got, rec) << c.what;
    EXPECT_EQ(j.r.GetReadCell(), 31) << c.what;
    EXPECT_EQ(j.r.ResyncRead(), c.status) << c.what;
  }
}

TEST(SectorRead, StopsAtErasedCellsSectionStartsAndDamageWithBytesSoFar) {
  // Reading on past the end of the written cells: the bytes that begin in
  // written cells are delivered, the position stays, and once the writer has
  // gone on (and the sector is loaded again) the same read succeeds.
  {
    FreshJournal j;
    const Bytes rec = RecordBytes(11, 40);
    ASSERT_TRUE(WriteRecord(j.w, rec));
    ASSERT_EQ(j.r.SetReadSection(6), SectionMoveStatus::SectionFound);
    Bytes got(60, 0xEE);
    unsigned count = 0;
    // 40 bytes end in cell 5 (56 + 4*63 + 12 bits); bytes 40-45 come from
    // its zero slots; byte 46 would take 5 bits from the erased cell 6.
    EXPECT_EQ(j.r.Read(got.data(), 60, count), SectorReadStatus::EndOfData);
    EXPECT_EQ(count, 46u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 40), rec);
    EXPECT_EQ(Bytes(got.begin() + 40, got.end()), Bytes(20, 0));
    EXPECT_EQ(j.r.GetReadCell(), 0);

    ASSERT_EQ(j.r.SetReadSection(6), SectionMoveStatus::SectionFound);
    ASSERT_EQ(j.r.Read(got.data(), 40, count), SectorReadStatus::Done);
    ASSERT_EQ(j.r.ResyncRead(), SectorReadStatus::Done);
    EXPECT_EQ(j.r.Read(got.data(), 5, count), SectorReadStatus::EndOfData);  // the next record is not there yet
    EXPECT_EQ(count, 0u);
    const Bytes next = RecordBytes(12, 5);
    ASSERT_TRUE(WriteRecord(j.w, next));
    ASSERT_TRUE(j.r.JumpSector(6));  // reload; the read position is kept
    ASSERT_EQ(j.r.Read(got.data(), 5, count), SectorReadStatus::Done);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 5), next);
  }
  // Reading on past the end of a sector into a section start, an erased
  // sector, a defective sector or the end of the device.
  struct Case {
    const char* what;
    int next;
    SectorReadStatus status;
  };
  const Case cases[] = {{"section start", 3, SectorReadStatus::SectionStart},
                        {"erased", 5, SectorReadStatus::EndOfData},
                        {"defective", 6, SectorReadStatus::DefectiveSector},
                        {"device end", -1, SectorReadStatus::EndOfData},
                        {"erased, a written sector after it", 7, SectorReadStatus::DefectiveSector}};
  for (const auto& c : cases) {
    FreshJournal j(c.next == -1 ? 7 : 9);
    const Bytes rec = RecordBytes(13, 249);
    unsigned written = 0;
    ASSERT_EQ(j.w.Write(rec.data(), 249, written),
              c.next == -1 ? SectorWriteStatus::WriteFailed : SectorWriteStatus::Written)
        << c.what;
    if (c.next == 3) PutSector(j.mem, 7, 3);
    if (c.next == 6) {
      PutSector(j.mem, 7, 4, false);
      PutSector(j.mem, 8, 4);
    }
    if (c.next == 7) PutSector(j.mem, 8, 4);
    ASSERT_EQ(j.r.SetReadSection(6), SectionMoveStatus::SectionFound);
    Bytes got(260);
    unsigned count = 0;
    EXPECT_EQ(j.r.Read(got.data(), 260, count), c.status) << c.what;
    EXPECT_EQ(count, 249u) << c.what;  // byte 249 begins in byte 5 of cell 31
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 249), rec) << c.what;
    EXPECT_EQ(j.r.GetSectorNumber(), c.next == -1 ? 6u : 7u) << c.what;
    EXPECT_EQ(j.r.GetReadCell(), 0) << c.what;  // position not updated
  }
}

TEST(SectorRead, ErasedCellWithWrittenOnesAfterItIsDamageNotTheEnd) {
  // A record of 40 bytes ends in cell 5 of sector 6, which stays open.
  // Reading a record after it meets the erased cell 6: the end of the data
  // while nothing after it is written, damage once a later cell of the
  // sector or a later sector of the device is.
  struct Case {
    const char* what;
    std::uint32_t writtenCell;  // 0: none
    SectorReadStatus status;
  };
  const Case cases[] = {
      {"nothing written after it", 0, SectorReadStatus::EndOfData},
      {"a later cell of the sector written", 6 * kCellsPerSector + 20,
       SectorReadStatus::DefectiveSector},
      {"a later sector written", 30 * kCellsPerSector, SectorReadStatus::DefectiveSector},
      // A sector is written from its cell 0: a later cell alone does not count.
      {"a cell of a later sector whose cell 0 is erased", 39 * kCellsPerSector + 31,
       SectorReadStatus::EndOfData},
  };
  for (const auto& c : cases) {
    FreshJournal j;
    ASSERT_TRUE(WriteRecord(j.w, RecordBytes(11, 40)));
    ASSERT_EQ(j.r.SetReadSection(6), SectionMoveStatus::SectionFound);
    Bytes got(40);
    unsigned count = 0;
    ASSERT_EQ(j.r.Read(got.data(), 40, count), SectorReadStatus::Done);
    ASSERT_EQ(j.r.ResyncRead(), SectorReadStatus::Done);
    if (c.writtenCell) j.mem.CellBytes()[c.writtenCell * kCellSize] = 0x00;
    ASSERT_TRUE(j.r.JumpSector(6));
    EXPECT_EQ(j.r.Read(got.data(), 5, count), c.status) << c.what;
    EXPECT_EQ(count, 0u) << c.what;
  }
}

TEST(SectorRead, SectorOfAnotherTypeIsReadOnAndNoted) {
  // A record running from sector 6 through sector 7 (its type byte 0, CRC
  // good) into sector 8: read whole, sector 7 noted once.
  FreshJournal j;
  const Bytes rec = RecordBytes(21, 600);
  ASSERT_TRUE(WriteRecord(j.w, rec));
  SectorBytes(j.mem, 7)[0] = 0x00;
  StoreLe16(SectorBytes(j.mem, 7) + 254, CCRC::CalcCRC16(SectorBytes(j.mem, 7), 254));
  ASSERT_EQ(j.r.SetReadSection(6), SectionMoveStatus::SectionFound);
  Bytes got(rec.size());
  unsigned count = 0;
  ASSERT_EQ(j.r.Read(got.data(), static_cast<unsigned>(got.size()), count), SectorReadStatus::Done);
  EXPECT_EQ(got, rec);
  EXPECT_EQ(j.r.TakeMistypedSector(), 7u);
  EXPECT_EQ(j.r.TakeMistypedSector(), CMFDSector::kNoSector);
  // Sound continuation sectors leave no note.
  ASSERT_EQ(j.r.SetReadSection(6), SectionMoveStatus::SectionFound);
  SectorBytes(j.mem, 7)[0] = 0x04;
  StoreLe16(SectorBytes(j.mem, 7) + 254, CCRC::CalcCRC16(SectorBytes(j.mem, 7), 254));
  ASSERT_EQ(j.r.Read(got.data(), static_cast<unsigned>(got.size()), count), SectorReadStatus::Done);
  EXPECT_EQ(j.r.TakeMistypedSector(), CMFDSector::kNoSector);
}

TEST(SectorWrite, RefusalsAndClosing) {
  // Writing onto a programmed cell fails.
  {
    FreshJournal j;
    j.mem.CellBytes()[(kFirstSectionCell + 2) * kCellSize] = 0x00;
    unsigned written = 99;
    EXPECT_EQ(j.w.Write(RecordBytes(1, 20).data(), 20, written), SectorWriteStatus::WriteFailed);
    EXPECT_EQ(written, 14u);  // cells 0 and 1 took 119 bits: 14 whole bytes
  }
  // The device ends with the record: the sector is closed, no next sector.
  {
    FreshJournal j(7);
    unsigned written = 0;
    EXPECT_EQ(j.w.Write(RecordBytes(1, 249).data(), 249, written), SectorWriteStatus::WriteFailed);
    EXPECT_EQ(written, 249u);
    EXPECT_TRUE(SectorCrcGood(j.mem, 6));
    EXPECT_FALSE(j.w.StartWriteSection(true));
  }
  // Close completes a partly written sector once; a second time it fails.
  {
    FreshJournal j;
    ASSERT_TRUE(WriteRecord(j.w, RecordBytes(2, 30)));
    EXPECT_EQ(j.w.Close(), SectorWriteStatus::Written);
    EXPECT_TRUE(SectorCrcGood(j.mem, 6));
    for (unsigned cell = 5; cell < 31; ++cell)
      EXPECT_EQ(0, std::memcmp(j.mem.CellBytes() + (kFirstSectionCell + cell) * kCellSize,
                               Bytes(8, 0).data(), 8))
          << cell;
    EXPECT_EQ(j.w.Close(), SectorWriteStatus::WriteFailed);
    EXPECT_EQ(j.w.Open(kSectorContinuation), SectorWriteStatus::WriteFailed);  // not erased
  }
}

TEST(SectorWrite, StartWriteSectionClosesTheCurrentSectorWhenAsked) {
  for (bool close : {true, false}) {
    FreshJournal j;
    ASSERT_TRUE(WriteRecord(j.w, RecordBytes(5, 30)));
    ASSERT_TRUE(j.w.StartWriteSection(close));
    EXPECT_EQ(j.w.GetSectorNumber(), 7u);
    ASSERT_TRUE(WriteRecord(j.w, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(SectorBytes(j.mem, 7)[0], 0x03);
    EXPECT_EQ(SectorCrcGood(j.mem, 6), close);
    // Unclosed, sector 6 is now damaged: bad CRC and a written sector after.
    EXPECT_EQ(j.r.GetSectorType(6), close ? 3 : 6);
  }
  // Right after a Write closed a sector the next one is erased: the new
  // section takes it, with or without the close request.
  for (bool close : {true, false}) {
    FreshJournal j;
    ASSERT_TRUE(WriteRecord(j.w, RecordBytes(6, 249)));
    ASSERT_TRUE(j.w.StartWriteSection(close));
    EXPECT_EQ(j.w.GetSectorNumber(), 7u);
    ASSERT_TRUE(WriteRecord(j.w, {1}));
    EXPECT_EQ(j.r.GetSectorType(7), 3);
    EXPECT_EQ(j.r.GetSectorType(6), 3);
  }
}

TEST(WritePosition, SearchFindsTheEndOfTheWrittenCells) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> written;  // cell ranges [from, to)
    std::uint32_t expected;
  };
  const std::uint32_t kSectors = 200;
  const Case cases[] = {
      {"fresh journal", {}, kFirstSectionCell},
      {"one cell", {{192, 193}}, 193},
      {"inside a sector", {{192, 1000}}, 1000},
      {"at a sector boundary", {{192, 32 * 50}}, 32 * 50},
      {"near the device end", {{192, 32 * 196 + 5}}, 32 * 196 + 5},
      {"whole device", {{192, 32 * kSectors}}, 32 * kSectors - 2},
      // The first probe (cell 3295) meets a written cell followed by erased
      // ones.  With written sectors among the next four the search goes on
      // above it; with four erased sectors it ends there.
      {"hole before more journal", {{192, 3295}, {3330, 4000}}, 4000},
      {"hole before four erased sectors", {{192, 3295}, {3455, 4000}}, 3295},
  };
  for (const auto& c : cases) {
    CFlashMemory mem(kSectors * kCellsPerSector);
    for (auto [from, to] : c.written)
      for (std::uint32_t cell = from; cell < to; ++cell) mem.CellBytes()[cell * kCellSize] = 0;
    CMFDSector w;
    w.Init(&mem, true);
    EXPECT_EQ(WriteCell(w), c.expected) << c.what;
    EXPECT_EQ(w.GetSectorNumber(), c.expected / kCellsPerSector) << c.what;
    EXPECT_EQ(w.GetFirstCell(), c.expected / kCellsPerSector * kCellsPerSector) << c.what;
  }
}

TEST(WritePosition, FreeToWriteAndKeepingAPositionOnInit) {
  FreshJournal j;
  ASSERT_TRUE(WriteRecord(j.w, RecordBytes(1, 20)));
  EXPECT_TRUE(j.w.FreeToWrite());
  const std::uint32_t cell = WriteCell(j.w);
  j.w.Init(&j.mem, true);  // still free: kept
  EXPECT_EQ(WriteCell(j.w), cell);

  // Another cursor wrote on: the position is no longer free and is searched.
  CMFDSector other;
  other.Init(&j.mem, true);
  ASSERT_TRUE(WriteRecord(other, RecordBytes(2, 20)));
  EXPECT_FALSE(j.w.FreeToWrite());
  j.w.Init(&j.mem, true);
  EXPECT_EQ(WriteCell(j.w), WriteCell(other));

  CMFDSector fresh;  // no position yet
  EXPECT_FALSE(fresh.FreeToWrite());
  CMFDSector unbound;
  unbound.Init(nullptr, true);
  EXPECT_FALSE(unbound.FreeToWrite());
  unsigned written = 0;
  EXPECT_EQ(unbound.Write(reinterpret_cast<const unsigned char*>("ab"), 2, written), SectorWriteStatus::WriteFailed);
}

}  // namespace
}  // namespace teskmfd
