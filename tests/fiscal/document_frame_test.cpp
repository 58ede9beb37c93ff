// Header, footer and the shared helpers of the printed documents, checked
// through the printer emulation: what reaches the output file, line by line.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "commands/printer_context.h"
#include "device/dd_rtc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/print_capture.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

using Lines_ = std::vector<std::string>;

using test_support::At;
using test_support::Put;
using test_support::Rep;

class DocumentFrame : public PrintCapture {
 protected:
  void SetUp() override {
    PrintCapture::SetUp();
    DdRtc::SetEmulatedTime(0);
    fd = std::make_unique<FiscalData>();
    fd->Clear();  // default cliché, spacing 18 / 4, firmware 010303, ECF and store 1
    fd->SetInstanceType(kInstancePrintingReplay);
    test_support::PutIdentity(*fd);
    fd->summerTimeMark = ' ';
    cmd = FiscalCommand{};
    cmd.buffer[0] = 0x1B;
    cmd.buffer[1] = 0;
    cmd.startTime = At(15, 3, 2024, 10, 20, 30);
  }
  void TearDown() override {
    DdRtc::SetEmulatedTime(0);
    PrintCapture::TearDown();
  }

  // The lines the header prints before the counter line.
  static Lines_ IdentificationLines() {
    return {"CLICH\xCA linha 1", "CLICH\xCA linha 2", "CLICH\xCA linha 3",
            "CNPJ:12.345.678/0001-90  ",
            "IE:111.222.333.444     " + Rep(' ', 20) + "UF:SP", Rep('-', 48)};
  }
  static Lines_ Join(Lines_ a, const Lines_& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  std::unique_ptr<FiscalData> fd;
  FiscalCommand cmd;
};

// ---- header --------------------------------------------------------------------------

TEST_F(DocumentFrame, CouponHeader) {
  fd->Cabecalho(cmd, FI_msgCupomFiscal, 123, 45);
  EXPECT_EQ(Lines(), Join(IdentificationLines(),
                          {"15/03/2024 10:20:30   CCF:000045      COO:000123", Rep('-', 48),
                           "      CUPOM FISCAL      "}));
}

TEST_F(DocumentFrame, ManagementReportHeader) {
  fd->summerTimeMark = 'V';
  cmd.buffer[1] = 20;
  fd->Cabecalho(cmd, FI_msgRelGer, 200, 77, 45, 3);
  EXPECT_EQ(Lines(), Join(IdentificationLines(),
                          {"15/03/2024 10:20:30V  GNF:000077      COO:000200",
                           "GRG:000045  CER:0003", Rep('-', 48),
                           Rep(' ', 13) + "N\xC3O \xC9 DOCUMENTO FISCAL" + Rep(' ', 13),
                           "  RELAT\xD3RIO GERENCIAL   "}));
}

struct HeaderCase {
  const char* name;
  void (*setup)(FiscalData&, FiscalCommand&);
  void (*call)(FiscalData&, FiscalCommand&);
  Lines_ afterIdentification;  // the lines after the identification block
};
std::ostream& operator<<(std::ostream& os, const HeaderCase& c) { return os << c.name; }

class HeaderCases : public DocumentFrame, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderCases, PrintsTheLines) {
  GetParam().setup(*fd, cmd);
  GetParam().call(*fd, cmd);
  EXPECT_EQ(Lines(), Join(IdentificationLines(), GetParam().afterIdentification));
}

void NoSetup(FiscalData&, FiscalCommand&) {}

