#include "cotepe/cotepe_export.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "cotepe/cotepe_record.h"
#include "cotepe/line_spool.h"
#include "fiscal/fiscal_data.h"
#include "fiscalmem/fiscal_memory.h"
#include "index/document_indexer.h"

namespace teskmfd {

namespace {

constexpr char kGenerationCode[] = "TDM";
constexpr char kLayoutVersion[] = "AC1704 01.00.00";
// Bytes 3..43 of a record of E02 on: serial number, additional memory letter,
// model; written when the file is put together (the printer's identity is
// known for sure only after the replay).
constexpr std::size_t kPrefixAt = 3, kPrefixBytes = 41;

// A stored text up to its first NUL or `n` bytes, trailing spaces dropped.
std::string Stored(const void* text, std::size_t n) {
  const char* p = static_cast<const char*>(text);
  std::size_t length = 0;
  while (length < n && p[length] != '\0') ++length;
  while (length > 0 && p[length - 1] == ' ') --length;
  return std::string(p, length);
}

template <std::size_t N>
std::string Stored(const char (&text)[N]) {
  return Stored(text, N);
}

bool IsCoupon(DocumentKind k) {
  return k == DocumentKind::kFiscalCoupon || k == DocumentKind::kPassengerTicket;
}

// The code of a partial totalizer: "01T1800" for a tax rate (its number in
// the printer and its rate), "F1" ... "NS1" for the slots without tax.
std::string RateCode(unsigned slot, unsigned rate, bool iss) {
  char code[16];
  std::snprintf(code, sizeof code, "%02u%c%04u", (slot + 1) % 100, iss ? 'S' : 'T', rate % 10000);
  return code;
}

const char* UntaxedCode(unsigned slot) {
  static const char* const kCodes[6] = {"F1", "I1", "N1", "FS1", "IS1", "NS1"};
  return slot >= kSlotF && slot < kTaxSlots ? kCodes[slot - kSlotF] : "";
}

// The code of an item's slot, from the tax column it printed ("T18,00%").
std::string ItemTotalizer(const IndexedItem& item) {
  if (item.slot >= kSlotF) return UntaxedCode(item.slot);
  if (item.taxCode.size() < 2) return "";
  unsigned rate = 0;
  for (std::size_t i = 1; i < item.taxCode.size(); ++i) {
    const char c = item.taxCode[i];
    if (c >= '0' && c <= '9') rate = rate * 10 + static_cast<unsigned>(c - '0');
  }
  return RateCode(item.slot, rate, item.taxCode[0] == 'S');
}

const char* DocumentSymbol(DocumentKind k) {
  switch (k) {
    case DocumentKind::kFiscalMemoryReading: return "MF";
    case DocumentKind::kZReduction: return "RZ";
    case DocumentKind::kXReading:
    case DocumentKind::kInterventionStart:
    case DocumentKind::kInterventionEnd: return "LX";
    case DocumentKind::kLinkedReceipt: return "CC";
    case DocumentKind::kNonFiscalReceipt:
    case DocumentKind::kPaymentReversal: return "CN";
    case DocumentKind::kNonFiscalCancellation: return "NC";
    case DocumentKind::kManagementReport: return "RG";
    default: return nullptr;
  }
}

std::uint64_t Counter(long v) { return v < 0 ? 0 : static_cast<std::uint64_t>(v); }

// The subtotal's adjustments as E14 and E19 write them: the discount (or
// its percentage) and its kind, the surcharge likewise, the cancelled
// surcharge, the order.
void Adjustments(CotepeRecord& r, const IndexedDocument& d) {
  const bool discountRate = !!d.discountRate;
  const bool surchargeRate = !!d.surchargeRate;
  if (discountRate) {
    r.Amount(d.discountRate, 13, 4);
  } else {
    r.Amount(d.subtotalDiscount, 13);
  }
  r.X(discountRate ? "P" : "V", 1);
  if (surchargeRate) {
    r.Amount(d.surchargeRate, 13, 4);
  } else {
    r.Amount(d.subtotalSurcharge, 13);
  }
  r.X(surchargeRate ? "P" : "V", 1);
  r.Amount(d.netTotal, 14);
  r.X(d.cancelled ? "S" : "N", 1);
  r.Amount(d.subtotalSurchargeCancelled, 13);
  const bool both = !!d.subtotalDiscount && !!d.subtotalSurcharge;
  // Both in one totalization (32, 79): the command gives the surcharge first.
  const char order = !both ? ' ' : d.firstAdjustment != 0 ? d.firstAdjustment : 'A';
  r.X(std::string(1, order), 1);
}

struct Payment {
  unsigned method;
  std::string name;
  Financial amount;
  Financial reversed;
};

// The records of one Z reduction, sorted in at the end.
struct Reduction {
  unsigned user = 0;
  unsigned crz = 0;
  std::string e12;
  std::vector<std::string> e13, e17, e18;
};

// Sorts records of one type by the field at [from, from + n).
void SortBy(std::vector<std::string>& lines, std::size_t from, std::size_t n) {
  std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
    return a.compare(from, n, b, from, n) < 0;
  });
}

