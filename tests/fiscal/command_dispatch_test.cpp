// Running commands through the command table: Check, Fiscal, Print.
#include "commands/command_dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fiscal/fiscal_data.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

// A command of code and sub-code (length 3).
FiscalCommand MakeCommand(std::uint8_t code, std::uint8_t sub = 0) {
  return test_support::Cmd(code, std::string(1, static_cast<char>(sub)));
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = std::make_unique<FiscalData>();
    FiscalState::cS() = CartridgeStatus::Usable;   // cartridge usable
    FiscalState::mFS() = FiscalMemoryStatus::Operational;  // fiscal memory usable
    FiscalState::foreignCartridge() = false;
  }
  void TearDown() override {
    FiscalState::cS() = CartridgeStatus::NoDevice;
    FiscalState::mFS() = FiscalMemoryStatus::Uninitialised;
  }
  std::unique_ptr<FiscalData> data_;
};

TEST_F(Dispatch, CommandsThatSelectNoEntry) {
  struct Case {
    std::uint8_t code;
    std::uint8_t sub;
    ProtocolStatus checkResult;  // kUntouched: left as it was
  };
  const ProtocolStatus kUntouched = static_cast<ProtocolStatus>(0xBEEF);
  const Case cases[] = {
      {208, 0, kUntouched},
      {255, 0, kUntouched},
      {62, '`', ProtocolStatus::WrongLength},
      {62, '/', ProtocolStatus::WrongLength},
      {62, 0, ProtocolStatus::WrongLength},
      {62, 255, ProtocolStatus::WrongLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " sub " + std::to_string(c.sub));
    FiscalCommand cmd = MakeCommand(c.code, c.sub);
    cmd.checkResult = kUntouched;
    EXPECT_FALSE(DispatchCommand(cmd, *data_));
    EXPECT_EQ(cmd.checkResult, c.checkResult);
    EXPECT_FALSE(OutputCommand(cmd, *data_));
  }
}