INSTANTIATE_TEST_SUITE_P(
    Variants, HeaderCases,
    ::testing::Values(
        HeaderCase{"coo_only", NoSetup,
                   [](FiscalData& f, FiscalCommand& c) {
                     f.Cabecalho(c, FI_msgLeituraX, 123, -1, -1, -1, -1, -1, -1, nullptr,
                                 nullptr, nullptr);
                   },
                   {"15/03/2024 10:20:30 " + Rep(' ', 18) + "COO:000123", Rep('-', 48),
                    Rep(' ', 7) + "LEITURA X" + Rep(' ', 8)}},
        HeaderCase{"summer_time_mark_0_prints_a_space",
                   [](FiscalData& f, FiscalCommand&) { f.summerTimeMark = 0; },
                   [](FiscalData& f, FiscalCommand& c) { f.Cabecalho(c, "T", 1, 2); },
                   {"15/03/2024 10:20:30   CCF:000002      COO:000001", Rep('-', 48),
                    Rep(' ', 11) + "T" + Rep(' ', 12)}},
        HeaderCase{"consumer_with_name_and_address", NoSetup,
                   [](FiscalData& f, FiscalCommand& c) {
                     f.Cabecalho(c, FI_msgCupomFiscal, 7, 8, "123.456.789-00", "Fulano",
                                 "Rua A, 1");
                   },
                   {"15/03/2024 10:20:30   CCF:000008      COO:000007", Rep('-', 48),
                    "CNPJ/CPF consumidor:123.456.789-00", "NOME:Fulano",
                    "ENDERE\xC7O:Rua A, 1", Rep('-', 48), "      CUPOM FISCAL      "}},
        HeaderCase{"address_needs_a_name", NoSetup,
                   [](FiscalData& f, FiscalCommand& c) {
                     f.Cabecalho(c, FI_msgCupomFiscal, 7, 8, "123", "", "Rua A, 1");
                   },
                   {"15/03/2024 10:20:30   CCF:000008      COO:000007", Rep('-', 48),
                    "CNPJ/CPF consumidor:123", Rep('-', 48), "      CUPOM FISCAL      "}},
        HeaderCase{"no_consumer_id_no_consumer_lines", NoSetup,
                   [](FiscalData& f, FiscalCommand& c) {
                     f.Cabecalho(c, FI_msgCupomFiscal, 7, 8, "", "Fulano", "Rua A, 1");
                   },
                   {"15/03/2024 10:20:30   CCF:000008      COO:000007", Rep('-', 48),
                    "      CUPOM FISCAL      "}},
        HeaderCase{"consumer_fields_cut_to_their_widths", NoSetup,
                   [](FiscalData& f, FiscalCommand& c) {
                     const std::string id(40, '1'), name(40, 'N');
                     f.Cabecalho(c, FI_msgCupomFiscal, 7, 8, id.c_str(), name.c_str(), "");
                   },
                   {"15/03/2024 10:20:30   CCF:000008      COO:000007", Rep('-', 48),
                    "CNPJ/CPF consumidor:" + Rep('1', 28), "NOME:" + Rep('N', 30),
                    Rep('-', 48), "      CUPOM FISCAL      "}},
        HeaderCase{"passenger_ticket_consumer_is_rg",
                   [](FiscalData& f, FiscalCommand&) { f.emissionMode = 'B'; },
                   [](FiscalData& f, FiscalCommand& c) {
                     f.Cabecalho(c, "BILHETE DE PASSAGEM", 7, 8, "12345678", nullptr, nullptr);
                   },
                   {"15/03/2024 10:20:30   CCF:000008      COO:000007", Rep('-', 48),
                    "RG usu\xE1rio:12345678", Rep('-', 48), "  BILHETE DE PASSAGEM   "}},
        HeaderCase{"non_fiscal_with_cdc", NoSetup,
                   [](FiscalData& f, FiscalCommand& c) {
                     f.Cabecalho(c, FI_msgCNFV, 300, 90, 2, nullptr, nullptr, nullptr);
                   },
                   // The 32-character title falls back to normal width.
                   {"15/03/2024 10:20:30   GNF:000090      COO:000300", "CDC:0002",
                    Rep('-', 48),
                    Rep(' ', 13) + "N\xC3O \xC9 DOCUMENTO FISCAL" + Rep(' ', 13),
                    "        COMPROVANTE DE CR\xC9" "DITO OU D\xC9" "BITO        "}},
        HeaderCase{"non_fiscal_cdc_0_not_printed", NoSetup,
                   [](FiscalData& f, FiscalCommand& c) {
                     f.Cabecalho(c, FI_msgComprNaoFis, 300, 90, 0, "", "", "");
                   },
                   {"15/03/2024 10:20:30   GNF:000090      COO:000300", Rep('-', 48),
                    Rep(' ', 13) + "N\xC3O \xC9 DOCUMENTO FISCAL" + Rep(' ', 13),
                    " COMPROVANTE N\xC3O-FISCAL "}},
        HeaderCase{"fiscal_memory_reading_is_fiscal",
                   [](FiscalData&, FiscalCommand& c) { c.buffer[1] = 8; },
                   [](FiscalData& f, FiscalCommand& c) {
                     f.Cabecalho(c, "LEITURA DA MEM\xA2RIA FISCAL", 55, 66, 0, nullptr, nullptr,
                                 nullptr);
                   },
                   {"15/03/2024 10:20:30   GNF:000066      COO:000055", Rep('-', 48),
                    "           LEITURA DA MEM\xF3RIA FISCAL            "}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentFrame, MunicipalRegistrationPrintedWhenSet) {
  Put(fd->im, "998877");
  fd->Cabecalho(cmd, FI_msgCupomFiscal, 1, 1);
  const Lines_ lines = Lines();
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[5], "IM:998877" + Rep(' ', 14));
  EXPECT_EQ(lines[6], Rep('-', 48));
}

TEST_F(DocumentFrame, ClicheAlreadyPrintedIsSkipped) {
  fd->clichePrinted = 1;
  fd->Cabecalho(cmd, FI_msgCupomFiscal, 123, 45);
  EXPECT_EQ(Lines(), (Lines_{"15/03/2024 10:20:30   CCF:000045      COO:000123", Rep('-', 48),
                             "      CUPOM FISCAL      "}));
}

// A cliché that fills its whole field, with no NUL after it, prints its 186
// bytes and nothing of the fields that follow it in the record.
TEST_F(DocumentFrame, FullClicheFieldStopsAtItsEnd) {
  std::memset(fd->cliche, 'C', sizeof fd->cliche);
  fd->ecfNumber = 0x4141;  // bytes right after the cliché
  fd->Cabecalho(cmd, FI_msgCupomFiscal, 1, 1);
  const Lines_ lines = Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], Rep('C', 48));
  EXPECT_EQ(lines[2], Rep('C', 48));
  EXPECT_EQ(lines[3], Rep('C', 186 - 3 * 48) + "CNPJ:1");
  EXPECT_EQ(lines[4], "2.345.678/0001-90  ");
}