class CotepeWriter final : public IndexedDocumentSink {
 public:
  explicit CotepeWriter(const CotepeSettings& settings) : settings_(settings) {}

  void Document(const IndexedDocument& d) override {
    if (first_ == 0 && static_cast<std::uint32_t>(d.opened) != 0) first_ = d.opened;
    const AbsoluteTimeRtc end = static_cast<std::uint32_t>(d.closed) != 0 ? d.closed : d.opened;
    if (static_cast<std::uint32_t>(end) != 0) last_ = end;
    if (!d.footerMissing) {
      grandTotal_ = d.grandTotal;
      documents_ = true;
    }

    if (IsCoupon(d.kind)) {
      Coupon(d);
    } else if (d.kind == DocumentKind::kNonFiscalReceipt) {
      Receipt(d);
    }
    if (d.kind == DocumentKind::kPaymentReversal) Reversal(d);
    if (d.kind == DocumentKind::kZReduction && d.reduction) Z(d);
    if (const char* symbol = DocumentSymbol(d.kind)) {
      CotepeRecord r(kE16, "", "");
      r.N(d.user, 2).N(d.coo, 6).N(Counter(d.gnf), 6).N(Counter(d.grg), 6).N(Counter(d.cdc), 4);
      r.N(Counter(d.crz), 6).X(symbol, 2).D(d.closed).H(d.closed);
      e16_.Add(r.Line());
    }
  }

