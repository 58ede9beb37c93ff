#include "fiscalmem/mf_device.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "fiscalmem/mf_test_support.h"

namespace teskmfd {
namespace {

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::vector<std::uint8_t> out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  return out;
}

TEST(MfDevice, ReadsTheComplementOfTheFileAndNeverWritesIt) {
  std::vector<std::uint8_t> bytes(DdMf::kSize + 64, 0xFF);
  bytes[0] = 0x00;
  bytes[1] = 0x12;
  bytes[DdMf::kSize - 1] = 0xFE;
  bytes[DdMf::kSize] = 0x00;  // first journal byte, not part of the image
  const std::string path = mftest::TempPath("mf_device_read.mfd");
  WriteFile(path, bytes);

  // The same bytes as a file and in memory.
  for (const DumpSource& source :
       {DumpSource::File(path), DumpSource::Memory(bytes.data(), bytes.size())}) {
    DdMf dev;
    ASSERT_TRUE(dev.Init(source));
    EXPECT_FALSE(dev.IsWritable());
    EXPECT_EQ(dev.Read(0), 0xFF);
    EXPECT_EQ(dev.Read(1), 0xED);
    EXPECT_EQ(dev.Read(2), 0x00);
    EXPECT_EQ(dev.Read(DdMf::kSize - 1), 0x01);
    EXPECT_EQ(dev.Read(DdMf::kSize), 0x00);  // outside the image

    EXPECT_FALSE(dev.Write(2, 0x55));
    std::uint8_t block[4];
    EXPECT_FALSE(dev.Read(DdMf::kSize - 2, block, 4));  // partly outside
    EXPECT_EQ(block[1], 0x01);
    EXPECT_EQ(block[2], 0x00);
    EXPECT_EQ(block[3], 0x00);

    std::uint8_t raw[3];
    EXPECT_EQ(dev.Dump(0, raw, 3), 3u);
    EXPECT_EQ(raw[1], 0x12);
    EXPECT_EQ(dev.Dump(DdMf::kSize - 1, raw, 3), 1u);
    EXPECT_EQ(raw[0], 0xFE);
    dev.Close();
  }
  EXPECT_EQ(ReadFile(path), bytes);
}

TEST(MfDevice, ShortFileReadsUnwrittenBeyondItsEnd) {
  const std::string path = mftest::TempPath("mf_device_short.mfd");
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1000}}) {
    WriteFile(path, std::vector<std::uint8_t>(size, 0x00));
    DdMf dev;
    ASSERT_TRUE(dev.Init(DumpSource::File(path)));
    if (size) {
      EXPECT_EQ(dev.Read(static_cast<std::uint32_t>(size - 1)), 0xFF);
    }
    EXPECT_EQ(dev.Read(static_cast<std::uint32_t>(size)), 0x00);
    EXPECT_EQ(dev.Read(DdMf::kSize - 1), 0x00);
    EXPECT_EQ(dev.Stored().size(), DdMf::kSize);
  }
}

TEST(MfDevice, MissingFileGivesAClosedEmptyMemory) {
  DdMf dev;
  EXPECT_FALSE(dev.Init(DumpSource::File(mftest::TempPath("does_not_exist.mfd"))));
  EXPECT_FALSE(dev.IsOpen());
  EXPECT_EQ(dev.Read(5), 0x00);
  std::uint8_t b[2] = {9, 9};
  EXPECT_FALSE(dev.Read(0, b, 2));
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(dev.Dump(0, b, 2), 0u);
  EXPECT_FALSE(dev.Write(0, 1));
}

TEST(MfDevice, WritableImageProgramsEachByteOnce) {
  DdMf dev;
  dev.OpenBlank();
  ASSERT_TRUE(dev.IsWritable());
  EXPECT_TRUE(dev.Write(10, 0x5A));
  EXPECT_EQ(dev.Read(10), 0x5A);
  EXPECT_EQ(dev.Stored()[10], 0xA5);
  EXPECT_FALSE(dev.Write(10, 0x5A));   // already written
  EXPECT_TRUE(dev.Write(11, 0x00));    // writing 0 leaves the byte unwritten
  EXPECT_TRUE(dev.Write(11, 0x33));
  EXPECT_FALSE(dev.Write(DdMf::kSize, 1));
  EXPECT_FALSE(dev.Write(0xFFFFFFFFu, 1));

  // A block write stops at the first refused byte.
  const std::uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_FALSE(dev.Write(8, data, 4));  // byte 10 is written
  EXPECT_EQ(dev.Read(8), 1);
  EXPECT_EQ(dev.Read(9), 2);
  EXPECT_EQ(dev.Read(10), 0x5A);
  EXPECT_EQ(dev.Read(11), 0x33);
  EXPECT_FALSE(dev.Write(DdMf::kSize - 2, data, 4));
  EXPECT_EQ(dev.Read(DdMf::kSize - 1), 2);
}

TEST(MfDevice, SavedImageReadsBackThroughAJournalFile) {
  DdMf dev;
  dev.OpenBlank();
  const std::uint8_t data[5] = {0, 1, 0x7F, 0x80, 0xFF};
  ASSERT_TRUE(dev.Write(523264, data, 5));
  const std::string path = mftest::TempPath("mf_device_saved.mfd");
  ASSERT_TRUE(dev.Save(path.c_str()));
  EXPECT_EQ(ReadFile(path).size(), DdMf::kSize);

  DdMf back;
  ASSERT_TRUE(back.Init(DumpSource::File(path)));
  std::uint8_t got[5];
  ASSERT_TRUE(back.Read(523264, got, 5));
  EXPECT_EQ(std::vector<std::uint8_t>(got, got + 5), std::vector<std::uint8_t>(data, data + 5));
  EXPECT_EQ(back.Stored(), dev.Stored());

  DdMf ro;
  ro.OpenImage(dev.Stored().data(), 100, false);
  EXPECT_EQ(ro.Read(523264), 0);  // only the first 100 stored bytes were given
  EXPECT_FALSE(ro.Write(0, 1));
}

}  // namespace
}  // namespace teskmfd
