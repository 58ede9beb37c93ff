// Period totals of Z reductions, as the fiscal memory reading prints them.
//
// CTotalZ sums reductions (or other CTotalZ) per tax situation: up to 80
// (rate, ICMS/ISS) entries in use from the first up to the first entry whose
// rate is 0, kept sorted by rate with ICMS before ISS at equal rates; the six
// non-taxed slots, discounts, surcharges, cancellations and the non-fiscal
// total; and the gross sale, the growth of the grand total from the previous
// reduction.  The previous reduction's grand total is set by the caller
// before each reduction is added.
#pragma once

#include <cstdint>

#include "common/le_int.h"
#include "common/money.h"
#include "fiscalmem/mf_cells.h"

namespace teskmfd {

// One tax situation of a period.
struct SSitTributaria {
  LeU16 rate;          // hundredths of a percent; 0 ends the entries in use
  std::uint8_t isIss;  // 1 = ISSQN, 0 = ICMS
  Financial value;
};
static_assert(sizeof(SSitTributaria) == 15 && alignof(SSitTributaria) == 1);

class CTotalZ {
 public:
  static constexpr unsigned kEntries = 80;

  LeU16 count;  // entries in use
  SSitTributaria st[kEntries];
  Financial F, I, N, FS, IS, NS;  // non-taxed slots 16 to 21
  Financial DT, DS;               // ICMS / ISS discounts
  Financial surchargeIcms, surchargeIss;
  Financial CT, CS;               // ICMS / ISS cancellations
  Financial ON;                   // non-fiscal total
  Financial grossSale;
  Financial previousGT;           // grand total of the reduction before the next one added

  CTotalZ() { Clear(); }
  void Clear();

  // Adds one reduction: its tax rates (up to the first rate 0) with their
  // partials, the other day totals, and its grand total minus previousGT as
  // gross sale.
  CTotalZ& operator+=(const SCelulaReducaoZ& z);
  // Adds another period; its previousGT is not used.
  CTotalZ& operator+=(const CTotalZ& other);

  // Order of the entries: a rate of 0 after every other, then ascending rate,
  // ICMS before ISS at equal rates.
  static bool SortSTs(const SSitTributaria& a, const SSitTributaria& b);

  // A dashed line, the title (printed with "%s"), the gross sale, the
  // non-zero values in one run of "XX=value " fields, a dashed line.
  // Surcharges are summed but not printed.
  void Print(const char* title, const char currency[2]) const;

 private:
  // Merges situations into the entries; returns whether any was appended.
  bool Merge(const SSitTributaria* items, unsigned n);
  void Sort();
};

}  // namespace teskmfd
