// The fiscal memory reading: a memory written cell by cell with the fiscal
// memory's own write side, read back as the report against hand-computed
// totals; range forms, damaged cells, the bound of the state's index, the
// other printer's memory, and the period totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "documents/reading_report.h"
#include "documents/readings_test_support.h"
#include "documents/total_z.h"
#include "fiscal/print_capture.h"
#include "fiscalmem/fiscal_memory.h"
#include "fiscalmem/mf_test_support.h"

namespace teskmfd {
namespace {

using namespace readingtest;
using mftest::Stamp;

// A reduction with the test rates: 1 T18,00%, 2 T07,00%, 3 S05,00%.
struct Z {
  std::uint16_t crz;
  std::uint16_t cro;
  std::uint32_t coo;
  AbsoluteTimeRtc time;
  char summer;
  Financial t18, t07, s05, f, i, dt, ct, on, gt;
};

SCelulaReducaoZ Reduction(const Z& z) {
  SCelulaReducaoZ r{};
  r.coo = z.coo;
  r.cro = z.cro;
  r.partials[0] = z.t18;
  r.partials[1] = z.t07;
  r.partials[2] = z.s05;
  r.partials[kSlotF] = z.f;
  r.partials[kSlotI] = z.i;
  r.adjustments[kAdjDiscountIcms] = z.dt;
  r.adjustments[kAdjCancelIcms] = z.ct;
  r.nonFiscal = z.on;
  r.grandTotal = z.gt;
  r.taxRates[0] = 1800;
  r.taxRates[1] = 700;
  r.taxRates[2] = 500;
  r.isIss[2] = 1;
  return r;
}

void WriteZ(const Z& z) {
  ASSERT_EQ(memoriaFiscal().WriteCelReducao(Reduction(z), Stamp(z.crz, z.time, z.summer)), kMfWritten);
}

// Two users, reductions in January and February for the first, February and
// March for the second; the state's index was taken after the reduction of
// 05/03/2004, and the memory holds one more of 10/03/2004.
//
//   main  kind          CRZ  date                 grand total  day's sale
//   0     CNPJ/IE 1          05/01/2004 08:00
//   1     intervention       05/01/2004 08:10     (CRO 1)
//   2     reduction     1    20/01/2004 22:00     125,00       125,00
//   3     reduction     2    31/01/2004 21:00     185,00        60,00
//   4     reduction     3    10/02/2004 20:00     219,00        34,00
//   5     CNPJ/IE 2 US$      15/02/2004 09:00
//   6     intervention       15/02/2004 09:30     (CRO 2, memory lost)
//   7     reduction     4    20/02/2004 22:00      40,00        40,00
//   8     reduction     5    05/03/2004 22:00 V    55,00        15,00
//   9     reduction     6    10/03/2004 22:00      62,00   (not in the state's index)
class MemoryReading : public PrintCapture {
 protected:
  void SetUp() override {
    PrintCapture::SetUp();
    BuildMemory();
    fd_ = NewState(kInstancePrintingReplay);
    const SPrinterInfo info = mftest::MakePrinterInfo();
    std::memcpy(fd_->serialNumber, info.serialNumber, sizeof fd_->serialNumber);
    std::memcpy(fd_->currencySymbol, "US", 2);
    fd_->crz = 5;
    fd_->cro = 2;
    fd_->cfd = 1;
    fd_->coo = 59;
    fd_->gnf = 7;
    fd_->grandTotal = M(55);
    std::memcpy(static_cast<void*>(fd_->mfIndex), &index_, sizeof index_);
  }

