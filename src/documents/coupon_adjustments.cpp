// Fiscal coupon: surcharges and discounts on items and on the subtotal.
//
//   93   late surcharge ('A') or discount ('D') on an item: length 10 with
//        3..5 item number and 6..9 a percentage (2 decimals), length 14 with
//        3..5 item number and 6..13 a value (2 decimals)
//   114  cancellation of an item's surcharge or discount: 2 letter, 3..5 item
//   104  surcharge or discount on the subtotal: length 7 ('A'/'D', 3..6 a
//        percentage of the net total) or 17 ('a'/'d', 3..16 a value)
//   105  cancellation of the subtotal's surcharge or discount: 2 letter
//        (also entry 109, the same for a non-fiscal receipt)
//
// Item adjustments move the slot's total and the ISS or ICMS surcharge,
// discount and cancellation totalizers of the coupon and of the day at once.
// Subtotal adjustments are only recorded (subtotalSurcharge,
// subtotalSurchargeCancelled, subtotalDiscount); command 106 posts them.
//
// The Fiscal handlers leave for their Print handlers, in the scratch area:
//   93, 114: 0 the letter, 1..2 the item number, 3..14 the percentage,
//            15..26 the amount
//   104:     0 whether the subtotal had no adjustment yet
//   105:     0 the letter, 1..12 the amount cancelled
#include <cctype>
#include <cstring>

#include "documents/adjustments.h"
#include "documents/coupon_helpers.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kPassLetter = 0, kPassItem = 1, kPassRate = 3, kPassAmount = 15;
constexpr unsigned kPassItemSize = 27;

const char kMsgItemSurchargeRate[] = "Acr\x82scimo item %.3d  %s %s";
const char kMsgItemDiscountRate[] = "Desconto item %.3d  %s %s\n";
const char kMsgItemSurcharge[] = "Acr\x82scimo item %.3d  %s";
const char kMsgItemDiscount[] = "Desconto item %.3d  %s\n";
const char kMsgCancelItemSurcharge[] = "Cancelamento Acr\x82scimo item %.3d  %s\n";
const char kMsgCancelItemDiscount[] = "Cancelamento Desconto item %.3d  %s\n";
const char kMsgSubtotalSurchargeRate[] = "acr\x82scimo %s           %s";
const char kMsgSubtotalDiscountRate[] = "desconto %s            %s\n";
const char kMsgSubtotalIcmsDiscountRate[] = "DESCONTO-ICMS %s       %s\n";
const char kMsgSubtotalIcmsDiscount[] = "DESCONTO-ICMS                %s\n";
const char kMsgCancelSubtotalSurcharge[] = "cancelamento de acr\x82scimo  %s\n";
const char kMsgCancelSubtotalDiscount[] = "cancelamento de desconto   %s\n";

unsigned ItemNumber(const FiscalCommand& c) {
  return Ascii2Card16(reinterpret_cast<const char*>(c.buffer + 3), 3);
}

}  // namespace

// ---- 93 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckAcrescimoOuDescontoEmItemPosterior(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length != 10 && command.length != 14) return ProtocolStatus::WrongLength;
  if (subtotalized) return ProtocolStatus::SubtotalStageOpen;
  const std::uint8_t letter = command.buffer[2];
  if (letter != 'A' && letter != 'D') return ProtocolStatus::InvalidAdjustment;
  if (command.length == 10) {
    if (!CheckAsciiNum(Text(command, 3), 7)) return ProtocolStatus::NotDigits;
    if (!Digits(command, 6, 4)) return ProtocolStatus::InvalidAdjustment;
  } else if (!CheckAsciiNum(Text(command, 3), 11)) {
    return ProtocolStatus::NotDigits;
  }

  const unsigned item = ItemNumber(command);
  if (const auto status = ItemReach(cupom, item); status != ProtocolStatus::Accepted) return status;
  unsigned char slot;
  Financial net, discount, surcharge;
  cupom.cancelQueue.Search(cupom.itemCount, item, slot, net, discount, surcharge);
  if (letter == 'A' && !!surcharge) return ProtocolStatus::ItemHasSurcharge;
  if (letter == 'D' && !!discount) return ProtocolStatus::ItemHasDiscount;

  if (command.length == 14) {
    Financial value = Digits(command, 6, 8);
    value *= Financial(100);
    if (value >= net) return ProtocolStatus::ItemAdjustmentNotBelowItem;
    if (!value) return ProtocolStatus::InvalidAdjustment;
  }
  if (letter == 'D' && !CheckDescontoISS(slot)) return ProtocolStatus::IssDiscountBlocked;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalAcrescimoOuDescontoEmItemPosterior(FiscalCommand& command) {
  pass().Clear(0, kPassItemSize);
  const std::uint8_t letter = command.buffer[2];
  const unsigned item = ItemNumber(command);
  pass()[kPassLetter] = letter;
  pass().SetU16(kPassItem, static_cast<std::uint16_t>(item));

  unsigned char slot;
  Financial net, discount, surcharge;
  const unsigned entry =
      cupom.cancelQueue.Search(cupom.itemCount, item, slot, net, discount, surcharge);

  Financial amount;
  if (command.length == 10) {
    const Financial rate = Digits(command, 6, 4);
    pass().SetFinancial(kPassRate, rate);
    amount = rate * net;
  } else {
    amount = Digits(command, 6, 8);
    amount *= Financial(100);
  }
  pass().SetFinancial(kPassAmount, amount);

  if (slot < kTaxSlots) {
    const bool iss = CheckIss(slot);
    for (TotalizadoresFiscais* t : {&cupom.totals, &dayTotals}) {
      if (letter == 'A') {
        t->partial[slot] += amount;
        SurchargeOf(*t, iss) += amount;
        t->gross += amount;
      } else {
        t->partial[slot] -= amount;
        DiscountOf(*t, iss) += amount;
      }
    }
  }
  if (letter == 'A') {
    grandTotal += amount;
    net += amount;
  } else {
    net -= amount;
  }

  cupom.cancelQueue.InsertAD(entry, letter, net, amount);
  validationControl.Refresh(static_cast<std::uint32_t>(coo), amount);
  return true;
}

