// X reading, Z reduction, and the checks of the fiscal memory reading and of
// the serial X reading.
//
// Both readings print one body (PrintLeituraXOuReducaoZ):
//   CONTADORES                 CRZ, CRO, GNF, CDC, cancelled non-fiscal, GRG,
//                              CCF, CFC, CFD
//   TOTALIZADORES FISCAIS      grand total, gross sale, cancellations,
//                              discounts, ISS, net sale, surcharges
//   ICMS / ISSQN               base and tax per programmed rate, totals
//   Não Tributados             F, I, N, SF, SI, SN
//   TOTALIZADORES NÃO FISCAIS  adjustments, then each programmed totalizer
//                              with its CON, Sangria, Suprimento and the total
//   RELATÓRIO GERENCIAL        each programmed report with its CER
//   MEIOS DE PAGAMENTO         each programmed method, change
//   times, journal serial, reductions left (warning from 60 down)
//
// The Z reduction closes the fiscal day: it counts a new COO and CRZ, writes
// the reduction cell of the fiscal memory (inside the printer; a replay
// restores the index trailer the printer appended), and clears the day.  A
// silent replay clears at once; otherwise the report prints first and the
// Print step clears.
#include <cstring>

#include "device/dd_rtc.h"
#include "documents/reading_report.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "fiscalmem/fiscal_memory.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

// Lengths of a Z reduction with a DDMMYYhhmmss date (buffer[2..13]), and
// with the date and the fiscal memory index the printer appends; any other
// length up to the longer one is a reduction without a date (normally 2).
constexpr std::uint16_t kZLengthDate = 14;
constexpr std::uint16_t kZLengthDateTrailer = 36;
constexpr std::uint16_t kMfReadingLength = 15;

constexpr std::uint32_t kClockAdjustLimit = 5 * 60;  // seconds
constexpr std::uint32_t kLastSecondOfDay = 86399;
constexpr int kReductionWarning = 60;

constexpr char kReducaoZ[] = "REDU\x80\xC7O Z";  // REDUÇÃO Z

void Rule() { Center("", '-', kPaperWidth); }
void Heading(const char* text) { CenterExpand(text, '-', kPaperWidth); }

// Calendar fields of the DDMMYYhhmmss parameter at buffer[2..13].
CalendarRtc ZDateParameter(const FiscalCommand& cmd) {
  const char* p = reinterpret_cast<const char*>(cmd.buffer + 2);
  CalendarRtc c;
  c.day = Ascii2Byte(p);
  c.month = Ascii2Byte(p + 2);
  c.year = static_cast<std::uint16_t>(2000 + Ascii2Byte(p + 4));
  c.hours = Ascii2Byte(p + 6);
  c.minutes = Ascii2Byte(p + 8);
  c.seconds = Ascii2Byte(p + 10);
  return c;
}

// A DDMMYY range date: YY 98 and 99 are 1998 and 1999, any other 20YY.
bool ValidRangeDate(const char* p) {
  CalendarRtc c;
  c.day = Ascii2Byte(p);
  c.month = Ascii2Byte(p + 2);
  const unsigned yy = Ascii2Byte(p + 4);
  c.year = static_cast<std::uint16_t>(yy >= 98 ? 1900 + yy : 2000 + yy);
  return c.ValidDate();
}

bool HasDateParameter(const FiscalCommand& cmd) {
  return cmd.length == kZLengthDate || cmd.length == kZLengthDateTrailer;
}

}  // namespace

// ---- X reading -----------------------------------------------------------------------

bool FiscalData::FiscalLeituraX(FiscalCommand&) {
  IncrementCounter6(coo);
  return true;
}

bool FiscalData::PrintLeituraX(FiscalCommand& cmd) {
  Cabecalho(cmd, FI_msgLeituraX, coo, -1);
  PrintLeituraXOuReducaoZ(cmd);
  Rodape(cmd, true);
  return true;
}

// ---- the shared body -----------------------------------------------------------------

