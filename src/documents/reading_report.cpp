#include "documents/reading_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "fiscal/fiscal_data.h"
#include "fiscal/text_helpers.h"
#include "fiscalmem/fiscal_memory.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr int kLookAhead = 10;  // empty cells a walk steps over

void InvalidCell() { Center("<C\x90LULA INV\xB5LIDA>", ' ', kPaperWidth); }
void Rule() { Center("", '-', kPaperWidth); }

bool HeaderEmpty(const SCellHeader& h) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&h);
  return std::all_of(p, p + sizeof(h), [](std::uint8_t b) { return b == 0; });
}

// The reading of one command: the working record and the sections.
class LeituraMF {
 public:
  LeituraMF(FiscalData& fd, FiscalCommand& cmd, MemoriaFiscal& mf, CLocalForPrintLMF& w)
      : fd_(fd), cmd_(cmd), mf_(mf), w_(w) {
    std::memcpy(&index_, fd.mfIndex, sizeof(index_));
    const char kind = static_cast<char>(cmd.buffer[14]);
    simplified_ = kind == 'i' || kind == 'r';
  }

  void Run() {
    for (w_.section = 0; w_.section != CLocalForPrintLMF::kFinished;) {
      bool more = true;
      switch (w_.section) {
        case 0: Section0(); break;
        case 1: more = Section1(); break;
        case 2: Section2(); break;
        case 3: Section3(); break;
        case 4: Section4(); break;
        default: Section5(); more = false; break;
      }
      w_.section = more ? static_cast<std::uint8_t>(w_.section + 1) : CLocalForPrintLMF::kFinished;
    }
    fd_.Rodape(cmd_, true);
  }

 private:
  // ---- walks over the index --------------------------------------------------

  // Upper bounds taken from the state's index, kept inside the areas.
  int LastIntervencao() const { return std::min<int>(index_.lastIntervencao, kAreaMain.cells - 1); }
  int LastReducao() const { return index_.lastReducao; }
  int LastCnpj() const { return index_.lastCNPJ_IE; }
  int UsedMain() const { return std::min<int>(index_.usedMain, kAreaMain.cells); }

  // The first main cell from c on, among c and the ten after it (below the
  // end of the area), whose header is written; its header is left in
  // w_.header.  -1 when there is none.
  int NextMain(int c) {
    for (int k = c; k <= c + kLookAhead && k < kAreaMain.cells; ++k) {
      if (mf_.ReadHeader(w_.header, k) == kMfCellValid) return k;
    }
    return -1;
  }

  int NextJournalPrint(int c) {
    for (int k = c; k <= c + kLookAhead && k < kAreaLeituraMFD.cells; ++k) {
      const int s = mf_.ReadCelLeituraMFD(w_.journalPrint, k);
      if (s != kMfCellEmpty && !HeaderEmpty(w_.journalPrint.header)) return k;
    }
    return -1;
  }

  // Looks back from cell c - 1 down to cell 1 for the nearest reduction that
  // reads valid, read into `into`; stops at a CNPJ/IE cell.  Returns the
  // reduction's index, 0 when a CNPJ/IE cell came first or nothing was found.
  int LookBackReduction(int c, SCelulaMFOriginal& into, bool& metCnpj) {
    metCnpj = false;
    SCellHeader h;
    for (int k = c - 1; k >= 1; --k) {
      if (mf_.ReadHeader(h, k) != kMfCellValid) continue;
      if (h.kind == kCelCNPJ_IE) {
        metCnpj = true;
        return 0;
      }
      if (h.kind == kCelReducaoZ) {
        if (mf_.ReadCelRedZ(into, k) == kMfCellValid) return k;
        into = SCelulaMFOriginal{};
      }
    }
    return 0;
  }

  bool FromVersion(const char* v) const { return fd_.VersionHigherOrEqualThan(v); }

  void SetWhen(AbsoluteTimeRtc t) { w_.when = t; }

  // ---- section 0: the range ------------------------------------------------------