bool FiscalData::PrintAcrescimoOuDescontoEmItemPosterior(FiscalCommand& command) {
  const int item = pass().GetU16(kPassItem);
  const Financial amount = pass().GetFinancial(kPassAmount);
  const bool surcharge = pass()[kPassLetter] == 'A';
  if (command.length == 10) {
    const Fmt rate(pass().GetFinancial(kPassRate), '%', 6);
    if (surcharge) {
      printf(kMsgItemSurchargeRate, item, rate.c_str(), Fmt(amount, '+', 20).c_str());
      Fiscal::PrintSimboloGT();
    } else {
      printf(kMsgItemDiscountRate, item, rate.c_str(), Fmt(-amount, '.', 21).c_str());
    }
  } else if (surcharge) {
    printf(kMsgItemSurcharge, item, Fmt(amount, '+', 27).c_str());
    Fiscal::PrintSimboloGT();
  } else {
    printf(kMsgItemDiscount, item, Fmt(-amount, '.', 28).c_str());
  }
  return true;
}

// ---- 114 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckCancelaAcrescimoOuDescontoEmItem(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  return CheckAdjustmentCancel(
      *this, command, cupom.itemCount,
      [this](unsigned item, Financial& surcharge, Financial& discount) {
        if (const auto status = ItemReach(cupom, item); status != ProtocolStatus::Accepted) {
          return status;
        }
        unsigned char slot;
        Financial net;
        cupom.cancelQueue.Search(cupom.itemCount, item, slot, net, discount, surcharge);
        return ProtocolStatus::Accepted;
      });
}

bool FiscalData::FiscalCancelaAcrescimoOuDescontoEmItem(FiscalCommand& command) {
  pass().Clear(0, kPassItemSize);
  const std::uint8_t letter = static_cast<std::uint8_t>(std::toupper(command.buffer[2]));
  const unsigned item = ItemNumber(command);
  pass()[kPassLetter] = letter;
  pass().SetU16(kPassItem, static_cast<std::uint16_t>(item));

  unsigned char slot;
  Financial net, discount, surcharge;
  const unsigned entry =
      cupom.cancelQueue.Search(cupom.itemCount, item, slot, net, discount, surcharge);
  const Financial amount = letter == 'A' ? surcharge : discount;
  pass().SetFinancial(kPassAmount, amount);

  if (slot < kTaxSlots) {
    const bool iss = CheckIss(slot);
    for (TotalizadoresFiscais* t : {&cupom.totals, &dayTotals}) {
      if (letter == 'A') {
        t->partial[slot] -= amount;
        SurchargeOf(*t, iss) -= amount;
        CancelOf(*t, iss) += amount;
      } else {
        t->partial[slot] += amount;
        DiscountOf(*t, iss) -= amount;
      }
    }
  }
  if (letter == 'A') {
    net -= amount;
  } else {
    net += amount;
  }

  cupom.cancelQueue.InsertAD(entry, letter, net, Financial(0));
  std::memset(static_cast<void*>(&validationControl), 0, sizeof validationControl);
  return true;
}

bool FiscalData::PrintCancelaAcrescimoOuDescontoEmItem(FiscalCommand&) {
  const int item = pass().GetU16(kPassItem);
  const Financial amount = pass().GetFinancial(kPassAmount);
  if (pass()[kPassLetter] == 'A') {
    printf(kMsgCancelItemSurcharge, item, Fmt(-amount, '.', 14).c_str());
  } else {
    printf(kMsgCancelItemDiscount, item, Fmt(amount, '.', 15).c_str());
  }
  return true;
}

