// Totalizers and the small queues kept with them in the fiscal state.
//
// Every type here is stored inside the fiscal state record, so each is a plain
// struct of alignment 1 with its size fixed by static_assert.
//
//   TotalizadoresFiscais   348 bytes: gross sale, 22 tax-slot partials, ICMS /
//                          ISS discounts, surcharges and cancellations
//   TotalizadoresNF        408 bytes: 28 non-fiscal totals, withdrawals,
//                          supplies, cancellations, discounts, surcharges, and
//                          the receipt's total after totalization
//   FilaParaCancelamentoTotalDeItem  6604 bytes: the last 300 items of the open
//                          document (slot, value, discount, surcharge)
//   CNFVinculado           3104 bytes: ring of payments that may still receive
//                          a linked credit/debit receipt
//   DadosParaReimpressaoDoVinculado      1211 bytes: the last linked receipt
//   DadosParaReimpressaoDoVinculadoPlus  2048 bytes: its text continuation
//   ValidationControl      17 bytes
//
// Tax slots: 0..15 are the programmed tax rates (ISS when the rate's `isIss`
// byte is set, else ICMS), 16 "F", 17 "I", 18 "N" (ICMS), 19 "SF", 20 "SI",
// 21 "SN" (ISS).
//
// A discount or surcharge on a subtotal is spread over the slots in proportion
// to their values; every product and quotient truncates, and the residue left
// goes to one slot chosen by a fixed rule (largest partial; among equal taxed
// partials the higher rate, then ICMS, then the later slot).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/le_int.h"
#include "common/money.h"
#include "common/rtc_time.h"

namespace teskmfd {

struct FiscalState;
// The totalizer operations read the tax-rate table, the ISS discount switch and
// the payment methods from the configuration area of the fiscal state; they take
// the state itself.
using Configuracao = FiscalState;

inline constexpr unsigned kTaxSlots = 22;
inline constexpr unsigned kTaxRates = 16;
inline constexpr unsigned kNonFiscalTotals = 28;
inline constexpr unsigned char kSlotF = 16, kSlotI = 17, kSlotN = 18;
inline constexpr unsigned char kSlotSF = 19, kSlotSI = 20, kSlotSN = 21;

// Operand of the fiscal apportioning: the amount, and the rate (a fraction with
// four decimals, 10 % is 0,1000) that the caller gives when `rateGiven` is set.
struct TFOperand {
  const Configuracao& cfg;
  const Financial& amount;
  const Financial& rate;
  bool rateGiven;
};

// Operand of the non-fiscal apportioning.
struct TNFOperand {
  const Financial& amount;
};

struct TotalizadoresFiscais {
  Financial gross;                 // items plus surcharges
  Financial partial[kTaxSlots];    // net value per tax slot
  Financial discountIcms;
  Financial discountIss;
  Financial surchargeIcms;
  Financial surchargeIss;
  Financial cancelIcms;
  Financial cancelIss;

  // The record FiscalState::Init ran on last (in the installed FiscalContext).
  static FiscalState*& ptrFData();

  // gross - cancellations - discounts; the 22 partials always add up to it.
  Financial TotalLiquido() const;
  // Partials of the ISS tax rates and of slots 19, 20, 21.
  Financial TotalISSLiquido(const Configuracao& cfg) const;

  // Add / subtract gross, partials, discounts and surcharges (cancellations
  // are left alone).
  TotalizadoresFiscais& operator+=(const TotalizadoresFiscais& b);
  TotalizadoresFiscais& operator-=(const TotalizadoresFiscais& b);
  // Apportion a surcharge / a discount over the partials.
  TotalizadoresFiscais& operator+=(const TFOperand& op);
  TotalizadoresFiscais& operator-=(const TFOperand& op);

  // Slot that receives a rounding residue.
  unsigned char GetResiduoIndex(const TFOperand& op, bool surcharge) const;
  // Places a residue, emptying partials that a negative residue exceeds.
  void RateiaResiduos(const TFOperand& op, Financial& residue, bool surcharge);
  // Takes non-taxed `slot` (setting best to its partial) when its partial is
  // not 0 and best is 0 or smaller; returns whether it took it.
  bool IndexNaoTributados(Financial& best, unsigned char slot) const;

