// Information commands that report tax rates, totalizers, the subtotal and
// the COO (26, 27, 29, 30, 87, 88), and the host return path they answer
// through.
//
// Answers, in order (amounts 14 digits, the grand total 18):
//   26  taxRateCount (2), then the 16 rates (4, hundredths of a percent)
//   27  the day's partials of slots 0-15, then I, N, F (17, 18, 16), the
//       first nine non-fiscal totals, withdrawals, supplies, grand total
//   29  the open coupon's net total, with the subtotal surcharges less the
//       discount and the cancelled surcharges once it is subtotalled
//   30  coo (6)
//   87  the 22 partials, the day's ICMS and ISS discounts, surcharges and
//       cancellations, the gross sale, the 28 non-fiscal totals,
//       withdrawals, supplies, non-fiscal cancellations, discounts and
//       surcharges, grand total
//   88  nothing: the data of the last reduction is not answered here
//
// No host is connected, so the answers reach nobody; nothing here changes
// the state or prints.
#include "fiscal/fiscal_context.h"
#include "fiscal/fiscal_data.h"
#include "service/information_commands.h"

namespace teskmfd {

// ---- host return path -----------------------------------------------------

FiscalData::ReturnListener FiscalData::SetReturnListener(ReturnListener listener) {
  ReturnListener& installed = FiscalContext::Current().returnListener;
  const ReturnListener previous = installed;
  installed = listener;
  return previous;
}

void FiscalData::RetornaVariavel(unsigned char type, const void* data, unsigned size,
                                 bool flag) const {
  Retorno value{type, data, size, flag};
  SendInfoVariavel(value, flag);
}

void FiscalData::SendInfoVariavel(Retorno& value, bool flag) const {
  const ReturnListener listener = FiscalContext::Current().returnListener;
  if (listener != nullptr) listener(value, flag);
}

void FiscalData::SendVarInt(unsigned value) const {
  const std::uint8_t low = static_cast<std::uint8_t>(value & 0xFF);
  const std::uint8_t high = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  RetornaVariavel(kRetornoBytes, &low, 1, false);
  RetornaVariavel(kRetornoBytes, &high, 1, false);
}

void FiscalData::RetornoNulo(unsigned) const {}
void FiscalData::RetornoVersaoSB(bool) const {}
void FiscalData::RetornaFlagIT() const {}
void FiscalData::RetornaFlagMFDesconectada() const {}

// ---- tax rates (26) -------------------------------------------------------

bool FiscalData::FiscalRetornoDeAliquotas(FiscalCommand&) {
  Answer a(*this);
  a.Counter(taxRateCount, 2);
  for (const TaxRate& r : taxRates) a.Counter(r.rate, 4);
  return true;
}

// ---- totalizers (27, 87) --------------------------------------------------

bool FiscalData::FiscalRetornoDosTotParciaisCompativel(FiscalCommand&) {
  Answer a(*this);
  for (unsigned s = 0; s < kTaxRates; ++s) a.Amount(dayTotals.partial[s]);
  a.Amount(dayTotals.partial[kSlotI]);
  a.Amount(dayTotals.partial[kSlotN]);
  a.Amount(dayTotals.partial[kSlotF]);
  for (unsigned t = 0; t < 9; ++t) a.Amount(dayNonFiscal.total[t]);
  a.Amount(dayNonFiscal.withdrawals);
  a.Amount(dayNonFiscal.supplies);
  a.Amount(grandTotal, Answer::kGrandTotalWidth);
  return true;
}

bool FiscalData::FiscalRetornoDosTotalizadoresParciais(FiscalCommand&) {
  Answer a(*this);
  for (const Financial& p : dayTotals.partial) a.Amount(p);
  for (const Financial* v : {&dayTotals.discountIcms, &dayTotals.discountIss,
                             &dayTotals.surchargeIcms, &dayTotals.surchargeIss,
                             &dayTotals.cancelIcms, &dayTotals.cancelIss, &dayTotals.gross}) {
    a.Amount(*v);
  }
  for (const Financial& t : dayNonFiscal.total) a.Amount(t);
  for (const Financial* v : {&dayNonFiscal.withdrawals, &dayNonFiscal.supplies,
                             &dayNonFiscal.cancelNf, &dayNonFiscal.discountNf,
                             &dayNonFiscal.surchargeNf}) {
    a.Amount(*v);
  }
  a.Amount(grandTotal, Answer::kGrandTotalWidth);
  return true;
}

// ---- subtotal and COO (29, 30) --------------------------------------------

bool FiscalData::FiscalRetornoDoSubtotal(FiscalCommand&) {
  Financial subtotal = cupom.totals.TotalLiquido();
  if (subtotalized) {
    subtotal += subtotalSurcharge;
    subtotal -= subtotalDiscount;
    subtotal -= subtotalSurchargeCancelled;
  }
  Answer a(*this);
  a.Amount(subtotal);
  return true;
}

bool FiscalData::FiscalRetornoDoNumeroDoCupom(FiscalCommand&) {
  Answer a(*this);
  a.Counter(coo, 6);
  return true;
}

// ---- last reduction (88) --------------------------------------------------

bool FiscalData::FiscalLeituraDosDadosDaUltimaReducao(FiscalCommand&) { return true; }

}  // namespace teskmfd
