// Management reports: the opening under a programmed name, the one-step
// report of report 01, the report the printer issued by itself, and their
// refusals, run through the command table and printed through the printer
// emulation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "device/dd_rtc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/print_capture.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

using Lines_ = std::vector<std::string>;

using test_support::Put;
using test_support::Rep;

// A moment of 07/08/2023.
AbsoluteTimeRtc At(int h, int m, int s) { return test_support::At(7, 8, 2023, h, m, s); }

// A command with its parameter bytes (length = 2 + parameters).
FiscalCommand Command(std::uint8_t code, const std::string& params, AbsoluteTimeRtc start,
                      AbsoluteTimeRtc end) {
  FiscalCommand c = test_support::Cmd(code, params);
  c.startTime = start;
  c.endTime = end;
  return c;
}
FiscalCommand Command(std::uint8_t code, const std::string& params = "") {
  return Command(code, params, At(16, 0, 0), At(16, 0, 0));
}

const std::string kNaoEDocumentoFiscal = "N\xC3O \xC9 DOCUMENTO FISCAL";

class ManagementReport : public PrintCapture {
 protected:
  void SetUp() override {
    PrintCapture::SetUp();
    DdRtc::SetEmulatedTime(0);
    FiscalState::cS() = CartridgeStatus::Usable;
    FiscalState::mFS() = FiscalMemoryStatus::Operational;
    FiscalState::foreignCartridge() = false;
    fd = std::make_unique<FiscalData>();
    Prepare(*fd);
  }
  void TearDown() override {
    FiscalState::cS() = CartridgeStatus::NoDevice;
    FiscalState::mFS() = FiscalMemoryStatus::Uninitialised;
    PrintCapture::TearDown();
  }

  static void Prepare(FiscalData& d) {
    d.Clear();  // report 01 is "Relatório Geral  "; firmware 010303
    d.SetInstanceType(kInstancePrinter);
    test_support::PutIdentity(d);
    d.summerTimeMark = ' ';
    Put(d.reportNames[1], "FECHAMENTO CAIXA");
    Put(d.reportNames[29], "ULTIMO");
    d.coo = 120;
    d.gnf = 40;
    d.grg = 7;
    d.cer[0] = 3;
    d.cer[1] = 11;
  }

  static Lines_ Identification() {
    return {"CLICH\xCA linha 1", "CLICH\xCA linha 2", "CLICH\xCA linha 3",
            "CNPJ:12.345.678/0001-90  ", "IE:111.222.333.444     " + Rep(' ', 20) + "UF:SP",
            Rep('-', 48)};
  }

  std::unique_ptr<FiscalData> fd;
};

// ---- opening (83) ---------------------------------------------------------------

TEST_F(ManagementReport, OpeningCountsAndPrintsTheHeader) {
  FiscalCommand c = Command(83, "02", At(16, 0, 0), 0);
  ASSERT_TRUE(DispatchCommand(c, *fd));  // accepted, totals consistent
  EXPECT_EQ(fd->reportOpen, 1);
  EXPECT_EQ(fd->coo, 121u);
  EXPECT_EQ(fd->gnf, 41u);
  EXPECT_EQ(fd->grg, 8u);
  EXPECT_EQ(fd->cer[1], 12);
  EXPECT_EQ(fd->cer[0], 3);  // other reports keep their counts
  EXPECT_EQ(fd->ccf, 0u);
  EXPECT_EQ(fd->reportTimeLimit, At(16, 2, 0));

  ASSERT_TRUE(OutputCommand(c, *fd));
  Lines_ expected = Identification();
  for (const std::string& l :
       {std::string("07/08/2023 16:00:00   GNF:000041      COO:000121"),
        std::string("GRG:000008  CER:0012"), Rep('-', 48),
        Rep(' ', 13) + kNaoEDocumentoFiscal + Rep(' ', 13),
        std::string("  RELAT\xD3RIO GERENCIAL   "),
        // The 17-character name centred in 24 double-width characters.
        "   FECHAMENTO CAIXA" + Rep(' ', 5)}) {
    expected.push_back(l);
  }
  EXPECT_EQ(Lines(), expected);
}

