#include "documents/adjustments.h"

#include "documents/coupon_helpers.h"

namespace teskmfd {

ProtocolStatus ReadSubtotalAdjustment(const FiscalData& data, const FiscalCommand& c,
                                      const Financial& net, ProtocolStatus invalidLetter,
                                      SubtotalAdjustment& out) {
  const std::uint8_t letter = c.buffer[2];
  const Financial inForce = data.subtotalSurcharge - data.subtotalSurchargeCancelled;
  if (c.length == 7) {
    if (letter != 'A' && letter != 'D') return invalidLetter;
    if (!CheckAsciiNum(reinterpret_cast<const char*>(c.buffer + 3), 4)) {
      return ProtocolStatus::NotDigits;
    }
    out.surcharge = letter == 'A';
    out.percentage = true;
    out.rate = Digits(c, 3, 4);
    out.amount = net * out.rate;
  } else if (c.length == 17) {
    if (letter != 'a' && letter != 'd') return invalidLetter;
    if (!CheckAsciiNum(reinterpret_cast<const char*>(c.buffer + 3), 14)) {
      return ProtocolStatus::NotDigits;
    }
    out.surcharge = letter == 'a';
    out.percentage = false;
    out.rate = Financial(0);
    out.amount = Digits(c, 3, 14);
    out.amount *= Financial(100);
  } else {
    return ProtocolStatus::WrongLength;
  }
  if (out.surcharge && !!inForce) return ProtocolStatus::SubtotalSurchargeInForce;
  if (!out.surcharge && !!data.subtotalDiscount) return ProtocolStatus::SubtotalDiscountInForce;
  if (!(out.percentage ? out.rate : out.amount)) {
    return out.surcharge ? ProtocolStatus::ZeroSubtotalSurcharge
                         : ProtocolStatus::ZeroSubtotalDiscount;
  }
  return ProtocolStatus::Accepted;
}

void RecordSubtotalAdjustment(FiscalData& data, const SubtotalAdjustment& adj) {
  FiscalData::pass()[0] = data.subtotalFresh;
  data.subtotalFresh = 0;
  if (adj.surcharge) {
    data.subtotalSurcharge += adj.amount;
  } else {
    data.subtotalDiscount = adj.amount;
  }
  data.validationControl.Refresh(static_cast<std::uint32_t>(data.coo), adj.amount);
}

}  // namespace teskmfd