  // Whether `slot` is a service-tax slot under the given configuration.
  static bool SlotIsIss(const Configuracao& cfg, unsigned slot);
};
static_assert(sizeof(TotalizadoresFiscais) == 348 && alignof(TotalizadoresFiscais) == 1);
static_assert(std::is_standard_layout_v<TotalizadoresFiscais>);
static_assert(offsetof(TotalizadoresFiscais, partial) == 12);
static_assert(offsetof(TotalizadoresFiscais, discountIcms) == 276);
static_assert(offsetof(TotalizadoresFiscais, discountIss) == 288);
static_assert(offsetof(TotalizadoresFiscais, surchargeIcms) == 300);
static_assert(offsetof(TotalizadoresFiscais, surchargeIss) == 312);
static_assert(offsetof(TotalizadoresFiscais, cancelIcms) == 324);
static_assert(offsetof(TotalizadoresFiscais, cancelIss) == 336);

struct TotalizadoresNF {
  Financial total[kNonFiscalTotals];  // one per non-fiscal totalizer
  Financial withdrawals;              // "Sangria"
  Financial supplies;                 // "Suprimento"
  Financial cancelNf;
  Financial discountNf;
  Financial surchargeNf;
  // The receipt's total value: the sum of its operations, replaced by the net
  // total at totalization.  Not part of the operators below.
  Financial receiptTotal;

  // Sum of the 28 totals + withdrawals + supplies.
  Financial TotalLiquido() const;

  // Add / subtract the 28 totals, withdrawals, supplies, cancellations,
  // discounts and surcharges.
  TotalizadoresNF& operator+=(const TotalizadoresNF& b);
  TotalizadoresNF& operator-=(const TotalizadoresNF& b);
  // Apportion a surcharge / a discount over the 28 totals.
  TotalizadoresNF& operator+=(const TNFOperand& op);
  TotalizadoresNF& operator-=(const TNFOperand& op);

 private:
  void Apportion(const Financial& amount, bool surcharge);
};
static_assert(sizeof(TotalizadoresNF) == 408 && alignof(TotalizadoresNF) == 1);
static_assert(std::is_standard_layout_v<TotalizadoresNF>);
static_assert(offsetof(TotalizadoresNF, withdrawals) == 336);
static_assert(offsetof(TotalizadoresNF, supplies) == 348);
static_assert(offsetof(TotalizadoresNF, cancelNf) == 360);
static_assert(offsetof(TotalizadoresNF, discountNf) == 372);
static_assert(offsetof(TotalizadoresNF, surchargeNf) == 384);
static_assert(offsetof(TotalizadoresNF, receiptTotal) == 396);

// Item cancellation queue.  Item number i (1-based) of the open document lies
// at position (i - 1) mod 300; entries keep the low 7 bytes of each value.
struct FilaParaCancelamentoTotalDeItem {
  static constexpr unsigned kEntries = 300;
  static constexpr unsigned char kCancelled = 255;

  struct Entry {
    std::uint8_t slot;  // tax slot or operation totalizer; 255 = cancelled
    std::uint8_t value[7];
    std::uint8_t discount[7];
    std::uint8_t surcharge[7];
  };

  Entry entries[kEntries];
  LeU16 oldest;
  LeU16 next;

  void Init();
  void Insert(unsigned char slot, const Financial& value, const Financial& discount,
              const Financial& surcharge);
  // True when item `item` (1-based, `count` registered) is not cancelled.
  bool Check(unsigned count, unsigned item) const;
  // Position of item `item`, with its slot and values copied out.
  unsigned Search(unsigned count, unsigned item, unsigned char& slot, Financial& value,
                  Financial& discount, Financial& surcharge) const;
  void Clear(unsigned position);
  // Replaces the item value, and the surcharge when kind is 'A', else the
  // discount.
  void InsertAD(unsigned position, unsigned char kind, const Financial& value,
                const Financial& adjustment);

  static unsigned Position(unsigned item) { return (item == 0 ? 0 : item - 1) % kEntries; }
};
static_assert(sizeof(FilaParaCancelamentoTotalDeItem::Entry) == 22);
static_assert(sizeof(FilaParaCancelamentoTotalDeItem) == 6604 &&
              alignof(FilaParaCancelamentoTotalDeItem) == 1);
static_assert(offsetof(FilaParaCancelamentoTotalDeItem, oldest) == 6600);
static_assert(offsetof(FilaParaCancelamentoTotalDeItem, next) == 6602);

// A payment that may receive linked credit/debit receipts.
struct FpUsed {
  std::uint8_t uses;      // linked receipts still allowed
  std::uint8_t method;    // payment method index
  LeU32 coo;              // document that took the payment
  Financial amount;
  Financial referenceAmount;
  std::uint8_t initialUses;  // `uses` at insertion
};
static_assert(sizeof(FpUsed) == 31 && alignof(FpUsed) == 1);
static_assert(offsetof(FpUsed, coo) == 2 && offsetof(FpUsed, amount) == 6 &&
              offsetof(FpUsed, referenceAmount) == 18 && offsetof(FpUsed, initialUses) == 30);

// Ring of the payments of the day open to linked receipts: entries from
// `oldest` up to but not including `next`, at most 99.
struct CNFVinculado {
  static constexpr unsigned kEntries = 100;

