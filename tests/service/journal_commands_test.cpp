// Journal and miscellaneous commands: checks, state changes and the printed
// lines of the journal print request, the cliché ahead, the awaiting-Z note
// and the power-failure banner; the customised bar code's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/print_capture.h"
#include "fiscalmem/fiscal_memory.h"
#include "fiscalmem/mf_test_support.h"
#include "print/printer_emulation.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

// A command with `params` from buffer[2]; length counts lead byte and code.
FiscalCommand Command(std::uint8_t code, const std::string& params) {
  return test_support::Cmd(code, params);
}

void Fill(char* field, std::size_t n, const char* text) {
  std::memset(field, ' ', n);
  std::memcpy(field, text, std::min(n, std::strlen(text)));
}

std::vector<std::uint8_t> StateBytes(const FiscalData& fd) {
  return std::vector<std::uint8_t>(fd.Bytes(), fd.Bytes() + FiscalState::kSize);
}

class JournalCommands : public PrintCapture {
 protected:
  void SetUp() override {
    PrintCapture::SetUp();
    fd_ = std::make_unique<FiscalData>();
    fd_->Clear();
    fd_->SetInstanceType(kInstancePrintingReplay);
    FiscalState::cS() = CartridgeStatus::Usable;
    FiscalState::mFS() = FiscalMemoryStatus::Operational;
    FiscalState::foreignCartridge() = false;
  }
  void TearDown() override {
    FiscalState::cS() = CartridgeStatus::NoDevice;
    FiscalState::mFS() = FiscalMemoryStatus::Uninitialised;
    PrintCapture::TearDown();
  }

  FiscalData& fd() { return *fd_; }
  std::unique_ptr<FiscalData> fd_;
};

// ---- checks -------------------------------------------------------------------