// ---- 104 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckAcrescimoDescontoEmSubtotal(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (!subtotalized) return ProtocolStatus::SubtotalStageNotOpen;
  const Financial net = cupom.totals.TotalLiquido();
  SubtotalAdjustment adj;
  if (const auto status =
          ReadSubtotalAdjustment(*this, command, net, ProtocolStatus::InvalidAdjustment, adj);
      status != ProtocolStatus::Accepted) {
    return status;
  }

  const Financial discount = adj.surcharge ? Financial(0) : adj.amount;
  const Financial surcharge = adj.surcharge ? adj.amount : Financial(0);
  if (discount >= net) return ProtocolStatus::AdjustmentNotBelowTotal;
  // Unlike the closing's own check, this one also holds for a surcharge (a
  // discount of 0): with ISS discounts blocked, a coupon of ISS items only
  // takes no adjustment on its subtotal.
  if (issDiscountBlocked && discount >= net - cupom.totals.TotalISSLiquido(*this)) {
    return ProtocolStatus::DiscountOverIcmsPart;
  }
  if (surcharge >= net) return ProtocolStatus::AdjustmentNotBelowTotal;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalAcrescimoDescontoEmSubtotal(FiscalCommand& command) {
  SubtotalAdjustment adj;
  ReadSubtotalAdjustment(*this, command, cupom.totals.TotalLiquido(),
                         ProtocolStatus::InvalidAdjustment, adj);
  RecordSubtotalAdjustment(*this, adj);
  return true;
}

bool FiscalData::PrintAcrescimoDescontoEmSubtotal(FiscalCommand& command) {
  const bool newVersion = VersionHigherOrEqualThan("010002");
  const Financial net = cupom.totals.TotalLiquido();
  if (pass()[0] && newVersion) {
    printf("%s", FI_msgTracoTotalizacao);
    printf(FI_msgSubtotal, currencySymbol[0], currencySymbol[1], Fmt(net, '.', 18).c_str());
  }
  const bool icmsOnly = newVersion && issDiscountBlocked;
  const std::uint8_t letter = command.buffer[2];
  if (command.length == 7) {
    const Financial rate = Digits(command, 3, 4);
    const Fmt rateText(rate, '%', 6);
    if (letter == 'D') {
      printf(icmsOnly ? kMsgSubtotalIcmsDiscountRate : kMsgSubtotalDiscountRate, rateText.c_str(),
             Fmt(-subtotalDiscount, '.', 20).c_str());
    } else {
      printf(kMsgSubtotalSurchargeRate, rateText.c_str(), Fmt(net * rate, '+', 20).c_str());
      Fiscal::PrintSimboloGT();
    }
  } else if (command.length == 17) {
    if (letter == 'd') {
      printf(icmsOnly ? kMsgSubtotalIcmsDiscount : FI_msgDescontoSubtotal,
             Fmt(-subtotalDiscount, '.', 18).c_str());
    } else {
      Financial value = Digits(command, 3, 14);
      value *= Financial(100);
      printf(FI_msgAcrescimoSubtotal, Fmt(value, '.', 18).c_str());
      Fiscal::PrintSimboloGT();
    }
  }
  return true;
}

// ---- 105 / 109 ------------------------------------------------------------------

ProtocolStatus FiscalData::CheckCancelamentoAcrescimoDescontoEmSubtotal(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length != 3) return ProtocolStatus::WrongLength;
  if (!subtotalized) return ProtocolStatus::SubtotalStageNotOpen;
  const int letter = std::toupper(command.buffer[2]);
  if (letter != 'A' && letter != 'D') return ProtocolStatus::InvalidParameter;
  if (letter == 'A' && !(subtotalSurcharge - subtotalSurchargeCancelled)) {
    return ProtocolStatus::NoSubtotalAdjustmentToCancel;
  }
  if (letter == 'D' && !subtotalDiscount) return ProtocolStatus::NoSubtotalAdjustmentToCancel;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalCancelamentoAcrescimoDescontoEmSubtotal(FiscalCommand& command) {
  const std::uint8_t letter = static_cast<std::uint8_t>(std::toupper(command.buffer[2]));
  pass()[0] = letter;
  if (letter == 'A') {
    const Financial inForce = subtotalSurcharge - subtotalSurchargeCancelled;
    pass().SetFinancial(1, inForce);
    subtotalSurchargeCancelled += inForce;
  } else {
    pass().SetFinancial(1, subtotalDiscount);
    subtotalDiscount = Financial(0);
  }
  std::memset(static_cast<void*>(&validationControl), 0, sizeof validationControl);
  return true;
}

bool FiscalData::PrintCancelamentoAcrescimoDescontoEmSubtotal(FiscalCommand&) {
  const Financial amount = pass().GetFinancial(1);
  if (pass()[0] == 'A') {
    printf(kMsgCancelSubtotalSurcharge, Fmt(-amount, '.', 20).c_str());
  } else {
    printf(kMsgCancelSubtotalDiscount, Fmt(amount, '+', 20).c_str());
  }
  return true;
}

}  // namespace teskmfd
