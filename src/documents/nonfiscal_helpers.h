// Small helpers shared by the non-fiscal receipt handlers.
//
// Non-fiscal totalizer numbers: 0..27 the programmable totalizers (named in
// `nonFiscalNames`; a name starting with byte 0 is not programmed), 28 the
// withdrawal ("Sangria"), 29 the supply ("Suprimento").  On the wire a
// totalizer is two digits, 01..30: the number plus one.
//
// The open receipt keeps its operations in the coupon's item queue: slot =
// totalizer number, value = amount, then the discount and surcharge later
// given on the operation.
#pragma once

#include <cstdint>

#include "common/money.h"
#include "fiscal/fiscal_state.h"
#include "fiscal/totalizers.h"

namespace teskmfd {

inline constexpr unsigned kSangria = 28;
inline constexpr unsigned kSuprimento = 29;
inline constexpr unsigned kNonFiscalSlots = 30;  // 28 totalizers, Sangria, Suprimento

// The value of totalizer `t` (0..29) in a set of non-fiscal totalizers.
inline Financial& OperationTotal(TotalizadoresNF& totals, unsigned t) {
  if (t == kSangria) return totals.withdrawals;
  if (t == kSuprimento) return totals.supplies;
  return totals.total[t];
}

// Whether the open receipt holds a withdrawal or a supply operation: such a
// receipt takes no other operation and no surcharge or discount.
inline bool HoldsWithdrawalOrSupply(const ComprovanteNaoFiscal& cnf) {
  return cnf.itemsPerTotalizer[kSangria] != 0 || cnf.itemsPerTotalizer[kSuprimento] != 0;
}

}  // namespace teskmfd
