// Small helpers shared by the fiscal coupon handlers.
//
// Command parameters are fixed-width fields of the command buffer: decimal
// digits, texts and, in the internal records (176 item, 177 totalization, 178
// payment), 12-byte Financial values.  The readers here are bounded by the
// command buffer; callers check digits with CheckAsciiNum first.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/money.h"
#include "fiscal/fiscal_state.h"
#include "fiscal/totalizers.h"
#include "journal/fiscal_command.h"

namespace teskmfd {

// ---- internal item record (176) ---------------------------------------------
inline constexpr unsigned kItemLength = 303;
inline constexpr unsigned kItemCode = 2;          // 49 bytes, NUL-terminated
inline constexpr unsigned kItemCodeMax = 48;
inline constexpr unsigned kItemDescription = 51;  // 201 bytes, NUL-terminated
inline constexpr unsigned kItemDescriptionMax = 200;
inline constexpr unsigned kItemSlot = 252;
inline constexpr unsigned kItemUnitPrice = 253;
inline constexpr unsigned kItemQuantity = 265;
inline constexpr unsigned kItemUnit = 277;        // two characters, 0 = absent
inline constexpr unsigned kItemSurcharge = 279;
inline constexpr unsigned kItemDiscount = 291;

// ---- internal totalization record (177) -------------------------------------
inline constexpr unsigned kTotalLength = 50;
inline constexpr unsigned kTotalSurcharge = 2;
inline constexpr unsigned kTotalDiscount = 14;
inline constexpr unsigned kTotalSurchargeRate = 26;
inline constexpr unsigned kTotalDiscountRate = 38;

// ---- internal payment record (178) -------------------------------------------
inline constexpr unsigned kPaymentLength = 96;
inline constexpr unsigned kPaymentMethod = 2;
inline constexpr unsigned kPaymentAmount = 3;
inline constexpr unsigned kPaymentInstalments = 15;
inline constexpr unsigned kPaymentText = 16;     // up to 80 bytes
inline constexpr unsigned kPaymentTextMax = 80;

// ---- buyer fields of the opening and of the cancellation of a closed coupon --
inline constexpr unsigned kBuyerId = 2, kBuyerIdWidth = 29;
inline constexpr unsigned kBuyerName = 31, kBuyerNameWidth = 30;
inline constexpr unsigned kBuyerAddress = 61, kBuyerAddressWidth = 80;
inline constexpr unsigned kBuyerEnd = 141;  // one past the address

inline Financial GetFinancial(const FiscalCommand& c, unsigned offset) {
  Financial v;
  std::memcpy(v.bytes, c.buffer + offset, Financial::kBytes);
  return v;
}

inline void SetFinancial(FiscalCommand& c, unsigned offset, const Financial& v) {
  std::memcpy(c.buffer + offset, v.bytes, Financial::kBytes);
}

inline char* Text(FiscalCommand& c, unsigned offset) {
  return reinterpret_cast<char*>(c.buffer + offset);
}

// Value of n decimal digits of the buffer from `offset`, as a raw integer.
inline Financial Digits(const FiscalCommand& c, unsigned offset, unsigned n) {
  Financial v;
  v.Load(reinterpret_cast<const char*>(c.buffer + offset), n);
  return v;
}

// Length of a NUL-terminated text of at most `max` bytes inside the buffer.
inline unsigned BoundedLength(const FiscalCommand& c, unsigned offset, unsigned max) {
  if (offset >= kCommandBufferSize) return 0;
  if (max > kCommandBufferSize - offset) max = kCommandBufferSize - offset;
  const void* nul = std::memchr(c.buffer + offset, 0, max);
  return nul ? static_cast<unsigned>(static_cast<const std::uint8_t*>(nul) - (c.buffer + offset))
             : max;
}

// A Financial formatted for printing; the text lives as long as the object.
class Fmt {
 public:
  Fmt(const Financial& v, unsigned char mode, int width) : text_(v.ToStr(buf_, mode, width)) {}
  Fmt(const Fmt&) = delete;
  Fmt& operator=(const Fmt&) = delete;
  const char* c_str() const { return text_; }

 private:
  char buf_[64];
  const char* text_;
};

// Surcharge, discount and cancellation totalizers of the slot's tax.
inline Financial& SurchargeOf(TotalizadoresFiscais& t, bool iss) {
  return iss ? t.surchargeIss : t.surchargeIcms;
}
inline Financial& DiscountOf(TotalizadoresFiscais& t, bool iss) {
  return iss ? t.discountIss : t.discountIcms;
}
inline Financial& CancelOf(TotalizadoresFiscais& t, bool iss) {
  return iss ? t.cancelIss : t.cancelIcms;
}

// Whether item `item` of the open coupon can still be reached: 114 when it
// lies beyond the last 300 items or was never registered, 115 when it was
// cancelled (or its entry names no tax slot), else 0.
inline ProtocolStatus ItemReach(const CupomFiscal& c, unsigned item) {
  const unsigned n = c.itemCount;
  if (n - item >= FilaParaCancelamentoTotalDeItem::kEntries || n < item) {
    return ProtocolStatus::ItemOutOfReach;
  }
  if (!c.cancelQueue.Check(n, item)) return ProtocolStatus::ItemCancelledOrAbsent;
  unsigned char slot;
  Financial value, discount, surcharge;
  c.cancelQueue.Search(n, item, slot, value, discount, surcharge);
  return slot < kTaxSlots ? ProtocolStatus::Accepted : ProtocolStatus::ItemCancelledOrAbsent;
}

// Prepares the buyer fields of a command for the header: zero-fills the
// buffer from `length` up to the end of the address, so that absent fields
// read as empty, and turns the control bytes of every present field (first
// byte not 0) into spaces over its full width.
void PrepareBuyerFields(FiscalCommand& c);

namespace Fiscal {
// The grand-total symbol that ends the lines of amounts that entered the GT:
// "G" and a line feed.
void PrintSimboloGT();
}  // namespace Fiscal

}  // namespace teskmfd