  void BuildMemory() {
    MemoriaFiscal& mf = memoriaFiscal();
    mf.InitBlank();
    ASSERT_EQ(mf.SetPrinterInfo(mftest::MakePrinterInfo(), Stamp(0, At(2, 1, 2004, 9))), kMfWritten);
    const std::uint8_t v100[3] = {1, 0, 0};
    const std::uint8_t v133[3] = {1, 3, 3};
    mf.WriteCelVersao(v100, Stamp(0, At(2, 1, 2004, 9)));
    char serial[20];
    mftest::Fill(serial, sizeof serial, "MFD0000000001");
    mf.WriteCelNSMFD(serial, Stamp(0, At(2, 1, 2004, 9, 5)));

    mf.WriteCelCNPJ_IE(mftest::MakeCnpj("11.111.111/0001-11"), Stamp(0, At(5, 1, 2004, 8)));
    mf.WriteCelIntervencao(1, false, Stamp(0, At(5, 1, 2004, 8, 10)));
    mf.WriteCelLeituraMFD(5, 9, 1, Stamp(0, At(10, 1, 2004, 12)));
    WriteZ({1, 1, 10, At(20, 1, 2004, 22), ' ', M(100), {}, M(20), M(5), {}, M(1), {}, M(3), M(125)});
    WriteZ({2, 1, 20, At(31, 1, 2004, 21), ' ', M(50), M(10), {}, {}, {}, {}, M(2), {}, M(185)});
    mf.WriteCelVersao(v133, Stamp(2, At(1, 2, 2004, 10)));
    WriteZ({3, 1, 30, At(10, 2, 2004, 20), ' ', {}, M(30), {}, {}, M(4), {}, {}, {}, M(219)});
    SCelulaCNPJ_IE user2 = mftest::MakeCnpj("22.222.222/0001-22", "US");
    user2.cro = 2;
    mf.WriteCelCNPJ_IE(user2, Stamp(3, At(15, 2, 2004, 9)));
    mf.WriteCelIntervencao(2, true, Stamp(3, At(15, 2, 2004, 9, 30)));
    WriteZ({4, 2, 40, At(20, 2, 2004, 22), ' ', M(40), {}, {}, {}, {}, {}, {}, {}, M(40)});
    WriteZ({5, 2, 50, At(5, 3, 2004, 22), 'V', M(10), {}, M(5), {}, {}, {}, {}, {}, M(55)});
    index_ = mf.mfData;
    WriteZ({6, 2, 60, At(10, 3, 2004, 22), ' ', M(7), {}, {}, {}, {}, {}, {}, {}, M(62)});
    ASSERT_EQ(index_.usedMain, 9);
    ASSERT_EQ(index_.lastReducao, 8);
  }

  // Runs the reading of `params` and returns what it printed.
  std::vector<std::string> Read(const char* params) {
    FiscalCommand cmd = Command(8, params, At(15, 3, 2004, 10));
    cmd.endTime = At(15, 3, 2004, 10, 5);
    EXPECT_TRUE(DispatchCommand(cmd, *fd_));
    EXPECT_EQ(cmd.checkResult, ProtocolStatus::Accepted);
    EXPECT_TRUE(OutputCommand(cmd, *fd_));
    return Lines();
  }

  // The report from its title through the grand-total coding.
  static std::vector<std::string> Report(const std::vector<std::string>& lines) {
    const auto from = std::find(lines.begin(), lines.end(), W(" LEITURA MEMÓRIA FISCAL "));
    auto to = std::find_if(from, lines.end(),
                           [](const std::string& l) { return l.rfind("0=A, 1=B", 0) == 0; });
    if (to != lines.end()) ++to;
    return std::vector<std::string>(from, to);
  }

  static std::vector<std::string> Reductions(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines) {
      if (l.size() == 48 && l.compare(4, 2, "  ") == 0 && l.compare(0, 4, "0000") != 0 &&
          std::all_of(l.begin(), l.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })) {
        out.push_back(l.substr(0, 4));
      }
    }
    return out;
  }

  MfData index_{};
  std::unique_ptr<FiscalData> fd_;
};