TEST_F(ManagementReport, CountersWrap) {
  struct Case {
    const char* what;
    void (*setup)(FiscalData&);
    void (*check)(const FiscalData&);
  };
  const Case cases[] = {
      {"COO, GNF and GRG skip 999999",
       [](FiscalData& d) { d.coo = d.gnf = d.grg = 999998; },
       [](const FiscalData& d) {
         EXPECT_EQ(d.coo, 0u);
         EXPECT_EQ(d.gnf, 0u);
         EXPECT_EQ(d.grg, 0u);
       }},
      {"CER skips 9999", [](FiscalData& d) { d.cer[29] = 9998; },
       [](const FiscalData& d) { EXPECT_EQ(d.cer[29], 0); }},
      {"CER of report 30 below its limit", [](FiscalData& d) { d.cer[29] = 9997; },
       [](const FiscalData& d) { EXPECT_EQ(d.cer[29], 9998); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Prepare(*fd);
    k.setup(*fd);
    FiscalCommand c = Command(83, "30");
    ASSERT_TRUE(DispatchCommand(c, *fd));
    k.check(*fd);
  }
}

TEST_F(ManagementReport, SecondOpeningOfAReportAtTheCounterLimit) {
  fd->cer[1] = 9997;
  for (const std::uint16_t expected : {9998, 0}) {
    FiscalCommand open = Command(83, "02");
    ASSERT_TRUE(DispatchCommand(open, *fd));
    EXPECT_EQ(fd->cer[1], expected);
    fd->reportOpen = 0;  // as its closing would
  }
}

TEST_F(ManagementReport, OpeningRefusals) {
  struct Case {
    const char* what;
    std::string params;
    void (*setup)(FiscalData&);
    ProtocolStatus printer;  // status inside the printer
    ProtocolStatus replay;   // status in a replay
  };
  const auto none = [](FiscalData&) {};
  const Case cases[] = {
      {"report 01", "01", none, ProtocolStatus::Accepted, ProtocolStatus::Accepted},
      {"report 30", "30", none, ProtocolStatus::Accepted, ProtocolStatus::Accepted},
      {"one digit", "1", none, ProtocolStatus::WrongLength, ProtocolStatus::WrongLength},
      {"three digits", "001", none, ProtocolStatus::WrongLength, ProtocolStatus::WrongLength},
      {"not digits", "0A", none, ProtocolStatus::NotDigits, ProtocolStatus::NotDigits},
      {"sign", "-1", none, ProtocolStatus::NotDigits, ProtocolStatus::NotDigits},
      {"report 00", "00", none, ProtocolStatus::ReportOutOfRange, ProtocolStatus::ReportOutOfRange},
      {"report 31", "31", none, ProtocolStatus::ReportOutOfRange, ProtocolStatus::ReportOutOfRange},
      {"report 99", "99", none, ProtocolStatus::ReportOutOfRange, ProtocolStatus::ReportOutOfRange},
      {"name not programmed", "05", none, ProtocolStatus::ReportNameNotProgrammed,
       ProtocolStatus::ReportNameNotProgrammed},
      {"report 01 without its name", "01", [](FiscalData& d) { d.reportNames[0][0] = 0; },
       ProtocolStatus::ReportNameNotProgrammed, ProtocolStatus::ReportNameNotProgrammed},
      // The attribute word, enforced by the printer only.
      {"coupon open", "02", [](FiscalData& d) { d.couponOpen = 1; }, ProtocolStatus::CouponOpen,
       ProtocolStatus::Accepted},
      {"non-fiscal receipt open", "02", [](FiscalData& d) { d.cnfOpen = 1; },
       ProtocolStatus::NonFiscalReceiptOpen, ProtocolStatus::Accepted},
      {"blocked after the reduction", "02", [](FiscalData& d) { d.blockedByZ = 1; },
       ProtocolStatus::BlockedByZ, ProtocolStatus::Accepted},
      {"fiscal memory unusable", "02",
       [](FiscalData&) { FiscalState::mFS() = FiscalMemoryStatus::Uninitialised; },
       ProtocolStatus::FiscalMemoryUninitialised, ProtocolStatus::Accepted},
  };
  for (const InstanceType type : {kInstancePrinter, kInstanceSilentReplay}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (type == kInstancePrinter ? " (printer)" : " (replay)"));
      Prepare(*fd);
      fd->SetInstanceType(type);
      FiscalState::mFS() = FiscalMemoryStatus::Operational;
      k.setup(*fd);
      FiscalCommand c = Command(83, k.params);
      const ProtocolStatus expected = type == kInstancePrinter ? k.printer : k.replay;
      const std::vector<std::uint8_t> before(fd->Bytes(), fd->Bytes() + FiscalState::kSize);
      const bool ok = DispatchCommand(c, *fd);
      EXPECT_EQ(c.checkResult, expected);
      EXPECT_EQ(ok, expected == ProtocolStatus::Accepted);
      if (expected == ProtocolStatus::Accepted) {
        EXPECT_EQ(fd->reportOpen, 1);
      } else {
        EXPECT_EQ(std::memcmp(before.data(), fd->Bytes(), FiscalState::kSize), 0)
            << "a refused opening changed the state";
      }
    }
  }
}