TEST_F(JournalCommands, CheckRefusals) {
  struct Case {
    const char* what;
    std::uint8_t code;
    std::string params;
    ProtocolStatus status;
    std::uint8_t journalPrints = 0;      // journalPrintsInIntervention
    std::uint16_t readingsUsed = 0;      // fiscal memory journal reading cells used
    std::uint8_t clichePrinted = 0;
    bool inPrinter = false;              // instance type 0, cartridge missing
  };
  const std::string barcode4 = std::string("\x03", 1) + "ABCD";
  const Case cases[] = {
      // Journal print request by dates.
      {"99 dates", 99, "D010105311205", ProtocolStatus::Accepted},
      {"99 31 February", 99, "D310205010305", ProtocolStatus::InvalidStartDate},
      {"99 second date 30 February", 99, "D010205300205", ProtocolStatus::InvalidEndDate},
      {"99 29 February of a leap year", 99, "D290204010304", ProtocolStatus::Accepted},
      {"99 month 13", 99, "D011305010305", ProtocolStatus::InvalidStartDate},
      {"99 day 0", 99, "D000105010305", ProtocolStatus::InvalidStartDate},
      {"99 dates out of order are not refused", 99, "D010305010205", ProtocolStatus::Accepted},
      {"99 dates with a letter", 99, "D0101O5311205", ProtocolStatus::NotDigits},
      {"99 dates, length of a COO request", 99, "D010105311205001", ProtocolStatus::WrongLength},
      // By COO.
      {"99 COO", 99, "C000012000345001", ProtocolStatus::Accepted},
      {"99 COO, any kind byte", 99, "X000012000345001", ProtocolStatus::Accepted},
      {"99 COO, length 15", 99, "C000012000345", ProtocolStatus::WrongLength},
      {"99 COO with a letter", 99, "C00001200034A001", ProtocolStatus::NotDigits},
      {"99 COO, the trailing bytes are not digits", 99, "C000012000345abc",
       ProtocolStatus::Accepted},
      // Order of the refusals.
      {"99 second print in intervention", 99, "D010105311205", ProtocolStatus::Accepted, 1},
      {"99 third print in intervention beats the length", 99, "D01",
       ProtocolStatus::TooManyJournalPrints, 2},
      {"99 journal readings full", 99, "C000012000345001",
       ProtocolStatus::JournalReadingCellsFull, 0, 1000},
      {"99 full memory beats the digits", 99, "C0000120003X5001",
       ProtocolStatus::JournalReadingCellsFull, 0, 1000},
      {"99 length beats the full memory", 99, "C000012000345",
       ProtocolStatus::WrongLength, 0, 1000},
      {"99 in the printer runs the attribute check first", 99, "D01",
       ProtocolStatus::NoCartridge, 0, 0, 0, true},
      // Journal download request.
      {"97 COO", 97, "C000012000345001", ProtocolStatus::Accepted},
      {"97 COO, length 15", 97, "C000012000345", ProtocolStatus::WrongLength},
      {"97 COO, every byte a digit", 97, "C000012000345abc", ProtocolStatus::NotDigits},
      {"97 dates", 97, "D010105311205", ProtocolStatus::Accepted},
      {"97 31 February", 97, "D310205010305", ProtocolStatus::InvalidStartDate},
      {"97 second date invalid", 97, "D010105320105", ProtocolStatus::InvalidEndDate},
      {"97 dates with a letter", 97, "D01010531120x", ProtocolStatus::NotDigits},
      {"97 other kind, any length", 97, "Z1", ProtocolStatus::Accepted},
      {"97 in the printer has no attribute check", 97, "Z",
       ProtocolStatus::Accepted, 0, 0, 0, true},
      // Customised bar code.
      {"89 n = 3 and four bytes", 89, barcode4, ProtocolStatus::Accepted},
      {"89 one byte too many", 89, barcode4 + "E", ProtocolStatus::WrongLength},
      {"89 one byte short", 89, barcode4.substr(0, 4), ProtocolStatus::WrongLength},
      {"89 no parameters", 89, "", ProtocolStatus::WrongLength},
      // Cliché ahead.
      {"119", 119, "", ProtocolStatus::Accepted},
      {"119 cliché already printed", 119, "", ProtocolStatus::ClicheAlreadyPrinted, 0, 0, 1},
      // Accepted whatever they hold.
      {"62 + 'E'", 62, "E\x01\x02", ProtocolStatus::Accepted, 0, 0, 0, true},
      {"62 + '8'", 62, "8", ProtocolStatus::Accepted, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fd().journalPrintsInIntervention = c.journalPrints;
    fd().mfIndex[8] = c.readingsUsed;
    fd().clichePrinted = c.clichePrinted;
    fd().SetInstanceType(c.inPrinter ? kInstancePrinter : kInstancePrintingReplay);
    FiscalState::cS() = c.inPrinter ? CartridgeStatus::NoDevice : CartridgeStatus::Usable;
    FiscalCommand cmd = Command(c.code, c.params);
    const bool accepted = DispatchCommand(cmd, fd());
    EXPECT_EQ(cmd.checkResult, c.status);
    EXPECT_EQ(accepted, c.status == ProtocolStatus::Accepted);
  }
}

// ---- customised bar code ----------------------------------------------------------

TEST_F(JournalCommands, FiveBarcodesPerDocument) {
  fd().coo = 41;
  const std::string params = std::string("\x01", 1) + "12";
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    FiscalCommand cmd = Command(89, params);
    EXPECT_TRUE(DispatchCommand(cmd, fd()));
    EXPECT_EQ(cmd.checkResult, ProtocolStatus::Accepted);
    EXPECT_EQ(fd().barcodeCoo, 41u);
    EXPECT_EQ(fd().barcodeFlag, i);
  }
  FiscalCommand sixth = Command(89, params);
  EXPECT_FALSE(DispatchCommand(sixth, fd()));
  EXPECT_EQ(sixth.checkResult, ProtocolStatus::TooManyBarcodes);
  EXPECT_EQ(fd().barcodeFlag, 5);

  // The next document starts the count again.
  fd().coo = 42;
  FiscalCommand next = Command(89, params);
  EXPECT_TRUE(DispatchCommand(next, fd()));
  EXPECT_EQ(fd().barcodeCoo, 42u);
  EXPECT_EQ(fd().barcodeFlag, 1);
}

TEST_F(JournalCommands, BarcodeBytesGoToStandardOutputOnly) {
  // A cap of one line is in force; the bar code switches it off.
  printf("\x1D" "F\xFF" "0\x01");
  const std::string params = std::string("\x04", 1) + "B\x01" "C\n" "D";
  FiscalCommand cmd = Command(89, params);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(OutputCommand(cmd, fd()));
  const std::string out = ::testing::internal::GetCapturedStdout();
  printf("first\nsecond\nthird\n");

  EXPECT_EQ(out, params + "\n");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"first", "second", "third"}));
}

// ---- journal print ------------------------------------------------------------------

TEST_F(JournalCommands, PrintRequestLines) {
  struct Case {
    std::string params;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"D010105311205", {"Impress\xE3o da Fita Detalhe", "Comandada de 01/01/2005 at\xE9 31/12/2005"}},
      {"C000012000345001", {"Impress\xE3o da Fita Detalhe", "Comandada do COO 000012 at\xE9 COO 000345"}},
  };
  for (const Case& c : cases) {
    FiscalCommand cmd = Command(99, c.params);
    ASSERT_TRUE(DispatchCommand(cmd, fd()));
    EXPECT_TRUE(OutputCommand(cmd, fd()));
  }
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.insert(expected.end(), c.lines.begin(), c.lines.end());
  EXPECT_EQ(Lines(), expected);
}

