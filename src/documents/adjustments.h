// Surcharges and discounts that the fiscal coupon and the non-fiscal receipt
// share: the adjustment of the subtotal (104 on a coupon, 108 on a receipt)
// and the checks of the cancellation of an item's adjustment (114 and 118).
// Each is written once so that the two documents cannot drift apart.
#pragma once

#include <cctype>

#include "common/money.h"
#include "common/protocol_status.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/text_helpers.h"
#include "journal/fiscal_command.h"

namespace teskmfd {

// The surcharge or discount that a subtotal adjustment gives.
struct SubtotalAdjustment {
  bool surcharge = false;
  bool percentage = false;
  Financial rate;    // with `percentage`: the rate, 2 decimals
  Financial amount;  // the adjustment's value
};

// Reads a subtotal adjustment of the document whose net total is `net`:
// length 7, 'A' (surcharge) or 'D' (discount) then 4 digits of a percentage of
// `net`; length 17, 'a' or 'd' then 14 digits of a value.  Returns its
// refusal (`invalidLetter` for another selector letter; an adjustment of a
// kind already in force; one of zero), else Accepted with `out` filled.
ProtocolStatus ReadSubtotalAdjustment(const FiscalData& data, const FiscalCommand& c,
                                      const Financial& net, ProtocolStatus invalidLetter,
                                      SubtotalAdjustment& out);

// The Fiscal stage of an accepted subtotal adjustment: records it (a
// surcharge adds to the one in force, a discount is the discount), keeps for
// the Print stage, in byte 0 of the scratch area, whether the subtotal had
// no adjustment yet, and renews the validation control.
void RecordSubtotalAdjustment(FiscalData& data, const SubtotalAdjustment& adj);

// The item number (3 digits from byte 3) of a cancellation of an item's
// surcharge or discount.
inline unsigned AdjustmentCancelItem(const FiscalCommand& c) {
  return Ascii2Card16(reinterpret_cast<const char*>(c.buffer + 3), 3);
}

// The checks of a cancellation of an item's surcharge or discount, after the
// attribute check: length 6, before the subtotal stage, 'A' or 'D' (either
// case), 3 digits of the item, an item in the document (`itemCount`).
// `find(item, surcharge, discount)` reaches the item and gives its
// adjustments in force, or returns its refusal; the adjustment the letter
// names must be in force.
template <class FindItem>
ProtocolStatus CheckAdjustmentCancel(const FiscalData& data, const FiscalCommand& c,
                                     unsigned itemCount, FindItem find) {
  if (c.length != 6) return ProtocolStatus::WrongLength;
  if (data.subtotalized) return ProtocolStatus::SubtotalStageOpen;
  const int letter = std::toupper(c.buffer[2]);
  if (letter != 'A' && letter != 'D') return ProtocolStatus::InvalidAdjustment;
  if (!CheckAsciiNum(reinterpret_cast<const char*>(c.buffer + 3), 3)) {
    return ProtocolStatus::NotDigits;
  }
  if (itemCount == 0) return ProtocolStatus::AdjustmentCancelWithoutItems;
  Financial surcharge, discount;
  if (const ProtocolStatus status = find(AdjustmentCancelItem(c), surcharge, discount);
      status != ProtocolStatus::Accepted) {
    return status;
  }
  if (letter == 'A' && !surcharge) return ProtocolStatus::NoItemSurchargeToCancel;
  if (letter == 'D' && !discount) return ProtocolStatus::NoItemDiscountToCancel;
  return ProtocolStatus::Accepted;
}

}  // namespace teskmfd
