// Non-fiscal receipt: cancellation of an operation and late adjustments on it.
//
// They work like the coupon's item commands (31, 93, 114) on the operations of
// the open receipt, which the item queue keeps (slot = totalizer number).  The
// amounts move between the operation's totalizer and the non-fiscal discount,
// surcharge and cancellation totalizers, in the receipt's totals and in the
// day's.  Withdrawal and supply operations take no adjustment.
//
// Parameters:
//   116  2..5 operation number (4 digits)
//   117  2 'A' (surcharge) or 'D' (discount), 3..5 operation number; length 10:
//        6..9 a percentage (4 digits, 2 decimals) of the operation's value;
//        length 14: 6..13 a value (8 digits, 2 decimals)
//   118  2 'A' or 'D' (either case), 3..5 operation number
//
// Scratch area: 116: 0..1 operation number, 2..13 the amount cancelled.
// 117, 118: 0 the letter, 1..2 operation number, 3..14 the percentage (117),
// 15..26 the amount.
#include <cctype>
#include <cstring>

#include "documents/adjustments.h"
#include "documents/coupon_helpers.h"
#include "documents/nonfiscal_helpers.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kPassLetter = 0, kPassItem = 1, kPassRate = 3, kPassAmount = 15;
constexpr unsigned kPassCancelItem = 0, kPassCancelAmount = 2;

// An operation of the open receipt, as the item queue holds it.
struct Operation {
  unsigned position = 0;
  unsigned char slot = 0;
  Financial value;
  Financial discount;
  Financial surcharge;
};

Operation FindOperation(const FiscalData& d, unsigned item) {
  Operation op;
  op.position = d.cupom.cancelQueue.Search(d.cnf.itemCount, item, op.slot, op.value, op.discount,
                                           op.surcharge);
  return op;
}

// Whether operation `item` can still be reached: 114 beyond the last 300
// operations or never registered, 115 cancelled (or naming no totalizer).
ProtocolStatus OperationReach(const FiscalData& d, unsigned item) {
  const unsigned n = d.cnf.itemCount;
  if (n - item >= FilaParaCancelamentoTotalDeItem::kEntries || n < item) {
    return ProtocolStatus::ItemOutOfReach;
  }
  if (!d.cupom.cancelQueue.Check(n, item)) return ProtocolStatus::ItemCancelledOrAbsent;
  return FindOperation(d, item).slot < kNonFiscalSlots ? ProtocolStatus::Accepted
                                                       : ProtocolStatus::ItemCancelledOrAbsent;
}

unsigned ItemNumber(const FiscalCommand& c, unsigned digits) {
  return Ascii2Card16(reinterpret_cast<const char*>(c.buffer + (digits == 4 ? 2 : 3)),
                      static_cast<char>(digits));
}

void ZeroValidation(ValidationControl& v) {
  std::memset(static_cast<void*>(&v), 0, sizeof v);
}

}  // namespace

// ---- 116 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckCancelaItemNaoFiscal(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (!CheckAsciiNum(Text(command, 2), 4)) return ProtocolStatus::NotDigits;
  if (subtotalized) return ProtocolStatus::SubtotalStageOpen;
  return OperationReach(*this, ItemNumber(command, 4));
}

bool FiscalData::FiscalCancelaItemNaoFiscal(FiscalCommand& command) {
  const unsigned item = ItemNumber(command, 4);
  const Operation op = FindOperation(*this, item);
  if (op.slot >= kNonFiscalSlots) return true;
  cupom.cancelQueue.Clear(op.position);

  TotalizadoresNF* const both[2] = {&dayNonFiscal, &cnf.totals};
  for (TotalizadoresNF* t : both) {
    OperationTotal(*t, op.slot) -= op.value;
    t->discountNf -= op.discount;
    t->surchargeNf -= op.surcharge;
    t->cancelNf += op.value + op.discount;
  }
  pass().SetU16(kPassCancelItem, static_cast<std::uint16_t>(item));
  pass().SetFinancial(kPassCancelAmount, op.value + op.discount);
  ZeroValidation(validationControl);
  return true;
}

bool FiscalData::PrintCancelaItemNaoFiscal(FiscalCommand&) {
  printf(msg_cup_006, static_cast<int>(pass().GetU16(kPassCancelItem)),
         Fmt(-pass().GetFinancial(kPassCancelAmount), 'V', 30).c_str());
  return true;
}