void FiscalData::PrintLeituraXOuReducaoZ(FiscalCommand& cmd) {
  const char c0 = currencySymbol[0];
  const char c1 = currencySymbol[1];
  const TotalizadoresFiscais& day = dayTotals;

  // Counters.
  Heading("CONTADORES");
  printf("Contador de Redu\x87\xE4" "es Z:                     %04u\n"
         "Contador de Rein\xA1" "cio de Opera\x87\xC6o:            %03u\n"
         "Geral de Opera\x87\xC6o N\xC6o Fiscal:             %06lu\n"
         "Comprovante de Cr\x82" "dito ou D\x82" "bito:           %04u\n"
         "Geral de Opera\x87\xC6o N\xC6o-Fiscal Cancelada:     %04u\n"
         "Geral de Relat\xA2rio Gerencial:             %06lu\n"
         "Contador de Cupom Fiscal:                 %06lu\n"
         "Cupom Fiscal Cancelado:                     %04u\n"
         "Contador de Fita Detalhe:                 %06lu\n",
         static_cast<unsigned>(crz), static_cast<unsigned>(cro), static_cast<unsigned long>(gnf),
         static_cast<unsigned>(cdc), static_cast<unsigned>(cnfCancelCount),
         static_cast<unsigned long>(grg), static_cast<unsigned long>(ccf),
         static_cast<unsigned>(cfc), static_cast<unsigned long>(cfd));

  // Fiscal totalizers.
  Heading("TOTALIZADORES FISCAIS");
  printf("TOTALIZADOR GERAL:      %s\n", AmountText(grandTotal, 24).c_str());
  printf("VENDA BRUTA DI\xB5RIA:           %s\n", AmountText(day.gross, 18).c_str());
  printf("CANCELAMENTO ICMS:             %s\n", AmountText(day.cancelIcms, 17).c_str());
  printf("DESCONTO ICMS:                 %s\n", AmountText(day.discountIcms, 17).c_str());
  printf("Total de ISSQN:               %s\n", AmountText(TotalISS(), 18).c_str());
  printf("CANCELAMENTO ISSQN:            %s\n", AmountText(day.cancelIss, 17).c_str());
  if (issDiscountBlocked == 0) {
    printf("DESCONTO ISSQN:                %s\n", AmountText(day.discountIss, 17).c_str());
  }
  printf("%s", FI_msgTracoTotalizacao);
  printf("VENDA L\xD6QUIDA:                %s\n", AmountText(VendaLiquida(), 18).c_str());
  printf("ACR\x90SCIMO ICMS:                %s\n", AmountText(day.surchargeIcms, 17).c_str());
  printf("ACR\x90SCIMO ISS:                 %s\n", AmountText(day.surchargeIss, 17).c_str());

  // Base and tax per programmed rate, ICMS first, then ISS.
  const unsigned rates = taxRateCount < kTaxRates ? taxRateCount : kTaxRates;
  for (int pass = 0; pass < 2; ++pass) {
    const bool iss = pass == 1;
    Heading(iss ? "ISSQN" : "ICMS");
    printf("Totalizador Base C\xA0lculo(%c%c$)       Imposto(%c%c$)\n", c0, c1, c0, c1);
    Financial baseSum;
    Financial taxSum;
    for (unsigned i = 0; i < rates; ++i) {
      if ((taxRates[i].isIss != 0) != iss) continue;
      const Financial base = day.partial[i];
      const Financial tax = base * Financial(static_cast<unsigned>(taxRates[i].rate));
      printf("%c%s    ", iss ? 'S' : 'T', RateText(taxRates[i].rate).c_str());
      printf("%s   ", AmountText(base, 17).c_str());
      printf("%s\n", AmountText(tax, 17).c_str());
      baseSum += base;
      taxSum += tax;
    }
    printf("%s", FI_msgTracoTotalizacao);
    printf(iss ? "Total ISSQN:%s  " : "Total ICMS: %s  ", AmountText(baseSum, 16).c_str());
    printf("%s\n", AmountText(taxSum, 18).c_str());
  }

  // Non-taxed slots.
  Heading("N\xC6o Tributados");
  printf("Totalizador                 Valor Acumulado(%c%c$)\n", c0, c1);
  static const char* const kNonTaxed[6] = {
      "Substitui\x87\xC6o Tribut\xA0ria ICMS:  %s\n",
      "Isento ICMS:                   %s\n",
      "N\xC6o Incid\x88ncia ICMS:           %s\n",
      "Substitui\x87\xC6o Tribut\xA0ria ISSQN: %s\n",
      "Isento ISSQN:                  %s\n",
      "N\xC6o Incid\x88ncia ISSQN:          %s\n",
  };
  for (unsigned k = 0; k < 6; ++k) printf(kNonTaxed[k], AmountText(day.partial[kSlotF + k], 17).c_str());

  // Non-fiscal totalizers.
  const TotalizadoresNF& nf = dayNonFiscal;
  Heading("TOTALIZADORES N\xC7O FISCAIS");
  printf("CANC N\xC7O-FISC:                 %s\n", AmountText(nf.cancelNf, 17).c_str());
  printf("DESC N\xC7O-FISC:                 %s\n", AmountText(nf.discountNf, 17).c_str());
  printf("ACRE N\xC7O-FISC:                 %s\n", AmountText(nf.surchargeNf, 17).c_str());
  printf("N\xA7 Opera\x87\xC6o             CON Valor Acumulado(%c%c$)\n", c0, c1);
  Financial nfSum;
  for (unsigned t = 0; t < kNonFiscalTotals; ++t) {
    if (nonFiscalNames[t][0] == 0) continue;
    printf("%.2d %.19s: %.4d   %s\n", static_cast<int>(t + 1), nonFiscalNames[t],
           static_cast<int>(con[t]), AmountText(nf.total[t], 17).c_str());
    nfSum += nf.total[t];
  }
  printf("29 Sangria            : %.4d   %s\n", static_cast<int>(con[28]),
         AmountText(nf.withdrawals, 17).c_str());
  printf("30 Suprimento         : %.4d   %s\n", static_cast<int>(con[29]),
         AmountText(nf.supplies, 17).c_str());
  nfSum += nf.withdrawals;
  nfSum += nf.supplies;
  printf("%s", FI_msgTracoTotalizacao);
  printf("Total Opera\x87\xE4" "es N\xC6o-Fiscais %c%c$%s\n", c0, c1, AmountText(nfSum, 16).c_str());

  // Management reports.
  Heading("RELAT\xE0RIO GERENCIAL");
  printf("N\xA7 Relat\xA2rio                                CER\n");
  for (unsigned r = 0; r < 30; ++r) {
    if (reportNames[r][0] == 0) continue;
    printf("%.2d %.17s                       %.4d\n", static_cast<int>(r + 1), reportNames[r],
           static_cast<int>(cer[r]));
  }

  // Payment methods and change.
  Heading("MEIOS DE PAGAMENTO");
  printf("No.  Meio Pagamento    TEF Valor Acumulado (%c%c$)\n", c0, c1);
  for (unsigned m = 0; m < 20; ++m) {
    const PaymentMethod& method = paymentMethods[m];
    if (method.name[0] == 0) continue;
    printf(method.linkable ? "%.2d   %.16s   S%s\n" : "%.2d   %.16s   N%s\n",
           static_cast<int>(m + 1), method.name, AmountText(dayPayments[m], 22).c_str());
  }
  if (dayChangeTotal() != Financial()) printf("TROCO     %s\n", AmountText(dayChangeTotal(), 37).c_str());

  // Credit or debit receipts not issued.
  Rule();
  printf("Comprovante N\xC6o Emitido:                    %.4d\n", static_cast<int>(cdcPending));

  // Times.
  const bool aligned = VersionHigherOrEqualThan("010002");
  if (aligned) {
    printf("Tempo Emitindo Doc. Fiscal:");
    PrintDuration(fiscalDocTime, 27);
  } else {
    printf("Tempo Emitindo Doc. Fiscal:     ");
    PrintDuration(fiscalDocTime);
  }
  printf("\n");
  if (aligned) {
    printf("Tempo Operacional:");
    PrintDuration(TempoOperacional(cmd), 18);
  } else {
    printf("Tempo Operacional:              ");
    PrintDuration(TempoOperacional(cmd));
  }
  printf("\n");

  // Journal serial and the reductions left.
  printf("MFD:                        %.20s\n", mfdSerialNumber);
  const int left = static_cast<int>(kAreaMain.cells) - static_cast<int>(mfIndex[7]);
  printf("N\xA3mero de Redu\x87\xE4" "es Restantes:               %.4d\n", left);
  if (left <= kReductionWarning) {
    Rule();
    printf("MEM\xE0RIA EM ESGOTAMENTO - INFORMAR AO CREDENCIADO\n");
  }
}

