// Replaying what the printer logged: the converted internal commands (176,
// 177, 178) and the rest, silently, rebuild exactly the printer's state.
#include <gtest/gtest.h>

#include <set>

#include "documents/coupon_test_fixture.h"

namespace teskmfd::coupon_test {
namespace {

FiscalCommand Item(const char* tax, const std::string& numbers, const std::string& code,
                   const std::string& description, std::uint8_t command = 9) {
  return Command(command, Pad(code, 13) + Pad(description, 29) + tax + numbers);
}

class CouponReplay : public CouponPrinter {};

TEST_F(CouponReplay, ConvertedCommandsRebuildTheSameState) {
  unsigned t = 0;
  // A coupon through every adjustment, stepwise closing, two payments.
  Run(Command(0, "123.456.789-00"), t++);
  Run(Item("01", "0003" "00000333" "1000", "0001", "CAFE"), t++);
  Run(Item("02", "0001500" "00001995" "0000", "0002", "ACUCAR", 56), t++);
  Run(Command(63, "01" "000010000" "0002000" "0000000050" "0000000100" + std::string(22, ' ') +
                      "UN" + "3" + '\0' + "BISCOITO" + '\0'),
      t++);
  Run(Command(62, "4DESCRICAO LONGA DO PRODUTO"), t++);
  Run(Item("01", "0001" "00000500" "00000000", "0004", "SAL"), t++);
  Run(Command(93, "D0041000"), t++);
  Run(Command(93, "A00200000050"), t++);
  Run(Command(114, "a002"), t++);
  Run(Command(31, "0001"), t++);
  Run(Item("01", "0001" "00000200" "00000000", "0005", "OVO"), t++);
  Run(Command(13), t++);
  Run(Command(103), t++);
  Run(Command(104, "A0500"), t++);
  Run(Command(105, "A"), t++);
  Run(Command(104, "a00000000000100"), t++);
  Run(Command(104, "D0300"), t++);
  Run(Command(106), t++);
  Run(Command(90, "02000000000010000240TEF 1234"), t++);
  Run(Command(72, "0100000000005000"), t++);
  Run(Command(34, "VOLTE SEMPRE"), t++);
  // A single-step closing, underpaid: the closing pays the rest in cash.
  Run(Command(0), t++);
  Run(Item("01", "0002" "00000750" "0000", "0006", "PAO"), t++);
  Run(Command(32, "x05000200"), t++);
  Run(Command(72, "0100000000000500"), t++);
  Run(Command(34), t++);
  Run(Command(85), t++);
  Run(Command(14), t++);
  Run(Command(71, "Cheque          0"), t++);
  Run(Command(62, ":"), t++);

  const std::set<int> hostOnly = {9, 13, 32, 56, 63, 72, 90};
  std::set<int> internal;
  for (const FiscalCommand& c : journal) {
    EXPECT_EQ(hostOnly.count(c.buffer[1]), 0u) << "code " << int(c.buffer[1]);
    if (c.buffer[1] >= 176) internal.insert(c.buffer[1]);
  }
  EXPECT_EQ(internal, (std::set<int>{176, 177, 178}));

  for (InstanceType type : {kInstanceSilentReplay, kInstancePrintingReplay}) {
    SCOPED_TRACE(int(type));
    auto replay = std::make_unique<FiscalData>();
    Prepare(*replay);
    replay->SetInstanceType(type);
    for (FiscalCommand c : journal) {
      ASSERT_TRUE(DispatchCommand(c, *replay)) << "code " << int(c.buffer[1]) << " status "
                                               << c.checkResult;
    }
    replay->SetInstanceType(kInstancePrinter);
    const std::uint8_t* a = data->Bytes();
    const std::uint8_t* b = replay->Bytes();
    for (std::size_t i = 0; i < FiscalState::kSize; ++i) {
      ASSERT_EQ(a[i], b[i]) << "state byte " << i << " differs";
    }
  }

  // The run itself: cancelled coupon 2, the first one's payments stand.
  EXPECT_EQ(data->coo, 3u);
  EXPECT_EQ(data->cfc, 1u);
  EXPECT_EQ(data->cdcPending, 2u);  // two instalments on the linkable method
  EXPECT_TRUE(data->skipNextCut);
  EXPECT_EQ(data->FPCheck("Cheque          "), 2);
  EXPECT_EQ(data->paymentMethods[2].linkable, 0);
}

}  // namespace
}  // namespace teskmfd::coupon_test