std::vector<std::string> FullReport() {
  return W({
      " LEITURA MEMÓRIA FISCAL ",
      "Contador de Reduções Z:                     0005",
      "Contador de Reinício de Operação:            002",
      "Contador de Fita Detalhe:                 000001",
      "---REINÍCIO OPERAÇÃO----",
      "CRO                       Data       Hora     MT",
      "001                     05/01/2004 08:10:00 ",
      "002                     15/02/2004 09:30:00   # ",
      "-IMPRESSÃO FITA DETALHE-",
      "   DATA      HORA            COOi          COOf",
      "10/01/2004 12:00:00         000005        000009",
      "--------USUÁRIOS--------",
      "Usuário:0001    CRO:001     05/01/2004 08:10:00 ",
      "CNPJ: 11.111.111/0001-11  ",
      "IE: 123456789           ",
      "IM:                     ",
      "GT:                                       219,00",
      "Usuário:0002    CRO:002     15/02/2004 09:30:00 ",
      "CNPJ: 22.222.222/0001-22  ",
      "IE: 123456789           ",
      "IM:                     ",
      "GT:                                        55,00",
      "----REDUÇõES DIÁRIAS----",
      "                  Usuário:0002",
      "CRZ   CRO   COO                 DATA     HORA",
      "VENDA BRUTA DIÁRIA US$",
      "DT=desconto ICMS           DS= desconto ISSQN",
      "CT=cancelamento ICMS       CS=cancelamento ISSQN",
      "ON=operação não fiscal",
      "------------------------------------------------",
      "0005  002   000050          05/03/2004 22:00:00V",
      "US$                                        15,00",
      "T18,00%=10,00 S05,00%=5,00 ",
      "------------------------------------------------",
      "Total do mês 03 de 2004",
      "Venda Bruta (US$)                          15,00",
      "T18,00%=10,00 S05,00%=5,00 ",
      "------------------------------------------------",
      "0004  002   000040          20/02/2004 22:00:00 ",
      "US$                                        40,00",
      "T18,00%=40,00 ",
      "------------------------------------------------",
      "Total do mês 02 de 2004",
      "Venda Bruta (US$)                          40,00",
      "T18,00%=40,00 ",
      "------------------------------------------------",
      "------------------------------------------------",
      "Total do período:",
      "Venda Bruta (US$)                          55,00",
      "T18,00%=50,00 S05,00%=5,00 ",
      "------------------------------------------------",
      "------------------------------------------------",
      "                  Usuário:0001",
      "CRZ   CRO   COO                 DATA     HORA",
      "VENDA BRUTA DIÁRIA  R$",
      "DT=desconto ICMS           DS= desconto ISSQN",
      "CT=cancelamento ICMS       CS=cancelamento ISSQN",
      "ON=operação não fiscal",
      "------------------------------------------------",
      "0003  001   000030          10/02/2004 20:00:00 ",
      " R$                                        34,00",
      "T07,00%=30,00 I=4,00 ",
      "------------------------------------------------",
      "Total do mês 02 de 2004",
      "Venda Bruta ( R$)                          34,00",
      "T07,00%=30,00 I=4,00 ",
      "------------------------------------------------",
      "0002  001   000020          31/01/2004 21:00:00 ",
      " R$                                        60,00",
      "CT=2,00 T18,00%=50,00 T07,00%=10,00 ",
      "0001  001   000010          20/01/2004 22:00:00 ",
      " R$                                       125,00",
      "DT=1,00 T18,00%=100,00 F=5,00 S05,00%=20,00 ON=3",
      ",00 ",
      "------------------------------------------------",
      "Total do mês 01 de 2004",
      "Venda Bruta ( R$)                         185,00",
      "DT=1,00 CT=2,00 T07,00%=10,00 T18,00%=150,00 F=5",
      ",00 S05,00%=20,00 ON=3,00 ",
      "------------------------------------------------",
      "------------------------------------------------",
      "Total do período:",
      "Venda Bruta ( R$)                         219,00",
      "DT=1,00 CT=2,00 T07,00%=40,00 T18,00%=150,00 F=5",
      ",00 I=4,00 S05,00%=20,00 ON=3,00 ",
      "------------------------------------------------",
      "------------------------------------------------",
      "Número de Reduções Restantes:               2038",
      "Versão Software Básico inicial:         01.00.00",
      "Alteração Versão Software Básico:",
      "Versão                         Data      Hora",
      "01.00.00                    02/01/2004 09:00:00 ",
      "01.03.03                    01/02/2004 10:00:00 ",
      "------------------------------------------------",
      "MFD:                           Data      Hora",
      "MFD0000000001               02/01/2004 09:05:00 ",
      "Codificação GT a partir de: 15/02/2004 09:00:00 ",
      "0=A, 1=B, 2=C, 3=D, 4=E, 5=F, 6=G, 7=H, 8=I, 9=J",
  });
}