  static AbsoluteTimeRtc RangeDate(const char* p, std::uint8_t h, std::uint8_t m, std::uint8_t s) {
    CalendarRtc c;
    c.day = Ascii2Byte(p);
    c.month = Ascii2Byte(p + 2);
    const unsigned yy = Ascii2Byte(p + 4);
    c.year = static_cast<std::uint16_t>(yy >= 98 ? 1900 + yy : 2000 + yy);
    c.hours = h;
    c.minutes = m;
    c.seconds = s;
    AbsoluteTimeRtc t;
    t = c;
    return t;
  }

  void Section0() {
    const char* p = reinterpret_cast<const char*>(cmd_.buffer + 2);
    w_.byDate = !(p[0] == '0' && p[1] == '0');
    if (w_.byDate) {
      w_.start = RangeDate(p, 0, 0, 0);
      w_.end = RangeDate(p + 6, 23, 59, 59);
    } else {
      w_.firstCrz = Ascii2Card16(p + 2, 4);
      w_.lastCrz = Ascii2Card16(p + 8, 4);
    }
  }

  // ---- section 1: header, counters, restart operations ----------------------------

  bool Section1() {
    fd_.Cabecalho(cmd_, "LEITURA MEM\xE0RIA FISCAL", fd_.coo, static_cast<long>(fd_.gnf), 0,
                  nullptr, nullptr, nullptr);
    if (simplified_) CenterExpand("SIMPLIFICADA", ' ', kPaperWidth);

    // A memory of another printer cannot tell this printer's story.
    SPrinterInfo info;
    if (mf_.GetPrinterInfo(info) &&
        std::memcmp(info.serialNumber, fd_.serialNumber, sizeof(info.serialNumber)) != 0) {
      CenterExpand("Aviso", '*', kPaperWidth);
      printf("N.S. na emiss\xC6o: %.20s\n", fd_.serialNumber);
      printf("N.S. da MF:      %.20s\n", info.serialNumber);
      printf("N\xC7O \x90 POSSIVEL RECONSTITUIR ESTE DOCUMENTO.\n");
      CenterExpand("", '*', kPaperWidth);
      return false;
    }

    printf("Contador de Redu\x87\xE4" "es Z:                     %04d\n"
           "Contador de Rein\xA1" "cio de Opera\x87\xC6o:            %03d\n"
           "Contador de Fita Detalhe:                 %06lu\n",
           static_cast<int>(fd_.crz), static_cast<int>(fd_.cro),
           static_cast<unsigned long>(fd_.cfd));

    CenterExpand("REIN\xD6" "CIO OPERA\x80\xC7O", '-', kPaperWidth);
    printf("CRO                       Data       Hora     MT\n");
    const bool threeDigits = FromVersion("010002");
    const int bound = LastIntervencao();
    for (int c = 0; c <= bound; ++c) {
      c = NextMain(c);
      if (c < 0 || c > bound) break;
      if (w_.header.kind != kCelIntervencao) continue;
      if (mf_.ReadCelRedZ(w_.work, c) != kMfCellValid) {
        InvalidCell();
        continue;
      }
      const SCelulaIntervencao& iv = w_.work.intervencao;
      const DateTimeText when(w_.work.header.time);
      printf(threeDigits ? "%.3d                     %s%c" : "%.4d                    %s%c",
             static_cast<int>(iv.cro), when.c_str(), CellMark(iv.summerTime));
      printf(iv.memoryLost ? "  # \n" : "\n");
    }
    return true;
  }

  // ---- section 2: journal prints ------------------------------------------------

  void Section2() {
    CenterExpand("IMPRESS\xC7O FITA DETALHE", '-', kPaperWidth);
    printf("   DATA      HORA            COOi          COOf\n");
    if (index_.lastLeituraMFD == 0 && index_.usedLeituraMFD == 0) return;
    const int bound = std::min<int>(index_.lastLeituraMFD, kAreaLeituraMFD.cells - 1);
    for (int c = 0; c <= bound; ++c) {
      c = NextJournalPrint(c);
      if (c < 0 || c > bound) break;
      if (mf_.ReadCelLeituraMFD(w_.journalPrint, c) != kMfCellValid) {
        InvalidCell();
        continue;
      }
      const SLeituraMFD& r = w_.journalPrint;
      printf("%s%c        %.6lu        %.6lu\n", DateTimeText(r.header.time).c_str(),
             CellMark(r.summerTime), static_cast<unsigned long>(r.firstCoo),
             static_cast<unsigned long>(r.lastCoo));
    }
  }

