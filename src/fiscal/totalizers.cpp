#include "fiscal/totalizers.h"

#include <cstring>

#include "common/crc.h"
#include "fiscal/fiscal_context.h"
#include "fiscal/fiscal_state.h"

namespace teskmfd {

FiscalState*& TotalizadoresFiscais::ptrFData() { return FiscalContext::Current().ptrFData; }
unsigned& DadosParaReimpressaoDoVinculado::sizeTextIns() {
  return FiscalContext::Current().sizeTextIns;
}
unsigned& DadosParaReimpressaoDoVinculadoPlus::sizeTextInsPlus() {
  return FiscalContext::Current().sizeTextInsPlus;
}

namespace {

// Apportioning works with a ratio of four decimals.  A ratio below 0,0010 would
// lose most of its digits, so the amount is scaled up by P (10, 100, ...) until
// the ratio has at least two significant digits, and each part is scaled back.
struct Ratio {
  Financial r;
  Financial p;
  bool scaled = false;
};

const Financial kTen = Financial(100000L);       // 10
const Financial kHundred = Financial(1000000L);  // 100
const Financial kMinRatio = Financial(10L);      // 0,0010

Ratio Precision(const Financial& amount, const Financial& base, Financial r) {
  Ratio out;
  out.p = kTen;
  unsigned steps = 0;
  for (; steps < 14 && r < kMinRatio; ++steps) {
    out.p = out.p * kTen;
    r = (amount * out.p) / base;
  }
  // Scaled only when the steps brought the ratio to the threshold.
  out.scaled = steps > 0 && r >= kMinRatio;
  out.p = out.p * kHundred;
  out.r = r;
  return out;
}

Financial Part(const Financial& value, const Ratio& q) {
  if (q.scaled) return ((value * q.r) / q.p) * kHundred;
  return value * q.r;
}

void LoadValue7(Financial& out, const std::uint8_t* in) {
  out = Financial();
  std::memcpy(out.bytes, in, 7);
}

void StoreValue7(std::uint8_t* out, const Financial& v) { std::memcpy(out, v.bytes, 7); }

}  // namespace

// --- TotalizadoresFiscais ------------------------------------------------------------

bool TotalizadoresFiscais::SlotIsIss(const Configuracao& cfg, unsigned slot) {
  if (slot < kTaxRates) return cfg.taxRates[slot].isIss != 0;
  return slot >= kSlotSF && slot <= kSlotSN;
}

Financial TotalizadoresFiscais::TotalLiquido() const {
  return gross - (cancelIcms + cancelIss) - (discountIcms + discountIss);
}

Financial TotalizadoresFiscais::TotalISSLiquido(const Configuracao& cfg) const {
  Financial s;
  for (unsigned i = 0; i < kTaxRates; ++i)
    if (cfg.taxRates[i].isIss) s += partial[i];
  s += partial[kSlotSF];
  s += partial[kSlotSI];
  s += partial[kSlotSN];
  return s;
}

TotalizadoresFiscais& TotalizadoresFiscais::operator+=(const TotalizadoresFiscais& b) {
  gross += b.gross;
  for (unsigned i = 0; i < kTaxSlots; ++i) partial[i] += b.partial[i];
  discountIcms += b.discountIcms;
  discountIss += b.discountIss;
  surchargeIcms += b.surchargeIcms;
  surchargeIss += b.surchargeIss;
  return *this;
}

TotalizadoresFiscais& TotalizadoresFiscais::operator-=(const TotalizadoresFiscais& b) {
  gross -= b.gross;
  for (unsigned i = 0; i < kTaxSlots; ++i) partial[i] -= b.partial[i];
  discountIcms -= b.discountIcms;
  discountIss -= b.discountIss;
  surchargeIcms -= b.surchargeIcms;
  surchargeIss -= b.surchargeIss;
  return *this;
}

TotalizadoresFiscais& TotalizadoresFiscais::operator+=(const TFOperand& op) {
  const Configuracao& cfg = op.cfg;
  const Financial& amount = op.amount;
  const Financial base = TotalLiquido();
  const Financial r0 = (op.rateGiven && op.rate()) ? op.rate : amount / base;
  const Financial target = base + amount;
  const Ratio q = Precision(amount, base, r0);

  gross += amount;
  Financial sum;
  for (unsigned s = 0; s < kTaxSlots; ++s) {
    // Taxed slots stop at the first unprogrammed rate unless the rate is given.
    if (s < kTaxRates && !op.rateGiven && cfg.taxRates[s].rate == 0) {
      s = kSlotF - 1;
      continue;
    }
    if (!partial[s]) continue;
    const Financial part = Part(partial[s], q);
    partial[s] += part;
    sum += partial[s];
    (SlotIsIss(cfg, s) ? surchargeIss : surchargeIcms) += part;
  }

  Financial residue = target - sum;
  if (residue()) RateiaResiduos(op, residue, true);
  return *this;
}

TotalizadoresFiscais& TotalizadoresFiscais::operator-=(const TFOperand& op) {
  const Configuracao& cfg = op.cfg;
  const Financial& amount = op.amount;
  const bool issBlocked = cfg.issDiscountBlocked != 0;
  const Financial issNet = TotalISSLiquido(cfg);
  const Financial base = issBlocked ? TotalLiquido() - issNet : TotalLiquido();
  const bool useRate = op.rateGiven && op.rate() && (!issBlocked || !issNet);
  const Financial r0 = useRate ? op.rate : amount / base;
  const Financial target = base - amount;
  const Ratio q = Precision(amount, base, r0);

  Financial sum;
  for (unsigned s = 0; s < kTaxSlots; ++s) {
    if (s < kTaxRates && !op.rateGiven && cfg.taxRates[s].rate == 0) {
      s = kSlotF - 1;
      continue;
    }
    const bool iss = SlotIsIss(cfg, s);
    if (issBlocked && iss) continue;
    if (!partial[s]) continue;
    const Financial part = Part(partial[s], q);
    partial[s] -= part;
    sum += partial[s];
    (iss ? discountIss : discountIcms) += part;
  }

  Financial residue = target - sum;
  if (residue()) RateiaResiduos(op, residue, false);
  return *this;
}

unsigned char TotalizadoresFiscais::GetResiduoIndex(const TFOperand& op, bool surcharge) const {
  const Configuracao& cfg = op.cfg;
  const bool skipIss = cfg.issDiscountBlocked && !surcharge;
  Financial best;
  unsigned char chosen = 0;
  for (unsigned char s = 0; s < kTaxRates; ++s) {
    if (skipIss && cfg.taxRates[s].isIss) continue;
    if (!partial[s]) continue;
    if (!best) {
      best = partial[s];
      chosen = s;
    } else if (best > partial[s]) {
      continue;
    } else if (best == partial[s]) {
      const unsigned rs = cfg.taxRates[s].rate;
      const unsigned rc = cfg.taxRates[chosen].rate;
      const bool keep = rs < rc || (rs == rc && cfg.taxRates[s].isIss);
      if (!keep) chosen = s;
    } else {
      best = partial[s];
      chosen = s;
    }
  }
  static constexpr unsigned char kNonTaxedOrder[] = {kSlotF, kSlotSF, kSlotN,
                                                     kSlotSN, kSlotI, kSlotSI};
  for (unsigned char slot : kNonTaxedOrder) {
    if (skipIss && slot >= kSlotSF) continue;
    if (IndexNaoTributados(best, slot)) chosen = slot;
  }
  return chosen;
}

bool TotalizadoresFiscais::IndexNaoTributados(Financial& best, unsigned char slot) const {
  if (slot >= kTaxSlots || !partial[slot]) return false;
  if (best() && !(best < partial[slot])) return false;
  best = partial[slot];
  return true;
}

void TotalizadoresFiscais::RateiaResiduos(const TFOperand& op, Financial& residue,
                                          bool surcharge) {
  while (residue()) {
    const Financial before = residue;
    const unsigned char c = GetResiduoIndex(op, surcharge);
    const bool iss = SlotIsIss(op.cfg, c);
    Financial& adjustment = surcharge ? (iss ? surchargeIss : surchargeIcms)
                                      : (iss ? discountIss : discountIcms);
    if (!residue.Signal() && partial[c] < -residue) {
      // The residue takes more than the slot holds: empty it and go on.
      residue += partial[c];
      if (surcharge)
        adjustment -= partial[c];
      else
        adjustment += partial[c];
      partial[c] = Financial();
    } else {
      partial[c] += residue;
      if (surcharge)
        adjustment += residue;
      else
        adjustment -= residue;
      residue = Financial();
    }
    if (residue == before) break;
  }
}

// --- TotalizadoresNF -------------------------------------------------------------------

Financial TotalizadoresNF::TotalLiquido() const {
  Financial s;
  for (const Financial& t : total) s += t;
  return s + withdrawals + supplies;
}

TotalizadoresNF& TotalizadoresNF::operator+=(const TotalizadoresNF& b) {
  for (unsigned i = 0; i < kNonFiscalTotals; ++i) total[i] += b.total[i];
  withdrawals += b.withdrawals;
  supplies += b.supplies;
  cancelNf += b.cancelNf;
  discountNf += b.discountNf;
  surchargeNf += b.surchargeNf;
  return *this;
}

TotalizadoresNF& TotalizadoresNF::operator-=(const TotalizadoresNF& b) {
  for (unsigned i = 0; i < kNonFiscalTotals; ++i) total[i] -= b.total[i];
  withdrawals -= b.withdrawals;
  supplies -= b.supplies;
  cancelNf -= b.cancelNf;
  discountNf -= b.discountNf;
  surchargeNf -= b.surchargeNf;
  return *this;
}

TotalizadoresNF& TotalizadoresNF::operator+=(const TNFOperand& op) {
  Apportion(op.amount, true);
  return *this;
}

TotalizadoresNF& TotalizadoresNF::operator-=(const TNFOperand& op) {
  Apportion(op.amount, false);
  return *this;
}

void TotalizadoresNF::Apportion(const Financial& amount, bool surcharge) {
  const Financial base = TotalLiquido();
  const Financial target = surcharge ? base + amount : base - amount;
  const Ratio q = Precision(amount, base, amount / base);
  Financial& adjustment = surcharge ? surchargeNf : discountNf;

  Financial sum;
  for (Financial& t : total) {
    if (!t) continue;
    const Financial part = Part(t, q);
    if (surcharge)
      t += part;
    else
      t -= part;
    sum += t;
    adjustment += part;
  }

  Financial residue = target - sum;
  while (residue()) {
    const Financial before = residue;
    unsigned largest = 0;
    for (unsigned i = 1; i < kNonFiscalTotals; ++i)
      if (total[i] >= total[largest]) largest = i;
    Financial& t = total[largest];
    if (!t) break;
    if (!residue.Signal() && t < -residue) {
      residue += t;
      if (surcharge)
        adjustment -= t;
      else
        adjustment += t;
      t = Financial();
    } else {
      t += residue;
      if (surcharge)
        adjustment += residue;
      else
        adjustment -= residue;
      residue = Financial();
    }
    if (residue == before) break;
  }
}

// --- FilaParaCancelamentoTotalDeItem ---------------------------------------------------

void FilaParaCancelamentoTotalDeItem::Init() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

void FilaParaCancelamentoTotalDeItem::Insert(unsigned char slot, const Financial& value,
                                             const Financial& discount,
                                             const Financial& surcharge) {
  // A stored index out of range (damaged state) is taken modulo the ring.
  const unsigned at = next % kEntries;
  Entry& e = entries[at];
  e.slot = slot;
  StoreValue7(e.value, value);
  StoreValue7(e.discount, discount);
  StoreValue7(e.surcharge, surcharge);
  next = static_cast<std::uint16_t>((at + 1) % kEntries);
  if (next == oldest) oldest = static_cast<std::uint16_t>((oldest + 1) % kEntries);
}

bool FilaParaCancelamentoTotalDeItem::Check(unsigned /*count*/, unsigned item) const {
  return entries[Position(item)].slot != kCancelled;
}

unsigned FilaParaCancelamentoTotalDeItem::Search(unsigned /*count*/, unsigned item,
                                                 unsigned char& slot, Financial& value,
                                                 Financial& discount,
                                                 Financial& surcharge) const {
  const unsigned pos = Position(item);
  const Entry& e = entries[pos];
  slot = e.slot;
  LoadValue7(value, e.value);
  LoadValue7(discount, e.discount);
  LoadValue7(surcharge, e.surcharge);
  return pos;
}

void FilaParaCancelamentoTotalDeItem::Clear(unsigned position) {
  if (position < kEntries) entries[position].slot = kCancelled;
}

void FilaParaCancelamentoTotalDeItem::InsertAD(unsigned position, unsigned char kind,
                                               const Financial& value,
                                               const Financial& adjustment) {
  if (position >= kEntries) return;
  Entry& e = entries[position];
  StoreValue7(e.value, value);
  StoreValue7(kind == 'A' ? e.surcharge : e.discount, adjustment);
}

// --- CNFVinculado -----------------------------------------------------------------------

void CNFVinculado::CheckIndexes() {
  if (oldest >= kEntries || next >= kEntries) {
    oldest = 0;
    next = 0;
  }
}

void CNFVinculado::Zera() { std::memset(static_cast<void*>(entries), 0, sizeof(entries)); }

void CNFVinculado::Insere(FpUsed& payment) {
  CheckIndexes();
  payment.initialUses = payment.uses;
  entries[next] = payment;
  next = static_cast<std::uint16_t>((next + 1) % kEntries);
  if (next == oldest) oldest = static_cast<std::uint16_t>((oldest + 1) % kEntries);
}

int CNFVinculado::Search(FpUsed& payment) {
  CheckIndexes();
  for (unsigned i = oldest; i != next; i = (i + 1) % kEntries) {
    const FpUsed& e = entries[i];
    if (e.coo == payment.coo && e.method == payment.method && e.uses != 0 &&
        e.amount == payment.amount) {
      payment = e;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void CNFVinculado::Clear(int position, LeU16& counter) {
  if (position < 0 || position >= static_cast<int>(kEntries)) return;
  FpUsed& e = entries[position];
  if (e.uses != 0) {
    --e.uses;
    --counter;
  }
}

void CNFVinculado::Clear(std::uint32_t coo, LeU16& counter, const Configuracao& cfg) {
  CheckIndexes();
  for (unsigned i = oldest; i != next; i = (i + 1) % kEntries) {
    FpUsed& e = entries[i];
    if (e.coo != coo) continue;
    const bool linkable = e.method < 20 && cfg.paymentMethods[e.method].linkable != 0;
    if (linkable) counter -= e.uses;
    e.uses = 0;
  }
}

void CNFVinculado::CancelFP(const FpUsed& payment) {
  CheckIndexes();
  for (unsigned i = oldest; i != next; i = (i + 1) % kEntries) {
    FpUsed& e = entries[i];
    if (e.coo == payment.coo && e.method == payment.method && e.uses != 0) e.uses = 0;
  }
}

// --- linked receipt reprint data ---------------------------------------------------------

unsigned DadosParaReimpressaoDoVinculado::InsereTexto(const char* src, unsigned n) {
  if (sizeTextIns() > kTextSize) sizeTextIns() = kTextSize;
  const unsigned room = kTextSize - sizeTextIns();
  const unsigned k = n < room ? n : room;
  std::memcpy(text + sizeTextIns(), src, k);
  sizeTextIns() += k;
  return n - k;
}

void DadosParaReimpressaoDoVinculado::InsereTextoAntigo(const char* src, unsigned n) {
  unsigned len = 0;
  while (len < n && src[len] != 0) ++len;
  if (sizeTextIns() + len > kTextSize - 1) return;
  std::memcpy(text + sizeTextIns(), src, len);
  text[sizeTextIns() + len] = 0;
  sizeTextIns() += len;
}

bool DadosParaReimpressaoDoVinculado::DRVEhDaParcelaAnterior(const FpUsed& p) const {
  return p.method == payment.method && p.coo == payment.coo && p.amount == payment.amount &&
         p.referenceAmount == payment.referenceAmount;
}

unsigned DadosParaReimpressaoDoVinculadoPlus::SizeFree() const {
  return sizeTextInsPlus() < kTextSize ? kTextSize - sizeTextInsPlus() : 0;
}

unsigned DadosParaReimpressaoDoVinculadoPlus::InsereTexto(const char* src, unsigned n) {
  const unsigned room = SizeFree();
  const unsigned k = n < room ? n : room;
  std::memcpy(text + (kTextSize - room), src, k);
  sizeTextInsPlus() = kTextSize - room + k;
  crc = MakeCRC();
  return n - k;
}

std::uint32_t DadosParaReimpressaoDoVinculadoPlus::MakeCRC() const {
  return CCRC::CalcCRC32(text, kTextSize);
}

bool DadosParaReimpressaoDoVinculadoPlus::CheckCRC() const { return crc == MakeCRC(); }

// --- ValidationControl ----------------------------------------------------------------------

void ValidationControl::Refresh(std::uint32_t c, const Financial& v) {
  attempts = 0;
  coo = c;
  value = v;
}

bool ValidationControl::Check(std::uint32_t c) const {
  return coo != 0u && c == coo && attempts < 5;
}

}  // namespace teskmfd