TEST_F(MemoryReading, DateRangeOverTwoUsersAndThreeMonths) {
  const std::vector<std::string> lines = Read("010104310304I");
  EXPECT_EQ(fd_->coo, 60u);
  EXPECT_TRUE(Contains(lines, "15/03/2004 10:00:00   GNF:000007      COO:000060"));
  EXPECT_FALSE(Contains(lines, W("                NÃO É DOCUMENTO FISCAL")));
  EXPECT_EQ(Report(lines), FullReport());
}

// The simplified reading is the complete one without the reduction lines.
TEST_F(MemoryReading, SimplifiedLeavesOutOnlyTheReductionLines) {
  const std::vector<std::string> lines = Read("010104310304i");
  std::vector<std::string> expected = FullReport();
  expected.insert(expected.begin() + 1, "      SIMPLIFICADA      ");
  const std::vector<std::string> listed = Reductions(expected);
  for (std::size_t k = 0; k < expected.size();) {
    const bool isReduction = std::find(listed.begin(), listed.end(), expected[k].substr(0, 4)) !=
                                 listed.end() &&
                             Reductions({expected[k]}).size() == 1;
    if (!isReduction) {
      ++k;
      continue;
    }
    // The reduction line, its sale line, and its values up to the line end.
    std::size_t n = 2;
    while (expected[k + n].size() == 48 && expected[k + n] != std::string(48, '-')) ++n;
    expected.erase(expected.begin() + static_cast<long>(k),
                   expected.begin() + static_cast<long>(k + n + 1));
  }
  EXPECT_EQ(Report(lines), expected);
  EXPECT_TRUE(Reductions(Report(lines)).empty());
}