// ---- the one-step report (20) -----------------------------------------------------

TEST_F(ManagementReport, OneStepReportRefusals) {
  struct Case {
    const char* what;
    std::string text;
    void (*setup)(FiscalData&);
    ProtocolStatus status;
  };
  const auto none = [](FiscalData&) {};
  const std::string long_text(1022, 'a');  // length 1024
  const Case cases[] = {
      {"plain text", "Linha\n", none, ProtocolStatus::Accepted},
      {"empty text", "", none, ProtocolStatus::Accepted},
      {"longest text", long_text, none, ProtocolStatus::Accepted},
      {"reserved escape sequence", "abc\x1Bx", none, ProtocolStatus::InvalidControlSequence},
      {"fiscal line control", "abc\x1D" "F\xFF" "0\x05xyz", none,
       ProtocolStatus::InvalidControlSequence},
      {"unterminated sequence", "abc\x1B", none, ProtocolStatus::UnterminatedControlSequence},
      // The text is checked before anything could refuse the report.
      {"unterminated sequence, coupon open", "abc\x1B", [](FiscalData& d) { d.couponOpen = 1; },
       ProtocolStatus::UnterminatedControlSequence},
      {"reserved sequence, report 01 without a name", "\x1Bx",
       [](FiscalData& d) { d.reportNames[0][0] = 0; }, ProtocolStatus::InvalidControlSequence},
      {"coupon open", "Linha\n", [](FiscalData& d) { d.couponOpen = 1; },
       ProtocolStatus::CouponOpen},
      {"non-fiscal receipt open", "Linha\n", [](FiscalData& d) { d.cnfOpen = 1; },
       ProtocolStatus::NonFiscalReceiptOpen},
      {"report 01 without a name", "Linha\n", [](FiscalData& d) { d.reportNames[0][0] = 0; },
       ProtocolStatus::ReportNameNotProgrammed},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Prepare(*fd);
    k.setup(*fd);
    FiscalCommand c = Command(20, k.text);
    const std::vector<std::uint8_t> before(fd->Bytes(), fd->Bytes() + FiscalState::kSize);
    const bool ok = DispatchCommand(c, *fd);
    EXPECT_EQ(c.checkResult, k.status);
    EXPECT_EQ(ok, k.status == ProtocolStatus::Accepted);
    if (k.status != ProtocolStatus::Accepted) {
      EXPECT_EQ(std::memcmp(before.data(), fd->Bytes(), FiscalState::kSize), 0);
    }
  }
}

