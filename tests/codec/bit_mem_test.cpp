#include "codec/bit_mem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace teskmfd {
namespace {

// One bit at a time with a mask: the plain form of the bit order, used to
// check the cursor's whole-byte moves.
struct MaskCursor {
  std::vector<std::uint8_t>& mem;
  std::size_t byte = 0;
  unsigned mask = 1;
  void Step() {
    mask <<= 1;
    if (mask == 0x100) { mask = 1; ++byte; }
  }
  void Write(const std::uint8_t* src, unsigned bits) {
    for (unsigned k = 0; k < bits; ++k) {
      bool b = (src[k / 8] >> (k % 8)) & 1;
      if (b) mem[byte] |= mask; else mem[byte] &= ~mask;
      Step();
    }
  }
  void Read(std::uint8_t* dst, unsigned bits) {
    for (unsigned i = 0; i * 8 < bits; ++i) {
      unsigned r = bits - i * 8 >= 8 ? 8 : bits - i * 8;
      std::uint8_t v = dst[i];
      for (unsigned s = 0; s < r; ++s) {
        v = static_cast<std::uint8_t>((v >> 1) | ((mem[byte] & mask) ? 0x80 : 0));
        Step();
      }
      v = static_cast<std::uint8_t>(v >> (8 - r));
      dst[i] = v;
    }
  }
};

TEST(BitMem, WritesFieldsLeastSignificantBitFirst) {
  std::uint8_t buf[4] = {};
  BitMem m;
  ASSERT_TRUE(m.Open(sizeof buf, buf));
  EXPECT_EQ(m.GetOutputSize(), 0u);
  std::uint8_t five = 5, fortyTwo = 42;
  ASSERT_TRUE(m.BitIO(&five, 3, true));
  ASSERT_TRUE(m.BitIO(&fortyTwo, 6, true));
  EXPECT_EQ(buf[0], 0x55);
  EXPECT_EQ(buf[1], 0x01);
  EXPECT_EQ(m.GetOutputSize(), 2u);
  EXPECT_EQ(m.usedBits, 9u);
  EXPECT_EQ(m.byteIndex, 1u);
  EXPECT_EQ(m.bitMask, 2);
  EXPECT_EQ(m.current, buf + 1);
}

TEST(BitMem, ReadsIntoZeroedOrFilledIntegers) {
  struct Case {
    std::uint8_t stream[3];
    unsigned bits;
    std::uint16_t before;
    std::uint16_t after;
  };
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF}, 10, 0x0000, 1023},
      // Only the first byte of the integer is replaced; its high bits become 0.
      {{0xFF, 0xFF, 0xFF}, 6, 0xFFFF, 0xFF3F},
      {{0x55, 0x01, 0x00}, 3, 0x0000, 5},
      {{0x55, 0x01, 0x00}, 16, 0xFFFF, 0x0155},
      {{0x80, 0x00, 0x00}, 8, 0x1234, 0x1280},
  };
  for (const Case& c : cases) {
    std::uint8_t stream[3];
    std::memcpy(stream, c.stream, 3);
    BitMem m;
    ASSERT_TRUE(m.Open(3, stream));
    std::uint8_t bytes[2];
    bytes[0] = static_cast<std::uint8_t>(c.before);
    bytes[1] = static_cast<std::uint8_t>(c.before >> 8);
    ASSERT_TRUE(m.BitIO(bytes, c.bits, false));
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), c.after) << "bits " << c.bits;
    EXPECT_EQ(m.usedBits, c.bits);
  }
  // The fields read back in the order written.
  std::uint8_t stream[2] = {0x55, 0x01};
  BitMem m;
  ASSERT_TRUE(m.Open(2, stream));
  std::uint8_t a = 0, b = 0;
  ASSERT_TRUE(m.BitIO(&a, 3, false));
  ASSERT_TRUE(m.BitIO(&b, 6, false));
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 42);
}