// ---- lines kept between documents ------------------------------------------------------

// The header's cliché and taxpayer lines and the footer's printer lines are
// printed again from what the printer kept as long as the fields they show
// are the same: a change of any of them shows in the next document, as a
// printer that kept nothing prints it.
struct KeptLinesCase {
  const char* name;
  bool footer;
  void (*change)(FiscalData&);
};
std::ostream& operator<<(std::ostream& os, const KeptLinesCase& c) { return os << c.name; }

class KeptLines : public DocumentFrame, public ::testing::WithParamInterface<KeptLinesCase> {
 protected:
  void PrintFrame(FiscalData& d) {
    FiscalCommand c = cmd;
    if (GetParam().footer) {
      d.Rodape(c, false);
    } else {
      d.Cabecalho(c, FI_msgCupomFiscal, 123, 45);
    }
  }
};

TEST_P(KeptLines, ShowTheChangedFields) {
  PrintFrame(*fd);
  const Lines_ before = Lines();
  Restart();
  PrintFrame(*fd);
  EXPECT_EQ(Lines(), before);

  GetParam().change(*fd);
  Restart();
  PrintFrame(*fd);
  const Lines_ after = Lines();
  EXPECT_NE(after, before);
  Lines_ fresh;
  {
    PrinterContext printer;
    PrinterContext::Scope scope(printer);
    Restart();
    PrintFrame(*fd);
    fresh = Lines();
  }
  EXPECT_EQ(after, fresh);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, KeptLines,
    ::testing::Values(
        KeptLinesCase{"cliche", false, [](FiscalData& d) { d.cliche[3] = 'X'; }},
        KeptLinesCase{"cliche_after_its_nul", false,
                      [](FiscalData& d) {
                        const std::size_t end = std::strlen(d.cliche);
                        std::memset(d.cliche + end, 'Y', sizeof d.cliche - end);
                      }},
        KeptLinesCase{"cnpj", false, [](FiscalData& d) { Put(d.cnpj, "98.765.432/0001-10"); }},
        KeptLinesCase{"ie", false, [](FiscalData& d) { Put(d.ie, "ISENTO"); }},
        KeptLinesCase{"uf", false, [](FiscalData& d) { Put(d.uf, "PE"); }},
        KeptLinesCase{"im_set", false, [](FiscalData& d) { Put(d.im, "1234567-8"); }},
        KeptLinesCase{"brand", true, [](FiscalData& d) { Put(d.brand, "OUTRA"); }},
        KeptLinesCase{"model", true, [](FiscalData& d) { Put(d.model, "MODELO 2"); }},
        KeptLinesCase{"type", true, [](FiscalData& d) { Put(d.printerType, "ECF-PDV"); }},
        KeptLinesCase{"ecf", true, [](FiscalData& d) { d.ecfNumber = 7; }},
        KeptLinesCase{"store", true, [](FiscalData& d) { d.storeNumber = 300; }},
        KeptLinesCase{"version", true,
                      [](FiscalData& d) { std::memcpy(d.firmwareVersion, "010002", 6); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- footer ----------------------------------------------------------------------------

TEST_F(DocumentFrame, FooterWithBr) {
  fd->grandTotal = Financial(12345600);  // 1.234,56
  cmd.endTime = At(15, 3, 2024, 10, 25, 0);
  fd->Rodape(cmd, true);
  EXPECT_EQ(Lines(), (Lines_{Rep('-', 48),
                             "MARCA           MODELO FISCAL        ECF-IF ",
                             "ECF:001 LJ:0001" + Rep(' ', 18) + "VERS\xC3O:01.03.03",
                             "FAB:AB0123456789            15/03/2024 10:25:00 ",
                             "ZZZZZZZZZZZZYXWVUT" + Rep(' ', 26) + " BR ", Rep('-', 48), "", "",
                             "", ""}));
}

TEST_F(DocumentFrame, FooterWithoutBrAndOtherSpacing) {
  fd->couponSpacing = 1;
  fd->summerTimeMark = 'V';
  fd->ecfNumber = 12;
  fd->storeNumber = 345;
  std::memcpy(fd->firmwareVersion, "010002", 6);
  cmd.endTime = At(1, 1, 2025, 0, 0, 1);
  fd->Rodape(cmd, false);
  EXPECT_EQ(Lines(), (Lines_{Rep('-', 48),
                             "MARCA           MODELO FISCAL        ECF-IF ",
                             "ECF:012 LJ:0345" + Rep(' ', 18) + "VERS\xC3O:01.00.02",
                             "FAB:AB0123456789            01/01/2025 00:00:01V",
                             Rep('Z', 18) + Rep(' ', 26), Rep('-', 48), ""}));
}

// The journal's end time wins; the emulated clock fills only a missing one.
TEST_F(DocumentFrame, FooterEndTimeFromCommandOrClock) {
  DdRtc::SetEmulatedTime(At(2, 2, 2022, 22, 22, 22));
  cmd.endTime = At(15, 3, 2024, 10, 25, 0);
  fd->Rodape(cmd, false);
  EXPECT_EQ(cmd.endTime, At(15, 3, 2024, 10, 25, 0));
  cmd.endTime = 0;
  fd->Rodape(cmd, false);
  EXPECT_EQ(cmd.endTime, At(2, 2, 2022, 22, 22, 22));
  const Lines_ lines = Lines();
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[3], "FAB:AB0123456789            15/03/2024 10:25:00 ");
  EXPECT_EQ(lines[13], "FAB:AB0123456789            02/02/2022 22:22:22 ");
}

TEST_F(DocumentFrame, FooterStopsTimingAndUpdatesState) {
  fd->documentOpenedAt = At(15, 3, 2024, 10, 20, 0);
  fd->fiscalDocTime = 100;
  fd->clichePrinted = 1;
  fd->skipNextCut = 1;
  fd->coo = 500;
  fd->linkedReprint.coo = 500;
  fd->linkedReprint.endTime = 0;
  cmd.endTime = At(15, 3, 2024, 10, 21, 30);
  fd->Rodape(cmd, false);
  EXPECT_EQ(static_cast<std::uint32_t>(fd->fiscalDocTime), 190u);
  EXPECT_EQ(fd->documentOpenedAt, 0u);
  EXPECT_EQ(fd->linkedReprint.endTime, cmd.endTime);
  EXPECT_EQ(fd->clichePrinted, 0);
  EXPECT_EQ(fd->skipNextCut, 0);

  // A reprint record of another COO, or one already closed, keeps its time.
  fd->linkedReprint.coo = 499;
  fd->linkedReprint.endTime = 0;
  fd->Rodape(cmd, false);
  EXPECT_EQ(fd->linkedReprint.endTime, 0u);
  fd->linkedReprint.coo = 500;
  fd->linkedReprint.endTime = 77;
  fd->Rodape(cmd, false);
  EXPECT_EQ(fd->linkedReprint.endTime, 77u);
}

// Header and footer of one document, as the output file shows it.
TEST_F(DocumentFrame, WholeFrameInTheOutputFile) {
  fd->grandTotal = Financial(12345600);
  cmd.endTime = At(15, 3, 2024, 10, 21, 0);
  fd->Cabecalho(cmd, FI_msgCupomFiscal, 123, 45);
  printf("corpo\n");
  fd->Rodape(cmd, true);
  const std::string rule = Rep('-', 48) + "\r\n";
  EXPECT_EQ(Raw(),
            "CLICH\xCA linha 1\r\nCLICH\xCA linha 2\r\nCLICH\xCA linha 3\r\n"
            "CNPJ:12.345.678/0001-90  \r\n"
            "IE:111.222.333.444                         UF:SP\r\n" +
                rule + "15/03/2024 10:20:30   CCF:000045      COO:000123\r\n" + rule +
                "      CUPOM FISCAL      \r\ncorpo\r\n" + rule +
                "MARCA           MODELO FISCAL        ECF-IF \r\n"
                "ECF:001 LJ:0001                  VERS\xC3O:01.03.03\r\n"
                "FAB:AB0123456789            15/03/2024 10:21:00 \r\n"
                "ZZZZZZZZZZZZYXWVUT                           BR \r\n" +
                rule + "\r\n\r\n\r\n\r\n");
}

// ---- coded grand total ----------------------------------------------------------------

TEST_F(DocumentFrame, GrandTotalDigitsAsSymbols) {
  struct Case {
    Financial gt;
    std::string printed;
  };
  // Symbols: 0 Z, 1 Y, 2 X, 3 W, 4 V, 5 U, 6 T, 7 S, 8 R, 9 Q.
  const std::vector<Case> cases = {
      {Financial(0), Rep('Z', 18)},
      {Financial(12345600), "ZZZZZZZZZZZZYXWVUT"},       // 1.234,56
      {Financial(12345699), "ZZZZZZZZZZZZYXWVUT"},       // the last two decimals are cut
      {Financial(100), "ZZZZZZZZZZZZZZZZZY"},            // 0,01 is raw 100
      {Financial(10000), "ZZZZZZZZZZZZZZZYZZ"},          // 1,00
      {fin18Dig, "QQQQQQQQQQQQQQQQQQ"},  // the largest grand total
  };
  for (const Case& c : cases) fd->PrintGT(c.gt), printf("\n");
  Lines_ expected;
  for (const Case& c : cases) expected.push_back(c.printed);
  EXPECT_EQ(Lines(), expected);
}

// ---- durations ------------------------------------------------------------------------

struct DurationCase {
  const char* name;
  std::uint32_t seconds;
  const char* firmware;
  int column;  // -1: the plain form
  Lines_ lines;
};
std::ostream& operator<<(std::ostream& os, const DurationCase& c) { return os << c.name; }

class DurationCases : public DocumentFrame,
                      public ::testing::WithParamInterface<DurationCase> {};

// The column form is printed after `column` characters of text, as the
// readings do, so each line shows where the duration ends.
TEST_P(DurationCases, Prints) {
  const DurationCase& c = GetParam();
  std::memcpy(fd->firmwareVersion, c.firmware, 6);
  if (c.column < 0) {
    fd->PrintDuration(c.seconds);
  } else {
    printf("%s", Rep('x', static_cast<std::size_t>(c.column)).c_str());
    fd->PrintDuration(c.seconds, static_cast<unsigned char>(c.column));
  }
  printf("\n");
  EXPECT_EQ(Lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Plain, DurationCases,
    ::testing::Values(
        DurationCase{"one_day", 90061, "010303", -1, {" 1 dia  01:01:01"}},
        DurationCase{"under_a_day", 3661, "010303", -1, {"        01:01:01"}},
        DurationCase{"zero", 0, "010303", -1, {"        00:00:00"}},
        DurationCase{"last_second_of_a_day", 86399, "010303", -1, {"        23:59:59"}},
        DurationCase{"two_days", 2 * 86400 + 5, "010303", -1, {" 2 dias 00:00:05"}},
        DurationCase{"hundred_days", 100 * 86400, "010303", -1, {"100 dias 00:00:00"}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Column, DurationCases,
    ::testing::Values(
        DurationCase{"no_days_ends_at_48", 3661, "010303", 27,
                     {Rep('x', 27) + Rep(' ', 13) + "01:01:01"}},
        DurationCase{"one_day_ends_at_48", 90061, "010303", 27,
                     {Rep('x', 27) + Rep(' ', 5) + " 1 dia  01:01:01"}},
        DurationCase{"three_digit_days", 150 * 86400 + 1, "010303", 27,
                     {Rep('x', 27) + Rep(' ', 4) + "150 dias 00:00:01"}},
        DurationCase{"four_digit_days", 1500 * 86400, "010303", 27,
                     {Rep('x', 27) + Rep(' ', 3) + "1500 dias 00:00:00"}},
        DurationCase{"no_days_at_column_40", 59, "010303", 40, {Rep('x', 40) + "00:00:59"}},
        DurationCase{"no_days_past_column_40", 59, "010303", 41,
                     {Rep('x', 41) + "00:00:5", "9"}},
        // column + w reaches 40: no spaces, and the text runs past the paper.
        DurationCase{"days_without_room", 90061, "010303", 32,
                     {Rep('x', 32) + " 1 dia  01:01:01"}},
        DurationCase{"days_past_room", 90061, "010303", 33,
                     {Rep('x', 33) + " 1 dia  01:01:0", "1"}},
        // Before firmware 01.00.02 the days take 7 columns in the alignment.
        DurationCase{"old_firmware_days", 90061, "010001", 20,
                     {Rep('x', 20) + Rep(' ', 13) + " 1 dia  01:01:0", "1"}},
        DurationCase{"old_firmware_no_days", 61, "010001", 20,
                     {Rep('x', 20) + Rep(' ', 20) + "00:01:01"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentFrame, FiscalMemoryWriteErrorBox) {
  fd->PrintMFWriteError();
  EXPECT_EQ(Lines(), (Lines_{Rep('*', 24), "         Erro durante a escrita na M.F.         ",
                             " Informar Credenciado.  ", Rep('*', 24)}));
}

// ---- day totals and tax slots -----------------------------------------------------------

TEST_F(DocumentFrame, DayTotalsByTax) {
  fd->taxRateCount = 2;
  fd->taxRates[0] = {1800, 0};
  fd->taxRates[1] = {500, 1};
  fd->taxRates[5].isIss = 1;  // not programmed, still counted by its kind
  const struct {
    unsigned slot;
    long long value;
  } partials[] = {{0, 100}, {1, 200}, {2, 7}, {5, 9}, {16, 10}, {17, 20},
                  {18, 30}, {19, 1},  {20, 2}, {21, 3}};
  for (const auto& p : partials) fd->dayTotals.partial[p.slot] = Financial(p.value * 10000);
  fd->cupom.totals.partial[0] = Financial(5555 * 10000LL);  // the coupon is not the day

  EXPECT_EQ(fd->VendaLiquida(), Financial((100 + 7 + 10 + 20 + 30) * 10000LL));
  EXPECT_EQ(fd->TotalISS(), Financial((200 + 9 + 1 + 2 + 3) * 10000LL));
}

TEST_F(DocumentFrame, TaxSlotCodes) {
  fd->taxRateCount = 3;
  struct Case {
    const char* code;
    unsigned slot;
  };
  const std::vector<Case> cases = {
      {"01", 0},    {"03", 2},    {"04", 255}, {"00", 255}, {"99", 255},
      {"F ", 16},   {"FF", 16},   {"I ", 17},  {"N ", 18},  {"SF", 19},
      {"SI", 20},   {"SN", 21},   {"SX", 255}, {"S ", 255}, {"S1", 255},
      {"1A", 255},  {"A1", 255},  {" 1", 255}, {"T1", 255}, {"f ", 255},
  };
  for (const Case& c : cases) EXPECT_EQ(fd->CheckAliPro(c.code), c.slot) << c.code;

  fd->taxRateCount = 16;
  EXPECT_EQ(fd->CheckAliPro("16"), 15);
  EXPECT_EQ(fd->CheckAliPro("17"), 255);
  // A damaged rate count never names a slot past the 16 rates.
  fd->taxRateCount = 40;
  EXPECT_EQ(fd->CheckAliPro("17"), 255);
  EXPECT_EQ(fd->CheckAliPro("40"), 255);
}

TEST_F(DocumentFrame, ServiceTaxSlots) {
  fd->taxRates[0].isIss = 0;
  fd->taxRates[1].isIss = 1;
  fd->taxRates[15].isIss = 1;
  struct Case {
    unsigned slot;
    bool iss;
  };
  const std::vector<Case> cases = {{0, false},  {1, true},   {2, false}, {15, true},
                                   {16, false}, {17, false}, {18, false}, {19, true},
                                   {20, true},  {21, true},  {255, true}};
  for (const Case& c : cases)
    EXPECT_EQ(fd->CheckIss(static_cast<unsigned char>(c.slot)), c.iss) << c.slot;
}

// ---- the emulated clock ----------------------------------------------------------------

TEST(EmulatedClock, ShowsTheTimeTheCommandRunnerSets) {
  CalendarRtc c;
  DdRtc::SetEmulatedTime(0);
  DdRtc::ReadRTC(c);
  char text[20];
  EXPECT_STREQ(c.DateTime(text), "01/01/1970 00:00:00");

  const AbsoluteTimeRtc start = At(15, 3, 2024, 10, 20, 30);
  const AbsoluteTimeRtc end = At(15, 3, 2024, 10, 21, 0);
  DdRtc::SetEmulatedTimeForCommand(start, end);
  EXPECT_EQ(DdRtc::EmulatedTime(), start);
  DdRtc::SetEmulatedTimeForCommand(0, end);
  EXPECT_EQ(DdRtc::EmulatedTime(), end);

  // The fiscal logic cannot move it.
  CalendarRtc other;
  other = At(1, 1, 2030, 0, 0, 0);
  DdRtc::SetRTC(other);
  DdRtc::SetRTC(At(1, 1, 2030, 0, 0, 0));
  DdRtc::ReadRTC(c);
  EXPECT_STREQ(c.DateTime(text), "15/03/2024 10:21:00");
  DdRtc::SetEmulatedTime(0);
}

// ---- fixed texts ---------------------------------------------------------------------------

// The UTF-8 text of the test source in Windows-1252 (all its letters are in
// Latin-1).
std::string ToWindows1252(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b == 0xC2 || b == 0xC3) {
      out += static_cast<char>(((b & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

// The bytes as the printer emulation writes them.
std::string AsPrinted(const char* cp850) {
  std::string out;
  for (const char* p = cp850; *p != '\0'; ++p) {
    const unsigned char b = static_cast<unsigned char>(*p);
    out += static_cast<char>(b >= 0x60 ? TabToConvert[b - 0x60] : b);
  }
  return out;
}

TEST(FixedTexts, PrintAsTheirReadableText) {
  struct Case {
    const char* name;
    const char* text;
    std::string readable;
  };
  const std::vector<Case> cases = {
      {"msg_cup_006", msg_cup_006, "Item Cancelado:%.3d%s\n"},
      {"msg_cup_038", msg_cup_038, "Acréscimo item %.3d  %s %s"},
      {"msg_cup_039", msg_cup_039, "Desconto item %.3d  %s  %s\n"},
      {"msg_cup_040", msg_cup_040, "Acréscimo item %.3d       %s"},
      {"msg_cup_041", msg_cup_041, "Desconto item %.3d        %s\n"},
      {"msg_cup_044", msg_cup_044, "Cancelamento Acréscimo item %.3d%s\n"},
      {"msg_cup_045", msg_cup_045, "Cancelamento Desconto item %.3d %s\n"},
      {"msg_fia_002", msg_fia_002, "IE:%.20s                    UF:%.2s\n"},
      {"FI_msgMoeda", FI_msgMoeda, "ALTERAÇÃO DA MOEDA %c%c$\n\n"},
      {"FI_msgAdAliqIcms", FI_msgAdAliqIcms, "PROGRAMADO TOTALIZADOR T%c%c,%c%c%%\n\n"},
      {"FI_msgAdAliqIss", FI_msgAdAliqIss, "PROGRAMADO TOTALIZADOR S%c%c,%c%c%%\n\n"},
      {"FI_msgPrgVeraoIn", FI_msgPrgVeraoIn, "ENTRADA NO HORÁRIO DE VERÃO\n%s%c\n\n"},
      {"FI_msgPrgVeraoOut", FI_msgPrgVeraoOut, "SAÍDA DO HORÁRIO DE VERÃO\n%s%c\n\n"},
      {"FI_msgPrgNaoFis", FI_msgPrgNaoFis, "PROGRAMADO TOTALIZADOR %c%c - %.19s\n\n"},
      {"FI_msgPrgLineSpacing", FI_msgPrgLineSpacing, "ESPAÇAMENTO ENTRE LINHAS %.2d dots\n\n"},
      {"FI_msgPrgCupomSpacing", FI_msgPrgCupomSpacing, "ESPAÇAMENTO ENTRE CUPONS %.2d linhas\n\n"},
      {"FI_msgZeraCmos", FI_msgZeraCmos, "CMOS ZERADA"},
      {"FI_msgNomeiaRG", FI_msgNomeiaRG, "PROGRAMADO RELATÓRIO %c%c - %.17s\n\n"},
      {"FI_msgCabecalho", FI_msgCabecalho, "%s\n%s \x1B" "ECOO:%06lu GNF:%06lu\n"},
      {"FI_msgCupomFiscal", FI_msgCupomFiscal, "CUPOM FISCAL"},
      {"FI_msgGabaritoCF", FI_msgGabaritoCF, "ITEM   CÓDIGO             DESCRIÇÃO\nQTD.UN. VL UNITÁRIO(%c%c$)  ST        VL ITEM(%c%c$)\n"},
      {"FI_msgDataEHora", FI_msgDataEHora, "Data e Hora: %s%c\n\n\n\n"},
      {"FI_msgCliche", FI_msgCliche, "Clichê:\n%s"},
      {"FI_msgLeituraX", FI_msgLeituraX, "LEITURA X"},
      {"FI_msgAcrescimoItem", FI_msgAcrescimoItem, std::string("acréscimo %s\n") + Rep(' ', 24)},
      {"FI_msgDescontoItem", FI_msgDescontoItem, "desconto %s"},
      {"FI_msgTracoTotalizacao", FI_msgTracoTotalizacao, Rep(' ', 30) + Rep('-', 18) + "\n"},
      {"FI_msgSubtotal", FI_msgSubtotal, "Subtotal %c%c$                 %s\n"},
      {"FI_msgAcrescimoSubtotal", FI_msgAcrescimoSubtotal, "acréscimo" + Rep(' ', 20) + "%s"},
      {"FI_msgDescontoSubtotal", FI_msgDescontoSubtotal, "desconto                     %s\n"},
      {"FI_msgTotalCf", FI_msgTotalCf, "\x1B" "ETOTAL %c%c$                    %s\x1B" "F\n"},
      {"FI_msgSoma", FI_msgSoma, "SOMA%s\n"},
      {"FI_msgTroco", FI_msgTroco, "TROCO %c%c$ %s\n"},
      {"FI_msgItemCancelado", FI_msgItemCancelado, "Item Cancelado:%.3d%s\n"},
      {"FI_msgCupomCancelado", FI_msgCupomCancelado, "CUPOM FISCAL CANCELADO"},
      {"FI_msgCupomCancelamento", FI_msgCupomCancelamento, "CANCELAMENTO"},
      {"FI_msgCooCupomCancelado", FI_msgCooCupomCancelado, "COO do Cupom Fiscal Cancelado:            %06lu\n"},
      {"FI_msgCancelamentoCupomFiscal", FI_msgCancelamentoCupomFiscal, "Cancelamento de Cupom Fiscal(CFC):          %04d\n"},
      {"FI_msgQuantidadeCCDCancelados", FI_msgQuantidadeCCDCancelados, "Quantidade de CCD cancelados:               %04d\n"},
      {"FI_msgValorTotalOperacao", FI_msgValorTotalOperacao, "Valor Total da Operação %c%c$%s\n"},
      {"FI_msgDescIcmsCancelado", FI_msgDescIcmsCancelado, "Descontos ICMS Cancelado %c%c$  %s"},
      {"FI_msgDescIssCancelado", FI_msgDescIssCancelado, "Descontos ISS Cancelado  %c%c$  %s"},
      {"FI_msgCNFV", FI_msgCNFV, "COMPROVANTE DE CRÉDITO OU DÉBITO"},
      {"FI_msgVia1", FI_msgVia1, "1ªVIA"},
      {"FI_msgReimpressao", FI_msgReimpressao, "REIMPRESSÃO"},
      {"FI_msgVia2", FI_msgVia2, "2ªVIA"},
      {"FI_msgMP", FI_msgMP, "Meio de Pagamento: \x1B" "d1\x1B" "E%.16s\x1B" "F\x1B" "d0\n"},
      {"FI_msgVlrCoo", FI_msgVlrCoo, "COO do documento vinculado:               %06lu\n"},
      {"FI_msgVlrCompra", FI_msgVlrCompra, "Valor da compra %c%c$%s\n"},
      {"FI_msgVlrPagto", FI_msgVlrPagto, "Valor do pagamento %c%c$%s\n"},
      {"FI_msgComprNaoFis", FI_msgComprNaoFis, "COMPROVANTE NÃO-FISCAL"},
      {"FI_msgGabaritoNaoFis", FI_msgGabaritoNaoFis, "ITEM OPERAÇÃO NÃO-FISCAL CON          VALOR(%c%c$)\n"},
      {"FI_msgCNFCancelado", FI_msgCNFCancelado, "COMPROVANTE NÃO-FISCAL CANCELADO"},
      {"FI_msgCNFCancelamento", FI_msgCNFCancelamento, "COMPROVANTE NÃO-FISCAL CANCELAMENTO"},
      {"FI_msgCooCNFCancelado", FI_msgCooCNFCancelado, "COO do Comprovante Cancelado:             %06lu\n"},
      {"FI_msgGnfCNFCancelado", FI_msgGnfCNFCancelado, "GNF do Comprovante Cancelado:             %06lu\n"},
      {"FI_msgDescCNFCancelado", FI_msgDescCNFCancelado, "Valor do desconto cancelado %c%c$%s\n"},
      {"FI_msgRelGer", FI_msgRelGer, "RELATÓRIO GERENCIAL"},
      {"FI_msgNaoEDocumentoFiscal", FI_msgNaoEDocumentoFiscal, "NÃO É DOCUMENTO FISCAL"},
      {"FI_msgEstornoMP", FI_msgEstornoMP, "ESTORNO MEIO DE PAGAMENTO"},
      {"FI_msgEstornadoDe", FI_msgEstornadoDe, "Estornado de: %.16s%c%c$%s\n"},
      {"FI_msgInseridoEm", FI_msgInseridoEm, "Inserido  em: %.16s%c%c$%s\n"},
      {"msg_tur_001", msg_tur_001, "    %dx - para Emitir Leitura da Memória Fiscal\n"},
      {"msg_tur_002", msg_tur_002, "    %dx - para Emitir Leitura da Memória de Fita          Detalhe\n"},
      {"msg_tur_003", msg_tur_003, "    %dx - para Emitir Leitura X\n"},
      {"msg_tur_004", msg_tur_004, ""},
      {"msg_tur_005", msg_tur_005, "\n\nAguarde para NÃO Emitir Documentos." + Rep('\n', 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(AsPrinted(c.text), ToWindows1252(c.readable)) << c.name;
}

}  // namespace
}  // namespace teskmfd