  // ---- section 3: users and the range ---------------------------------------------

  void UserCurrency(std::uint16_t user, char out[2]) const {
    std::memcpy(out, w_.userCurrency[user - 1], 2);
  }

  // The user lines of a CNPJ/IE cell at index c.
  void User(int c) {
    if (w_.userCount != 0) {
      bool metCnpj;
      const int z = LookBackReduction(c, w_.work, metCnpj);
      const Financial gt = z != 0 ? w_.work.reducao.grandTotal : Financial();
      printf("GT:                     %s\n", AmountText(gt, 24).c_str());
    }
    if (c > LastCnpj()) {
      w_.usersFinished = true;
      return;
    }

    // The intervention that followed the programming of this user.
    bool hasIntervention = false;
    std::uint16_t ivCro = 0;
    AbsoluteTimeRtc ivTime;
    char ivMark = ' ';
    SCellHeader h;
    for (int k = c + 1; k < UsedMain(); ++k) {
      if (mf_.ReadHeader(h, k) != kMfCellValid || h.kind != kCelIntervencao) continue;
      if (mf_.ReadCelRedZ(w_.work, k) == kMfCellValid) {
        hasIntervention = true;
        ivCro = w_.work.intervencao.cro;
        ivTime = w_.work.header.time;
        ivMark = CellMark(w_.work.intervencao.summerTime);
      }
      break;
    }

    const int status = mf_.ReadCelRedZ(w_.work, c);
    const SCelulaCNPJ_IE& u = w_.work.cnpjIe;
    if (w_.userCount < CLocalForPrintLMF::kUsers) {
      char* cur = w_.userCurrency[w_.userCount];
      if (u.currencySymbol[0] == 0) {
        cur[0] = ' ';
        cur[1] = 'R';
      } else {
        std::memcpy(cur, u.currencySymbol, 2);
      }
    }
    ++w_.userCount;
    if (status != kMfCellValid) {
      InvalidCell();
      return;
    }

    const int user = w_.userCount;
    if (FromVersion("010202")) {
      if (hasIntervention) {
        printf("Usu\xA0rio:%.4d    CRO:%.3d     %s%c\n", user, static_cast<int>(ivCro),
               DateTimeText(ivTime).c_str(), ivMark);
        SetWhen(ivTime);
      } else {
        printf("Usu\xA0rio:%.4d    CRO:XXX     XX/XX/XXX XX:XX:XX\n", user);
        SetWhen(w_.work.header.time);
      }
    } else {
      printf(FromVersion("010002") ? "Usu\xA0rio:%.4d    CRO:%.3d     %s%c\n"
                                   : "Usu\xA0rio:%.4d    CRO:%.4d    %s%c\n",
             user, static_cast<int>(u.cro), DateTimeText(w_.work.header.time).c_str(),
             CellMark(u.summerTime));
      SetWhen(w_.work.header.time);
    }
    printf("CNPJ: %.20s\n", u.cnpj);
    printf("IE: %.20s\n", u.ie);
    printf("IM: %.20s\n", u.im);
  }

  // Whether a cell's header lies on or after the start of the range, and on
  // or before its end.
  bool AfterStart(const SCellHeader& h) const {
    return w_.byDate ? h.time >= w_.start : h.crz >= w_.firstCrz;
  }
  bool BeforeEnd(const SCellHeader& h) const {
    return w_.byDate ? h.time < w_.end : h.crz <= w_.lastCrz;
  }