TEST(BitMem, RefusesWritesThatDoNotFit) {
  std::uint8_t buf[1] = {0xA5};
  BitMem m;
  ASSERT_TRUE(m.Open(1, buf));
  std::uint8_t v[2] = {0xFF, 0xFF};
  EXPECT_FALSE(m.BitIO(v, 9, true));
  EXPECT_EQ(m.usedBits, 0u);
  EXPECT_EQ(m.bitMask, 1);
  EXPECT_EQ(buf[0], 0xA5);
  EXPECT_TRUE(m.BitIO(v, 5, true));
  EXPECT_FALSE(m.ByteIO(v, 1, true));  // 3 bits left
  EXPECT_TRUE(m.BitIO(v, 3, true));
  EXPECT_EQ(buf[0], 0xFF);
  EXPECT_FALSE(m.WriteBit(1));
  // A cursor read past its end has no room for writes.
  std::uint8_t big[4] = {};
  BitMem r;
  ASSERT_TRUE(r.Open(1, big));
  ASSERT_TRUE(r.BitIO(v, 12, false));
  EXPECT_FALSE(r.BitIO(v, 1, true));
  EXPECT_FALSE(r.WriteBit(0));
}

TEST(BitMem, OutputSizeCountsTouchedBytes) {
  const struct { unsigned bits, size; } cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  for (auto c : cases) {
    std::uint8_t buf[4] = {};
    std::uint8_t v[4] = {};
    BitMem m;
    ASSERT_TRUE(m.Open(4, buf));
    ASSERT_TRUE(m.BitIO(v, c.bits, true));
    EXPECT_EQ(m.GetOutputSize(), c.size) << c.bits;
  }
}

TEST(BitMem, OwnsOnlyWhatItAllocated) {
  BitMem owned;
  ASSERT_TRUE(owned.Open(1047, nullptr));
  EXPECT_TRUE(owned.ownsBuffer);
  EXPECT_EQ(owned.capacityBits, 1047u * 8);
  for (unsigned i = 0; i < 1047; ++i) ASSERT_EQ(owned.buffer[i], 0) << i;
  EXPECT_TRUE(owned.Close());
  EXPECT_FALSE(owned.ownsBuffer);
  EXPECT_EQ(owned.capacityBits, 0u);
  EXPECT_FALSE(owned.Close());

  std::uint8_t buf[8] = {1, 2, 3};
  BitMem borrowed;
  ASSERT_TRUE(borrowed.Open(8, buf));
  std::uint8_t x = 0;
  ASSERT_TRUE(borrowed.BitIO(&x, 4, false));
  EXPECT_FALSE(borrowed.Close());
  EXPECT_EQ(borrowed.buffer, buf);
  EXPECT_EQ(borrowed.capacityBits, 64u);
  EXPECT_EQ(borrowed.usedBits, 4u);
}

TEST(BitMem, SingleBitAccessMatchesFieldAccess) {
  std::uint8_t buf[2] = {};
  BitMem w;
  ASSERT_TRUE(w.Open(2, buf));
  const unsigned bits[] = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1};
  for (unsigned b : bits) ASSERT_TRUE(w.WriteBit(b));
  EXPECT_EQ(buf[0], 0x8D);
  EXPECT_EQ(buf[1], 0x05);
  BitMem r;
  ASSERT_TRUE(r.Open(2, buf));
  for (unsigned b : bits) EXPECT_EQ(r.ReadBit(), b);
  EXPECT_EQ(r.usedBits, 11u);
}

// Random fields of 0 to 40 bits, written over a buffer of random bytes and
// read into buffers of random bytes, give the bytes that stepping bit by bit
// with a mask gives: bits outside the fields are never touched.
TEST(BitMem, MatchesBitByBitStepping) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 200; ++round) {
    const unsigned size = 1 + rng() % 64;
    std::vector<std::uint8_t> fast(size), slow(size);
    for (auto& b : fast) b = static_cast<std::uint8_t>(rng());
    slow = fast;
    const std::vector<std::uint8_t> original = fast;
    BitMem m;
    ASSERT_TRUE(m.Open(size, fast.data()));
    MaskCursor ref{slow};
    std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> fields;
    unsigned used = 0;
    for (;;) {
      unsigned bits = rng() % 41;
      std::vector<std::uint8_t> src(6);
      for (auto& b : src) b = static_cast<std::uint8_t>(rng());
      bool fits = used + bits <= size * 8;
      ASSERT_EQ(m.BitIO(src.data(), bits, true), fits);
      if (!fits) break;
      ref.Write(src.data(), bits);
      used += bits;
      fields.emplace_back(bits, src);
      ASSERT_EQ(fast, slow);
      ASSERT_EQ(m.usedBits, used);
      ASSERT_EQ(m.byteIndex, used / 8);
      ASSERT_EQ(m.bitMask, 1u << (used % 8));
    }
    // Bits past the last field are the buffer's original ones.
    for (unsigned k = used; k < size * 8; ++k)
      ASSERT_EQ((fast[k / 8] >> (k % 8)) & 1, (original[k / 8] >> (k % 8)) & 1);

    BitMem r;
    ASSERT_TRUE(r.Open(size, fast.data()));
    MaskCursor refRead{slow};
    for (auto& [bits, src] : fields) {
      std::uint8_t a[6], b[6];
      for (int i = 0; i < 6; ++i) a[i] = b[i] = static_cast<std::uint8_t>(rng());
      ASSERT_TRUE(r.BitIO(a, bits, false));
      refRead.Read(b, bits);
      ASSERT_EQ(std::memcmp(a, b, 6), 0) << "bits " << bits;
      // Reading undoes writing: the value modulo 2^bits.
      for (unsigned k = 0; k < bits; ++k)
        ASSERT_EQ((a[k / 8] >> (k % 8)) & 1, (src[k / 8] >> (k % 8)) & 1);
    }
  }
}

}  // namespace
}  // namespace teskmfd