  FpUsed entries[kEntries];
  LeU16 oldest;
  LeU16 next;

  void Zera();
  void Insere(FpUsed& payment);
  // First entry with the same coo, method and amount and uses not 0: copied
  // into `payment`; returns its position, else -1.
  int Search(FpUsed& payment);
  // One use of the entry at `position` taken, and one from `counter`.
  void Clear(int position, LeU16& counter);
  // Every entry of `coo` closed; the uses of linkable methods leave `counter`.
  void Clear(std::uint32_t coo, LeU16& counter, const Configuracao& cfg);
  // Every entry of the same coo and method closed.
  void CancelFP(const FpUsed& payment);

 private:
  void CheckIndexes();
};
static_assert(sizeof(CNFVinculado) == 3104 && alignof(CNFVinculado) == 1);
static_assert(offsetof(CNFVinculado, oldest) == 3100);

// The last linked credit/debit receipt, kept for its second copy and reprint.
struct DadosParaReimpressaoDoVinculado {
  static constexpr unsigned kHeaderCopy = 175;  // bytes of the opening command copied
  static constexpr unsigned kTextSize = 1021;

  // First 175 bytes of the opening command's buffer: lead byte and code, the
  // payment record from byte 2, then further parameters.
  std::uint8_t commandHead[2];
  FpUsed payment;
  std::uint8_t commandRest[kHeaderCopy - 2 - sizeof(FpUsed)];
  LeU32 coo;                   // COO of the receipt
  AbsoluteTimeRtc startTime;   // its start time
  AbsoluteTimeRtc endTime;     // its end time; 0 until its footer
  char text[kTextSize];
  std::uint8_t reserved;
  std::uint8_t firstCopyPrinted;
  std::uint8_t notReprinted;

  // Bytes of text inserted since the receipt opened (in the installed
  // FiscalContext).
  static unsigned& sizeTextIns();

  // Appends what fits in the text area; returns the bytes that did not fit.
  unsigned InsereTexto(const char* text, unsigned n);
  // Appends the first n bytes (up to a NUL) with a NUL, when the text area
  // still has room for all of it; otherwise stores nothing.
  void InsereTextoAntigo(const char* text, unsigned n);
  // Whether `p` is the payment of the stored receipt.
  bool DRVEhDaParcelaAnterior(const FpUsed& p) const;
};
static_assert(sizeof(DadosParaReimpressaoDoVinculado) == 1211 &&
              alignof(DadosParaReimpressaoDoVinculado) == 1);
static_assert(offsetof(DadosParaReimpressaoDoVinculado, payment) == 2);
static_assert(offsetof(DadosParaReimpressaoDoVinculado, coo) == 175);
static_assert(offsetof(DadosParaReimpressaoDoVinculado, startTime) == 179);
static_assert(offsetof(DadosParaReimpressaoDoVinculado, endTime) == 183);
static_assert(offsetof(DadosParaReimpressaoDoVinculado, text) == 187);
static_assert(offsetof(DadosParaReimpressaoDoVinculado, firstCopyPrinted) == 1209);
static_assert(offsetof(DadosParaReimpressaoDoVinculado, notReprinted) == 1210);

// Continuation of the linked receipt's text, with its own CRC-32.
struct DadosParaReimpressaoDoVinculadoPlus {
  static constexpr unsigned kTextSize = 2044;

  LeU32 crc;  // CRC-32 of `text`
  char text[kTextSize];

  static unsigned& sizeTextInsPlus();

  // Appends what fits, advances sizeTextInsPlus and recomputes the CRC;
  // returns the bytes that did not fit.
  unsigned InsereTexto(const char* text, unsigned n);
  unsigned SizeFree() const;
  std::uint32_t MakeCRC() const;
  bool CheckCRC() const;
};
static_assert(sizeof(DadosParaReimpressaoDoVinculadoPlus) == 2048 &&
              alignof(DadosParaReimpressaoDoVinculadoPlus) == 1);

// The COO and value that a document validation may refer to.
struct ValidationControl {
  std::uint8_t attempts;
  LeU32 coo;
  Financial value;

  void Refresh(std::uint32_t coo, const Financial& value);
  // True when `coo` is the stored, non-zero COO and fewer than 5 attempts ran.
  bool Check(std::uint32_t coo) const;
};
static_assert(sizeof(ValidationControl) == 17 && alignof(ValidationControl) == 1);

}  // namespace teskmfd
