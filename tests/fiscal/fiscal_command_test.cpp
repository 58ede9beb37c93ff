// The command record: execution times, power-fail marker, index trailer.
#include "journal/fiscal_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fiscal/fiscal_data.h"

namespace teskmfd {
namespace {

CalendarRtc CalendarOf(std::uint32_t t) {
  CalendarRtc c;
  c = AbsoluteTimeRtc(t);
  return c;
}

TEST(FiscalCommandTimes, EndTimeKeepsARecordedValue) {
  FiscalCommand cmd{};
  cmd.ExecutionEndTime(CalendarOf(1104573605));
  EXPECT_EQ(static_cast<std::uint32_t>(cmd.endTime), 1104573605u);
  cmd.ExecutionEndTime(CalendarOf(1200000000));
  EXPECT_EQ(static_cast<std::uint32_t>(cmd.endTime), 1104573605u);
}

TEST(FiscalCommandTimes, StartTimeClearsEndTime) {
  FiscalCommand cmd{};
  cmd.endTime = 1104573614;
  cmd.ExecutionStartTime(CalendarOf(1104573605));
  EXPECT_EQ(static_cast<std::uint32_t>(cmd.startTime), 1104573605u);
  EXPECT_EQ(static_cast<std::uint32_t>(cmd.endTime), 0u);
}

TEST(FiscalCommandPowerFail, MarkerNeedsThreeConsecutiveWords) {
  struct Case {
    std::uint16_t w[3];
    std::uint16_t expected;
  };
  const Case cases[] = {
      {{5, 6, 7}, 5},       {{5, 6, 8}, 0},       {{5, 5, 7}, 0},
      {{6, 6, 7}, 0},       {{0, 1, 2}, 0},       {{0, 0, 0}, 0},
      {{65533, 65534, 65535}, 65533},
      {{65534, 65535, 0}, 0},  // no wrap past the 16-bit range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w[0]) + "," + std::to_string(c.w[1]) + "," + std::to_string(c.w[2]));
    FiscalCommand cmd{};
    std::memcpy(cmd.powerFailInfo, c.w, sizeof c.w);
    EXPECT_EQ(cmd.GetPowerFailInfo(), c.expected);
  }
}

class IndexTrailer : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = std::make_unique<FiscalData>();
    auto* index = reinterpret_cast<std::uint8_t*>(&data_->mfIndex);
    for (int i = 0; i < 22; ++i) index[i] = static_cast<std::uint8_t>(0xA0 + i);
    std::memcpy(saved_, index, 22);
  }
  const std::uint8_t* Index() const { return reinterpret_cast<const std::uint8_t*>(&data_->mfIndex); }
  std::uint8_t* Index() { return reinterpret_cast<std::uint8_t*>(&data_->mfIndex); }

  std::unique_ptr<FiscalData> data_;
  std::uint8_t saved_[22];
};

TEST_F(IndexTrailer, SaveThenRestoreGivesTheIndexBack) {
  FiscalCommand cmd{};
  cmd.buffer[0] = kCommandLeadByte;
  cmd.buffer[1] = 5;
  cmd.buffer[2] = 'x';
  cmd.length = 3;
  ASSERT_TRUE(data_->SaveIndexMF(cmd));
  EXPECT_EQ(cmd.length, 25);
  EXPECT_EQ(cmd.buffer[2], 'x');
  EXPECT_EQ(std::memcmp(cmd.buffer + 3, saved_, 22), 0);

  std::memset(Index(), 0, 22);
  ASSERT_TRUE(data_->RestoreIndexMF(cmd));
  EXPECT_EQ(std::memcmp(Index(), saved_, 22), 0);
  EXPECT_EQ(cmd.length, 25);  // restoring does not shorten the command
}

TEST_F(IndexTrailer, SaveRefusesATrailerThatDoesNotFit) {
  FiscalCommand cmd{};
  cmd.length = 1002;
  ASSERT_TRUE(data_->SaveIndexMF(cmd));
  EXPECT_EQ(cmd.length, 1024);
  EXPECT_EQ(std::memcmp(cmd.buffer + 1002, saved_, 22), 0);

  for (std::uint16_t length : {1003, 1024, 4000}) {
    SCOPED_TRACE(length);
    FiscalCommand full{};
    full.length = length;
    const FiscalCommand before = full;
    EXPECT_FALSE(data_->SaveIndexMF(full));
    EXPECT_EQ(std::memcmp(&full, &before, sizeof full), 0);
  }
}

TEST_F(IndexTrailer, RestoreRefusesALengthWithoutTrailer) {
  for (std::uint16_t length : {0, 21, 1025, 65535}) {
    SCOPED_TRACE(length);
    FiscalCommand cmd{};
    cmd.length = length;
    EXPECT_FALSE(data_->RestoreIndexMF(cmd));
    EXPECT_EQ(std::memcmp(Index(), saved_, 22), 0);
  }
  // The shortest command that holds one: the trailer is the whole buffer head.
  FiscalCommand cmd{};
  cmd.length = 22;
  EXPECT_TRUE(data_->RestoreIndexMF(cmd));
  for (int i = 0; i < 22; ++i) EXPECT_EQ(Index()[i], 0);

  FiscalCommand last{};
  last.length = 1024;
  for (int i = 0; i < 22; ++i) last.buffer[1002 + i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_TRUE(data_->RestoreIndexMF(last));
  for (int i = 0; i < 22; ++i) EXPECT_EQ(Index()[i], i + 1);
}

}  // namespace
}  // namespace teskmfd