TEST_F(ManagementReport, OneStepReportTooLong) {
  FiscalCommand c = Command(20, std::string(1022, 'a'));
  c.length = 1025;  // a length the buffer cannot hold
  EXPECT_FALSE(DispatchCommand(c, *fd));
  EXPECT_EQ(c.checkResult, ProtocolStatus::WrongLength);
  EXPECT_EQ(fd->coo, 120u);
}

TEST_F(ManagementReport, OneStepReportOpensReport01) {
  FiscalCommand c = Command(20, "Linha\n", At(16, 5, 0), 0);
  ASSERT_TRUE(DispatchCommand(c, *fd));
  EXPECT_EQ(c.Code(), 20);  // it stays a report of its own
  EXPECT_EQ(fd->reportOpen, 1);
  EXPECT_EQ(fd->coo, 121u);
  EXPECT_EQ(fd->gnf, 41u);
  EXPECT_EQ(fd->grg, 8u);
  EXPECT_EQ(fd->cer[0], 4);
  EXPECT_EQ(fd->cer[1], 11);
  EXPECT_EQ(fd->reportTimeLimit, At(16, 7, 0));
}


// ---- whole reports: opening, text, closing ------------------------------------------

class ManagementReportDocument : public ManagementReport {
 protected:
  // Runs a command that must be accepted and leave the state consistent,
  // then prints it.
  void Run(FiscalCommand c) {
    const std::uint8_t code = c.Code();
    ASSERT_TRUE(DispatchCommand(c, *fd)) << "command " << int(code) << " status " << c.checkResult;
    ASSERT_TRUE(fd->CheckCmos(false));
    ASSERT_TRUE(OutputCommand(c, *fd));
  }
  // "Linha nn\n" for nn = from .. to.
  static std::string TextLines(unsigned from, unsigned to) {
    std::string text;
    for (unsigned i = from; i <= to; ++i) text += Line(i) + "\n";
    return text;
  }
  static std::string Line(unsigned i) {
    return std::string("Linha ") + char('0' + i / 10) + char('0' + i % 10);
  }
  // The header of a report: counters, then the report's name line.
  static Lines_ ReportHeader(const std::string& counters, const std::string& grgCer,
                             const std::string& nameLine) {
    Lines_ l = Identification();
    for (const std::string& s : {counters, grgCer, Rep('-', 48),
                                 Rep(' ', 13) + kNaoEDocumentoFiscal + Rep(' ', 13),
                                 std::string("  RELAT\xD3RIO GERENCIAL   "), nameLine}) {
      l.push_back(s);
    }
    return l;
  }
  // The end of a report: the line controls switched off (a new line), the
  // closing line and the footer.
  static Lines_ ReportEnd(const std::string& end) {
    Lines_ l = {"",
                Rep('-', 13) + kNaoEDocumentoFiscal + Rep('-', 13),
                Rep('-', 48),
                "MARCA           MODELO FISCAL        ECF-IF ",
                "ECF:001 LJ:0001" + Rep(' ', 18) + "VERS\xC3O:01.03.03",
                "FAB:AB0123456789            " + end + " ",
                Rep('Z', 18) + Rep(' ', 26),  // grand total 0
                Rep('-', 48)};
    for (unsigned i = 0; i < 4; ++i) l.push_back("");
    return l;
  }
  static void Append(Lines_& a, const Lines_& b) { a.insert(a.end(), b.begin(), b.end()); }
  static const std::string kRepeated;
};

const std::string ManagementReportDocument::kRepeated = Rep(' ', 13) + kNaoEDocumentoFiscal;

