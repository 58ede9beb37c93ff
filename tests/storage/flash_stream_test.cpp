#include "storage/flash_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "storage/test_files.h"

namespace teskmfd {
namespace {

using testing_files::ReadFile;
using testing_files::ScratchPath;

constexpr std::uint32_t kCells = 160 * kCellsPerSector;

SFlashCell CellOf(std::uint32_t cell, unsigned salt) {
  SFlashCell c;
  for (unsigned k = 0; k < kCellSize; ++k)
    c.bytes[k] = static_cast<std::uint8_t>((cell * 31 + k * 7 + salt) & 0x7F);
  return c;
}

// Runs the same operations on a whole device held in memory and on a
// stream, and checks that every operation and every read agree.
class Twin {
 public:
  explicit Twin(int fd) : whole_(kCells), stream_(kCells, fd) {}

  void Write(std::uint32_t cell, unsigned salt) {
    SFlashCell a = CellOf(cell, salt), b = a;
    ASSERT_EQ(stream_.Write(cell, b), whole_.Write(cell, a)) << "cell " << cell;
  }
  void Erase(std::uint32_t from, std::uint32_t to) {
    ASSERT_EQ(stream_.Erase(from, to), whole_.Erase(from, to));
  }
  void CheckSector(std::uint32_t s) {
    SFlashCell a[kCellsPerSector], b[kCellsPerSector];
    whole_.Read(s * kCellsPerSector, a, kCellsPerSector);
    stream_.Read(s * kCellsPerSector, b, kCellsPerSector);
    ASSERT_EQ(std::memcmp(a, b, sizeof a), 0) << "sector " << s;
  }
  void CheckAll() {
    for (std::uint32_t s = 0; s < kCells / kCellsPerSector + 2; ++s) CheckSector(s);
  }
  // The whole device's dump cut after its last written sector and `tail`
  // erased cells.
  std::vector<std::uint8_t> Expected(std::uint64_t tail) {
    std::uint32_t used = 0;
    for (std::uint32_t c = 0; c < kCells; ++c)
      if (!reinterpret_cast<const SFlashCell*>(whole_.CellBytes())[c].IsErased())
        used = c / kCellsPerSector + 1;
    const std::uint64_t cells = std::min<std::uint64_t>(used * kCellsPerSector + tail, kCells);
    std::vector<std::uint8_t> bytes(image_, image_ + kFiscalMemoryImageSize);
    bytes.insert(bytes.end(), whole_.CellBytes(), whole_.CellBytes() + cells * kCellSize);
    return bytes;
  }

  CFlashMemory whole_;
  CFlashStream stream_;
  std::uint8_t image_[kFiscalMemoryImageSize];
};

// What the journal writer does, and what it might do: the areas, sectors
// filled in order, sectors read long after they left memory, cells of an old
// sector written late, writes refused by the flash rule, an erase.
void Exercise(Twin& t) {
  for (std::uint32_t s = 0; s < 6; ++s) t.Write(s * kCellsPerSector, s);
  for (std::uint32_t s = 6; s < 140; ++s) {
    const unsigned leave = s % 9 == 0 ? 5 : 0;  // some sectors left unfinished
    for (std::uint32_t c = 0; c + leave < kCellsPerSector; ++c) t.Write(s * kCellsPerSector + c, 1);
    t.Write(s * kCellsPerSector + 3, 2);  // programmed already: refused
    if (s % 10 == 0) {
      t.CheckSector(s - 40);
      t.CheckSector(0);
      t.CheckSector(3);
    }
    if (s % 25 == 0) t.Write((s - 18) * kCellsPerSector + kCellsPerSector - 1, 3);  // late cell
  }
  t.Write(kCells, 1);     // beyond the device
  t.Write(kCells - 1, 1); // the last cell: the stream fills the gap before it
  t.Erase(100 * kCellsPerSector + 7, 103 * kCellsPerSector + 2);
  t.Write(101 * kCellsPerSector, 4);
  t.CheckAll();
}

TEST(FlashStream, BehavesAsTheWholeDeviceInMemoryAndInItsFile) {
  {
    auto t = std::make_unique<Twin>(-1);
    std::memset(t->image_, 0x5A, sizeof t->image_);
    Exercise(*t);
    EXPECT_EQ(t->stream_.UsedCells(), kCells);
    EXPECT_EQ(t->stream_.Dump(t->image_, 0), t->Expected(0));
  }
  {
    const std::string path = ScratchPath("stream.mfd");
    auto t = std::make_unique<Twin>(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666));
    std::memset(t->image_, 0x5A, sizeof t->image_);
    Exercise(*t);
    EXPECT_EQ(t->stream_.Dump(t->image_, 0), t->Expected(0));
    ASSERT_TRUE(t->stream_.Finish(t->image_, 0));
    EXPECT_EQ(ReadFile(path), t->Expected(0));
  }
}

TEST(FlashStream, DumpEndsAfterTheLastWrittenSectorAndTheTailAsked) {
  struct Case {
    std::uint32_t lastCell;  // the only journal cell written
    std::uint64_t tail;
  } const cases[] = {
      {6 * kCellsPerSector, 0},
      {6 * kCellsPerSector + 31, 0},
      {40 * kCellsPerSector + 2, 10},
      {40 * kCellsPerSector + 2, 1000000},  // stops at the device's end
  };
  for (const Case& c : cases) {
    const std::string path = ScratchPath("tail.mfd");
    auto t = std::make_unique<Twin>(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666));
    std::memset(t->image_, 0xFF, sizeof t->image_);
    t->Write(0, 0);
    t->Write(c.lastCell, 0);
    ASSERT_TRUE(t->stream_.Finish(t->image_, c.tail)) << c.lastCell;
    EXPECT_EQ(ReadFile(path), t->Expected(c.tail)) << c.lastCell << " " << c.tail;
  }
}

TEST(FlashStream, AFileThatRefusesWritesFailsTheDump) {
  const int fd = ::open("/dev/full", O_RDWR);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  CFlashStream stream(1u << 20, fd);
  const std::vector<std::uint8_t> image(kFiscalMemoryImageSize, 0xFF);
  // Far more sectors than the stream holds in memory.
  for (std::uint32_t c = 6 * kCellsPerSector; c < 20000 * kCellsPerSector; c += kCellsPerSector) {
    SFlashCell cell = CellOf(c, 0);
    ASSERT_TRUE(stream.Write(c, cell));
  }
  EXPECT_FALSE(stream.Finish(image.data(), 0));
}

}  // namespace
}  // namespace teskmfd
