// Management reports: the opening under a programmed name, the one-step
// report of report 01, the report the printer issued by itself, and their
// refusals, run through the command table and printed through the printer
// emulation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device/dd_rtc.h"
#include "fiscal/command_dispatch.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/print_capture.h"

namespace teskmfd {
namespace {

using Lines_ = std::vector<std::string>;

std::string Rep(char c, std::size_t n) { return std::string(n, c); }

template <std::size_t N>
void Put(char (&field)[N], const char* text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text, std::strlen(text));
}

AbsoluteTimeRtc At(unsigned h, unsigned m, unsigned s) {
  CalendarRtc c;
  c.day = 7;
  c.month = 8;
  c.year = 2023;
  c.hours = static_cast<std::uint8_t>(h);
  c.minutes = static_cast<std::uint8_t>(m);
  c.seconds = static_cast<std::uint8_t>(s);
  AbsoluteTimeRtc t;
  t = c;
  return t;
}

// A command with its parameter bytes (length = 2 + parameters).
FiscalCommand Command(std::uint8_t code, const std::string& params, AbsoluteTimeRtc start,
                      AbsoluteTimeRtc end) {
  FiscalCommand c{};
  c.buffer[0] = kCommandLeadByte;
  c.buffer[1] = code;
  std::memcpy(c.buffer + 2, params.data(), params.size());
  c.length = static_cast<std::uint16_t>(2 + params.size());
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
    FiscalState::cS = 3;
    FiscalState::mFS = 2;
    FiscalState::foreignCartridge = false;
    fd = std::make_unique<FiscalData>();
    Prepare(*fd);
  }
  void TearDown() override {
    FiscalState::cS = 0;
    FiscalState::mFS = 0;
    PrintCapture::TearDown();
  }

  static void Prepare(FiscalData& d) {
    d.Clear();  // report 01 is "Relatório Geral  "; firmware 010303
    d.SetInstanceType(kInstancePrinter);
    Put(d.cnpj, "12.345.678/0001-90");
    Put(d.ie, "111.222.333.444");
    Put(d.im, "");
    Put(d.uf, "SP");
    Put(d.brand, "MARCA");
    Put(d.model, "MODELO FISCAL");
    Put(d.printerType, "ECF-IF");
    Put(d.serialNumber, "AB0123456789");
    std::memcpy(d.gtSymbols, "ZYXWVUTSRQ", 10);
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
    std::uint16_t printer;  // status inside the printer
    std::uint16_t replay;   // status in a replay
  };
  const auto none = [](FiscalData&) {};
  const Case cases[] = {
      {"report 01", "01", none, 0, 0},
      {"report 30", "30", none, 0, 0},
      {"one digit", "1", none, 3, 3},
      {"three digits", "001", none, 3, 3},
      {"not digits", "0A", none, 98, 98},
      {"sign", "-1", none, 98, 98},
      {"report 00", "00", none, 105, 105},
      {"report 31", "31", none, 105, 105},
      {"report 99", "99", none, 105, 105},
      {"name not programmed", "05", none, 41, 41},
      {"report 01 without its name", "01", [](FiscalData& d) { d.reportNames[0][0] = 0; }, 41, 41},
      // The attribute word, enforced by the printer only.
      {"coupon open", "02", [](FiscalData& d) { d.couponOpen = 1; }, 7, 0},
      {"non-fiscal receipt open", "02", [](FiscalData& d) { d.cnfOpen = 1; }, 33, 0},
      {"blocked after the reduction", "02", [](FiscalData& d) { d.blockedByZ = 1; }, 63, 0},
      {"fiscal memory unusable", "02", [](FiscalData&) { FiscalState::mFS = 0; }, 49, 0},
  };
  for (const InstanceType type : {kInstancePrinter, kInstanceSilentReplay}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (type == kInstancePrinter ? " (printer)" : " (replay)"));
      Prepare(*fd);
      fd->SetInstanceType(type);
      FiscalState::mFS = 2;
      k.setup(*fd);
      FiscalCommand c = Command(83, k.params);
      const std::uint16_t expected = type == kInstancePrinter ? k.printer : k.replay;
      const std::vector<std::uint8_t> before(fd->Bytes(), fd->Bytes() + FiscalState::kSize);
      const bool ok = DispatchCommand(c, *fd);
      EXPECT_EQ(c.checkResult, expected);
      EXPECT_EQ(ok, expected == 0);
      if (expected == 0) {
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
    std::uint16_t status;
  };
  const auto none = [](FiscalData&) {};
  const std::string long_text(1022, 'a');  // length 1024
  const Case cases[] = {
      {"plain text", "Linha\n", none, 0},
      {"empty text", "", none, 0},
      {"longest text", long_text, none, 0},
      {"reserved escape sequence", "abc\x1Bx", none, 83},
      {"fiscal line control", "abc\x1D" "F\xFF" "0\x05xyz", none, 83},
      {"unterminated sequence", "abc\x1B", none, 84},
      // The text is checked before anything could refuse the report.
      {"unterminated sequence, coupon open", "abc\x1B", [](FiscalData& d) { d.couponOpen = 1; },
       84},
      {"reserved sequence, report 01 without a name", "\x1Bx",
       [](FiscalData& d) { d.reportNames[0][0] = 0; }, 83},
      {"coupon open", "Linha\n", [](FiscalData& d) { d.couponOpen = 1; }, 7},
      {"non-fiscal receipt open", "Linha\n", [](FiscalData& d) { d.cnfOpen = 1; }, 33},
      {"report 01 without a name", "Linha\n", [](FiscalData& d) { d.reportNames[0][0] = 0; }, 41},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Prepare(*fd);
    k.setup(*fd);
    FiscalCommand c = Command(20, k.text);
    const std::vector<std::uint8_t> before(fd->Bytes(), fd->Bytes() + FiscalState::kSize);
    const bool ok = DispatchCommand(c, *fd);
    EXPECT_EQ(c.checkResult, k.status);
    EXPECT_EQ(ok, k.status == 0);
    if (k.status != 0) {
      EXPECT_EQ(std::memcmp(before.data(), fd->Bytes(), FiscalState::kSize), 0);
    }
  }
}

TEST_F(ManagementReport, OneStepReportTooLong) {
  FiscalCommand c = Command(20, std::string(1022, 'a'));
  c.length = 1025;  // a length the buffer cannot hold
  EXPECT_FALSE(DispatchCommand(c, *fd));
  EXPECT_EQ(c.checkResult, 3);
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

}  // namespace
}  // namespace teskmfd