TEST_F(MemoryReading, RangesPickTheirReductions) {
  struct Case {
    const char* params;
    std::vector<std::string> reductions;  // CRZ column, newest first
    std::vector<const char*> heads;       // users whose block head prints
  };
  const Case cases[] = {
      {"000002000004I", {"0004", "0003", "0002"}, {"0002", "0001"}},
      {"000004000005R", {"0005", "0004"}, {"0002"}},
      {"010204290204I", {"0004", "0003"}, {"0002", "0001"}},
      {"010104310104I", {"0002", "0001"}, {"0001"}},
      // 98 is 1998, 97 is 2097.
      {"010198310104I", {"0002", "0001"}, {"0001"}},
      {"010304311297I", {"0005"}, {"0002"}},
      // Nothing in the range, before and after the cells.
      {"010103311203I", {}, {"0002"}},
      {"010405310505I", {}, {"0002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    TearDown();
    SetUp();
    const std::vector<std::string> lines = Report(Read(c.params));
    EXPECT_EQ(Reductions(lines), c.reductions);
    std::vector<std::string> heads;
    for (const std::string& l : lines) {
      if (l.rfind(W("                  Usuário:"), 0) == 0) heads.push_back(l.substr(26));
    }
    EXPECT_EQ(heads, std::vector<std::string>(c.heads.begin(), c.heads.end()));
  }
}

TEST_F(MemoryReading, EmptyRangePrintsZeroTotals) {
  const std::vector<std::string> lines = Report(Read("010405310505I"));
  const std::vector<std::string> tail = W({
      "GT:                                        55,00",
      "----REDUÇõES DIÁRIAS----",
      "                  Usuário:0002",
      "CRZ   CRO   COO                 DATA     HORA",
      "VENDA BRUTA DIÁRIA US$",
      "DT=desconto ICMS           DS= desconto ISSQN",
      "CT=cancelamento ICMS       CS=cancelamento ISSQN",
      "ON=operação não fiscal",
      "------------------------------------------------",
      "------------------------------------------------",
      "Total do mês 02 de 2004",
      "Venda Bruta (US$)                           0,00",
      "",
      "------------------------------------------------",
      "------------------------------------------------",
      "Total do período:",
      "Venda Bruta (US$)                           0,00",
      "",
      "------------------------------------------------",
      "------------------------------------------------",
      "Número de Reduções Restantes:               2038",
  });
  const auto at = std::search(lines.begin(), lines.end(), tail.begin(), tail.end());
  EXPECT_NE(at, lines.end());
}

TEST_F(MemoryReading, DamagedReductionPrintsItsMarkAndAddsNothing) {
  std::vector<std::uint8_t> stored = mftest::StoredImage(memoriaFiscal());
  mftest::FlipBit(stored, kAreaMain.CellOffset(3) + 40);
  memoriaFiscal().InitImage(stored.data(), stored.size(), false);
  const std::vector<std::string> lines = Report(Read("010104310304I"));

  EXPECT_EQ(Reductions(lines), (std::vector<std::string>{"0005", "0004", "0003", "0001"}));
  const std::vector<std::string> expected = W({
      "0003  001   000030          10/02/2004 20:00:00 ",
      // the reduction before it is now the one of 20/01
      " R$                                        94,00",
      "T07,00%=30,00 I=4,00 ",
      "------------------------------------------------",
      "Total do mês 02 de 2004",
      "Venda Bruta ( R$)                          94,00",
      "T07,00%=30,00 I=4,00 ",
      "------------------------------------------------",
      "               <CÉLULA INVÁLIDA>                ",
      "0001  001   000010          20/01/2004 22:00:00 ",
  });
  EXPECT_NE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()), lines.end());
  // January holds only the reduction of 20/01.
  EXPECT_TRUE(Contains(lines, "Venda Bruta ( R$)                         125,00"));
  EXPECT_TRUE(Contains(lines, "Venda Bruta ( R$)                         219,00"));
}

TEST_F(MemoryReading, DamagedCellsOfTheOtherAreasPrintTheirMark) {
  std::vector<std::uint8_t> stored = mftest::StoredImage(memoriaFiscal());
  mftest::FlipBit(stored, kAreaMain.CellOffset(1) + 9);        // intervention of user 1
  mftest::FlipBit(stored, kAreaLeituraMFD.CellOffset(0) + 12);  // the journal print
  mftest::FlipBit(stored, kAreaVersao.CellOffset(1) + 11);      // version 01.03.03
  mftest::FlipBit(stored, kAreaNSMFD.CellOffset(0) + 15);       // the cartridge
  memoriaFiscal().InitImage(stored.data(), stored.size(), false);
  const std::vector<std::string> lines = Report(Read("010104310304I"));
  const std::string invalid = W("               <CÉLULA INVÁLIDA>                ");
  // The lines after a column heading.
  auto after = [&](const char* heading, std::size_t n) {
    const auto at = std::find(lines.begin(), lines.end(), W(heading));
    if (at == lines.end() || lines.end() - at <= static_cast<long>(n)) return std::vector<std::string>();
    return std::vector<std::string>(at + 1, at + 1 + static_cast<long>(n));
  };
  EXPECT_EQ(after("CRO                       Data       Hora     MT", 2),
            (std::vector<std::string>{invalid, "002                     15/02/2004 09:30:00   # "}));
  EXPECT_EQ(after("   DATA      HORA            COOi          COOf", 1), std::vector<std::string>{invalid});
  EXPECT_EQ(after("Versão                         Data      Hora", 2),
            (std::vector<std::string>{"01.00.00                    02/01/2004 09:00:00 ", invalid}));
  EXPECT_EQ(after("MFD:                           Data      Hora", 1), std::vector<std::string>{invalid});
  // The user whose intervention is damaged has no intervention to show.
  EXPECT_TRUE(Contains(lines, W("Usuário:0001    CRO:XXX     XX/XX/XXX XX:XX:XX")));
}

