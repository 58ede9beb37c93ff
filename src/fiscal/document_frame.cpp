// Document frame: the header and footer around every printed document, and
// the small helpers the documents share.
//
// Header (Cabecalho):
//   cliché, CNPJ, IE/UF, IM          unless the cliché went out ahead
//   ------------------------------------------------
//   DD/MM/YYYY HH:MM:SSm  CCF:nnnnnn      COO:nnnnnn     (or GNF, or COO only)
//   CDC:nnnn / GRG:nnnnnn  CER:nnnn                       (when given)
//   ------------------------------------------------
//   consumer lines, then a rule                           (when given)
//   NÃO É DOCUMENTO FISCAL                                 (with a GNF)
//   title, centred in double width
//
// Footer (Rodape):
//   ------------------------------------------------
//   brand model type
//   ECF:nnn LJ:nnnn                  VERSÃO:vv.vv.vv
//   FAB:serial    DD/MM/YYYY HH:MM:SSm
//   coded grand total (18)  + 26 spaces [+ " BR "]
//   ------------------------------------------------
//   couponSpacing blank lines; a paper cut only inside the printer
//
// The replay prints the times recorded in the journal: the header shows the
// command's start time, the footer its end time, taken from the emulated
// clock only when the journal recorded none.
//
// The header's cliché and taxpayer lines and the footer's printer lines show
// only programmed data: each is printed again from what the printer context
// kept of the last time (PrintMemo) as long as the fields it shows hold the
// same bytes.
#include <cstring>
#include <string_view>

#include "device/dd_rtc.h"
#include "fiscal/fiscal_context.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

// Printer control sequences.
constexpr char kReset[] = "\x1B@";
constexpr char kTitle[] = "\x1B" "V";
constexpr char kPartialCut[] = "\x1B" "m";
constexpr char kFullCut[] = "\x1B" "i";

void Send(const char* sequence) { printf("%s", sequence); }
// ESC '3' n: line spacing of n dots.
void LineSpacing(unsigned char n) { printf("\x1B" "3%c", n); }

constexpr std::uint32_t kSecondsPerDay = 86400;

bool Given(const char* text) { return text != nullptr && text[0] != '\0'; }

// The bytes of the fields some lines show, one after the other: the key of
// their PrintMemo.
template <std::size_t N>
class FieldBytes {
 public:
  template <typename Field>
  FieldBytes& Add(const Field& field) {
    static_assert(sizeof field <= N);
    std::memcpy(bytes_ + n_, &field, sizeof field);
    n_ += sizeof field;
    return *this;
  }
  std::string_view View() const { return {bytes_, n_}; }

 private:
  char bytes_[N];
  std::size_t n_ = 0;
};

// The header's cliché and taxpayer identification.
void TaxpayerLines(const FiscalData& d) {
  FieldBytes<sizeof d.lineSpacing + sizeof d.cliche + sizeof d.cnpj + sizeof d.ie + sizeof d.uf +
             sizeof d.im>
      key;
  key.Add(d.lineSpacing).Add(d.cliche).Add(d.cnpj).Add(d.ie).Add(d.uf).Add(d.im);
  PrintMemo& memo = FiscalContext::Current().taxpayerLines;
  if (memo.PrintAgain(key.View())) return;

  Send(kReset);
  LineSpacing(d.lineSpacing);
  // The cliché field is 186 bytes and need not end in a NUL.
  printf("%.*s", static_cast<int>(sizeof d.cliche), d.cliche);
  Send(kReset);
  LineSpacing(d.lineSpacing);
  printf("CNPJ:%.20s\n", d.cnpj);
  printf(msg_fia_002, d.ie, d.uf);
  static const char kNoIm[sizeof d.im + 1] = "                    ";
  if (std::memcmp(d.im, kNoIm, sizeof d.im) != 0) printf("IM:%.20s\n", d.im);
  Center("", '-', kPaperWidth);
  memo.Recorded();
}

// The footer's printer identification and firmware version.
void PrinterLines(const FiscalData& d) {
  FieldBytes<sizeof d.brand + sizeof d.model + sizeof d.printerType + sizeof d.ecfNumber +
             sizeof d.storeNumber + sizeof d.firmwareVersion>
      key;
  key.Add(d.brand).Add(d.model).Add(d.printerType).Add(d.ecfNumber).Add(d.storeNumber)
      .Add(d.firmwareVersion);
  PrintMemo& memo = FiscalContext::Current().printerLines;
  if (memo.PrintAgain(key.View())) return;

  printf("%.15s %.20s %.7s\n", d.brand, d.model, d.printerType);
  printf("ECF:%03u LJ:%04u                  VERS\xC7O:%c%c.%c%c.%c%c\n",  // VERSÃO:
         static_cast<unsigned>(d.ecfNumber), static_cast<unsigned>(d.storeNumber),
         d.firmwareVersion[0], d.firmwareVersion[1], d.firmwareVersion[2], d.firmwareVersion[3],
         d.firmwareVersion[4], d.firmwareVersion[5]);
  memo.Recorded();
}

}  // namespace

