// Test fixture for the non-fiscal and linked receipts: a printer with two
// non-fiscal totalizers and three payment methods (one linkable), commands
// run through the command table as the printer runs them, and the printed
// lines caught in a temporary output file.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_dispatch.h"
#include "device/dd_rtc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/print_capture.h"
#include "support/test_support.h"

namespace teskmfd {

using Lines_ = std::vector<std::string>;

using test_support::At;
using test_support::Cmd;
using test_support::Put;
using test_support::Rep;
using test_support::Right;

inline Lines_ Join(Lines_ a, const Lines_& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A raw Financial from a value in cents.
inline Financial Cents(long long cents) { return Financial(cents * 100); }

// 14 digits of an amount given in cents.
inline std::string Amount14(long long cents) {
  std::string s = std::to_string(cents);
  return Rep('0', 14 - s.size()) + s;
}

class ReceiptFixture : public PrintCapture {
 public:
  void SetUp() override {
    PrintCapture::SetUp();
    FiscalState::cS() = CartridgeStatus::Usable;   // cartridge usable
    FiscalState::mFS() = FiscalMemoryStatus::Operational;  // fiscal memory usable
    FiscalState::foreignCartridge() = false;
    fd = std::make_unique<FiscalData>();
    fd->Clear();  // default cliché, spacing 18 / 4, firmware 010303, ECF and store 1
    fd->SetInstanceType(kInstancePrinter);
    test_support::PutIdentity(*fd);
    Put(fd->nonFiscalNames[0], "RECEBIMENTO");
    Put(fd->nonFiscalNames[1], "CONTA LUZ");
    Put(fd->paymentMethods[1].name, "Cartao Credito");
    fd->paymentMethods[1].linkable = 1;
    Put(fd->paymentMethods[2].name, "Cheque");
    now = At(15, 3, 2024, 10, 0, 0);
  }
  void TearDown() override {
    DdRtc::SetEmulatedTime(0);
    FiscalState::cS() = CartridgeStatus::NoDevice;
    FiscalState::mFS() = FiscalMemoryStatus::Uninitialised;
    PrintCapture::TearDown();
  }

  // A fresh printer and output file, for table cases that each need one.
  void Restart() {
    TearDown();
    SetUp();
  }

  // Runs one command as the printer does: Check and Fiscal, then, when it was
  // accepted and `print` is set, Print.  Every accepted command must leave
  // the totalizers consistent.  The clock moves a minute per command; the
  // footer reads it.  Returns the Check status.
  ProtocolStatus Run(FiscalCommand c, bool print = true) {
    c.startTime = now;
    c.endTime = fd->RunsInPrinter() ? AbsoluteTimeRtc(0) : now;
    DdRtc::SetEmulatedTime(now);
    now = now + 60;
    const bool consistent = DispatchCommand(c, *fd);
    const ProtocolStatus status = c.checkResult;
    if (Accepts(status)) {
      EXPECT_TRUE(consistent) << "totalizers inconsistent after code " << int(c.Code());
      if (print) {
        EXPECT_TRUE(OutputCommand(c, *fd));
      }
    } else {
      EXPECT_FALSE(consistent);
    }
    last = c;
    return status;
  }
  ProtocolStatus Run(std::uint8_t code, std::string_view params = {}, bool print = true) {
    return Run(Cmd(code, params), print);
  }
  // Runs commands that must all be accepted.
  void Accept(std::uint8_t code, std::string_view params = {}, bool print = true) {
    ASSERT_EQ(Run(code, params, print), ProtocolStatus::Accepted) << "code " << int(code);
  }
  // Runs a command without printing it and expects `status`; a refused
  // command must leave the state as it was.
  void ExpectStatus(std::uint8_t code, std::string_view params, ProtocolStatus status) {
    const FiscalState before = *fd;
    EXPECT_EQ(Run(code, params, false), status);
    if (status != ProtocolStatus::Accepted) {
      EXPECT_EQ(std::memcmp(&before, static_cast<FiscalState*>(fd.get()), sizeof before), 0);
    }
  }

  // ---- common receipts ------------------------------------------------------

  // An open receipt with 10,00 on totalizer 01 and 25,50 on totalizer 02.
  void OpenWithTwoOperations(bool print = false) {
    Accept(77, {}, print);
    Accept(78, "01" + Amount14(1000), print);
    Accept(78, "02" + Amount14(2550), print);
  }
  // Totalization without adjustment (79 with two zero values).
  void Totalize(bool print = false) { Accept(79, Rep('0', 29), print); }

  // ---- printed frame ----------------------------------------------------------

  // The header of a non-fiscal document up to its title (excluded).
  static Lines_ HeaderLines(const std::string& time, unsigned gnf, unsigned coo) {
    char counters[64];
    std::snprintf(counters, sizeof counters, "%s   GNF:%06u      COO:%06u", time.c_str(), gnf, coo);
    return {"CLICH\xCA linha 1",
            "CLICH\xCA linha 2",
            "CLICH\xCA linha 3",
            "CNPJ:12.345.678/0001-90  ",
            "IE:111.222.333.444     " + Rep(' ', 20) + "UF:SP",
            Rep('-', 48),
            counters,
            Rep('-', 48),
            Rep(' ', 13) + "N\xC3O \xC9 DOCUMENTO FISCAL" + Rep(' ', 13)};
  }
  // The footer with its end time and a grand total of 0.
  static Lines_ FooterLines(const std::string& time) {
    return {Rep('-', 48),
            "MARCA           MODELO FISCAL        ECF-IF ",
            "ECF:001 LJ:0001" + Rep(' ', 18) + "VERS\xC3O:01.03.03",
            "FAB:AB0123456789            " + time + " ",
            Rep('Z', 18) + Rep(' ', 26),
            Rep('-', 48),
            "",
            "",
            "",
            ""};
  }

  std::unique_ptr<FiscalData> fd;
  AbsoluteTimeRtc now;
  FiscalCommand last{};
};

}  // namespace teskmfd
