// Shared pieces of the configuration, setup and intervention tests: a fiscal
// state in replay, commands built from their parameter bytes, and the
// printed lines of a Print handler.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_dispatch.h"
#include "device/dd_rtc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/print_capture.h"
#include "fiscalmem/fiscal_memory.h"
#include "support/test_support.h"

namespace teskmfd::service_test {

using Text = std::vector<std::string>;

using test_support::At;

// A command as the journal decoder hands it over (test_support::Cmd), started
// at 15/03/2024 10:20:30.
inline FiscalCommand Cmd(std::uint8_t code, std::string_view params, unsigned length = 0) {
  FiscalCommand c = test_support::Cmd(code, params, length);
  c.startTime = At(15, 3, 2024, 10, 20, 30);
  return c;
}

// A fixed-width text: the text, then spaces up to n.
inline std::string Field(std::string_view text, std::size_t n) {
  std::string s(text.substr(0, n));
  s.resize(n, ' ');
  return s;
}

using test_support::Put;

template <std::size_t N>
std::string Str(const char (&field)[N]) {
  return std::string(field, N);
}

// A freshly cleared state in a silent replay, with the printer's flags
// back at their start values.
inline std::unique_ptr<FiscalData> ClearedState(InstanceType type = kInstanceSilentReplay) {
  auto fd = std::make_unique<FiscalData>();
  fd->Clear();  // firmware 010303, default cliché, spacing 18 / 4, " R"
  fd->SetInstanceType(type);
  FiscalData::cS() = CartridgeStatus::Usable;
  FiscalData::mFS() = FiscalMemoryStatus::Operational;
  FiscalData::foreignCartridge() = false;
  FiscalData::considerOnLineStatus() = 0;
  FiscalData::erroNaRam() = 0;
  FiscalData::motivoTrocaMFD() = 0;
  FiscalData::novaMFD() = 0;
  FiscalData::pass().Clear();
  return fd;
}

// What Execute gives for a command that was accepted but left the state
// inconsistent: a value no Check handler returns.
inline constexpr ProtocolStatus kInconsistent = static_cast<ProtocolStatus>(0xFFFF);

// Check and Fiscal through the command table; the status, or kInconsistent
// when the command was accepted but the state's consistency check failed
// afterwards.
inline ProtocolStatus Execute(FiscalData& fd, FiscalCommand& c) {
  const bool consistent = DispatchCommand(c, fd);
  if (!Accepts(c.checkResult)) return c.checkResult;
  return consistent ? ProtocolStatus::Accepted : kInconsistent;
}

inline ProtocolStatus Execute(FiscalData& fd, FiscalCommand&& c) { return Execute(fd, c); }

// One refusal or acceptance of a table: the state's preparation, the command
// and the status Execute must give.
struct CheckCase {
  const char* what;
  void (*prepare)(FiscalData&);
  FiscalCommand command;
  ProtocolStatus status;
};

inline void Nothing(FiscalData&) {}

// Runs each case on a fresh state (ClearedState(type)); a refused command
// must leave the state as it was.
inline void RunChecks(const std::vector<CheckCase>& cases,
                      InstanceType type = kInstanceSilentReplay) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto fd = ClearedState(type);
    c.prepare(*fd);
    auto before = std::make_unique<FiscalData>(*fd);
    FiscalCommand cmd = c.command;
    EXPECT_EQ(Execute(*fd, cmd), c.status);
    if (c.status != ProtocolStatus::Accepted) {
      EXPECT_EQ(std::memcmp(fd->Bytes(), before->Bytes(), FiscalState::kSize), 0);
    }
  }
}

// The identification of the printer of these tests.
inline SPrinterInfo PrinterInfo() {
  SPrinterInfo p{};
  std::memcpy(p.serialNumber, Field("BE091110100011223344", 20).data(), 20);
  std::memcpy(p.brand, Field("MARCA", 15).data(), 15);
  std::memcpy(p.model, Field("MODELO FISCAL", 20).data(), 20);
  std::memcpy(p.printerType, Field("ECF-IF", 7).data(), 7);
  std::memcpy(p.ident, Field("IDENT", 15).data(), 15);
  return p;
}

// The program's fiscal memory as a new printer's: the identification and,
// when asked, the serial number cell of a first journal cartridge.  A
// read-only memory holds the same cells and refuses writes.
inline void NewPrinterMemory(bool withCartridge, bool writable = true) {
  MfStamp stamp;
  stamp.time = At(1, 3, 2024, 8, 0, 0);
  memoriaFiscal().InitBlank();
  memoriaFiscal().SetPrinterInfo(PrinterInfo(), stamp);
  if (withCartridge) memoriaFiscal().WriteCelNSMFD("MFD-FIRST-0000000001", stamp);
  if (!writable) {
    std::vector<std::uint8_t> image(DdMf::kSize);
    memoriaFiscal().Dump(0, image.data(), DdMf::kSize);
    memoriaFiscal().InitImage(image.data(), image.size(), false);
  }
}

// A state, and the output of the printer emulation.
class ServiceTest : public PrintCapture {
 protected:
  void SetUp() override {
    PrintCapture::SetUp();
    DdRtc::SetEmulatedTime(0);
    fd = ClearedState();
  }
  void TearDown() override {
    DdRtc::SetEmulatedTime(0);
    PrintCapture::TearDown();
  }

  // Runs the command's Print handler through the table in a printing replay,
  // as the replay does for a command inside the selection.
  bool Print(FiscalCommand& c) {
    fd->SetInstanceType(kInstancePrintingReplay);
    return OutputCommand(c, *fd);
  }

  std::unique_ptr<FiscalData> fd;
};

}  // namespace teskmfd::service_test