  // The file, once the replay is over.
  void Write(const FiscalData* state, MemoriaFiscal& memory, bool wholeJournal,
             CotepeOutput& output) {
    FlushPayments();
    // The printer: the journal's state, else the fiscal memory's identification.
    SPrinterInfo info{};
    const bool hasInfo = memory.device.IsOpen() && memory.GetPrinterInfo(info);
    serial_ = state != nullptr ? Stored(state->serialNumber) : hasInfo ? Stored(info.serialNumber) : "";
    model_ = state != nullptr ? Stored(state->model) : hasInfo ? Stored(info.model) : "";
    CotepeRecord prefix(kE02, serial_, model_);
    prefixText_ = prefix.Line().substr(kPrefixAt, kPrefixBytes);

    if (wholeJournal && memory.device.IsOpen()) ReductionsOnlyInMemory(memory, state);
    std::stable_sort(reductions_.begin(), reductions_.end(),
                     [](const Reduction& a, const Reduction& b) {
                       return a.user != b.user ? a.user < b.user : a.crz < b.crz;
                     });
    const unsigned firstCrz = reductions_.empty() ? 0 : reductions_.front().crz;
    const unsigned lastCrz = reductions_.empty() ? 0 : reductions_.back().crz;
    if (!documents_ && state != nullptr) grandTotal_ = state->grandTotal;

    output.Record(E01(state, memory, hasInfo ? &info : nullptr, firstCrz, lastCrz));
    Out(output, kE02, state != nullptr ? std::vector<std::string>{E02(*state, memory)}
                                       : std::vector<std::string>{});
    MemoryRecords(state, memory, output);
    Out(output, kE11, state != nullptr ? std::vector<std::string>{E11(*state)}
                                       : std::vector<std::string>{});

    std::vector<std::string> e12, e13, e17, e18;
    for (Reduction& z : reductions_) {
      e12.push_back(std::move(z.e12));
      for (std::string& l : z.e13) e13.push_back(std::move(l));
      for (std::string& l : z.e17) e17.push_back(std::move(l));
      for (std::string& l : z.e18) e18.push_back(std::move(l));
    }
    Out(output, kE12, e12);
    Out(output, kE13, e13);
    Out(output, kE14, e14_);
    Out(output, kE15, e15_);
    Out(output, kE16, e16_);
    Out(output, kE17, e17);
    Out(output, kE18, e18);
    Out(output, kE19, e19_);
    Out(output, kE20, e20_);
    Out(output, kE21, e21_);
  }

 private:
  // ---- documents ------------------------------------------------------------------

  void Coupon(const IndexedDocument& d) {
    FlushPayments();
    CotepeRecord r(kE14, "", "");
    r.N(d.user, 2).N(Counter(d.ccf), 6).N(d.coo, 6).D(d.opened).Amount(d.subtotal, 14);
    Adjustments(r, d);
    r.X(d.buyerName, 40);
    // A ticket carries the passenger's RG, not a CPF or CNPJ.
    r.Digits(d.kind == DocumentKind::kPassengerTicket ? "" : d.buyerId, 14);
    e14_.Add(r.Line());
    for (const IndexedItem& i : d.items) {
      CotepeRecord e(kE15, "", "");
      e.N(d.user, 2).N(d.coo, 6).N(Counter(d.ccf), 6).N(i.number, 3).X(i.code, 14);
      e.X(i.description, 100).Amount(i.quantity, 7, d.decimals).X(i.unit, 3);
      e.Amount(i.unitPrice, 8, d.decimals).Amount(i.discount, 8).Amount(i.surcharge, 8);
      e.Amount(i.total, 14).X(ItemTotalizer(i), 7).X(i.cancelled ? "S" : "N", 1);
      e.N(0, 7).N(0, 13).Amount(i.cancelledSurcharge, 13).X("T", 1);
      e.N(d.decimals, 1).N(d.decimals, 1);
      e15_.Add(e.Line());
    }
    HoldPayments(d);
  }

  void Receipt(const IndexedDocument& d) {
    FlushPayments();
    CotepeRecord r(kE19, "", "");
    r.N(d.user, 2).N(d.coo, 6).N(Counter(d.gnf), 6).D(d.opened).Amount(d.subtotal, 14);
    Adjustments(r, d);
    r.X(d.buyerName, 40).Digits(d.buyerId, 14);
    e19_.Add(r.Line());
    for (const IndexedItem& i : d.items) {
      CotepeRecord e(kE20, "", "");
      e.N(d.user, 2).N(d.coo, 6).N(Counter(d.gnf), 6).N(i.number, 3).X(i.description, 15);
      e.Amount(i.total, 13).Amount(i.discount, 13).Amount(i.surcharge, 13);
      e.Amount(i.total - i.discount + i.surcharge, 13).X(i.cancelled ? "S" : "N", 1);
      e.Amount(i.cancelledSurcharge, 13);
      e20_.Add(e.Line());
    }
    HoldPayments(d);
  }