TEST_F(ManagementReportDocument, TextRepeatsTheWarningEveryTenLines) {
  Run(Command(83, "02", At(16, 0, 0), At(16, 0, 0)));
  // 23 lines in three text commands: the count runs on across them.
  Run(Command(67, TextLines(1, 8), At(16, 0, 5), At(16, 0, 5)));
  Run(Command(67, TextLines(9, 16), At(16, 0, 10), At(16, 0, 10)));
  Run(Command(67, TextLines(17, 23), At(16, 0, 15), At(16, 0, 15)));
  Run(Command(21, "", At(16, 1, 0), At(16, 1, 30)));

  Lines_ expected = ReportHeader("07/08/2023 16:00:00   GNF:000041      COO:000121",
                                 "GRG:000008  CER:0012", "   FECHAMENTO CAIXA" + Rep(' ', 5));
  for (unsigned i = 1; i <= 23; ++i) {
    expected.push_back(Line(i));
    if (i % 10 == 0) expected.push_back(kRepeated);
  }
  Append(expected, ReportEnd("07/08/2023 16:01:30"));
  EXPECT_EQ(Lines(), expected);

  EXPECT_EQ(fd->reportOpen, 0);
  EXPECT_EQ(fd->linkedReprint.firstCopyPrinted, 0);
  EXPECT_EQ(fd->coo, 121u);  // text and closing take no counter
  EXPECT_EQ(fd->gnf, 41u);
  EXPECT_EQ(fd->grg, 8u);
}

TEST_F(ManagementReportDocument, OneStepReportThenMoreTextThenClosing) {
  Run(Command(20, TextLines(1, 6), At(16, 5, 0), At(16, 5, 0)));
  // With the report open, 20 only adds text: it becomes a text command.
  FiscalCommand more = Command(20, TextLines(7, 12), At(16, 5, 10), At(16, 5, 10));
  ASSERT_TRUE(DispatchCommand(more, *fd));
  EXPECT_EQ(more.Code(), 67);
  ASSERT_TRUE(OutputCommand(more, *fd));
  Run(Command(21, "", At(16, 6, 0), At(16, 6, 2)));

  Lines_ expected = ReportHeader("07/08/2023 16:05:00   GNF:000041      COO:000121",
                                 "GRG:000008  CER:0004", "   Relat\xF3rio Geral      ");
  for (unsigned i = 1; i <= 12; ++i) {
    expected.push_back(Line(i));
    if (i == 10) expected.push_back(kRepeated);
  }
  Append(expected, ReportEnd("07/08/2023 16:06:02"));
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(fd->coo, 121u);
  EXPECT_EQ(fd->cer[0], 4);
  EXPECT_EQ(fd->reportOpen, 0);
}

TEST_F(ManagementReportDocument, OneStepReportAddsTextToAnOpenLinkedReceipt) {
  fd->ccdOpen = 1;
  fd->linkedReprint.coo = static_cast<std::uint32_t>(fd->coo);
  DadosParaReimpressaoDoVinculado::sizeTextIns() = 0;
  FiscalCommand c = Command(20, "Autorizacao 123\n");
  ASSERT_TRUE(DispatchCommand(c, *fd));
  EXPECT_EQ(c.Code(), 67);
  EXPECT_EQ(fd->reportOpen, 0);
  EXPECT_EQ(fd->coo, 120u);
  EXPECT_EQ(fd->grg, 7u);
  EXPECT_EQ(std::string(fd->linkedReprint.text, 16), "Autorizacao 123\n");
  ASSERT_TRUE(OutputCommand(c, *fd));
  EXPECT_EQ(Lines(), (Lines_{"Autorizacao 123"}));  // no repeated line for a receipt
}