// ---- Z reduction ---------------------------------------------------------------------

ProtocolStatus FiscalData::CheckReducaoZ(FiscalCommand& cmd) {
  if (const auto s = CheckDefault(cmd); s != ProtocolStatus::Accepted) return s;
  if (inIntervention && !interventionPending) return ProtocolStatus::ZInIntervention;
  if (cmd.length > kZLengthDateTrailer) return ProtocolStatus::WrongLength;
  if (!HasDateParameter(cmd)) return ProtocolStatus::Accepted;
  if (!CheckAsciiNum(reinterpret_cast<const char*>(cmd.buffer + 2), 12)) {
    return ProtocolStatus::NotDigits;
  }
  // A date earlier than the last recorded one (BeforeLastRecorded) is
  // accepted.
  if (CheckValidData(ZDateParameter(cmd)) == DateCheck::Invalid) {
    return ProtocolStatus::InvalidDateTime;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalReducaoZ(FiscalCommand& cmd) {
  const bool inPrinter = RunsInPrinter();

  // Inside the printer a given date sets the clock, at most five minutes
  // away from the command's start and not before the last recorded time.
  if (inPrinter && HasDateParameter(cmd)) {
    AbsoluteTimeRtc t;
    t = ZDateParameter(cmd);
    const AbsoluteTimeRtc start = cmd.startTime;
    if (t > start + kClockAdjustLimit) {
      t = start + kClockAdjustLimit;
    } else if (t < start - kClockAdjustLimit) {
      t = start - kClockAdjustLimit;
    }
    if (t < lastRecordedTime) t = lastRecordedTime;
    DdRtc::SetRTC(t);
    cmd.startTime = t;
  }

  // The reduction's document and its count.
  IncrementCounter6(coo);
  IncrementCounter4(crz);
  lastZTime = cmd.startTime;

  // The fiscal memory index after the reduction cell: the printer writes
  // the cell and records the index in the command; a replay takes it back.
  if (inPrinter) {
    SCelulaReducaoZ z;
    MemoriaFiscal::FillReducaoZ(*this, z);
    MfStamp stamp;
    stamp.crz = crz;
    stamp.time = cmd.startTime;
    stamp.summerTime = SummerTimeMark();
    const int written = memoriaFiscal().WriteCelReducao(z, stamp);
    static_assert(Wire(FiscalMemoryStatus::Operational) == kMfWritten &&
                  Wire(FiscalMemoryStatus::Full) == kMfWrittenNowFull &&
                  Wire(FiscalMemoryStatus::WriteFailed) == kMfWriteFailed);
    mFS() = static_cast<FiscalMemoryStatus>(written);
    if (written == kMfWriteFailed) mfWriteFailed = 1;
    std::memcpy(&mfIndex, &memoriaFiscal().mfData, sizeof(mfIndex));
    SaveIndexMF(cmd);
  } else {
    RestoreIndexMF(cmd);
  }

  // A day without movement, or a reduction inside the day it closes,
  // keeps documents blocked until the block is released.
  if (movementDate == 0 || cmd.startTime < movementDate + kLastSecondOfDay) blockedByZ = 1;

  // The day is closed; a silent replay clears its totals at once, the
  // others after the report is printed.
  dayHasMovement = 0;
  awaitingZ = 0;
  if (instanceType == kInstanceSilentReplay) ClearAfterRZ(cmd.startTime);

  // A technical intervention that waited for this reduction is due now.
  if (interventionPending) {
    interventionPending = 0;
    interventionDue = 1;
  }
  return true;
}

bool FiscalData::PrintReducaoZ(FiscalCommand& cmd) {
  if (cmd.length == kZLengthDateTrailer) {
    CalendarRtc when;
    when = cmd.startTime;
    char date[20];
    printf("Alterado Data e Hora: %s%c\n\n", when.DateTime(date), SummerTimeMark());
  }
  if (instanceType != kInstanceSilentReplay) {
    Cabecalho(cmd, kReducaoZ, coo, -1);
    if (movementDate != 0) {
      CalendarRtc day;
      day = movementDate;
      char date[20];
      printf("MOVIMENTO DO DIA: %.10s\n", day.DateTime(date));
    }
    PrintLeituraXOuReducaoZ(cmd);
    Rodape(cmd, true);
  }
  ClearAfterRZ(cmd.startTime);
  return true;
}

// ---- fiscal memory reading and serial X reading: checks ---------------------------------

ProtocolStatus FiscalData::CheckLeituraMF(FiscalCommand& cmd) {
  const ProtocolStatus s = CheckDefault(cmd);
  const char kind = static_cast<char>(cmd.buffer[14]);
  const bool serial = kind == 'R' || kind == 'r';
  if (!serial && kind != 'I' && kind != 'i') return ProtocolStatus::InvalidParameter;
  if (s != ProtocolStatus::Accepted) {
    // Sent to the serial port, the reading ignores the paper conditions and
    // a nearly full cartridge.
    const bool paper =
        s >= ProtocolStatus::PaperCondition10 && s <= ProtocolStatus::PaperCondition13;
    const bool ignored = serial && (paper || s == ProtocolStatus::CartridgeNearlyFull);
    if (!ignored) return s;
  }
  if (serial) cmd.outputFlag = 0;
  if (cmd.length != kMfReadingLength) return ProtocolStatus::WrongLength;
  const char* p = reinterpret_cast<const char*>(cmd.buffer + 2);
  if (!CheckAsciiNum(p, 12)) return ProtocolStatus::NotDigits;
  if (p[0] == '0' && p[1] == '0') return ProtocolStatus::Accepted;  // a range of reductions
  if (!ValidRangeDate(p)) return ProtocolStatus::InvalidStartDate;
  if (!ValidRangeDate(p + 6)) return ProtocolStatus::InvalidEndDate;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalLeituraMF(FiscalCommand& cmd) {
  const char kind = static_cast<char>(cmd.buffer[14]);
  if (kind == 'I' || kind == 'i') IncrementCounter6(coo);
  return true;
}

ProtocolStatus FiscalData::CheckSerialLX(FiscalCommand& cmd) {
  cmd.outputFlag = 0;
  return ProtocolStatus::Accepted;
}

bool FiscalData::PrintSerialLX(FiscalCommand&) { return true; }

}  // namespace teskmfd
