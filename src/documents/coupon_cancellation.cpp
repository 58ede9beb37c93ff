// Fiscal coupon: cancellation of items and of the whole coupon.
//
//   31  cancels item 2..5 (four digits) of the open coupon
//   13  cancels the last item: becomes 31 with that item's number
//   14  cancels the open coupon, or the last coupon closed while no other
//       document but its linked receipts followed it (optional buyer fields
//       as in the opening, printed with the cancellation document)
//
// A cancelled amount leaves the slot totals and enters the ISS or ICMS
// cancellation totalizer of the coupon and of the day; the grand total and
// the day's gross sale keep it.
//
// Command 14 leaves in the scratch area: 0 whether the coupon was open,
// 1..12 its net total, 13..24 its ICMS discounts, 25..36 its ISS discounts.
#include <cstring>

#include "documents/coupon_helpers.h"
#include "documents/scratch_layout.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {


unsigned CancelledItem(const FiscalCommand& c) {
  return Ascii2Card16(reinterpret_cast<const char*>(c.buffer + 2), 4);
}

}  // namespace

// ---- 31 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckCancelaItemGenerico(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (!CheckAsciiNum(Text(command, 2), 4)) return ProtocolStatus::NotDigits;
  if (subtotalized) return ProtocolStatus::SubtotalStageOpen;
  return ItemReach(cupom, CancelledItem(command));
}

bool FiscalData::FiscalCancelaItemGenerico(FiscalCommand& command) {
  unsigned char slot;
  Financial net, discount, surcharge;
  const unsigned entry = cupom.cancelQueue.Search(cupom.itemCount, CancelledItem(command), slot,
                                                  net, discount, surcharge);
  cupom.cancelQueue.Clear(entry);
  if (slot < kTaxSlots) {
    const bool iss = CheckIss(slot);
    for (TotalizadoresFiscais* t : {&cupom.totals, &dayTotals}) {
      t->partial[slot] -= net;
      DiscountOf(*t, iss) -= discount;
      SurchargeOf(*t, iss) -= surcharge;
      CancelOf(*t, iss) += net + discount;
    }
  }
  std::memset(static_cast<void*>(&validationControl), 0, sizeof validationControl);
  return true;
}

bool FiscalData::PrintCancelaItemGenerico(FiscalCommand& command) {
  const unsigned item = CancelledItem(command);
  unsigned char slot;
  Financial net, discount, surcharge;
  cupom.cancelQueue.Search(cupom.itemCount, item, slot, net, discount, surcharge);
  printf(FI_msgItemCancelado, static_cast<int>(item), Fmt(-(net + discount), 'V', 29).c_str());
  return true;
}

// ---- 13 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckCancelaItemAnterior(FiscalCommand& command) {
  if (cupom.itemCount == 0) return ProtocolStatus::NoItems;
  command.buffer[1] = 31;
  command.buffer[2] = '0';
  Card162Ascii(Text(command, 3), cupom.itemCount, 3);  // three digits and a NUL
  command.length = 6;
  return CheckConverted(command);
}

// ---- 14 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckCancelamentoDeCupomFiscal(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length > kBuyerEnd) return ProtocolStatus::WrongLength;
  if (couponOpen) return ProtocolStatus::Accepted;
  if (coo != cupom.coo && coo != cupom.coo + cupom.linkedCooCount) {
    return ProtocolStatus::NotLastDocument;
  }
  if (!cupom.totals.TotalLiquido()) return ProtocolStatus::ZeroDocumentTotal;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalCancelamentoDeCupomFiscal(FiscalCommand& command) {
  if (subtotalized) FiscalTotalizaCupomFiscal(command);
  subtotalFresh = 0;

  TotalizadoresFiscais& coupon = cupom.totals;
  pass()[kPassCouponWasOpen] = couponOpen;
  pass().SetFinancial(kPassCouponNet, coupon.TotalLiquido());
  pass().SetFinancial(kPassCouponDiscountIcms, coupon.discountIcms);
  pass().SetFinancial(kPassCouponDiscountIss, coupon.discountIss);

  // The day keeps the coupon's gross sale; everything else of it leaves.
  dayTotals -= coupon;
  dayTotals.gross += coupon.gross;

  for (unsigned s = 0; s < kTaxSlots; ++s) {
    const bool iss = CheckIss(static_cast<unsigned char>(s));
    CancelOf(dayTotals, iss) += coupon.partial[s];
    CancelOf(coupon, iss) += coupon.partial[s];
  }
  for (TotalizadoresFiscais* t : {&dayTotals, &coupon}) {
    t->cancelIcms += coupon.discountIcms;
    t->cancelIss += coupon.discountIss;
  }
  for (Financial& p : coupon.partial) p = Financial(0);
  coupon.discountIcms = Financial(0);
  coupon.discountIss = Financial(0);

  for (unsigned m = 0; m < 20; ++m) dayPayments[m] -= docPayments[m];
  dayPaymentsTotal() -= amountPaid();
  dayChangeTotal() -= change();
  std::memset(static_cast<void*>(docPayments), 0, sizeof docPayments);

  linkedPayments.Clear(static_cast<std::uint32_t>(cupom.coo), cdcPending, *this);
  IncrementCounter4(cfc);

  if (couponOpen) {
    couponOpen = 0;
    closingStarted = 0;
  } else {
    IncrementCounter6(coo);  // the cancellation of a closed coupon is a document of its own
  }

  CalculaTempoEmitindoDocFiscais(command.endTime);
  cupom.lastDocWasCoupon = 0;
  std::memset(static_cast<void*>(&validationControl), 0, sizeof validationControl);
  return true;
}

bool FiscalData::PrintCancelamentoDeCupomFiscal(FiscalCommand& command) {
  if (pass()[kPassCouponWasOpen]) {
    printf("\x1b" "E");
    Center(FI_msgCupomCancelado, '-', 48);
    printf("\x1b" "F");
  } else {
    PrepareBuyerFields(command);
    Cabecalho(command, FI_msgCupomFiscal, coo, ccf, Text(command, kBuyerId),
              Text(command, kBuyerName), Text(command, kBuyerAddress));
    printf("\x1b" "V");
    CenterExpand(FI_msgCupomCancelamento, ' ', 48);
    printf("\x1b" "@");
    printf(FI_msgCancelamentoCupomFiscal, static_cast<int>(cfc));
    printf(FI_msgCooCupomCancelado, static_cast<unsigned long>(cupom.coo));
    printf(FI_msgValorTotalOperacao, currencySymbol[0], currencySymbol[1],
           Fmt(pass().GetFinancial(kPassCouponNet), 'V', 21).c_str());
    printf(FI_msgQuantidadeCCDCancelados, static_cast<int>(cupom.linkedCooCount / 2));
    const Financial icms = pass().GetFinancial(kPassCouponDiscountIcms);
    const Financial iss = pass().GetFinancial(kPassCouponDiscountIss);
    if (!!icms) {
      printf(FI_msgDescIcmsCancelado, currencySymbol[0], currencySymbol[1],
             Fmt(icms, 'V', 18).c_str());
    }
    if (!!iss) {
      printf(FI_msgDescIssCancelado, currencySymbol[0], currencySymbol[1],
             Fmt(iss, 'V', 18).c_str());
    }
  }
  Rodape(command, true);
  return true;
}

}  // namespace teskmfd