  // A coupon's or receipt's payments wait until no payment reversal can
  // reach them: that is the last coupon's or receipt's only.
  void HoldPayments(const IndexedDocument& d) {
    held_ = true;
    heldUser_ = d.user;
    heldCoo_ = d.coo;
    heldCcf_ = IsCoupon(d.kind) ? Counter(d.ccf) : 0;
    heldGnf_ = IsCoupon(d.kind) ? 0 : Counter(d.gnf);
    payments_.clear();
    for (const IndexedPayment& p : d.payments)
      payments_.push_back({p.method, p.name, p.amount, Financial(0)});
  }

  void Reversal(const IndexedDocument& d) {
    if (!held_ || d.relatedCoo != static_cast<long>(heldCoo_)) return;
    Financial left = d.netTotal;
    for (Payment& p : payments_) {
      if (p.method != d.reversedFrom || !left || left.Value() < 0) continue;
      const Financial open = p.amount - p.reversed;
      const Financial take = open < left ? open : left;
      p.reversed += take;
      left -= take;
    }
    // The amount now paid with the receiving method (the reversal's payment).
    for (const IndexedPayment& p : d.payments)
      payments_.push_back({p.method, p.name, p.amount, Financial(0)});
  }

  void FlushPayments() {
    if (!held_) return;
    held_ = false;
    std::vector<std::string> lines;
    for (const Payment& p : payments_) {
      CotepeRecord r(kE21, "", "");
      r.N(heldUser_, 2).N(heldCoo_, 6).N(heldCcf_, 6).N(heldGnf_, 6).X(p.name, 15);
      r.Amount(p.amount, 13);
      const char* flag = !p.reversed ? "N" : p.reversed == p.amount ? "S" : "P";
      r.X(flag, 1).Amount(p.reversed, 13);
      lines.push_back(r.Line());
    }
    // Within a document, by the method's name.
    SortBy(lines, 64, 15);
    for (const std::string& l : lines) e21_.Add(l);
    payments_.clear();
  }

  void Z(const IndexedDocument& d) {
    const ReductionSnapshot& z = *d.reduction;
    Reduction out;
    out.user = d.user;
    out.crz = z.crz;
    {
      CotepeRecord r(kE12, "", "");
      r.N(d.user, 2).N(z.crz, 6).N(d.coo, 6).N(z.cro, 6).D(z.movementDate).D(d.opened).H(d.opened);
      r.Amount(z.day.gross, 14).X(z.issDiscountBlocked ? "N" : "S", 1);
      out.e12 = r.Line();
    }
    auto e13 = [&](const std::string& code, const Financial& value) {
      CotepeRecord r(kE13, "", "");
      r.N(d.user, 2).N(z.crz, 6).X(code, 7).Amount(value, 13);
      out.e13.push_back(r.Line());
    };
    // What the printed reduction shows: every programmed rate, the slots
    // without tax, the discounts (on ISS only while allowed), surcharges,
    // cancellations and the non-fiscal operations.
    for (unsigned s = 0; s < z.taxRateCount; ++s)
      e13(RateCode(s, z.taxRates[s].rate, z.taxRates[s].isIss != 0), z.day.partial[s]);
    for (unsigned s = kSlotF; s < kTaxSlots; ++s) e13(UntaxedCode(s), z.day.partial[s]);
    e13("DT", z.day.discountIcms);
    if (!z.issDiscountBlocked) e13("DS", z.day.discountIss);
    e13("AT", z.day.surchargeIcms);
    e13("AS", z.day.surchargeIss);
    e13("Can-T", z.day.cancelIcms);
    e13("Can-S", z.day.cancelIss);
    e13("OPNF", z.dayNonFiscal.TotalLiquido());
    SortBy(out.e13, 52, 7);

    auto named = [&](std::vector<std::string>& lines, const CotepeType& type, const std::string& name,
                     const Financial& value) {
      CotepeRecord r(type, "", "");
      r.N(d.user, 2).N(z.crz, 6).X(name, 15).Amount(value, 13);
      lines.push_back(r.Line());
    };
    for (unsigned t = 0; t < kNonFiscalTotals; ++t) {
      if (z.nonFiscalNames[t][0] != 0)
        named(out.e17, kE17, Stored(z.nonFiscalNames[t], 19), z.dayNonFiscal.total[t]);
    }
    named(out.e17, kE17, "Sangria", z.dayNonFiscal.withdrawals);
    named(out.e17, kE17, "Suprimento", z.dayNonFiscal.supplies);
    SortBy(out.e17, 52, 15);
    for (unsigned m = 0; m < 20; ++m) {
      if (z.paymentMethods[m].name[0] != 0)
        named(out.e18, kE18, Stored(z.paymentMethods[m].name, 16), z.dayPayments[m]);
    }
    named(out.e18, kE18, "TROCO", z.dayPayments[21]);
    SortBy(out.e18, 52, 15);
    reductions_.push_back(std::move(out));
  }