  void Range(int c, const SCellHeader& h) {
    if (w_.first == 0) {
      if (h.kind == kCelCNPJ_IE) w_.blockUser = w_.userCount;
      // The range starts at the first cell inside it; a cell past its end
      // starts nothing.  A start at cell 0 is no start: 0 means none yet.
      if (AfterStart(h) && BeforeEnd(h)) w_.first = w_.last = static_cast<std::uint16_t>(c);
    } else if (BeforeEnd(h) && !w_.rangeEndClosed) {
      if (c > LastReducao()) {
        w_.rangeEndClosed = true;
      } else {
        w_.last = static_cast<std::uint16_t>(c);
        if (h.kind == kCelCNPJ_IE) w_.blockUser = w_.userCount;
      }
    }
  }

  void BlockHead(int user) {
    printf("                  Usu\xA0rio:%.4d\n", user);
    printf("CRZ   CRO   COO                 DATA     HORA\n");
    printf("VENDA BRUTA DI\xB5RIA %c%c$\n", w_.currency[0], w_.currency[1]);
    printf("DT=desconto ICMS           DS= desconto ISSQN\n");
    printf("CT=cancelamento ICMS       CS=cancelamento ISSQN\n");
    printf("ON=opera\x87\xC6o n\xC6o fiscal\n");
    Rule();
  }

  // The block user's own currency when `holdsCurrency` and the user has a
  // stored one, else `fallback`.
  void BlockCurrency(bool holdsCurrency, const char fallback[2]) {
    const std::uint16_t u = w_.blockUser;
    if (holdsCurrency && u >= 1 && u < CLocalForPrintLMF::kUsers && u <= w_.userCount) {
      UserCurrency(u, w_.currency);
    } else {
      std::memcpy(w_.currency, fallback, 2);
    }
  }

  void NextBlockUser() {
    if (w_.blockUser != 0) --w_.blockUser;
  }

  void Section3() {
    w_.first = w_.last = 0;
    w_.userCount = 0;
    w_.blockUser = 0;
    w_.usersFinished = false;
    w_.rangeEndClosed = false;
    CenterExpand("USU\xB5RIOS", '-', kPaperWidth);
    const int used = UsedMain();
    for (int c = 0; c < used; ++c) {
      c = NextMain(c);
      if (c < 0 || c >= used) break;
      w_.cell = static_cast<std::uint16_t>(c);
      const SCellHeader h = w_.header;
      if (h.kind == kCelCNPJ_IE && !w_.usersFinished) User(c);
      Range(c, h);
    }

    BlockCurrency(w_.work.cnpjIe.currencySymbol[0] != 0, " R");
    printf("GT:                     %s\n", AmountText(fd_.grandTotal, 24).c_str());
    CenterExpand("REDU\x80\xE4" "ES DI\xB5RIAS", '-', kPaperWidth);
    BlockHead(w_.blockUser);
    NextBlockUser();
  }

  // ---- section 4: the reductions of the range ---------------------------------------

  void MonthTitle(unsigned month, unsigned year) {
    std::snprintf(w_.title, sizeof w_.title, "Total do m\x88s %02u de %04u\n", month, year);
  }
  void PrintMonth() {
    MonthTitle(w_.when.month, w_.when.year);
    w_.month.Print(w_.title, w_.currency);
  }
  void PrintPeriod(const CTotalZ& totals) { totals.Print("Total do per\xA1odo:\n", w_.currency); }

  static void PrintValue(const char* format, const Financial& v) {
    if (!v) return;
    printf(format, AmountText(v, 0, 'f').c_str());
  }