TEST_F(JournalCommands, RequestsChangeNothing) {
  const std::vector<std::uint8_t> before = StateBytes(fd());
  for (FiscalCommand cmd : {Command(99, "D010105311205"), Command(97, "C000012000345001"),
                            Command(62, "E"), Command(62, "8")}) {
    SCOPED_TRACE(static_cast<int>(cmd.Code()));
    EXPECT_TRUE(DispatchCommand(cmd, fd()));
    if (cmd.Code() != 99) {
      EXPECT_TRUE(OutputCommand(cmd, fd()));
    }
  }
  EXPECT_EQ(StateBytes(fd()), before);
  EXPECT_EQ(Raw(), "");
}

TEST_F(JournalCommands, JournalPrintRestoresTheIndexAndCounts) {
  std::uint8_t trailer[22];
  for (unsigned i = 0; i < sizeof trailer; ++i) trailer[i] = static_cast<std::uint8_t>(0xA0 + i);
  for (std::uint8_t code : {187, 190}) {
    SCOPED_TRACE(static_cast<int>(code));
    for (InstanceType type : {kInstanceSilentReplay, kInstancePrintingReplay}) {
      fd().SetInstanceType(type);
      std::memset(&fd().mfIndex, 0, sizeof fd().mfIndex);
      fd().cfd = 7;
      FiscalCommand cmd = Command(code, "C000010000020" + std::string(
                                                             reinterpret_cast<char*>(trailer), 22));
      EXPECT_TRUE(DispatchCommand(cmd, fd()));
      EXPECT_EQ(std::memcmp(&fd().mfIndex, trailer, sizeof trailer), 0);
      EXPECT_EQ(fd().cfd, 8u);
      EXPECT_TRUE(OutputCommand(cmd, fd()));
    }
  }
  // A record too short for a trailer still counts the print.
  const std::vector<std::uint8_t> index(reinterpret_cast<std::uint8_t*>(&fd().mfIndex),
                                        reinterpret_cast<std::uint8_t*>(&fd().mfIndex) + 22);
  FiscalCommand shortCmd = Command(187, "0000");
  EXPECT_TRUE(DispatchCommand(shortCmd, fd()));
  EXPECT_EQ(std::memcmp(&fd().mfIndex, index.data(), index.size()), 0);
  EXPECT_EQ(fd().cfd, 9u);
  EXPECT_EQ(Raw(), "");
}

// The printer writes the journal reading cell and logs the new index; the
// replay of the logged command arrives at the same index.
TEST_F(JournalCommands, PrinterRecordsThePrintAndTheReplayFollows) {
  mftest::NewPrinter(memoriaFiscal());
  fd().SetInstanceType(kInstancePrinter);
  std::memcpy(&fd().mfIndex, &memoriaFiscal().mfData, sizeof fd().mfIndex);
  fd().crz = 3;
  fd().cfd = 4;
  FiscalCommand cmd = Command(187, "C000010000020");
  cmd.startTime = 1200000000;
  EXPECT_TRUE(DispatchCommand(cmd, fd()));

  SLeituraMFD cell;
  ASSERT_EQ(memoriaFiscal().ReadCelLeituraMFD(cell, 0), kMfCellValid);
  EXPECT_EQ(cell.firstCoo, 10u);
  EXPECT_EQ(cell.lastCoo, 20u);
  EXPECT_EQ(cell.cfd, 5);
  EXPECT_EQ(cell.header.crz, 3);
  EXPECT_EQ(cell.header.time, 1200000000u);
  EXPECT_EQ(memoriaFiscal().mfData.usedLeituraMFD, 1);
  EXPECT_EQ(fd().cfd, 5u);
  EXPECT_EQ(std::memcmp(&fd().mfIndex, &memoriaFiscal().mfData, sizeof fd().mfIndex), 0);
  EXPECT_EQ(cmd.length, 2 + 13 + 22);

  auto replay = std::make_unique<FiscalData>();
  replay->Clear();
  replay->SetInstanceType(kInstanceSilentReplay);
  replay->cfd = 4;
  EXPECT_TRUE(DispatchCommand(cmd, *replay));
  EXPECT_EQ(std::memcmp(&replay->mfIndex, &fd().mfIndex, sizeof fd().mfIndex), 0);
  EXPECT_EQ(replay->cfd, 5u);
  memoriaFiscal().Close();
}

// ---- cliché ahead -----------------------------------------------------------------------