// ---- 117 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command) {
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
  const unsigned item = ItemNumber(command, 3);
  if (const auto status = OperationReach(*this, item); status != ProtocolStatus::Accepted) {
    return status;
  }
  const Operation op = FindOperation(*this, item);
  if (op.slot > kNonFiscalTotals - 1) return ProtocolStatus::AdjustmentOnWithdrawalOperation;
  if (letter == 'A' && !!op.surcharge) return ProtocolStatus::ItemHasSurcharge;
  if (letter == 'D' && !!op.discount) return ProtocolStatus::ItemHasDiscount;
  if (command.length == 14) {
    Financial value = Digits(command, 6, 8);
    value *= Financial(100);
    if (value >= op.value) return ProtocolStatus::ItemAdjustmentNotBelowItem;
    if (!value) return ProtocolStatus::InvalidAdjustment;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command) {
  pass().Clear(0, 27);
  const std::uint8_t letter = command.buffer[2];
  const unsigned item = ItemNumber(command, 3);
  pass()[kPassLetter] = letter;
  pass().SetU16(kPassItem, static_cast<std::uint16_t>(item));
  Operation op = FindOperation(*this, item);
  if (op.slot >= kNonFiscalTotals) return true;

  Financial amount;
  if (command.length == 10) {
    const Financial rate = Digits(command, 6, 4);
    pass().SetFinancial(kPassRate, rate);
    amount = rate * op.value;
  } else {
    amount = Digits(command, 6, 8);
    amount *= Financial(100);
  }
  pass().SetFinancial(kPassAmount, amount);

  TotalizadoresNF* const both[2] = {&dayNonFiscal, &cnf.totals};
  for (TotalizadoresNF* t : both) {
    if (letter == 'A') {
      t->total[op.slot] += amount;
      t->surchargeNf += amount;
    } else {
      t->total[op.slot] -= amount;
      t->discountNf += amount;
    }
  }
  if (letter == 'A') {
    op.value += amount;
  } else {
    op.value -= amount;
  }
  cupom.cancelQueue.InsertAD(op.position, letter, op.value, amount);
  validationControl.Refresh(static_cast<std::uint32_t>(coo), amount);
  return true;
}

bool FiscalData::PrintAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand&) {
  const int item = pass().GetU16(kPassItem);
  const Financial rate = pass().GetFinancial(kPassRate);
  const Financial amount = pass().GetFinancial(kPassAmount);
  const bool surcharge = pass()[kPassLetter] == 'A';
  if (!!rate) {
    const Fmt rateText(rate, '%', 6);
    if (surcharge) {
      printf(msg_cup_038, item, rateText.c_str(), Fmt(amount, '+', 21).c_str());
      printf("\n");
    } else {
      printf(msg_cup_039, item, rateText.c_str(), Fmt(-amount, '.', 21).c_str());
    }
  } else if (surcharge) {
    printf(msg_cup_040, item, Fmt(amount, '+', 23).c_str());
    printf("\n");
  } else {
    printf(msg_cup_041, item, Fmt(-amount, '.', 23).c_str());
  }
  return true;
}

// ---- 118 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckCancelaAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  return CheckAdjustmentCancel(
      *this, command, cnf.itemCount,
      [this](unsigned item, Financial& surcharge, Financial& discount) {
        if (const auto status = OperationReach(*this, item); status != ProtocolStatus::Accepted) {
          return status;
        }
        const Operation op = FindOperation(*this, item);
        if (op.slot > kNonFiscalTotals - 1) {
          return ProtocolStatus::AdjustmentCancelOnWithdrawalOperation;
        }
        surcharge = op.surcharge;
        discount = op.discount;
        return ProtocolStatus::Accepted;
      });
}

bool FiscalData::FiscalCancelaAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command) {
  pass().Clear(0, 27);
  const std::uint8_t letter = static_cast<std::uint8_t>(std::toupper(command.buffer[2]));
  const unsigned item = ItemNumber(command, 3);
  pass()[kPassLetter] = letter;
  pass().SetU16(kPassItem, static_cast<std::uint16_t>(item));
  Operation op = FindOperation(*this, item);
  if (op.slot >= kNonFiscalTotals) return true;

  const Financial amount = letter == 'A' ? op.surcharge : op.discount;
  pass().SetFinancial(kPassAmount, amount);
  TotalizadoresNF* const both[2] = {&dayNonFiscal, &cnf.totals};
  for (TotalizadoresNF* t : both) {
    if (letter == 'A') {
      t->total[op.slot] -= amount;
      t->surchargeNf -= amount;
      t->cancelNf += amount;
    } else {
      t->total[op.slot] += amount;
      t->discountNf -= amount;
    }
  }
  if (letter == 'A') {
    op.value -= amount;
  } else {
    op.value += amount;
  }
  cupom.cancelQueue.InsertAD(op.position, letter, op.value, Financial(0));
  ZeroValidation(validationControl);
  return true;
}

bool FiscalData::PrintCancelaAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand&) {
  const int item = pass().GetU16(kPassItem);
  const Financial amount = pass().GetFinancial(kPassAmount);
  if (pass()[kPassLetter] == 'A') {
    printf(msg_cup_044, item, Fmt(-amount, '.', 17).c_str());
  } else {
    printf(msg_cup_045, item, Fmt(amount, '.', 17).c_str());
  }
  return true;
}

}  // namespace teskmfd