// The memory holds a reduction the state never saw: the walk stops at the
// state's index, and the reductions left are the state's.
TEST_F(MemoryReading, WalksStopAtTheStatesIndex) {
  ASSERT_EQ(memoriaFiscal().mfData.usedMain, 10);
  const std::vector<std::string> lines = Report(Read("010104311204I"));
  EXPECT_EQ(Reductions(lines).front(), "0005");
  EXPECT_FALSE(Contains(lines, "0006  002   000060          10/03/2004 22:00:00 "));
  EXPECT_TRUE(Contains(lines, W("Número de Reduções Restantes:               2038")));

  // With the index of the whole memory the later reduction is listed.
  TearDown();
  SetUp();
  std::memcpy(static_cast<void*>(fd_->mfIndex), &memoriaFiscal().mfData, sizeof index_);
  const std::vector<std::string> all = Report(Read("010104311204I"));
  EXPECT_EQ(Reductions(all).front(), "0006");
  EXPECT_TRUE(Contains(all, W("Número de Reduções Restantes:               2037")));
}

TEST_F(MemoryReading, OlderFirmwareLayouts) {
  std::memcpy(fd_->firmwareVersion, "010001", 6);
  const std::vector<std::string> lines = Report(Read("010104310304I"));
  // Four-digit CRO columns, user lines with the CNPJ/IE cell's own CRO and
  // time, and the month total printed twice at a user change.
  EXPECT_TRUE(Contains(lines, "0001                    05/01/2004 08:10:00 "));
  EXPECT_TRUE(Contains(lines, W("Usuário:0002    CRO:0002    15/02/2004 09:00:00 ")));
  EXPECT_TRUE(Contains(lines, "0005  0002  000050          05/03/2004 22:00:00V"));
  const std::vector<std::string> close = W({
      "Total do mês 02 de 2004",
      "Venda Bruta (US$)                          40,00",
      "T18,00%=40,00 ",
      "------------------------------------------------",
      "------------------------------------------------",
      "Total do período:",
      "Venda Bruta (US$)                          40,00",
  });
  EXPECT_NE(std::search(lines.begin(), lines.end(), close.begin(), close.end()), lines.end());
}

// A range that holds the second user's CNPJ/IE cell and intervention but no
// reduction: the block of that user closes at its CNPJ/IE cell with no
// reduction taken.  What the close prints depends on the firmware; the last
// totals, in the first user's currency, are the same.
TEST_F(MemoryReading, BlockWithoutReductionsClosesPerFirmware) {
  auto zeroTotals = [](const char* currency) {
    const std::string sale = std::string("Venda Bruta (") + currency + "$)";
    const std::string rule(48, '-');
    const std::string zero = sale + std::string(48 - sale.size() - 4, ' ') + "0,00";
    return std::vector<std::string>{rule, W("Total do mês 02 de 2004"), zero, "", rule,
                                    rule, W("Total do período:"),       zero, "", rule};
  };
  struct Case {
    const char* version;
    bool closePrintsTotals;
  };
  const Case cases[] = {
      {"010302", true},   // the month of the CNPJ/IE cell, then the period
      {"010301", false},  // neither
      {"010002", false},
      {"010001", true},   // the month twice, the second titled as the period
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TearDown();
    SetUp();
    std::memcpy(fd_->firmwareVersion, c.version, 6);
    const std::vector<std::string> lines = Report(Read("150204190204I"));
    const auto second = std::find(lines.begin(), lines.end(), W("                  Usuário:0002"));
    const auto first = std::find(second, lines.end(), W("                  Usuário:0001"));
    const auto left = std::find_if(first, lines.end(), [](const std::string& l) {
      return l.rfind(W("Número de Reduções Restantes:"), 0) == 0;
    });
    ASSERT_NE(left, lines.end());

    // After each block head (seven lines, the last its rule): the close of
    // the second user's block and a rule; then the last totals and a rule.
    std::vector<std::string> close = c.closePrintsTotals ? zeroTotals("US") : std::vector<std::string>{};
    close.push_back(std::string(48, '-'));
    EXPECT_EQ(std::vector<std::string>(second + 7, first), close);
    std::vector<std::string> last = zeroTotals(" R");
    last.push_back(std::string(48, '-'));
    EXPECT_EQ(std::vector<std::string>(first + 7, left), last);
  }
}