TEST_F(JournalCommands, ClicheAheadLines) {
  struct Case {
    const char* im;
    bool imLine;
  };
  const Case cases[] = {{"98765", true}, {"", false}};
  std::memset(fd().cliche, 0, sizeof fd().cliche);
  std::strcpy(fd().cliche, "LOJA \x90XEMPLO\nRUA A, 1\n");  // É in the printer's characters
  Fill(fd().cnpj, sizeof fd().cnpj, "12.345.678/0001-90");
  Fill(fd().ie, sizeof fd().ie, "111.222.333.444");
  std::memcpy(fd().uf, "SP", 2);
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    Fill(fd().im, sizeof fd().im, c.im);
    FiscalCommand cmd = Command(119, "");
    EXPECT_TRUE(OutputCommand(cmd, fd()));
    // Fields print at their full width of 20.
    const std::vector<std::string> lines = {
        "LOJA \xC9XEMPLO", "RUA A, 1", "CNPJ:12.345.678/0001-90  ",
        "IE:111.222.333.444     " + std::string(20, ' ') + "UF:SP"};
    expected.insert(expected.end(), lines.begin(), lines.end());
    if (c.imLine) expected.push_back("IM:98765               ");
    expected.push_back(std::string(48, '-'));
  }
  EXPECT_EQ(Lines(), expected);
}

TEST_F(JournalCommands, ClicheAheadOnceAndTheNextHeaderSkipsIt) {
  FiscalCommand first = Command(119, "");
  EXPECT_TRUE(DispatchCommand(first, fd()));
  EXPECT_EQ(fd().clichePrinted, 1);
  FiscalCommand second = Command(119, "");
  EXPECT_FALSE(DispatchCommand(second, fd()));
  EXPECT_EQ(second.checkResult, ProtocolStatus::ClicheAlreadyPrinted);

  // The next document's header starts at its counter line.
  FiscalCommand doc = Command(6, "");
  doc.startTime = 1104580800;  // 01/01/2005 12:00:00
  doc.endTime = 1104580860;
  fd().Cabecalho(doc, "LEITURA X", 123, -1, -1, -1, -1, -1, -1, nullptr, nullptr, nullptr);
  fd().Rodape(doc, false);

  // The footer ends the document: the cliché may go out ahead again.
  FiscalCommand third = Command(119, "");
  EXPECT_TRUE(DispatchCommand(third, fd()));

  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "01/01/2005 12:00:00" + std::string(19, ' ') + "COO:000123");
}

// ---- Z block, awaiting Z, power failure ---------------------------------------------------

TEST_F(JournalCommands, ZBlockReleaseAndAwaitingZ) {
  fd().blockedByZ = 1;
  fd().operationStart = 0;
  FiscalCommand release = Command(180, "");
  release.startTime = 1104580800;
  EXPECT_TRUE(DispatchCommand(release, fd()));
  EXPECT_EQ(fd().blockedByZ, 0);
  EXPECT_EQ(fd().operationStart, 1104580800u);
  EXPECT_TRUE(OutputCommand(release, fd()));

  EXPECT_EQ(fd().awaitingZ, 0);
  FiscalCommand awaiting = Command(184, "");
  EXPECT_TRUE(DispatchCommand(awaiting, fd()));
  EXPECT_EQ(fd().awaitingZ, 1);
  EXPECT_TRUE(OutputCommand(awaiting, fd()));

  EXPECT_EQ(Lines(), (std::vector<std::string>{"ECF Aguardando Redu\xE7\xE3o Z"}));
}

TEST_F(JournalCommands, PowerFailureBanner) {
  const std::vector<std::uint8_t> before = StateBytes(fd());
  FiscalCommand cmd = Command(192, std::string("Queda de energia\0", 17));
  EXPECT_TRUE(DispatchCommand(cmd, fd()));
  EXPECT_TRUE(OutputCommand(cmd, fd()));
  EXPECT_EQ(StateBytes(fd()), before);
  const std::string stars(11, '*');
  EXPECT_EQ(Lines(), (std::vector<std::string>{stars + "FALTA DE ENERGIA - RETORNO" + stars,
                                               "Queda de energia", ""}));
}

// A damaged record whose text has no NUL prints up to the end of the buffer.
TEST_F(JournalCommands, PowerFailureTextEndsWithTheBuffer) {
  FiscalCommand cmd = Command(192, "");
  std::memset(cmd.buffer + 2, 'x', kCommandBufferSize - 2);
  cmd.length = kCommandBufferSize;
  EXPECT_TRUE(OutputCommand(cmd, fd()));
  const std::string raw = Raw();
  EXPECT_EQ(std::count(raw.begin(), raw.end(), 'x'), static_cast<long>(kCommandBufferSize - 2));
}

}  // namespace
}  // namespace teskmfd