// ---- The journal decoder's bit reader, over sectors on a memory device ----

#include "journal/commands_package.h"
#include "journal/logger_decompress.h"
#include "storage/cartridge.h"
#include "storage/journal_builder.h"
#include "storage/mfd_sector.h"

namespace teskmfd {
namespace {

using testing_journal::WriteRecord;
using Bytes = std::vector<std::uint8_t>;

std::uint32_t Field(const std::uint8_t* b, unsigned bits) {
  std::uint32_t v = 0;
  for (unsigned k = 0; k < bits; ++k) v |= static_cast<std::uint32_t>((b[k / 8] >> (k % 8)) & 1) << k;
  return v;
}

// A journal on a memory device, written through the cartridge's writer
// cursor and read through its reader cursor.
struct Journal {
  static constexpr std::uint32_t kCells = 32 * 40;
  CFlashMemory* mem = nullptr;  // owned by mfd
  MFD mfd;

  Journal() {
    auto device = std::make_unique<CFlashMemory>(kCells);
    mem = device.get();
    mfd.InitWithDevice(kMFDDeviceFile, std::move(device));
    EXPECT_TRUE(mfd.Writer().StartWriteSection(false));
  }
  ~Journal() { mfd.Exit(); }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  CMFDSector& writer() { return mfd.Writer(); }
  CMFDSector& sectors() { return mfd.Reader(); }
  bool Write(const Bytes& record) { return WriteRecord(mfd.Writer(), record); }
  bool NewSection() { return mfd.Writer().StartWriteSection(true); }
  bool OpenReader() { return mfd.Reader().SetReadSection(kFirstSectionSector) == SectionMoveStatus::SectionFound; }
};

// Reads a package item's header as the decoder loop does, then starts the
// package; returns what StartBitRead said.
bool StartPackage(CLoggerDecompress& d, unsigned* storedBits = nullptr) {
  EXPECT_TRUE(d.StartBitRead(0));
  std::uint8_t flag = 0xFF, len[2] = {};
  EXPECT_EQ(d.BitIO(&flag, 1), LoggerStatus::Done);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(d.BitIO(len, 15), LoggerStatus::Done);
  d.StopBitRead();
  d.SetInPackage(true);
  const unsigned l = len[0] | (len[1] << 8);
  if (storedBits) *storedBits = l;
  return d.StartBitRead(l);
}

Bytes PackageHeader(unsigned storedBits, Bytes data) {
  data.insert(data.begin(), {static_cast<std::uint8_t>(storedBits << 1),
                             static_cast<std::uint8_t>(storedBits >> 7)});
  return data;
}

TEST(JournalBitReader, PullsASingleCommandLazilyInWholeBytes) {
  Journal j;
  ASSERT_TRUE(j.Write({0xB5, 0x3C, 0x0F, 0x77}));
  ASSERT_TRUE(j.Write({0x5A, 0x01}));
  ASSERT_TRUE(j.OpenReader());
  CLoggerDecompress d(&j.mfd);
  ASSERT_TRUE(d.StartBitRead(0));
  EXPECT_EQ(d.BytesPulled(), 0);
  ASSERT_NE(d.Reader(), nullptr);

  std::uint8_t v[4] = {};
  ASSERT_EQ(d.BitIO(v, 1), LoggerStatus::Done);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(d.BytesPulled(), 1);
  v[0] = v[1] = 0;
  ASSERT_EQ(d.BitIO(v, 15), LoggerStatus::Done);  // the rest of the first byte and 8 more bits
  EXPECT_EQ(Field(v, 15), (0xB5u >> 1) | (0x3Cu << 7));
  EXPECT_EQ(d.BytesPulled(), 2);
  v[0] = 0;
  ASSERT_EQ(d.ByteIO(v, 1), LoggerStatus::Done);
  EXPECT_EQ(v[0], 0x0F);
  EXPECT_EQ(d.BytesPulled(), 3);
  d.StopBitRead();
  EXPECT_EQ(d.Reader(), nullptr);

  // The item took three bytes; the next record starts a fresh item.
  ASSERT_EQ(j.sectors().ResyncRead(), SectorReadStatus::Done);
  ASSERT_TRUE(d.StartBitRead(0));
  v[0] = 0;
  ASSERT_EQ(d.ByteIO(v, 1), LoggerStatus::Done);
  EXPECT_EQ(v[0], 0x5A);
  d.StopBitRead();
}

// The sector reader's stops come back unchanged and consume nothing.
TEST(JournalBitReader, PassesSectorStatusesThrough) {
  const struct {
    const char* name;
    unsigned recordBytes;  // first record of sector 6
    bool newSection;       // a section starts in the next sector
    bool damageNext;       // the next sector (continuation) has a bad CRC
    unsigned readBytes;
    LoggerStatus status;
  } cases[] = {
      {"end of written data", 4, false, false, 64, LoggerStatus::EndOfData},
      {"next section", 240, true, false, 260, LoggerStatus::SectionStart},
      {"defective sector", 600, false, true, 260, LoggerStatus::DefectiveSector},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    ASSERT_TRUE(j.Write(testing_journal::RecordBytes(1, c.recordBytes)));
    if (c.newSection) {
      ASSERT_TRUE(j.NewSection());
      ASSERT_TRUE(j.Write({0x81}));
    }
    if (c.damageNext) testing_journal::SectorBytes(*j.mem, kFirstSectionSector + 1)[9] ^= 0x01;
    ASSERT_TRUE(j.OpenReader());
    CLoggerDecompress d(&j.mfd);
    ASSERT_TRUE(d.StartBitRead(0));
    std::uint8_t one = 0;
    ASSERT_EQ(d.BitIO(&one, 3), LoggerStatus::Done);
    std::vector<std::uint8_t> buf(c.readBytes);
    EXPECT_EQ(d.ByteIO(buf.data(), c.readBytes), c.status);
    EXPECT_EQ(d.BytesPulled(), 1);
    EXPECT_EQ(d.Reader()->usedBits, 3u);
  }
}

TEST(JournalBitReader, NeverPullsMoreThanTheLongestCommand) {
  Journal j;
  ASSERT_TRUE(j.Write(testing_journal::RecordBytes(7, 1200)));
  ASSERT_TRUE(j.OpenReader());
  CLoggerDecompress d(&j.mfd);
  ASSERT_TRUE(d.StartBitRead(0));
  std::vector<std::uint8_t> buf(2000), rest(64);
  EXPECT_EQ(d.ByteIO(buf.data(), 1048), LoggerStatus::InvalidRecord);
  EXPECT_EQ(d.BytesPulled(), 0);
  ASSERT_EQ(d.ByteIO(buf.data(), 1000), LoggerStatus::Done);
  ASSERT_EQ(d.BitIO(rest.data(), 47 * 8 - 1), LoggerStatus::Done);
  EXPECT_EQ(d.BytesPulled(), CLoggerDecompress::kSingleCommandBytes);
  EXPECT_EQ(d.BitIO(rest.data(), 1), LoggerStatus::Done);  // the last bit of the buffer
  EXPECT_EQ(d.BitIO(rest.data(), 1), LoggerStatus::InvalidRecord);
  EXPECT_EQ(d.BytesPulled(), CLoggerDecompress::kSingleCommandBytes);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 1000),
            std::vector<std::uint8_t>(testing_journal::RecordBytes(7, 1000)));
}