  // The values of one reduction, each only when not 0.
  void ReductionValues(const SCelulaReducaoZ& z) {
    PrintValue("DT=%s ", z.adjustments[kAdjDiscountIcms]);
    PrintValue("DS=%s ", z.adjustments[kAdjDiscountIss]);
    PrintValue("CT=%s ", z.adjustments[kAdjCancelIcms]);
    PrintValue("CS=%s ", z.adjustments[kAdjCancelIss]);
    for (unsigned i = 0; i < 16; ++i) {
      if (z.isIss[i] != 0 || !z.partials[i]) continue;
      printf("T%s=%s ", RateText(z.taxRates[i]).c_str(), AmountText(z.partials[i], 0, 'f').c_str());
    }
    PrintValue("F=%s ", z.partials[16]);
    PrintValue("I=%s ", z.partials[17]);
    // Older firmware wrote "N=% s"; the space flag changes nothing in a string.
    PrintValue("N=%s ", z.partials[18]);
    for (unsigned i = 0; i < 16; ++i) {
      if (z.isIss[i] == 0 || !z.partials[i]) continue;
      printf("S%s=%s ", RateText(z.taxRates[i]).c_str(), AmountText(z.partials[i], 0, 'f').c_str());
    }
    PrintValue("FS=%s ", z.partials[19]);
    PrintValue("IS=%s ", z.partials[20]);
    PrintValue("NS=%s ", z.partials[21]);
    PrintValue("ON=%s ", z.nonFiscal);
    printf("\n");
  }

  void Reduction() {
    const SCelulaMFOriginal& cell = w_.work;
    const SCelulaReducaoZ& z = cell.reducao;
    w_.monthHasReductions = true;
    SetWhen(cell.header.time);
    if (!simplified_) {
      printf(FromVersion("010002") ? "%.4d  %.3d   %06lu          %s%c\n"
                                   : "%.4d  %.4d  %06lu          %s%c\n",
             static_cast<int>(cell.header.crz), static_cast<int>(z.cro),
             static_cast<unsigned long>(z.coo), DateTimeText(cell.header.time).c_str(),
             CellMark(z.summerTime));
      const Financial gross = z.grandTotal - w_.previous.reducao.grandTotal;
      printf("%c%c$                            %s\n", w_.currency[0], w_.currency[1],
             AmountText(gross, 17).c_str());
      ReductionValues(z);
    }
    w_.month += z;

    // The previous reduction lies in an earlier month: this month is complete.
    const unsigned year = w_.when.year;
    const unsigned month = w_.when.month;
    if (w_.previousYear != 0 &&
        (w_.previousYear < year || (w_.previousYear == year && w_.previousMonth < month))) {
      w_.period += w_.month;
      PrintMonth();
      w_.month.Clear();
    }
  }

  // A CNPJ/IE cell closes the block of the user it introduced.
  void CloseBlock() {
    w_.month.previousGT = Financial();
    w_.period += w_.month;
    if (FromVersion("010002")) {
      if (w_.monthHasReductions) {
        PrintMonth();
        PrintPeriod(w_.period);
      } else if (FromVersion("010302")) {
        SetWhen(w_.work.header.time);
        PrintMonth();
        PrintPeriod(w_.period);
      }
    } else {
      PrintMonth();
      PrintPeriod(w_.month);
    }
    w_.monthHasReductions = false;
    w_.month.Clear();
    w_.period.Clear();
    BlockCurrency(w_.work.cnpjIe.currencySymbol[0] != 0, fd_.currencySymbol);
    Rule();
    BlockHead(w_.blockUser);
    NextBlockUser();
  }

  void Section4() {
    w_.month.Clear();
    w_.period.Clear();
    w_.monthHasReductions = false;
    if (w_.first == 0) return;  // the range holds no cell
    const int first = w_.first;
    const int last = std::min<int>(w_.last, kAreaMain.cells - 1);
    for (int c = last; c >= first; --c) {
      w_.cell = static_cast<std::uint16_t>(c);

      // The reduction before this cell, for the day's gross sale and the
      // month change.
      w_.previous = SCelulaMFOriginal{};
      bool metCnpj;
      const int p = LookBackReduction(c, w_.previous, metCnpj);
      w_.auxCell = static_cast<std::uint16_t>(p);
      if (p != 0) {
        w_.month.previousGT = w_.previous.reducao.grandTotal;
        CalendarRtc when;
        when = w_.previous.header.time;
        w_.previousMonth = when.month;
        w_.previousYear = when.year;
      } else {
        w_.month.previousGT = Financial();
      }

      // The cell itself: an empty one is passed over, a damaged one reported.
      const int status = mf_.ReadCelRedZ(w_.work, c);
      if (status == kMfCellEmpty) continue;
      if (status != kMfCellValid) {
        InvalidCell();
        continue;
      }

      // A reduction is listed; a CNPJ/IE cell closes the block of its user.
      if (w_.work.header.kind == kCelReducaoZ) {
        Reduction();
      } else if (w_.work.header.kind == kCelCNPJ_IE && w_.blockUser != 0) {
        CloseBlock();
      }
    }
  }

