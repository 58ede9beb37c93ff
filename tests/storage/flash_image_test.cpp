// A dump in memory is the same read-only device as the dump's file.
#include "storage/flash_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "storage/dump_source.h"
#include "storage/flash_device.h"
#include "storage/test_files.h"

namespace teskmfd {
namespace {

using testing_files::ScratchPath;
using testing_files::WriteFile;

// Written cells, erased cells and a cell with one byte programmed.
std::vector<std::uint8_t> MixedDump(std::size_t size) {
  std::vector<std::uint8_t> d(size);
  for (std::size_t i = 0; i < size; ++i) d[i] = static_cast<std::uint8_t>((i * 13 + 5) & 0x7F);
  for (std::size_t cell = 0; kFiscalMemoryImageSize + 8 * (cell + 1) <= size; ++cell) {
    std::uint8_t* c = &d[kFiscalMemoryImageSize + 8 * cell];
    if (cell % 3 == 1) std::memset(c, 0xFF, 8);
    if (cell % 7 == 2) {
      std::memset(c, 0xFF, 8);
      c[4] = 0x00;
    }
  }
  return d;
}

TEST(FlashImage, BehavesAsTheFileOfTheSameBytes) {
  constexpr std::size_t kImage = kFiscalMemoryImageSize;
  for (std::size_t size : {kImage + 8 * 100, kImage + 8 * 64 + 5, kImage + 7, kImage,
                           std::size_t{1000}, std::size_t{0}}) {
    const std::vector<std::uint8_t> dump = MixedDump(size);
    const std::string path = ScratchPath("image.mfd");
    WriteFile(path, dump);
    CFlashFile file(path.c_str());
    CFlashImage image(dump.data(), dump.size());
    ASSERT_EQ(image.Init(), file.Init()) << size;
    EXPECT_EQ(image.CellCount(), file.CellCount()) << size;
    EXPECT_EQ(image.GetSize(), file.GetSize()) << size;
    EXPECT_EQ(image.GetStatus(), file.GetStatus()) << size;
    EXPECT_EQ(image.IsCartridgeProtected(), file.IsCartridgeProtected());

    // Every cell of the device and one past it, alone and as one block.
    const std::uint32_t cells = file.GetSize() + 1;
    std::vector<SFlashCell> a(cells), b(cells);
    ASSERT_TRUE(image.Read(0, a.data(), cells));
    ASSERT_TRUE(file.Read(0, b.data(), cells));
    for (std::uint32_t i = 0; i < cells; ++i) {
      SFlashCell one;
      ASSERT_TRUE(image.Read(i, one));
      EXPECT_EQ(0, std::memcmp(one.bytes, b[i].bytes, 8)) << size << " cell " << i;
      EXPECT_EQ(0, std::memcmp(a[i].bytes, b[i].bytes, 8)) << size << " cell " << i;

      // Programming is refused and accepted alike; neither changes the bytes.
      SFlashCell inImage = {{0xFF, 1, 2, 3, 4, 5, 6, 7}};
      SFlashCell inFile = inImage;
      EXPECT_EQ(image.Write(i, inImage), file.Write(i, inFile)) << size << " cell " << i;
      EXPECT_EQ(0, std::memcmp(inImage.bytes, inFile.bytes, 8)) << size << " cell " << i;
    }
    EXPECT_EQ(dump, MixedDump(size));
  }
}

TEST(FlashImage, DumpSourceGivesTheDeviceAndTheImageOfEitherKind) {
  const std::vector<std::uint8_t> dump = MixedDump(kFiscalMemoryImageSize + 8 * 40);
  const std::string path = ScratchPath("source.mfd");
  WriteFile(path, dump);
  for (const DumpSource& source :
       {DumpSource::File(path), DumpSource::Memory(dump.data(), dump.size())}) {
    auto device = source.Cells();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Init(), 128u);
    std::vector<std::uint8_t> image;
    ASSERT_TRUE(source.ReadImage(image, kFiscalMemoryImageSize));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), dump.begin()));
    // A longer read than the dump: the rest reads as never written.
    ASSERT_TRUE(source.ReadImage(image, dump.size() + 3));
    EXPECT_EQ(image[dump.size()], 0xFF);
  }
  std::vector<std::uint8_t> image;
  EXPECT_FALSE(DumpSource::File(ScratchPath("does_not_exist.mfd")).ReadImage(image, 8));
  EXPECT_FALSE(DumpSource().ReadImage(image, 8));
  EXPECT_EQ(DumpSource().Cells(), nullptr);
}

}  // namespace
}  // namespace teskmfd
