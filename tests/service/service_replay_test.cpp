// A technical intervention in which the printer is set up for a new user and
// programmed, run by the printer, then replayed from what its journal holds
// (the commands as their handlers left them, with their times and index
// trailers).  The replay must rebuild the printer's state, keep it
// consistent after every command, and print the same documents.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "print/printer_emulation.h"
#include "print/text_file.h"
#include "service/service_test_support.h"

namespace teskmfd {
namespace {

using namespace service_test;

class InterventionReplay : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    NewPrinterMemory(true);
    fd = ClearedState(kInstancePrinter);
    Put(fd->serialNumber, "BE091110100011223344");
    Put(fd->brand, "MARCA");
    Put(fd->model, "MODELO FISCAL");
    Put(fd->printerType, "ECF-IF");
    Put(fd->mfdSerialNumber, "MFD-FIRST-0000000001");
    std::memcpy(fd->gtSymbols, "0123456789", 10);
    now = At(1, 3, 2024, 9, 0, 0);
  }
  void TearDown() override {
    memoriaFiscal().InitBlank();
    ServiceTest::TearDown();
  }

  // Runs a command in the printer and keeps it as the journal would.
  void Log(std::uint8_t code, const std::string& params = {}) {
    FiscalCommand c = Cmd(code, params);
    c.startTime = now;
    DdRtc::SetEmulatedTime(now);
    now = now + 60;
    fd->SetInstanceType(kInstancePrinter);
    ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted) << "code " << int(code);
    ASSERT_TRUE(OutputCommand(c, *fd));
    journal.push_back(c);
    // The journal starts a new section after a new user: its saved state is
    // the printer's.
    sectionAfter.push_back(code == 4 ? std::make_unique<FiscalState>(*fd) : nullptr);
  }

  void Replay(const FiscalState& initial) {
    static_cast<FiscalState&>(*fd) = initial;
    fd->SetInstanceType(kInstancePrintingReplay);
    for (std::size_t i = 0; i < journal.size(); ++i) {
      FiscalCommand c = journal[i];
      DdRtc::SetEmulatedTimeForCommand(c.startTime, c.endTime);
      ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted) << "code " << int(c.Code());
      fd->SetInstanceType(kInstancePrintingReplay);
      ASSERT_TRUE(OutputCommand(c, *fd));
      if (sectionAfter[i]) {
        static_cast<FiscalState&>(*fd) = *sectionAfter[i];
        fd->SetInstanceType(kInstancePrintingReplay);
      }
    }
  }

  void ReopenOutput() {
    Restart();
    ResetPrinterEmulation();
  }

  // The new user's long-form identification with its authorization code.
  std::string NewUser() {
    const std::string cnpj = Field("98.765.432/0001-10", 20);
    char code[11];
    fd->CNPJPassword(cnpj.data(), code);
    return cnpj + Field("987.654.321.000", 20) + Field("55.555", 20) + "ABCDEFGHIJ" + "C" + "RJ" +
           code + "US" + '\x02';
  }

  AbsoluteTimeRtc now;
  std::vector<FiscalCommand> journal;
  std::vector<std::unique_ptr<FiscalState>> sectionAfter;
};

TEST_F(InterventionReplay, SameStateAndDocuments) {
  auto initial = std::make_unique<FiscalState>(*fd);

  Log(181);
  Log(4, NewUser());
  Log(101);
  Log(17, "0070042");
  Log(36, std::string(1, '\x03') + "1800" + "0700" + "1200" + std::string(52, '0'));
  Log(38, "010" + std::string(13, '0'));
  Log(7, "05001");
  Log(40, "01" + Field("TROCO", 19));
  Log(82, "02" + Field("VENDAS", 17));
  Log(73, Field("CHEQUE", 16) + "1" + Field("CARTAO", 16) + "0");
  Log(1, "US");
  Log(60, "\x02");
  Log(61, "\x05");
  Log(121, "1");
  Log(62, "90");
  Log(62, ";0");
  Log(62, "?0");
  Log(62, "F1");
  Log(62, "<kemb38610");
  Log(3, "LOJA NOVA\nRUA DO SOL, 10\nRECIFE - PE\n");
  Log(84, "1");
  Log(123, "0");
  Log(18);
  Log(182);

  auto printerState = std::make_unique<FiscalState>(*fd);
  const Text printed = Lines();
  ASSERT_FALSE(printed.empty());
  // The printer's own coding went into the state and the logged command.
  EXPECT_EQ(Str(printerState->gtSymbols), "PERNAMBUCO");
  EXPECT_EQ(printerState->inIntervention, 0);
  EXPECT_EQ(printerState->cro, 1);

  ReopenOutput();
  Replay(*initial);
  const Text replayed = Lines();

  // The state agrees except for the instance type.
  const std::size_t skip = offsetof(FiscalState, instanceType);
  EXPECT_EQ(std::memcmp(fd->Bytes(), printerState.get(), skip), 0);
  EXPECT_EQ(std::memcmp(fd->Bytes() + skip + 2,
                        reinterpret_cast<const std::uint8_t*>(printerState.get()) + skip + 2,
                        FiscalState::kSize - skip - 2),
            0);
  EXPECT_EQ(FiscalData::considerOnLineStatus(), 1);
  EXPECT_EQ(replayed, printed);
}

}  // namespace
}  // namespace teskmfd