char FiscalData::SummerTimeMark() const { return summerTimeMark != 0 ? summerTimeMark : ' '; }

void FiscalData::GetDocTime(CalendarRtc& out, const FiscalCommand& cmd) const {
  out = cmd.startTime;
}

// ---- header ------------------------------------------------------------------------

void FiscalData::Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo,
                           long ccf, long gnf, long cmv, int cdc, long grg, int cer,
                           const char* consumerId, const char* consumerName,
                           const char* consumerAddress) {
  // Cliché and taxpayer identification, once per document.
  if (!clichePrinted) TaxpayerLines(*this);

  // Date and time with the counters; the COO is bold.
  CalendarRtc when;
  GetDocTime(when, cmd);
  char date[20];
  when.DateTime(date);
  const char mark = SummerTimeMark();
  if (ccf == -1 && gnf == -1 && cmv == -1 && cdc == -1 && grg == -1 && cer == -1) {
    printf("%s%c                  \x1B" "ECOO:%06lu\x1B" "F\n", date, mark, coo);
  } else if (ccf != -1) {
    printf("%s%c  CCF:%06lu      \x1B" "ECOO:%06lu\x1B" "F\n", date, mark,
           static_cast<unsigned long>(ccf), coo);
  } else if (gnf != -1) {
    printf("%s%c  GNF:%06lu      \x1B" "ECOO:%06lu\x1B" "F\n", date, mark,
           static_cast<unsigned long>(gnf), coo);
    if (cdc != -1) printf("CDC:%04d\n", cdc);
    if (grg != -1 && cer != -1) printf("GRG:%06lu  CER:%04d\n", static_cast<unsigned long>(grg), cer);
  }

  // The rule under the counters.
  Center("", '-', kPaperWidth);

  // Consumer identification.
  if (Given(consumerId)) {
    if (emissionMode == 'B') {
      printf("RG usu\xA0rio:%.29s\n", consumerId);  // RG usuário:
    } else {
      printf("CNPJ/CPF consumidor:%.28s\n", consumerId);
    }
    if (Given(consumerName)) {
      printf("NOME:%.30s\n", consumerName);
      if (Given(consumerAddress)) printf("ENDERE\x80O:%.80s\n", consumerAddress);  // ENDEREÇO:
    }
    Center("", '-', kPaperWidth);
  }

  // Documents with a GNF are not fiscal, except the fiscal memory reading.
  if (gnf != -1 && cmd.Code() != 8) Center(FI_msgNaoEDocumentoFiscal, ' ', kPaperWidth);

  // Title.
  Send(kTitle);
  CenterExpand(title, ' ', kPaperWidth);
  Send(kReset);
  LineSpacing(lineSpacing);

  if (FrameObserver* observer = FiscalContext::Current().frameObserver) {
    observer->Header(*this, cmd,
                     FrameHeader{title, coo, ccf, gnf, cdc, grg, cer, consumerId, consumerName,
                                 consumerAddress});
  }
}

void FiscalData::Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo,
                           long ccf) {
  Cabecalho(cmd, title, coo, ccf, -1, -1, -1, -1, -1, nullptr, nullptr, nullptr);
}

void FiscalData::Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo,
                           long ccf, const char* consumerId, const char* consumerName,
                           const char* consumerAddress) {
  Cabecalho(cmd, title, coo, ccf, -1, -1, -1, -1, -1, consumerId, consumerName,
            consumerAddress);
}

void FiscalData::Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo,
                           long gnf, int cdc, const char* consumerId, const char* consumerName,
                           const char* consumerAddress) {
  Cabecalho(cmd, title, coo, -1, gnf, -1, cdc == 0 ? -1 : cdc, -1, -1, consumerId,
            consumerName, consumerAddress);
}

void FiscalData::Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo,
                           long gnf, long grg, int cer) {
  Cabecalho(cmd, title, coo, -1, gnf, -1, -1, grg, cer, nullptr, nullptr, nullptr);
}

// ---- footer ------------------------------------------------------------------------

void FiscalData::Rodape(FiscalCommand& cmd, bool br) {
  ++FiscalContext::Current().documentsPrinted;
  // Back to plain print, and the rule over the footer.
  Send(kReset);
  LineSpacing(lineSpacing);
  Center("", '-', kPaperWidth);

  // A command that carries no end time ends now, by the emulated clock.
  CalendarRtc now;
  DdRtc::ReadRTC(now);
  cmd.ExecutionEndTime(now);

  // Printer identification and firmware version.
  PrinterLines(*this);

  // The fiscal document ends here: stop its timing.
  CalculaTempoEmitindoDocFiscais(cmd);

  // Serial number (bold) and end time.
  CalendarRtc end;
  end = cmd.endTime;
  char date[20];
  end.DateTime(date);
  printf("\x1B" "EFAB:%.20s\x1B" "F    %s%c\n", serialNumber, date, SummerTimeMark());

  // Coded grand total.
  PrintGT(grandTotal);
  Space(26);
  if (br) printf(" BR ");
  printf("\n");

  // The closing rule and the spacing between documents.
  Center("", '-', kPaperWidth);
  for (unsigned i = 0; i < couponSpacing; ++i) printf("\n");

  // A linked receipt ends with this footer: keep its end time for the reprint.
  if (linkedReprint.coo == coo && linkedReprint.endTime == 0) {
    linkedReprint.endTime = cmd.endTime;
  }

  // Paper cut; the replay has no paper to cut.
  if (RunsInPrinter() && !skipNextCut) {
    if (!fullCutEnabled) {
      Send(kPartialCut);
    } else if (cupom.lastDocWasCoupon && cupom.coo == coo && partialCutBeforeAdditional) {
      Send(kPartialCut);  // an additional coupon may follow
    } else {
      Send(kFullCut);
    }
  }

  // The next document starts with its cliché and its own cut.
  LineSpacing(lineSpacing);
  clichePrinted = 0;
  skipNextCut = 0;

  if (FrameObserver* observer = FiscalContext::Current().frameObserver) {
    observer->Footer(*this, cmd);
  }
}

