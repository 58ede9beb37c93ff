#include "documents/total_z.h"

#include <algorithm>

#include "documents/reading_report.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

void PrintIfNotZero(const char* format, const Financial& v) {
  if (!v) return;
  printf(format, AmountText(v, 0, 'f').c_str());
}

}  // namespace

void CTotalZ::Clear() {
  count = 0;
  for (SSitTributaria& s : st) s = SSitTributaria{};
  F = I = N = FS = IS = NS = Financial();
  DT = DS = Financial();
  surchargeIcms = surchargeIss = Financial();
  CT = CS = ON = Financial();
  grossSale = previousGT = Financial();
}

bool CTotalZ::SortSTs(const SSitTributaria& a, const SSitTributaria& b) {
  const unsigned ra = a.rate;
  const unsigned rb = b.rate;
  if (ra == 0 || rb == 0) return ra != 0 && rb == 0;
  if (ra != rb) return ra < rb;
  return a.isIss == 0 && b.isIss != 0;
}

void CTotalZ::Sort() { std::stable_sort(st, st + count, SortSTs); }

bool CTotalZ::Merge(const SSitTributaria* items, unsigned n) {
  auto same = [](const SSitTributaria& a, const SSitTributaria& b) {
    return a.rate == b.rate && (a.isIss != 0) == (b.isIss != 0);
  };
  bool appended = false;
  unsigned g = 0;
  for (unsigned k = 0; k < n; ++k) {
    const SSitTributaria& item = items[k];
    if (g < count && same(st[g], item)) {
      st[g].value += item.value;
      ++g;
      continue;
    }
    unsigned match = g;
    while (match < count && !same(st[match], item)) ++match;
    if (match < count) {
      st[match].value += item.value;
      g = match + 1;
    } else if (count < kEntries) {
      st[count] = item;
      count = static_cast<std::uint16_t>(count + 1);
      appended = true;
    }
  }
  return appended;
}

CTotalZ& CTotalZ::operator+=(const SCelulaReducaoZ& z) {
  // The reduction's tax situations, up to the first rate 0, sorted.
  SSitTributaria items[16];
  unsigned n = 0;
  while (n < 16 && z.taxRates[n] != 0) {
    items[n].rate = z.taxRates[n];
    items[n].isIss = z.isIss[n];
    items[n].value = z.partials[n];
    ++n;
  }
  std::stable_sort(items, items + n, SortSTs);

  // Into the entries.
  const bool appended = Merge(items, n);

  // The other day totals.
  F += z.partials[16];
  I += z.partials[17];
  N += z.partials[18];
  FS += z.partials[19];
  IS += z.partials[20];
  NS += z.partials[21];
  DT += z.adjustments[kAdjDiscountIcms];
  DS += z.adjustments[kAdjDiscountIss];
  surchargeIcms += z.adjustments[kAdjSurchargeIcms];
  surchargeIss += z.adjustments[kAdjSurchargeIss];
  CT += z.adjustments[kAdjCancelIcms];
  CS += z.adjustments[kAdjCancelIss];
  ON += z.nonFiscal;

  // The day's gross sale: the growth of the grand total.
  grossSale += z.grandTotal - previousGT;

  // New tax situations take their place in the order.
  if (appended) Sort();
  return *this;
}

CTotalZ& CTotalZ::operator+=(const CTotalZ& other) {
  const bool appended = Merge(other.st, std::min<unsigned>(other.count, kEntries));
  F += other.F;
  I += other.I;
  N += other.N;
  FS += other.FS;
  IS += other.IS;
  NS += other.NS;
  DT += other.DT;
  DS += other.DS;
  surchargeIcms += other.surchargeIcms;
  surchargeIss += other.surchargeIss;
  CT += other.CT;
  CS += other.CS;
  ON += other.ON;
  grossSale += other.grossSale;
  if (appended) Sort();
  return *this;
}

void CTotalZ::Print(const char* title, const char currency[2]) const {
  Center("", '-', kPaperWidth);
  printf("%s", title);
  printf("Venda Bruta (%c%c$)              %s\n", currency[0], currency[1],
         AmountText(grossSale, 17).c_str());
  PrintIfNotZero("DT=%s ", DT);
  PrintIfNotZero("DS=%s ", DS);
  PrintIfNotZero("CT=%s ", CT);
  PrintIfNotZero("CS=%s ", CS);
  const unsigned n = std::min<unsigned>(count, kEntries);
  for (unsigned k = 0; k < n; ++k) {
    if (st[k].isIss != 0 || !st[k].value) continue;
    printf("T%s=%s ", RateText(st[k].rate).c_str(), AmountText(st[k].value, 0, 'f').c_str());
  }
  PrintIfNotZero("F=%s ", F);
  PrintIfNotZero("I=%s ", I);
  PrintIfNotZero("N=%s ", N);
  for (unsigned k = 0; k < n; ++k) {
    if (st[k].isIss == 0 || !st[k].value) continue;
    printf("S%s=%s ", RateText(st[k].rate).c_str(), AmountText(st[k].value, 0, 'f').c_str());
  }
  PrintIfNotZero("FS=%s ", FS);
  PrintIfNotZero("IS=%s ", IS);
  PrintIfNotZero("NS=%s ", NS);
  PrintIfNotZero("ON=%s ", ON);
  printf("\n");
  Center("", '-', kPaperWidth);
}

}  // namespace teskmfd
