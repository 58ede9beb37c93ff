// X reading and Z reduction: the printed body against hand-computed values,
// the day's clearing in the printer and in both replays, the reduction cell
// and index trailer the printer writes, and the checks of the readings.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "documents/readings_test_support.h"
#include "fiscal/print_capture.h"
#include "fiscalmem/fiscal_memory.h"
#include "fiscalmem/mf_test_support.h"

namespace teskmfd {
namespace {

using namespace readingtest;

constexpr std::uint32_t kOneDayOneHourOneMinuteOneSecond = 90061;

// The body of the first X reading after the reduction of the test day:
// every day total is back to zero, the grand total and the counters that
// run across days are kept.
std::vector<std::string> ClearedBody() {
  return W({
      "-------CONTADORES-------",
      "Contador de Reduções Z:                     0013",
      "Contador de Reinício de Operação:            002",
      "Geral de Operação Não Fiscal:             000345",
      "Comprovante de Crédito ou Débito:           0000",
      "Geral de Operação Não-Fiscal Cancelada:     0000",
      "Geral de Relatório Gerencial:             000007",
      "Contador de Cupom Fiscal:                 000088",
      "Cupom Fiscal Cancelado:                     0000",
      "Contador de Fita Detalhe:                 000004",
      "-TOTALIZADORES FISCAIS--",
      "TOTALIZADOR GERAL:                     12.345,67",
      "VENDA BRUTA DIÁRIA:                         0,00",
      "CANCELAMENTO ICMS:                          0,00",
      "DESCONTO ICMS:                              0,00",
      "Total de ISSQN:                             0,00",
      "CANCELAMENTO ISSQN:                         0,00",
      "DESCONTO ISSQN:                             0,00",
      "                              ------------------",
      "VENDA LÍQUIDA:                              0,00",
      "ACRÉSCIMO ICMS:                             0,00",
      "ACRÉSCIMO ISS:                              0,00",
      "----------ICMS----------",
      "Totalizador Base Cálculo( R$)       Imposto( R$)",
      "T18,00%                 0,00                0,00",
      "T07,00%                 0,00                0,00",
      "                              ------------------",
      "Total ICMS:             0,00                0,00",
      "---------ISSQN----------",
      "Totalizador Base Cálculo( R$)       Imposto( R$)",
      "S05,00%                 0,00                0,00",
      "                              ------------------",
      "Total ISSQN:            0,00                0,00",
      "-----Não Tributados-----",
      "Totalizador                 Valor Acumulado( R$)",
      "Substituição Tributária ICMS:               0,00",
      "Isento ICMS:                                0,00",
      "Não Incidência ICMS:                        0,00",
      "Substituição Tributária ISSQN:              0,00",
      "Isento ISSQN:                               0,00",
      "Não Incidência ISSQN:                       0,00",
      "-----------TOTALIZADORES NÃO FISCAIS------------",
      "CANC NÃO-FISC:                              0,00",
      "DESC NÃO-FISC:                              0,00",
      "ACRE NÃO-FISC:                              0,00",
      "Nº Operação             CON Valor Acumulado( R$)",
      "01 RECEBIMENTO        : 0000                0,00",
      "04 CONTA LUZ          : 0000                0,00",
      "29 Sangria            : 0000                0,00",
      "30 Suprimento         : 0000                0,00",
      "                              ------------------",
      "Total Operações Não-Fiscais  R$            0,00",
      "--RELATÓRIO GERENCIAL---",
      "Nº Relatório                                CER",
      "01 Relatório Geral                         0000",
      "02 SANGRIAS                                0000",
      "---MEIOS DE PAGAMENTO---",
      "No.  Meio Pagamento    TEF Valor Acumulado ( R$)",
      "01   Dinheiro           N                  0,00",
      "02   Cartao             S                  0,00",
      "------------------------------------------------",
      "Comprovante Não Emitido:                    0000",
      "Tempo Emitindo Doc. Fiscal:             00:00:00",
      "Tempo Operacional:                      08:00:00",
      "MFD:                        MFD0000000001       ",
      "Número de Reduções Restantes:               2036",
  });
}

// A Z command: date parameter and, when given, the index trailer.
FiscalCommand ZCommand(const char* date, AbsoluteTimeRtc start, const LeU16* trailer = nullptr) {
  FiscalCommand cmd = Command(5, date, start);
  if (trailer != nullptr) {
    std::memcpy(cmd.buffer + cmd.length, trailer, 22);
    cmd.length = static_cast<std::uint16_t>(cmd.length + 22);
  }
  return cmd;
}

// An index as a printer would have recorded it after the reduction.
void RecordedIndex(LeU16 (&index)[11]) {
  for (unsigned i = 0; i < 11; ++i) index[i] = static_cast<std::uint16_t>(0);
  index[0] = 0;
  index[1] = 10;   // last reduction cell
  index[3] = 0;    // last CNPJ/IE cell
  index[6] = 1;
  index[7] = 11;   // main cells used
  index[9] = 1;
}

bool SameIndex(const LeU16 (&a)[11], const LeU16 (&b)[11]) {
  return std::memcmp(a, b, sizeof a) == 0;
}

bool DayIsClear(const FiscalData& fd) {
  const TotalizadoresFiscais zeroFiscal{};
  const TotalizadoresNF zeroNf{};
  if (std::memcmp(&fd.dayTotals, &zeroFiscal, sizeof zeroFiscal) != 0) return false;
  if (std::memcmp(&fd.dayNonFiscal, &zeroNf, sizeof zeroNf) != 0) return false;
  for (const Financial& p : fd.dayPayments)
    if (!!p) return false;
  return fd.cdc == 0 && fd.cfc == 0 && fd.cdcPending == 0 && fd.con[0] == 0 && fd.cer[0] == 0 &&
         fd.fiscalDocTime == 0 && fd.movementDate == 0;
}

class Readings : public PrintCapture {
 protected:
  void SetUp() override {
    PrintCapture::SetUp();
    savedCS_ = FiscalState::cS();
    savedMFS_ = FiscalState::mFS();
  }
  void TearDown() override {
    FiscalState::cS() = savedCS_;
    FiscalState::mFS() = savedMFS_;
    PrintCapture::TearDown();
  }
  CartridgeStatus savedCS_ = CartridgeStatus::NoDevice;
  FiscalMemoryStatus savedMFS_ = FiscalMemoryStatus::Uninitialised;
};

// ---- X reading ----------------------------------------------------------------------

TEST_F(Readings, XReadingPrintsTheDayAndChangesOnlyTheCoo) {
  auto fd = NewState(kInstancePrintingReplay);
  SetDay(*fd);
  const AbsoluteTimeRtc start = At(15, 3, 2004, 18, 0, 0);
  fd->operationStart = start - kOneDayOneHourOneMinuteOneSecond;
  auto before = std::make_unique<FiscalData>(*fd);

  FiscalCommand cmd = Command(6, "", start);
  cmd.endTime = start + 30;
  ASSERT_TRUE(DispatchCommand(cmd, *fd));  // the test day is consistent
  EXPECT_EQ(fd->coo, 1001u);
  ASSERT_TRUE(OutputCommand(cmd, *fd));
  const std::vector<std::string> lines = Lines();

  EXPECT_TRUE(Contains(lines, "15/03/2004 18:00:00                   COO:001001"));
  EXPECT_TRUE(Contains(lines, "       LEITURA X        "));
  EXPECT_EQ(BodyOf(lines), DayBody());

  before->coo = 1001;
  EXPECT_EQ(std::memcmp(before.get(), fd.get(), sizeof(FiscalState)), 0);
}

TEST_F(Readings, BodyVariants) {
  struct Case {
    const char* name;
    void (*change)(FiscalData&);
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const Case cases[] = {
      {"no tax rates: only the separator and the totals",
       [](FiscalData& fd) {
         fd.taxRateCount = 0;
         for (auto& r : fd.taxRates) r = TaxRate{};
         fd.dayTotals = TotalizadoresFiscais{};
       },
       {"----------ICMS----------\n"
        "Totalizador Base Cálculo( R$)       Imposto( R$)\n"
        "                              ------------------\n"
        "Total ICMS:             0,00                0,00\n"
        "---------ISSQN----------\n"
        "Totalizador Base Cálculo( R$)       Imposto( R$)\n"
        "                              ------------------\n"
        "Total ISSQN:            0,00                0,00\n"},
       {}},
      {"ISS discounts blocked",
       [](FiscalData& fd) { fd.issDiscountBlocked = 1; },
       {"CANCELAMENTO ISSQN:                         3,00\n"
        "                              ------------------\n"},
       {"DESCONTO ISSQN:"}},
      {"60 reductions left: warning",
       [](FiscalData& fd) { fd.mfIndex[7] = 1987; },
       {"Número de Reduções Restantes:               0060\n"
        "------------------------------------------------\n"
        "MEMÓRIA EM ESGOTAMENTO - INFORMAR AO CREDENCIADO\n"},
       {}},
      {"61 reductions left: no warning",
       [](FiscalData& fd) { fd.mfIndex[7] = 1986; },
       {"Número de Reduções Restantes:               0061\n"},
       {"MEMÓRIA EM ESGOTAMENTO"}},
      {"more than 99 days of operation",
       [](FiscalData& fd) { fd.operationStart = fd.operationStart - 99 * 86400; },
       {"Tempo Operacional:             100 dias 01:01:01\n"},
       {}},
      // Older firmware pads the labels to column 32 and prints the duration
      // unaligned: a hundred days run one column past the paper and wrap.
      {"older firmware, more than 99 days of operation",
       [](FiscalData& fd) {
         std::memcpy(fd.firmwareVersion, "010001", 6);
         fd.operationStart = fd.operationStart - 99 * 86400;
       },
       {"Tempo Emitindo Doc. Fiscal:             01:02:05\n"
        "Tempo Operacional:              100 dias 01:01:0\n"
        "1\n"},
       {}},
      {"another currency, a method not linkable, no change",
       [](FiscalData& fd) {
         std::memcpy(fd.currencySymbol, "US", 2);
         fd.paymentMethods[1].linkable = 0;
         fd.dayChangeTotal() = Financial();
       },
       {"Totalizador Base Cálculo(US$)       Imposto(US$)\n",
        "Total Operações Não-Fiscais US$          215,00\n"
        "--RELATÓRIO GERENCIAL---\n",
        "No.  Meio Pagamento    TEF Valor Acumulado (US$)\n"
        "01   Dinheiro           N                300,00\n"
        "02   Cartao             N                204,55\n"
        "------------------------------------------------\n"},
       {"TROCO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case prints into a fresh file.
    TearDown();
    SetUp();
    auto fd = NewState(kInstancePrintingReplay);
    SetDay(*fd);
    const AbsoluteTimeRtc start = At(15, 3, 2004, 18, 0, 0);
    fd->operationStart = start - kOneDayOneHourOneMinuteOneSecond;
    c.change(*fd);
    FiscalCommand cmd = Command(6, "", start);
    fd->PrintLeituraXOuReducaoZ(cmd);
    const std::string out = Raw();
    std::string text;
    for (char ch : out)
      if (ch != '\r') text.push_back(ch);
    for (const char* p : c.present) EXPECT_NE(text.find(W(p)), std::string::npos) << W(p);
    for (const char* a : c.absent) EXPECT_EQ(text.find(W(a)), std::string::npos) << W(a);
  }
}

// ---- Z reduction: the day closes in every instance type -------------------------------

// The test day, its movement on 14/03/2004, reduced at 00:30 of the next day
// with one day, one hour, one minute and one second of operation.
struct ZDay {
  std::unique_ptr<FiscalData> fd;
  AbsoluteTimeRtc zTime = At(15, 3, 2004, 0, 30, 0);
  AbsoluteTimeRtc xTime = At(15, 3, 2004, 8, 30, 0);
  explicit ZDay(InstanceType type) : fd(NewState(type)) {
    SetDay(*fd);
    fd->movementDate = At(14, 3, 2004);
    fd->dayHasMovement = 1;
    fd->lastRecordedTime = At(14, 3, 2004, 23, 0, 0);
    fd->operationStart = zTime - kOneDayOneHourOneMinuteOneSecond;
  }
};

std::vector<std::string> ZBody(unsigned left) {
  std::vector<std::string> body = DayBody();
  body[1] = W("Contador de Reduções Z:                     0013");
  char line[64];
  std::snprintf(line, sizeof line, "Número de Reduções Restantes:               %04u", left);
  body.back() = W(line);
  return body;
}

TEST_F(Readings, PrintingReplayReportsTheDayThenClearsIt) {
  ZDay day(kInstancePrintingReplay);
  FiscalData& fd = *day.fd;
  LeU16 trailer[11];
  RecordedIndex(trailer);
  FiscalCommand z = ZCommand("150304003000", day.zTime, trailer);
  ASSERT_EQ(z.length, 36);

  ASSERT_TRUE(DispatchCommand(z, fd));
  EXPECT_EQ(z.checkResult, ProtocolStatus::Accepted);
  EXPECT_EQ(fd.coo, 1001u);
  EXPECT_EQ(fd.crz, 13u);
  EXPECT_EQ(fd.lastZTime, day.zTime);
  EXPECT_TRUE(SameIndex(fd.mfIndex, trailer));
  EXPECT_EQ(fd.dayHasMovement, 0);
  EXPECT_EQ(fd.blockedByZ, 0);        // taken after the day it closes
  EXPECT_EQ(fd.dayTotals.gross, M(357, 55));  // still there for the report

  ASSERT_TRUE(OutputCommand(z, fd));
  EXPECT_TRUE(DayIsClear(fd));
  EXPECT_EQ(fd.operationStart, day.zTime);
  EXPECT_EQ(fd.grandTotal, M(12345, 67));

  FiscalCommand x = Command(6, "", day.xTime);
  ASSERT_TRUE(DispatchCommand(x, fd));
  ASSERT_TRUE(OutputCommand(x, fd));
  const std::vector<std::string> lines = Lines();

  // The reduction: date change, header, movement date, the day's body.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Alterado Data e Hora: 15/03/2004 00:30:00 ");
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(Contains(lines, "15/03/2004 00:30:00                   COO:001001"));
  EXPECT_TRUE(Contains(lines, W("       REDUÇÃO Z        ")));
  EXPECT_TRUE(Contains(lines, "MOVIMENTO DO DIA: 14/03/2004"));
  EXPECT_EQ(BodyOf(lines), ZBody(2036));

  // The next X reading starts from zero.
  const auto xHeader = std::find(lines.begin(), lines.end(), "       LEITURA X        ");
  ASSERT_NE(xHeader, lines.end());
  EXPECT_EQ(BodyOf(std::vector<std::string>(xHeader, lines.end())), ClearedBody());
}

TEST_F(Readings, SilentReplayClearsTheDayInTheFiscalStep) {
  ZDay day(kInstanceSilentReplay);
  FiscalData& fd = *day.fd;
  LeU16 trailer[11];
  RecordedIndex(trailer);
  FiscalCommand z = ZCommand("150304003000", day.zTime, trailer);

  ASSERT_TRUE(DispatchCommand(z, fd));
  EXPECT_EQ(fd.crz, 13u);
  EXPECT_TRUE(SameIndex(fd.mfIndex, trailer));
  EXPECT_TRUE(DayIsClear(fd));
  EXPECT_EQ(fd.operationStart, day.zTime);
  EXPECT_TRUE(fd.CheckCRC());

  fd.SetInstanceType(kInstancePrintingReplay);
  FiscalCommand x = Command(6, "", day.xTime);
  ASSERT_TRUE(DispatchCommand(x, fd));
  ASSERT_TRUE(OutputCommand(x, fd));
  EXPECT_EQ(BodyOf(Lines()), ClearedBody());
}

TEST_F(Readings, ReplayWithoutDateRestoresTheTrailerAndPrintsNoDateChange) {
  ZDay day(kInstancePrintingReplay);
  FiscalData& fd = *day.fd;
  LeU16 trailer[11];
  RecordedIndex(trailer);
  FiscalCommand z = ZCommand("", day.zTime, trailer);
  ASSERT_EQ(z.length, 24);
  ASSERT_TRUE(DispatchCommand(z, fd));
  EXPECT_TRUE(SameIndex(fd.mfIndex, trailer));
  ASSERT_TRUE(OutputCommand(z, fd));
  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].rfind("Alterado", 0), 0u);
  EXPECT_EQ(BodyOf(lines), ZBody(2036));
}

// Inside the printer the reduction writes its cell and records the index in
// the command; replaying that command silently rebuilds the same state.
TEST_F(Readings, PrinterWritesTheReductionCellAndTheReplayRebuildsItsState) {
  mftest::NewPrinter(memoriaFiscal());
  const MfData indexBefore = memoriaFiscal().mfData;
  FiscalState::cS() = CartridgeStatus::Usable;
  FiscalState::mFS() = FiscalMemoryStatus::Operational;

  ZDay day(kInstancePrinter);
  FiscalData& printer = *day.fd;
  std::memcpy(static_cast<void*>(printer.mfIndex), &memoriaFiscal().mfData, sizeof printer.mfIndex);
  auto replay = std::make_unique<FiscalData>(printer);
  replay->SetInstanceType(kInstanceSilentReplay);

  // The host asks for 00:30:00; the command started two minutes later.
  FiscalCommand z = ZCommand("150304003000", day.zTime + 120);
  ASSERT_TRUE(DispatchCommand(z, printer));
  ASSERT_EQ(z.checkResult, ProtocolStatus::Accepted);
  EXPECT_EQ(z.startTime, day.zTime);
  EXPECT_EQ(printer.mfWriteFailed, 0);

  // The cell.
  const MfData& after = memoriaFiscal().mfData;
  EXPECT_EQ(after.usedMain, indexBefore.usedMain + 1);
  EXPECT_EQ(after.lastReducao, indexBefore.usedMain);
  SCelulaMFOriginal cell;
  ASSERT_EQ(memoriaFiscal().ReadCelRedZ(cell, after.lastReducao), kMfCellValid);
  EXPECT_EQ(cell.header.kind, kCelReducaoZ);
  EXPECT_EQ(cell.header.crz, 13u);
  EXPECT_EQ(cell.header.time, day.zTime);
  const SCelulaReducaoZ& r = cell.reducao;
  EXPECT_EQ(r.coo, 1001u);
  EXPECT_EQ(r.cro, 2u);
  for (unsigned s = 0; s < kTaxSlots; ++s) EXPECT_EQ(r.partials[s], printer.dayTotals.partial[s]) << s;
  EXPECT_EQ(r.adjustments[kAdjDiscountIcms], M(10));
  EXPECT_EQ(r.adjustments[kAdjDiscountIss], M(5));
  EXPECT_EQ(r.adjustments[kAdjSurchargeIcms], M(4, 50));
  EXPECT_EQ(r.adjustments[kAdjSurchargeIss], M(2));
  EXPECT_EQ(r.adjustments[kAdjCancelIcms], M(20));
  EXPECT_EQ(r.adjustments[kAdjCancelIss], M(3));
  EXPECT_EQ(r.nonFiscal, M(215));
  EXPECT_EQ(r.grandTotal, M(12345, 67));
  EXPECT_EQ(r.taxRates[1], 500u);
  EXPECT_EQ(r.isIss[1], 1);

  // The trailer: the index after the write, in the command and the state.
  ASSERT_EQ(z.length, 36);
  EXPECT_EQ(std::memcmp(z.buffer + 14, &after, 22), 0);
  EXPECT_EQ(std::memcmp(printer.mfIndex, &after, 22), 0);

  ASSERT_TRUE(OutputCommand(z, printer));
  EXPECT_TRUE(DayIsClear(printer));
  const std::vector<std::string> lines = Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Alterado Data e Hora: 15/03/2004 00:30:00 ");
  EXPECT_EQ(BodyOf(lines), ZBody(2047 - after.usedMain));

  // The journal holds the command as the printer left it.
  FiscalCommand logged = z;
  logged.endTime = 0;
  ASSERT_TRUE(DispatchCommand(logged, *replay));
  printer.SetInstanceType(kInstanceSilentReplay);
  printer.checksum = replay->checksum = 0;
  EXPECT_EQ(std::memcmp(&printer, replay.get(), sizeof(FiscalState)), 0);
}

TEST_F(Readings, PrinterClockAdjustmentAndWriteFailure) {
  struct Case {
    const char* name;
    const char* date;              // asked for
    std::int32_t startOffset;      // command start relative to 15/03/2004 00:30:00
    std::int32_t lastRecorded;     // relative to the same
    bool readOnlyMemory;
    std::int32_t expected;         // reduction time relative to the same
  };
  const Case cases[] = {
      {"within five minutes", "150304003000", 120, -3600, false, 0},
      {"far ahead: five minutes after the start", "150304013000", 0, -3600, false, 300},
      {"far behind: five minutes before the start", "140304223000", 0, -7200, false, -300},
      {"never before the last recorded time", "140304223000", 0, -60, false, -60},
      {"no date: the start", "", 0, -3600, false, 0},
      {"write refused", "150304003000", 0, -3600, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mftest::NewPrinter(memoriaFiscal());
    if (c.readOnlyMemory) {
      const std::vector<std::uint8_t> stored = mftest::StoredImage(memoriaFiscal());
      memoriaFiscal().InitImage(stored.data(), stored.size(), false);
    }
    FiscalState::cS() = CartridgeStatus::Usable;
    FiscalState::mFS() = FiscalMemoryStatus::Operational;
    ZDay day(kInstancePrinter);
    FiscalData& fd = *day.fd;
    std::memcpy(static_cast<void*>(fd.mfIndex), &memoriaFiscal().mfData, sizeof fd.mfIndex);
    const std::uint16_t usedBefore = memoriaFiscal().mfData.usedMain;
    auto relative = [&](std::int32_t seconds) {
      return AbsoluteTimeRtc(static_cast<std::uint32_t>(static_cast<std::int64_t>(day.zTime) + seconds));
    };
    fd.lastRecordedTime = relative(c.lastRecorded);
    const AbsoluteTimeRtc start = relative(c.startOffset);
    FiscalCommand z = ZCommand(c.date, start);
    DispatchCommand(z, fd);
    ASSERT_EQ(z.checkResult, ProtocolStatus::Accepted);
    const AbsoluteTimeRtc expected = relative(c.expected);
    EXPECT_EQ(z.startTime, expected);
    EXPECT_EQ(fd.lastZTime, expected);
    if (c.readOnlyMemory) {
      EXPECT_EQ(fd.mfWriteFailed, 1);
      EXPECT_EQ(memoriaFiscal().mfData.usedMain, usedBefore);
    } else {
      EXPECT_EQ(fd.mfWriteFailed, 0);
      SCellHeader h;
      ASSERT_EQ(memoriaFiscal().ReadHeader(h, memoriaFiscal().mfData.lastReducao), kMfCellValid);
      EXPECT_EQ(h.time, expected);
    }
  }
}

TEST_F(Readings, ReductionFlags) {
  struct Case {
    const char* name;
    AbsoluteTimeRtc movement;
    AbsoluteTimeRtc z;
    std::uint8_t pending;
    std::uint8_t blocked, due;
  };
  const Case cases[] = {
      {"no movement in the day", 0, At(15, 3, 2004, 10), 0, 1, 0},
      {"inside the day of the movement", At(15, 3, 2004), At(15, 3, 2004, 10), 0, 1, 0},
      {"at the day's last second", At(15, 3, 2004), At(15, 3, 2004, 23, 59, 59), 0, 0, 0},
      {"after the day", At(15, 3, 2004), At(16, 3, 2004, 0, 0, 1), 0, 0, 0},
      {"pending intervention entry", At(15, 3, 2004), At(16, 3, 2004, 1), 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fd = NewState(kInstanceSilentReplay);
    fd->movementDate = c.movement;
    fd->dayHasMovement = c.movement != 0;
    fd->awaitingZ = 1;
    fd->interventionPending = c.pending;
    LeU16 trailer[11];
    RecordedIndex(trailer);
    FiscalCommand z = ZCommand("", c.z, trailer);
    ASSERT_TRUE(DispatchCommand(z, *fd));
    EXPECT_EQ(fd->blockedByZ, c.blocked);
    EXPECT_EQ(fd->interventionPending, 0);
    EXPECT_EQ(fd->interventionDue, c.due);
    EXPECT_EQ(fd->dayHasMovement, 0);
    EXPECT_EQ(fd->awaitingZ, 0);
    // A blocked day has no operating period yet.
    EXPECT_EQ(fd->operationStart, c.blocked ? AbsoluteTimeRtc(0) : c.z);
  }
}

// ---- checks ---------------------------------------------------------------------------

TEST(ReadingChecks, ReducaoZ) {
  struct Case {
    const char* name;
    std::string params;
    std::uint8_t inIntervention, pending;
    ProtocolStatus status;
  };
  const std::string trailer(22, '\x01');
  const Case cases[] = {
      {"no parameters", "", 0, 0, ProtocolStatus::Accepted},
      {"date", "150304003000", 0, 0, ProtocolStatus::Accepted},
      {"date and trailer", "150304003000" + trailer, 0, 0, ProtocolStatus::Accepted},
      {"trailer only", trailer, 0, 0, ProtocolStatus::Accepted},
      {"too long", "150304003000" + trailer + "1", 0, 0, ProtocolStatus::WrongLength},
      {"length of neither form", "1503040030", 0, 0, ProtocolStatus::Accepted},
      {"not digits", "15030400300X", 0, 0, ProtocolStatus::NotDigits},
      {"31 April", "310404100000", 0, 0, ProtocolStatus::InvalidDateTime},
      {"hour 25", "150304250000", 0, 0, ProtocolStatus::InvalidDateTime},
      {"earlier than the last recorded time", "010104100000", 0, 0, ProtocolStatus::Accepted},
      {"in intervention", "", 1, 0, ProtocolStatus::ZInIntervention},
      {"in intervention, entry waiting for the reduction", "", 1, 1, ProtocolStatus::Accepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fd = NewState(kInstanceSilentReplay);
    fd->lastRecordedTime = At(14, 3, 2004);
    fd->inIntervention = c.inIntervention;
    fd->interventionPending = c.pending;
    FiscalCommand cmd = Command(5, "", At(15, 3, 2004));
    std::memcpy(cmd.buffer + 2, c.params.data(), c.params.size());
    cmd.length = static_cast<std::uint16_t>(2 + c.params.size());
    EXPECT_EQ(fd->CheckReducaoZ(cmd), c.status);
  }
}

TEST(ReadingChecks, LeituraMFAndSerialX) {
  struct Case {
    const char* name;
    const char* params;
    InstanceType type;
    CartridgeStatus cartridge;  // journal cartridge status inside the printer
    ProtocolStatus status;
    bool outputCleared;
  };
  const Case cases[] = {
      {"date range, printed", "010104310304I", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::Accepted, false},
      {"date range, serial", "010104310304r", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::Accepted, true},
      {"reduction range", "000001000020i", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::Accepted, false},
      {"unknown kind", "010104310304X", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::InvalidParameter, false},
      {"too long", "010104310304I1", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::WrongLength, false},
      {"not digits", "0101043103O4I", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::NotDigits, false},
      {"31 April as start", "310404310504I", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::InvalidStartDate, false},
      {"bad end date", "010104320104I", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::InvalidEndDate, false},
      {"29/02/2096", "290296010397I", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::Accepted, false},
      {"29/02/2097", "290297010397I", kInstancePrintingReplay, CartridgeStatus::Usable,
       ProtocolStatus::InvalidStartDate, false},
      {"printed, cartridge condition 47 refuses", "010104310304I", kInstancePrinter,
       CartridgeStatus::UsableNearlyFull, ProtocolStatus::CartridgeNearlyFull, false},
      {"serial, cartridge condition 47 ignored", "010104310304R", kInstancePrinter,
       CartridgeStatus::UsableNearlyFull, ProtocolStatus::Accepted, true},
      {"serial, cartridge missing refuses", "010104310304R", kInstancePrinter,
       CartridgeStatus::NoDevice, ProtocolStatus::NoCartridge, false},
  };
  const CartridgeStatus savedCS = FiscalState::cS();
  const FiscalMemoryStatus savedMFS = FiscalState::mFS();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FiscalState::cS() = c.cartridge;
    FiscalState::mFS() = FiscalMemoryStatus::Operational;
    auto fd = NewState(c.type);
    fd->lastRecordedTime = At(1, 1, 2004);
    FiscalCommand cmd = Command(8, c.params, At(15, 3, 2004, 10));
    cmd.outputFlag = 1;
    EXPECT_EQ(fd->CheckLeituraMF(cmd), c.status);
    EXPECT_EQ(cmd.outputFlag, c.outputCleared ? 0 : 1);
  }
  FiscalState::cS() = savedCS;
  FiscalState::mFS() = savedMFS;

  auto fd = NewState(kInstanceSilentReplay);
  fd->coo = 41;
  FiscalCommand serial = Command(8, "010104310304R");
  fd->FiscalLeituraMF(serial);
  EXPECT_EQ(fd->coo, 41u);
  FiscalCommand printed = Command(8, "010104310304i");
  fd->FiscalLeituraMF(printed);
  EXPECT_EQ(fd->coo, 42u);

  FiscalCommand lx = Command(69);
  lx.outputFlag = 1;
  EXPECT_EQ(fd->CheckSerialLX(lx), ProtocolStatus::Accepted);
  EXPECT_EQ(lx.outputFlag, 0);
}

}  // namespace
}  // namespace teskmfd