TEST_F(ManagementReportDocument, TextAndClosingNeedAnOpenReport) {
  struct Case {
    const char* what;
    std::uint8_t code;
    std::string text;
    ProtocolStatus status;
  };
  const Case cases[] = {
      {"text without a report", 67, "Linha\n", ProtocolStatus::NoLinkedReceiptOrReportOpen},
      {"closing without a report", 21, "", ProtocolStatus::NoLinkedReceiptOrReportOpen},
      // 20 with nothing open opens a report instead.
      {"one-step report without a report", 20, "Linha\n", ProtocolStatus::Accepted},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Prepare(*fd);
    FiscalCommand c = Command(k.code, k.text);
    EXPECT_EQ(DispatchCommand(c, *fd), k.status == ProtocolStatus::Accepted);
    EXPECT_EQ(c.checkResult, k.status);
  }
}

// ---- the report the printer issued by itself (193) -----------------------------------

TEST_F(ManagementReportDocument, InternalReportIsOpenedAndClosedInOneCommand) {
  // The report is closed before it prints: its text has no repeated line.
  Run(Command(193, TextLines(1, 12), At(16, 10, 0), At(16, 10, 30)));
  Lines_ expected = ReportHeader("07/08/2023 16:10:00   GNF:000041      COO:000121",
                                 "GRG:000008  CER:0004", "   Relat\xF3rio Geral      ");
  for (unsigned i = 1; i <= 12; ++i) expected.push_back(Line(i));
  Append(expected, ReportEnd("07/08/2023 16:10:30"));
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(fd->reportOpen, 0);
  EXPECT_EQ(fd->coo, 121u);
  EXPECT_EQ(fd->gnf, 41u);
  EXPECT_EQ(fd->grg, 8u);
  EXPECT_EQ(fd->cer[0], 4);
  EXPECT_EQ(fd->reportTimeLimit, At(16, 12, 0));
}

TEST_F(ManagementReportDocument, InternalReportWithoutEndTimeTakesTheClock) {
  DdRtc::SetEmulatedTime(At(16, 20, 0));
  FiscalCommand c = Command(193, "Linha\n", At(16, 19, 0), 0);
  ASSERT_TRUE(DispatchCommand(c, *fd));
  ASSERT_TRUE(OutputCommand(c, *fd));
  EXPECT_EQ(c.endTime, At(16, 20, 0));  // the closing's end time, written back
  const Lines_ lines = Lines();
  ASSERT_GE(lines.size(), 7u);
  // The footer's last lines: FAB and end time, grand total, rule, 4 blank lines.
  EXPECT_EQ(lines[lines.size() - 7], "FAB:AB0123456789            07/08/2023 16:20:00 ");
}

TEST_F(ManagementReportDocument, ReplayRebuildsThePrintersState) {
  const auto script = [](FiscalData& d) {
    for (FiscalCommand c : {Command(83, "30"), Command(67, "a\nb\n"), Command(21, ""),
                            Command(193, "Linha\n"), Command(20, "x\n"), Command(20, "y\n"),
                            Command(21, "")}) {
      ASSERT_TRUE(DispatchCommand(c, d)) << int(c.Code()) << " status " << c.checkResult;
    }
  };
  auto printer = std::make_unique<FiscalData>();
  Prepare(*printer);
  script(*printer);
  EXPECT_EQ(printer->coo, 123u);
  EXPECT_EQ(printer->grg, 10u);
  EXPECT_EQ(printer->cer[0], 5);
  EXPECT_EQ(printer->cer[29], 1);
  for (const InstanceType type : {kInstanceSilentReplay, kInstancePrintingReplay}) {
    SCOPED_TRACE(type);
    Prepare(*fd);
    fd->SetInstanceType(type);
    FiscalState::cS() = CartridgeStatus::NoDevice;  // the replay does not look at the cartridge
    script(*fd);
    FiscalState::cS() = CartridgeStatus::Usable;
    fd->SetInstanceType(kInstancePrinter);
    EXPECT_EQ(std::memcmp(fd->Bytes(), printer->Bytes(), FiscalState::kSize), 0);
  }
}

}  // namespace
}  // namespace teskmfd