void FiscalData::PrintGT(const Financial& gt) {
  // The raw value, four decimals included, as 20 digits: the first 18 are the
  // 16 integer digits and two decimals.
  char buf[48];
  const char* digits = gt.ToStr(buf, '0', 20);
  char coded[19];
  for (unsigned i = 0; i < 18; ++i) {
    const char c = digits[i];
    coded[i] = c >= '0' && c <= '9' ? gtSymbols[c - '0'] : c;
  }
  coded[18] = '\0';
  printf("%.18s", coded);
}

// ---- durations -----------------------------------------------------------------------

namespace {

void PrintTimeOfDay(std::uint32_t seconds) {
  const std::uint32_t s = seconds % kSecondsPerDay;
  printf("%02u:%02u:%02u", static_cast<unsigned>(s / 3600), static_cast<unsigned>(s / 60 % 60),
         static_cast<unsigned>(s % 60));
}

// "%2lu " and "dia  " / "dias ".
void PrintDays(unsigned long days) {
  printf("%2lu ", days);
  printf(days == 1 ? "dia  " : "dias ");
}

}  // namespace

void FiscalData::PrintDuration(RelativeTimeRtc d) {
  const std::uint32_t seconds = d;
  const unsigned long days = seconds / kSecondsPerDay;
  if (days != 0) {
    PrintDays(days);
  } else {
    Space(8);
  }
  PrintTimeOfDay(seconds);
}

void FiscalData::PrintDuration(RelativeTimeRtc d, unsigned char column) {
  // The time of day ends at column 48; the days, when there are any, take the
  // w columns before it.
  const std::uint32_t seconds = d;
  const unsigned long days = seconds / kSecondsPerDay;
  if (days != 0) {
    unsigned w;
    if (!VersionHigherOrEqualThan("010002")) {
      w = 7;
    } else if (days < 100) {
      w = 8;
    } else if (days < 1000) {
      w = 9;
    } else {
      w = 10;
    }
    if (column + w < 40) Space(40 - w - column);
    PrintDays(days);
  } else if (column < 40) {
    Space(40 - column);
  }
  PrintTimeOfDay(seconds);
}

void FiscalData::PrintMFWriteError() {
  CenterExpand("", '*', kPaperWidth);
  CenterExpand("Erro durante a escrita na M.F.", ' ', kPaperWidth);
  CenterExpand("Informar Credenciado.", ' ', kPaperWidth);
  CenterExpand("", '*', kPaperWidth);
}

// ---- day totals and tax slots --------------------------------------------------------

Financial FiscalData::TotalISS() const { return dayTotals.TotalISSLiquido(*this); }

Financial FiscalData::VendaLiquida() const {
  Financial s;
  for (unsigned i = 0; i < kTaxRates; ++i)
    if (!taxRates[i].isIss) s += dayTotals.partial[i];
  s += dayTotals.partial[kSlotF];
  s += dayTotals.partial[kSlotI];
  s += dayTotals.partial[kSlotN];
  return s;
}

unsigned char FiscalData::CheckAliPro(const char* code) const {
  constexpr unsigned char kInvalid = 255;
  switch (code[0]) {
    case 'F': return kSlotF;
    case 'I': return kSlotI;
    case 'N': return kSlotN;
    case 'S':
      switch (code[1]) {
        case 'F': return kSlotSF;
        case 'I': return kSlotSI;
        case 'N': return kSlotSN;
        default: return kInvalid;
      }
    default: break;
  }
  if (!CheckAsciiNum(code, 2)) return kInvalid;
  const int slot = Ascii2Byte(code) - 1;
  // A stored rate count above 16 (damaged state) still names no slot past
  // the rate table.
  if (slot < 0 || slot >= taxRateCount || slot >= static_cast<int>(kTaxRates)) return kInvalid;
  return static_cast<unsigned char>(slot);
}

bool FiscalData::CheckIss(unsigned char slot) const {
  if (slot >= kSlotF && slot <= kSlotN) return false;
  if (slot >= kSlotSF) return true;
  return taxRates[slot].isIss != 0;
}

}  // namespace teskmfd