TEST_F(MemoryReading, AnotherPrintersMemoryPrintsOnlyTheWarning) {
  mftest::Fill(fd_->serialNumber, sizeof fd_->serialNumber, "FAB9999");
  const std::vector<std::string> lines = Read("010104310304I");
  const std::vector<std::string> warning = W({
      " LEITURA MEMÓRIA FISCAL ",
      "*********Aviso**********",
      "N.S. na emissão: FAB9999             ",
      "N.S. da MF:      FAB0000000000012345 ",
      "NÃO É POSSIVEL RECONSTITUIR ESTE DOCUMENTO.",
      "************************",
      "------------------------------------------------",
  });
  EXPECT_NE(std::search(lines.begin(), lines.end(), warning.begin(), warning.end()), lines.end());
  EXPECT_FALSE(Contains(lines, W("Contador de Reduções Z:                     0005")));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), W("ECF:001 LJ:0001                  VERSÃO:01.03.03")),
            1);
}

// ---- period totals ------------------------------------------------------------------

TEST(PeriodTotals, MergeKeepsOneEntryPerSituationInRateOrder) {
  SCelulaReducaoZ a{};
  a.taxRates[0] = 1800;
  a.taxRates[1] = 500;
  a.isIss[1] = 1;
  a.taxRates[2] = 700;
  a.partials[0] = M(10);
  a.partials[1] = M(2);
  a.partials[2] = M(3);
  a.grandTotal = M(15);
  SCelulaReducaoZ b{};
  b.taxRates[0] = 500;    // ICMS at the same rate as the ISS one
  b.taxRates[1] = 1800;
  b.taxRates[2] = 0;      // ends the rates: the partial after it is not taken
  b.taxRates[3] = 1200;
  b.partials[0] = M(4);
  b.partials[1] = M(1);
  b.partials[3] = M(99);
  b.grandTotal = M(20);

  CTotalZ t;
  t += a;
  t.previousGT = M(15);
  t += b;
  ASSERT_EQ(t.count, 4u);
  const struct { unsigned rate; int iss; Financial value; } expected[] = {
      {500, 0, M(4)}, {500, 1, M(2)}, {700, 0, M(3)}, {1800, 0, M(11)}};
  for (unsigned k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t.st[k].rate, expected[k].rate);
    EXPECT_EQ(t.st[k].isIss, expected[k].iss);
    EXPECT_EQ(t.st[k].value, expected[k].value);
  }
  EXPECT_EQ(t.grossSale, M(20));  // 15 - 0, then 20 - 15

  CTotalZ period;
  period += t;
  period += t;
  EXPECT_EQ(period.count, 4u);
  EXPECT_EQ(period.st[3].value, M(22));
  EXPECT_EQ(period.grossSale, M(40));
}

TEST(PeriodTotals, EntriesStopAtEighty) {
  CTotalZ t;
  for (unsigned n = 0; n < 6; ++n) {
    SCelulaReducaoZ z{};
    for (unsigned i = 0; i < 16; ++i) {
      z.taxRates[i] = static_cast<std::uint16_t>(100 + n * 16 + i);
      z.partials[i] = M(1);
    }
    t += z;
  }
  EXPECT_EQ(t.count, 80u);
  EXPECT_EQ(t.st[79].rate, 179u);
}

}  // namespace
}  // namespace teskmfd
