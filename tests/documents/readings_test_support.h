// Builders shared by the reading tests: a fiscal day set directly in the
// state, commands, and expected texts written in UTF-8.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/fiscal_data.h"
#include "support/test_support.h"

namespace teskmfd::readingtest {

using test_support::At;
using test_support::W;

// Amounts in reais and cents: M(12345, 67) is 12.345,67.
inline Financial M(long long reais, long long cents = 0) {
  return Financial((reais * 100 + cents) * 100);
}

inline void Text(char* dst, std::size_t n, const char* text) {
  std::memset(dst, ' ', n);
  std::memcpy(dst, text, std::min(n, std::strlen(text)));
}

inline FiscalCommand Command(std::uint8_t code, const char* params = "", AbsoluteTimeRtc start = 0) {
  FiscalCommand cmd = test_support::Cmd(code, params);
  cmd.startTime = start;
  return cmd;
}

inline std::unique_ptr<FiscalData> NewState(InstanceType type) {
  auto fd = std::make_unique<FiscalData>();
  fd->Clear();
  fd->SetInstanceType(type);
  return fd;
}

// A fiscal day with two ICMS rates (18 % and 7 %), one ISS rate (5 %, the
// second programmed rate), F/I/N and ISS-exempt sales, ICMS and ISS
// discounts, surcharges and cancellations, non-fiscal operations, reports
// and two payment methods with change.  Every total agrees with the others
// (the state passes its consistency check).
//
//   slot  sales  surcharge  discount  cancel  partial
//   T18   150,00            10,00     20,00   120,00
//   S05    60,00   2,00      5,00      3,00    54,00
//   T07    81,05   4,50                        85,55
//   F      30,00                               30,00
//   I      12,34                               12,34
//   N       7,66                                7,66
//   SI     10,00                               10,00
//   gross 357,55 = partials 319,55 + cancellations 23,00 + discounts 15,00
inline void SetDay(FiscalData& fd) {
  fd.crz = 12;
  fd.cro = 2;
  fd.coo = 1000;
  fd.gnf = 345;
  fd.cdc = 3;
  fd.cnfCancelCount = 1;
  fd.grg = 7;
  fd.ccf = 88;
  fd.cfc = 2;
  fd.cfd = 4;
  fd.cdcPending = 1;
  fd.grandTotal = M(12345, 67);

  fd.taxRateCount = 3;
  fd.taxRates[0].rate = 1800;
  fd.taxRates[0].isIss = 0;
  fd.taxRates[1].rate = 500;
  fd.taxRates[1].isIss = 1;
  fd.taxRates[2].rate = 700;
  fd.taxRates[2].isIss = 0;

  TotalizadoresFiscais& d = fd.dayTotals;
  d.gross = M(357, 55);
  d.partial[0] = M(120);
  d.partial[1] = M(54);
  d.partial[2] = M(85, 55);
  d.partial[kSlotF] = M(30);
  d.partial[kSlotI] = M(12, 34);
  d.partial[kSlotN] = M(7, 66);
  d.partial[kSlotSI] = M(10);
  d.discountIcms = M(10);
  d.discountIss = M(5);
  d.surchargeIcms = M(4, 50);
  d.surchargeIss = M(2);
  d.cancelIcms = M(20);
  d.cancelIss = M(3);

  Text(fd.nonFiscalNames[0], 19, "RECEBIMENTO");
  Text(fd.nonFiscalNames[3], 19, "CONTA LUZ");
  TotalizadoresNF& nf = fd.dayNonFiscal;
  nf.total[0] = M(50);
  nf.total[3] = M(25);
  nf.withdrawals = M(40);
  nf.supplies = M(100);
  nf.cancelNf = M(5);
  nf.discountNf = M(1);
  nf.surchargeNf = M(0, 50);
  fd.con[0] = 2;
  fd.con[3] = 1;
  fd.con[28] = 1;
  fd.con[29] = 1;

  Text(fd.reportNames[1], 17, "SANGRIAS");
  fd.cer[0] = 3;
  fd.cer[1] = 1;

  Text(fd.paymentMethods[1].name, 16, "Cartao");
  fd.paymentMethods[1].linkable = 1;
  fd.dayPayments[0] = M(300);
  fd.dayPayments[1] = M(204, 55);
  fd.dayPaymentsTotal() = M(504, 55);
  fd.dayChangeTotal() = M(10);

  fd.fiscalDocTime = 3725;  // 01:02:05
  Text(fd.mfdSerialNumber, 20, "MFD0000000001");
  fd.mfIndex[7] = 10;
}

// The day's body as the X reading and the Z reduction print it, with an
// operating time of one day, one hour, one minute and one second.
inline std::vector<std::string> DayBody() {
  return W({
      "-------CONTADORES-------",
      "Contador de Reduções Z:                     0012",
      "Contador de Reinício de Operação:            002",
      "Geral de Operação Não Fiscal:             000345",
      "Comprovante de Crédito ou Débito:           0003",
      "Geral de Operação Não-Fiscal Cancelada:     0001",
      "Geral de Relatório Gerencial:             000007",
      "Contador de Cupom Fiscal:                 000088",
      "Cupom Fiscal Cancelado:                     0002",
      "Contador de Fita Detalhe:                 000004",
      "-TOTALIZADORES FISCAIS--",
      "TOTALIZADOR GERAL:                     12.345,67",
      "VENDA BRUTA DIÁRIA:                       357,55",
      "CANCELAMENTO ICMS:                         20,00",
      "DESCONTO ICMS:                             10,00",
      "Total de ISSQN:                            64,00",
      "CANCELAMENTO ISSQN:                         3,00",
      "DESCONTO ISSQN:                             5,00",
      "                              ------------------",
      "VENDA LÍQUIDA:                            255,55",
      "ACRÉSCIMO ICMS:                             4,50",
      "ACRÉSCIMO ISS:                              2,00",
      "----------ICMS----------",
      "Totalizador Base Cálculo( R$)       Imposto( R$)",
      "T18,00%               120,00               21,60",
      "T07,00%                85,55                5,98",
      "                              ------------------",
      "Total ICMS:           205,55               27,58",
      "---------ISSQN----------",
      "Totalizador Base Cálculo( R$)       Imposto( R$)",
      "S05,00%                54,00                2,70",
      "                              ------------------",
      "Total ISSQN:           54,00                2,70",
      "-----Não Tributados-----",
      "Totalizador                 Valor Acumulado( R$)",
      "Substituição Tributária ICMS:              30,00",
      "Isento ICMS:                               12,34",
      "Não Incidência ICMS:                        7,66",
      "Substituição Tributária ISSQN:              0,00",
      "Isento ISSQN:                              10,00",
      "Não Incidência ISSQN:                       0,00",
      "-----------TOTALIZADORES NÃO FISCAIS------------",
      "CANC NÃO-FISC:                              5,00",
      "DESC NÃO-FISC:                              1,00",
      "ACRE NÃO-FISC:                              0,50",
      "Nº Operação             CON Valor Acumulado( R$)",
      "01 RECEBIMENTO        : 0002               50,00",
      "04 CONTA LUZ          : 0001               25,00",
      "29 Sangria            : 0001               40,00",
      "30 Suprimento         : 0001              100,00",
      "                              ------------------",
      "Total Operações Não-Fiscais  R$          215,00",
      "--RELATÓRIO GERENCIAL---",
      "Nº Relatório                                CER",
      "01 Relatório Geral                         0003",
      "02 SANGRIAS                                0001",
      "---MEIOS DE PAGAMENTO---",
      "No.  Meio Pagamento    TEF Valor Acumulado ( R$)",
      "01   Dinheiro           N                300,00",
      "02   Cartao             S                204,55",
      "TROCO                                     10,00",
      "------------------------------------------------",
      "Comprovante Não Emitido:                    0001",
      "Tempo Emitindo Doc. Fiscal:             01:02:05",
      "Tempo Operacional:               1 dia  01:01:01",
      "MFD:                        MFD0000000001       ",
      "Número de Reduções Restantes:               2037",
  });
}

// The lines from the first of `body` (the counters heading) through the
// reductions-left line and its warning, if any.
inline std::vector<std::string> BodyOf(const std::vector<std::string>& lines) {
  const std::string first = W("-------CONTADORES-------");
  const std::string left = W("Número de Reduções Restantes:");
  std::size_t from = 0;
  while (from < lines.size() && lines[from] != first) ++from;
  std::size_t to = from;
  while (to < lines.size() && lines[to].rfind(left, 0) != 0) ++to;
  if (to < lines.size()) ++to;
  if (to + 1 < lines.size() && lines[to] == std::string(48, '-') &&
      lines[to + 1].rfind("MEM", 0) == 0) {
    to += 2;
  }
  return std::vector<std::string>(lines.begin() + static_cast<long>(from),
                                  lines.begin() + static_cast<long>(to));
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

}  // namespace teskmfd::readingtest