  // ---- the fiscal memory -----------------------------------------------------------

  struct UserCell {
    unsigned index;
    AbsoluteTimeRtc time;
    SCelulaCNPJ_IE cell;
  };

  // The CNPJ/IE cells of the main area, as far as the state's index reaches.
  std::vector<UserCell> UserCells(const FiscalData* state, MemoriaFiscal& memory) {
    std::vector<UserCell> cells;
    const unsigned used = state != nullptr ? state->mfIndex[7] : memory.mfData.usedMain;
    auto cell = std::make_unique<SCelulaMFOriginal>();
    for (unsigned i = 0; i < used && i < kAreaMain.cells; ++i) {
      SCellHeader h{};
      if (memory.ReadHeader(h, static_cast<int>(i)) != kMfCellValid || h.kind != kCelCNPJ_IE) continue;
      if (memory.ReadCelRedZ(*cell, static_cast<int>(i)) != kMfCellValid) continue;
      cells.push_back({i, cell->header.time, cell->cnpjIe});
    }
    return cells;
  }

  void MemoryRecords(const FiscalData* state, MemoriaFiscal& memory, CotepeOutput& output) {
    const bool open = memory.device.IsOpen();
    const std::vector<UserCell> users = open ? UserCells(state, memory) : std::vector<UserCell>{};
    const MfData& index = memory.mfData;
    const unsigned usedMain = state != nullptr ? state->mfIndex[7] : index.usedMain;

    std::vector<std::string> e05, e06, e07, e08, e09, e10;
    for (const UserCell& u : users) {
      CotepeRecord g(kE05, "", "");
      g.Digits(Stored(u.cell.cnpj), 14).D(u.time).H(u.time).X(Stored(u.cell.gtSymbols, 10), 10);
      e05.push_back(g.Line());
      CotepeRecord c(kE06, "", "");
      c.Digits(Stored(u.cell.cnpj), 14).D(u.time).H(u.time);
      // The symbol as the printer prints it ("%c%c$"), without its padding.
      std::string symbol(u.cell.currencySymbol, 2);
      symbol += '$';
      symbol.erase(0, symbol.find_first_not_of(' '));
      c.X(symbol, 4);
      e06.push_back(c.Line());
    }
    SortBy(e05, 44, 28);
    SortBy(e06, 44, 28);
    if (open) {
      const unsigned lastVersion = state != nullptr ? state->mfIndex[5] : index.lastVersao;
      for (unsigned i = 0; i <= lastVersion && i < kAreaVersao.cells; ++i) {
        SVersaoFirmware v{};
        if (memory.ReadCelVersao(v, static_cast<int>(i)) != kMfCellValid) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%02u.%02u.%02u", v.version[0] % 100u, v.version[1] % 100u,
                      v.version[2] % 100u);
        CotepeRecord r(kE07, "", "");
        r.X(text, 10).D(v.header.time);
        e07.push_back(r.Line());
      }
      const unsigned lastSerial = state != nullptr ? state->mfIndex[0] : index.lastNSMFD;
      for (unsigned i = 0; i <= lastSerial && i < kAreaNSMFD.cells; ++i) {
        SNumeroSerieMFD n{};
        if (memory.ReadCelNSMFD(n, static_cast<int>(i)) != kMfCellValid) continue;
        // The user in force when the cartridge was recorded; a cartridge
        // installed before the first user programming is that user's.
        std::string cnpj = users.empty() ? std::string() : Stored(users.front().cell.cnpj);
        for (const UserCell& u : users)
          if (static_cast<std::uint32_t>(u.time) <= static_cast<std::uint32_t>(n.header.time))
            cnpj = Stored(u.cell.cnpj);
        CotepeRecord r(kE08, "", "");
        r.Digits(cnpj, 14).X(Stored(n.serialNumber), 20);
        e08.push_back(r.Line());
      }
      auto cell = std::make_unique<SCelulaMFOriginal>();
      for (unsigned i = 0; i < usedMain && i < kAreaMain.cells; ++i) {
        SCellHeader h{};
        if (memory.ReadHeader(h, static_cast<int>(i)) != kMfCellValid || h.kind != kCelIntervencao)
          continue;
        if (memory.ReadCelRedZ(*cell, static_cast<int>(i)) != kMfCellValid) continue;
        CotepeRecord r(kE09, "", "");
        r.N(cell->intervencao.cro, 6).D(cell->header.time).H(cell->header.time);
        r.X(cell->intervencao.memoryLost ? "S" : "N", 1);
        e09.push_back(r.Line());
      }
      const unsigned lastPrint = state != nullptr ? state->mfIndex[4] : index.lastLeituraMFD;
      const unsigned usedPrints = state != nullptr ? state->mfIndex[8] : index.usedLeituraMFD;
      for (unsigned i = 0; (lastPrint != 0 || usedPrints != 0) && i <= lastPrint &&
                           i < kAreaLeituraMFD.cells;
           ++i) {
        SLeituraMFD l{};
        if (memory.ReadCelLeituraMFD(l, static_cast<int>(i)) != kMfCellValid) continue;
        std::string cnpj;
        for (const UserCell& u : users)
          if (u.index + 1 == l.cnpjCell) cnpj = Stored(u.cell.cnpj);
        CotepeRecord r(kE10, "", "");
        r.N(l.cfd, 6).D(l.header.time).N(l.firstCoo, 6).N(l.lastCoo, 6).Digits(cnpj, 14);
        e10.push_back(r.Line());
      }
    }
    SortBy(e07, 44, 10);
    SortBy(e08, 58, 20);
    SortBy(e09, 44, 6);
    SortBy(e10, 44, 6);
    Out(output, kE05, e05);
    Out(output, kE06, e06);
    Out(output, kE07, e07);
    Out(output, kE08, e08);
    Out(output, kE09, e09);
    Out(output, kE10, e10);
  }

  // The reductions the fiscal memory holds that the journal does not (the
  // cartridge kept only part of the printer's life): their E12 and E13 from
  // the cell; the day's movement date, ISS switch, non-fiscal and payment
  // totals are not in the cell.
  void ReductionsOnlyInMemory(MemoriaFiscal& memory, const FiscalData* state) {
    const unsigned used = state != nullptr ? state->mfIndex[7] : memory.mfData.usedMain;
    auto cell = std::make_unique<SCelulaMFOriginal>();
    unsigned user = 0;
    Financial previousGt;
    for (unsigned i = 0; i < used && i < kAreaMain.cells; ++i) {
      SCellHeader h{};
      if (memory.ReadHeader(h, static_cast<int>(i)) != kMfCellValid) continue;
      if (h.kind == kCelCNPJ_IE) {
        ++user;
        previousGt = Financial(0);
        continue;
      }
      if (h.kind != kCelReducaoZ) continue;
      if (memory.ReadCelRedZ(*cell, static_cast<int>(i)) != kMfCellValid) continue;
      const SCelulaReducaoZ& z = cell->reducao;
      const unsigned crz = cell->header.crz;
      const Financial gross = z.grandTotal - previousGt;
      previousGt = z.grandTotal;
      bool inJournal = false;
      for (const Reduction& r : reductions_) inJournal = inJournal || (r.user == user && r.crz == crz);
      if (inJournal) continue;
      Reduction out;
      out.user = user;
      out.crz = crz;
      CotepeRecord r(kE12, "", "");
      r.N(user, 2).N(crz, 6).N(z.coo, 6).N(z.cro, 6).D(AbsoluteTimeRtc(0));
      r.D(cell->header.time).H(cell->header.time).Amount(gross, 14).X("", 1);
      out.e12 = r.Line();
      auto e13 = [&](const std::string& code, const Financial& value) {
        CotepeRecord t(kE13, "", "");
        t.N(user, 2).N(crz, 6).X(code, 7).Amount(value, 13);
        out.e13.push_back(t.Line());
      };
      for (unsigned s = 0; s < kTaxRates && z.taxRates[s] != 0; ++s)
        e13(RateCode(s, z.taxRates[s], z.isIss[s] != 0), z.partials[s]);
      for (unsigned s = kSlotF; s < kTaxSlots; ++s) e13(UntaxedCode(s), z.partials[s]);
      e13("DT", z.adjustments[kAdjDiscountIcms]);
      e13("DS", z.adjustments[kAdjDiscountIss]);
      e13("AT", z.adjustments[kAdjSurchargeIcms]);
      e13("AS", z.adjustments[kAdjSurchargeIss]);
      e13("Can-T", z.adjustments[kAdjCancelIcms]);
      e13("Can-S", z.adjustments[kAdjCancelIss]);
      e13("OPNF", z.nonFiscal);
      SortBy(out.e13, 52, 7);
      reductions_.push_back(std::move(out));
    }
  }

  // ---- the single records ------------------------------------------------------------

  std::string E01(const FiscalData* state, MemoriaFiscal& memory, const SPrinterInfo* info,
                  unsigned firstCrz, unsigned lastCrz) {
    CotepeRecord r(kE01);
    AbsoluteTimeRtc versionTime(0);
    std::string version;
    if (state != nullptr) {
      const char* v = state->firmwareVersion;
      version = std::string{v[0], v[1], '.', v[2], v[3], '.', v[4], v[5]};
      SVersaoFirmware cell{};
      if (memory.device.IsOpen() &&
          memory.ReadCelVersao(cell, static_cast<int>(state->mfIndex[5])) == kMfCellValid) {
        versionTime = cell.header.time;
      }
    }
    r.X(serial_, 20).X("", 1);
    r.X(state != nullptr ? Stored(state->printerType) : info ? Stored(info->printerType) : "", 7);
    r.X(state != nullptr ? Stored(state->brand) : info ? Stored(info->brand) : "", 20);
    r.X(model_, 20).X(version, 10).D(versionTime).H(versionTime);
    r.N(state != nullptr ? static_cast<unsigned>(state->ecfNumber) : 0u, 3);
    r.Digits(state != nullptr ? Stored(state->cnpj) : "", 14).X(kGenerationCode, 3);
    r.N(firstCrz, 6).N(lastCrz, 6).D(first_).D(last_).X(settings_.programVersion, 8);
    r.X(kLayoutVersion, 15);
    return r.Line();
  }

  std::string E02(const FiscalData& s, MemoriaFiscal& memory) {
    // The taxpayer's name and address are kept only as the cliché's lines.
    const std::string cliche = Stored(s.cliche, sizeof s.cliche);
    std::string name, address;
    std::size_t start = 0;
    for (unsigned line = 0; start <= cliche.size(); ++line) {
      std::size_t end = cliche.find('\n', start);
      if (end == std::string::npos) end = cliche.size();
      std::string text = cliche.substr(start, end - start);
      if (line == 0) {
        name = text;
      } else if (!text.empty()) {
        if (!address.empty()) address += ' ';
        address += text;
      }
      start = end + 1;
    }
    AbsoluteTimeRtc registered(0);
    unsigned cro = 0;
    auto cell = std::make_unique<SCelulaMFOriginal>();
    if (memory.device.IsOpen() && s.mfIndex[10] != 0 &&
        memory.ReadCelRedZ(*cell, static_cast<int>(s.mfIndex[3])) == kMfCellValid &&
        cell->header.kind == kCelCNPJ_IE) {
      registered = cell->header.time;
      cro = cell->cnpjIe.cro;
    }
    std::string ie;
    for (char c : Stored(s.ie))
      if (c >= '0' && c <= '9') ie += c;
    CotepeRecord r(kE02, "", "");
    r.Digits(Stored(s.cnpj), 14).X(ie, 14).X(name, 40).X(address, 120).D(registered).H(registered);
    r.N(cro, 6).Amount(grandTotal_, 18).N(s.mfIndex[10], 2);
    return r.Line();
  }

  std::string E11(const FiscalData& s) {
    const bool tickets = s.emissionMode == 'B';
    CotepeRecord r(kE11, "", "");
    r.N(s.crz, 6).N(s.cro, 6).N(s.coo, 6).N(s.gnf, 6).N(tickets ? 0u : static_cast<unsigned>(s.ccf), 6);
    r.N(0, 6).N(tickets ? static_cast<unsigned>(s.ccf) : 0u, 6).N(s.grg, 6).N(0, 6).N(s.cfd, 6);
    r.Amount(s.grandTotal, 18).D(s.lastRecordedTime).H(s.lastRecordedTime);
    return r.Line();
  }

  // ---- output ---------------------------------------------------------------------------

  std::string WithPrefix(std::string_view line) const {
    std::string out(line);
    out.replace(kPrefixAt, kPrefixBytes, prefixText_);
    return out;
  }

  void Out(CotepeOutput& output, const CotepeType& type, const std::vector<std::string>& lines) {
    if (lines.empty()) {
      output.Record(CotepeRecord::Empty(type, serial_, model_));
      return;
    }
    for (const std::string& l : lines) output.Record(WithPrefix(l));
  }

  void Out(CotepeOutput& output, const CotepeType& type, LineSpool& spool) {
    if (spool.Count() == 0) {
      output.Record(CotepeRecord::Empty(type, serial_, model_));
      return;
    }
    spool.Drain([&](std::string_view l) { output.Record(WithPrefix(l)); });
  }

  const CotepeSettings& settings_;
  std::string serial_, model_, prefixText_;
  AbsoluteTimeRtc first_{0}, last_{0};
  Financial grandTotal_;     // after the last document the file holds
  bool documents_ = false;
  std::vector<Reduction> reductions_;
  LineSpool e14_, e15_, e16_, e19_, e20_, e21_;
  bool held_ = false;
  unsigned heldUser_ = 0;
  std::uint32_t heldCoo_ = 0;
  std::uint64_t heldCcf_ = 0, heldGnf_ = 0;
  std::vector<Payment> payments_;
};

}  // namespace

IndexRun ExportCotepe(const DumpSource& source, const ReplaySelection& selection,
                      CotepeOutput& output, const CotepeSettings& settings) {
  CotepeWriter writer(settings);
  IndexRunOptions options;
  options.items = true;
  options.log = settings.log;
  options.atEnd = [&](const FiscalData* state) {
    writer.Write(state, memoriaFiscal(), selection.kind == ReplaySelection::kWhole, output);
  };
  return IndexJournal(source, selection, writer, options);
}

}  // namespace teskmfd