  // ---- section 5: last totals, versions, cartridges, grand-total coding -------------

  void Section5() {
    w_.period += w_.month;
    PrintMonth();
    PrintPeriod(w_.period);
    Rule();
    printf("N\xA3mero de Redu\x87\xE4" "es Restantes:               %.4d\n",
           static_cast<int>(kAreaMain.cells) - static_cast<int>(index_.usedMain));

    // Firmware versions.
    const int lastVersion = std::min<int>(index_.lastVersao, kAreaVersao.cells - 1);
    w_.version = SVersaoFirmware{};
    for (int k = 0; k <= lastVersion; ++k) {
      if (mf_.ReadCelVersao(w_.version, k) != kMfCellEmpty) break;
    }
    printf("Vers\xC6o Software B\xA0sico inicial:         %.2d.%.2d.%.2d\n",
           static_cast<int>(w_.version.version[0]), static_cast<int>(w_.version.version[1]),
           static_cast<int>(w_.version.version[2]));
    printf("Altera\x87\xC6o Vers\xC6o Software B\xA0sico:\n");
    printf("Vers\xC6o                         Data      Hora\n");
    for (int k = 0; k <= lastVersion; ++k) {
      const int s = mf_.ReadCelVersao(w_.version, k);
      if (s == kMfCellEmpty) continue;
      if (s != kMfCellValid) {
        InvalidCell();
        continue;
      }
      const SVersaoFirmware& v = w_.version;
      printf("%.2d.%.2d.%.2d                    %s%c\n", static_cast<int>(v.version[0]),
             static_cast<int>(v.version[1]), static_cast<int>(v.version[2]),
             DateTimeText(v.header.time).c_str(), CellMark(v.summerTime));
    }

    // Journal cartridges.
    Rule();
    printf("MFD:                           Data      Hora\n");
    const int lastSerial = std::min<int>(index_.lastNSMFD, kAreaNSMFD.cells - 1);
    for (int k = 0; k <= lastSerial; ++k) {
      const int s = mf_.ReadCelNSMFD(w_.serial, k);
      if (s == kMfCellEmpty) break;
      if (s != kMfCellValid) {
        InvalidCell();
        continue;
      }
      printf("%.20s        %s%c\n", w_.serial.serialNumber,
             DateTimeText(w_.serial.header.time).c_str(), CellMark(w_.serial.summerTime));
    }

    // The grand-total coding of the user in force.
    const int s = mf_.ReadCelRedZ(w_.work, LastCnpj());
    if (s == kMfCellEmpty) return;
    if (s != kMfCellValid || w_.work.header.kind != kCelCNPJ_IE) {
      InvalidCell();
      return;
    }
    const SCelulaCNPJ_IE& u = w_.work.cnpjIe;
    printf("Codifica\x87\xC6o GT a partir de: %s%c\n", DateTimeText(w_.work.header.time).c_str(),
           CellMark(u.summerTime));
    for (int d = 0; d < 9; ++d) printf("%.1d=%c, ", d, u.gtSymbols[d]);
    printf("%.1d=%c\n", 9, u.gtSymbols[9]);
  }

  FiscalData& fd_;
  FiscalCommand& cmd_;
  MemoriaFiscal& mf_;
  CLocalForPrintLMF& w_;
  MfData index_;
  bool simplified_;
};

}  // namespace

bool FiscalData::PrintLeituraMF(FiscalCommand& cmd) {
  auto work = std::make_unique<CLocalForPrintLMF>();
  LeituraMF report(*this, cmd, memoriaFiscal(), *work);
  report.Run();
  return true;
}

}  // namespace teskmfd