TEST(JournalBitReader, ReadsAPackageWholeAndStopsAtItsEnd) {
  Journal j;
  // Known stored package: 84 bits of records, ten zero bytes and 0x3.
  ASSERT_TRUE(j.Write({0x38, 0x00, 0xFE, 0x09, 0x00, 0x03}));
  // A 20-bit package built by the writer's side.
  auto p = std::make_unique<CommandsPackage>();
  p->Open();
  std::uint8_t rec[3] = {0xDE, 0xBC, 0x0A};
  ASSERT_TRUE(p->cursor.BitIO(rec, 20, true));
  ASSERT_TRUE(p->RLECompress());
  ASSERT_TRUE(j.Write(Bytes(p->ItemBytes(), p->ItemBytes() + 2 + (p->LengthBits() + 7) / 8)));
  ASSERT_TRUE(j.OpenReader());

  CLoggerDecompress d(&j.mfd);
  unsigned stored = 0;
  ASSERT_TRUE(StartPackage(d, &stored));
  EXPECT_EQ(stored, 28u);
  EXPECT_EQ(d.PackageBits(), 84);
  std::uint8_t v[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(d.BitIO(v, 80), LoggerStatus::Done);
  EXPECT_EQ(std::count(v, v + 10, 0), 10);
  EXPECT_EQ(d.BitIO(v, 5), LoggerStatus::PastPackageEnd);
  v[0] = 0;
  ASSERT_EQ(d.BitIO(v, 4), LoggerStatus::Done);
  EXPECT_EQ(v[0], 3);
  EXPECT_EQ(d.Reader()->usedBits, d.PackageBits());
  d.StopBitRead();
  d.SetInPackage(false);
  ASSERT_EQ(j.sectors().ResyncRead(), SectorReadStatus::Done);

  ASSERT_TRUE(StartPackage(d));
  EXPECT_EQ(d.PackageBits(), 20);
  std::uint8_t w[2] = {};
  ASSERT_EQ(d.BitIO(w, 16), LoggerStatus::Done);
  EXPECT_EQ(Field(w, 16), 0xBCDEu);
  EXPECT_EQ(d.BitIO(w, 5), LoggerStatus::PastPackageEnd);
  w[0] = 0;
  ASSERT_EQ(d.BitIO(w, 4), LoggerStatus::Done);
  EXPECT_EQ(w[0], 0xA);
  d.StopBitRead();
}

TEST(JournalBitReader, RefusesPackagesThatCannotBeRead) {
  const struct {
    const char* name;
    Bytes record;
  } cases[] = {
      // 32767 bits need 4096 bytes, more than the data area.
      {"longer than the data area", PackageHeader(32767, {0x41})},
      {"past the written data", PackageHeader(8 * 400, {0x41, 0x42})},
      {"expands past 2047 bytes", PackageHeader(40, {0xFE, 0x00, 0xFF, 0x07, 0x41})},
      {"code cut short", PackageHeader(16, {0xFE, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    ASSERT_TRUE(j.Write(c.record));
    ASSERT_TRUE(j.OpenReader());
    CLoggerDecompress d(&j.mfd);
    EXPECT_FALSE(StartPackage(d));
    EXPECT_EQ(d.Reader(), nullptr);
  }
}

// A package whose stored length runs into the next section: the read fails,
// and the next-section search then finds the section the package ran into,
// not the package's own section again.
TEST(JournalBitReader, PackageRunningIntoTheNextSectionLeavesTheSearchBeyondIt) {
  const struct {
    const char* name;
    unsigned before;       // bytes of a record ahead of the package
    unsigned storedBytes;  // what the header promises
    unsigned after;        // bytes of a record behind the header
    std::uint32_t packageSector, nextSection;
  } cases[] = {
      {"from a continuation sector", 300, 400, 0, 7, 8},
      {"from the section's first sector", 0, 400, 0, 6, 7},
      {"from the first sector across a continuation", 0, 600, 300, 6, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    if (c.before) {
      ASSERT_TRUE(j.Write(testing_journal::RecordBytes(2, c.before)));
    }
    ASSERT_EQ(j.writer().GetSectorNumber(), c.packageSector);
    ASSERT_TRUE(j.Write(PackageHeader(8 * c.storedBytes, {0x41})));
    if (c.after) {
      ASSERT_TRUE(j.Write(testing_journal::RecordBytes(3, c.after)));
    }
    ASSERT_TRUE(j.NewSection());
    ASSERT_EQ(j.writer().GetSectorNumber(), c.nextSection);
    ASSERT_TRUE(j.Write({0x81, 0x02}));

    ASSERT_TRUE(j.OpenReader());
    CMFDSector& r = j.sectors();
    if (c.before) {
      std::vector<std::uint8_t> skip(c.before);
      unsigned count = 0;
      ASSERT_EQ(r.Read(skip.data(), c.before, count), SectorReadStatus::Done);
      ASSERT_EQ(r.ResyncRead(), SectorReadStatus::Done);
    }
    CLoggerDecompress d(&j.mfd);
    EXPECT_FALSE(StartPackage(d));
    ASSERT_EQ(r.JumpNextSection(), SectionMoveStatus::SectionFound);
    EXPECT_EQ(r.GetSectorNumber(), c.nextSection);
  }
}

TEST(JournalBitReader, OneItemAtATime) {
  Journal j;
  ASSERT_TRUE(j.Write({0x81}));
  ASSERT_TRUE(j.OpenReader());
  CLoggerDecompress d(&j.mfd);
  ASSERT_TRUE(d.StartBitRead(0));
  std::uint8_t b = 0;
  ASSERT_EQ(d.BitIO(&b, 4), LoggerStatus::Done);
  const BitMem* open = d.Reader();
  EXPECT_FALSE(d.StartBitRead(0));
  EXPECT_EQ(d.Reader(), open);
  EXPECT_EQ(d.Reader()->usedBits, 4u);
  d.StopBitRead();
  EXPECT_EQ(d.BitIO(&b, 1), LoggerStatus::InvalidRecord);  // no item open

  // Closing again is refused with a notice; nothing is printed.
  ::testing::internal::CaptureStdout();
  d.StopBitRead();
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(d.Notices().count, 1u);
  EXPECT_EQ(d.Notices().list[0], JournalNotice::kInvalidStopBitRead);
}

// Random sector contents and random reads: every status is one the reader
// may give, and nothing is read or written outside the buffers.
TEST(JournalBitReader, RandomJournalsAndReads) {
  std::mt19937 rng(2718);
  for (int round = 0; round < 60; ++round) {
    Journal j;
    const int records = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < records; ++i) {
      Bytes rec = testing_journal::RecordBytes(rng(), 1 + rng() % 500);
      if (rng() % 3 == 0) rec[0] &= 0xFE;  // looks like a package
      if (!j.Write(rec)) break;
      if (rng() % 5 == 0) {
        ASSERT_TRUE(j.NewSection());
      }
    }
    if (rng() % 2) testing_journal::SectorBytes(*j.mem, kFirstSectionSector + rng() % 4)[17] ^= 0x10;
    if (!j.OpenReader()) continue;  // first sector damaged
    CMFDSector& r = j.sectors();
    CLoggerDecompress d(&j.mfd);
    for (int item = 0; item < 40; ++item) {
      d.SetInPackage(false);
      ASSERT_TRUE(d.StartBitRead(0));
      std::uint8_t head[2] = {};
      LoggerStatus st = d.BitIO(head, 16);
      if (st == LoggerStatus::Done && (head[0] & 1) == 0) {
        d.StopBitRead();
        d.SetInPackage(true);
        if (!d.StartBitRead(Field(head, 16) >> 1)) {
          if (r.JumpNextSection() != SectionMoveStatus::SectionFound) break;
          continue;
        }
        ASSERT_LE(d.PackageBits(), CommandsPackage::kMaxExpanded * 8);
      }
      for (int k = 0; k < 30 && st == LoggerStatus::Done; ++k) {
        std::uint8_t buf[64];
        st = d.BitIO(buf, rng() % (8 * sizeof buf + 1));
        using enum LoggerStatus;
        ASSERT_TRUE(st == Done || st == EndOfData || st == DefectiveSector || st == SectionStart ||
                    st == PastPackageEnd || st == InvalidRecord)
            << st;
        ASSERT_LE(d.BytesPulled(), CLoggerDecompress::kSingleCommandBytes);
      }
      d.StopBitRead();
      if (st == LoggerStatus::Done || st == LoggerStatus::PastPackageEnd ||
          st == LoggerStatus::InvalidRecord)
        st = AsLoggerStatus(r.ResyncRead());
      if (st == LoggerStatus::EndOfData) break;
      if (st != LoggerStatus::Done && r.JumpNextSection() != SectionMoveStatus::SectionFound) break;
    }
  }
}

}  // namespace
}  // namespace teskmfd