TEST_F(Dispatch, RealTableStatuses) {
  struct Case {
    const char* what;
    std::uint8_t code;
    std::uint8_t sub;
    InstanceType type;
    CartridgeStatus cS;
    bool result;
    ProtocolStatus checkResult;
  };
  const Case cases[] = {
      {"unknown command", 10, 0, kInstanceSilentReplay, CartridgeStatus::Usable, false,
       ProtocolStatus::NonexistentCommand},
      {"unknown 62 sub-code in range", 62, '2', kInstanceSilentReplay,
       CartridgeStatus::Usable, false, ProtocolStatus::NonexistentCommand},
      {"default-checked command", 19, 0, kInstancePrinter, CartridgeStatus::Usable, true,
       ProtocolStatus::Accepted},
      {"default-checked command refused", 19, 0, kInstancePrinter, CartridgeStatus::NoDevice, false,
       ProtocolStatus::NoCartridge},
      {"default-checked command in a replay", 19, 0, kInstancePrintingReplay,
       CartridgeStatus::NoDevice, true, ProtocolStatus::Accepted},
      {"unchecked download command", 98, 0, kInstancePrinter, CartridgeStatus::NoDevice, true,
       ProtocolStatus::Accepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data_->SetInstanceType(c.type);
    FiscalState::cS() = c.cS;
    FiscalCommand cmd = MakeCommand(c.code, c.sub);
    EXPECT_EQ(DispatchCommand(cmd, *data_), c.result);
    EXPECT_EQ(cmd.checkResult, c.checkResult);
  }
}

// An accepted command still fails when the state no longer balances.
TEST_F(Dispatch, ResultIsTheStateConsistency) {
  data_->SetInstanceType(kInstanceSilentReplay);
  FiscalCommand cmd = MakeCommand(19);
  ASSERT_TRUE(DispatchCommand(cmd, *data_));
  data_->dayPayments[0] = Financial(10000);  // received, but not in the day's total
  cmd = MakeCommand(19);
  cmd.checkResult = static_cast<ProtocolStatus>(0xBEEF);  // no status
  EXPECT_FALSE(DispatchCommand(cmd, *data_));
  EXPECT_EQ(cmd.checkResult, ProtocolStatus::Accepted);
}

// Records which handlers ran; installed over a copy of the table.
class ProbeData : public FiscalData {
 public:
  ProtocolStatus CheckProbe(FiscalCommand& c) {
    ++checks;
    seenCode = c.Code();
    return status;
  }
  bool FiscalProbe(FiscalCommand&) {
    ++fiscals;
    return fiscalResult;
  }
  bool PrintProbe(FiscalCommand&) {
    ++prints;
    return printResult;
  }

  ProtocolStatus status = ProtocolStatus::Accepted;
  bool fiscalResult = true;
  bool printResult = true;
  int checks = 0;
  int fiscals = 0;
  int prints = 0;
  std::uint8_t seenCode = 0;
};

FunctionTable ProbeTable(unsigned entry) {
  FunctionTable t = FiscalData::functions();
  t[entry].check = static_cast<CheckHandler>(&ProbeData::CheckProbe);
  t[entry].fiscal = static_cast<StageHandler>(&ProbeData::FiscalProbe);
  t[entry].print = static_cast<StageHandler>(&ProbeData::PrintProbe);
  return t;
}

TEST_F(Dispatch, FiscalRunsOnlyAfterAcceptance) {
  struct Case {
    ProtocolStatus status;
    bool fiscalResult;
    bool result;
    int fiscals;
  };
  const Case cases[] = {
      {ProtocolStatus::Accepted, true, true, 1},
      {ProtocolStatus::AcceptedWithDateWarning, true, true, 1},  // still runs the Fiscal handler
      {ProtocolStatus::Accepted, false, true, 1},  // the Fiscal handler's own result is not used
      {ProtocolStatus::CouponOpen, true, false, 0},
      {ProtocolStatus::NonexistentCommand, true, false, 0},
      {ProtocolStatus::InvalidClockDate, true, false, 0},
  };
  const FunctionTable table = ProbeTable(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.status));
    auto probe = std::make_unique<ProbeData>();
    probe->status = c.status;
    probe->fiscalResult = c.fiscalResult;
    FiscalCommand cmd = MakeCommand(5);
    EXPECT_EQ(DispatchCommand(cmd, *probe, table), c.result);
    EXPECT_EQ(cmd.checkResult, c.status);
    EXPECT_EQ(probe->checks, 1);
    EXPECT_EQ(probe->fiscals, c.fiscals);
    EXPECT_EQ(probe->prints, 0);
  }
}

TEST_F(Dispatch, SubCodeCommandsRunTheirEntry) {
  const FunctionTable table = ProbeTable(132);  // 62 + '4'
  struct Case {
    std::uint8_t code;
    std::uint8_t sub;
    bool probed;
  };
  const Case cases[] = {{62, '4', true}, {132, 0, true}, {62, '5', false}, {62, '3', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " sub " + std::to_string(c.sub));
    auto probe = std::make_unique<ProbeData>();
    probe->printResult = false;
    FiscalCommand cmd = MakeCommand(c.code, c.sub);
    EXPECT_EQ(DispatchCommand(cmd, *probe, table), c.probed);
    EXPECT_EQ(probe->checks, c.probed ? 1 : 0);
    EXPECT_EQ(probe->fiscals, c.probed ? 1 : 0);
    if (c.probed) {
      EXPECT_EQ(probe->seenCode, c.code);
    }
    // Print goes to the same entry and passes its result on.
    EXPECT_EQ(OutputCommand(cmd, *probe, table), !c.probed);
    EXPECT_EQ(probe->prints, c.probed ? 1 : 0);
  }
}

}  // namespace
}  // namespace teskmfd
