// Fiscal coupon: item sale.
//
// The host's sale commands 9, 56 and 63 only convert themselves, in place,
// into the internal item record 176 and return the Check of 176; only 176
// changes the state and prints, and only 176 reaches the journal.
//
// Item record 176 (length 303; amounts are Financial values):
//   2..50 product code, NUL-terminated   51..251 description, NUL-terminated
//   252 tax slot   253 unit price   265 quantity   277..278 unit (0 = none)
//   279 surcharge   291 discount
//
// Commands 9 and 56: 2..14 code, 15..43 description, 44..45 tax code, then by
// length
//   62: quantity 4 digits (integer), unit price 8, discount percentage 4
//   65: quantity 7 digits (3 decimals), unit price 8, discount percentage 4
//   66: quantity 4 digits (integer), unit price 8, discount value 8
//   69: quantity 7 digits (3 decimals), unit price 8, discount value 8
// with the unit price in 2 decimals under 9 and 3 decimals under 56, and the
// percentage and value in 2 decimals.
// Command 63: 2..3 tax code, 4..12 unit price (3 decimals), 13..19 quantity
// (3 decimals), 20..29 discount, 30..39 surcharge (2 decimals), 62..63 unit,
// from 64 the code and then the description, each NUL-terminated.
//
// Command 62 + '4' (entry 132) keeps a longer description for the next item.
#include <cctype>
#include <cstring>

#include "documents/coupon_helpers.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr std::uint16_t kMaxItems = 999;
constexpr unsigned kItemWindow = 1000;

// Puts a finished item record in place of the host command.
void ReplaceByItemRecord(FiscalCommand& command, const std::uint8_t (&record)[kItemLength]) {
  const unsigned old = command.length;
  std::memcpy(command.buffer, record, kItemLength);
  if (old > kItemLength && old <= kCommandBufferSize) {
    std::memset(command.buffer + kItemLength, 0, old - kItemLength);
  }
  command.length = kItemLength;
}

bool HasLetter(const std::uint8_t* text, unsigned n) {
  for (unsigned i = 0; i < n && text[i] != 0; ++i) {
    if (text[i] >= 'A' && text[i] <= 127) return true;
  }
  return false;
}

}  // namespace

void Fiscal::PrintSimboloGT() { printf("G\n"); }

ProtocolStatus FiscalData::CheckConverted(FiscalCommand& command) {
  const FunctionEntry* entry = SelectEntry(functions(), command);
  if (entry == nullptr) return ProtocolStatus::WrongLength;
  return (this->*(entry->check))(command);
}

// ---- 9 and 56 ---------------------------------------------------------------

ProtocolStatus FiscalData::CheckVendaItem1(FiscalCommand& command) {
  std::uint8_t record[kItemLength] = {};
  record[0] = command.buffer[0];
  record[1] = 176;

  if (!CheckAscii(Text(command, 15), 42)) return ProtocolStatus::InvalidCharacter;
  std::memcpy(record + kItemDescription, command.buffer + 15, 29);
  std::memcpy(record + kItemCode, command.buffer + 2, 13);

  const unsigned char slot = CheckAliPro(Text(command, 44));
  if (slot == 255) return ProtocolStatus::InvalidTaxCode;
  record[kItemSlot] = slot;

  bool integerQuantity;
  bool percentage;
  switch (command.length) {
    case 62: integerQuantity = true; percentage = true; break;
    case 65: integerQuantity = false; percentage = true; break;
    case 66: integerQuantity = true; percentage = false; break;
    case 69: integerQuantity = false; percentage = false; break;
    default: return ProtocolStatus::WrongLength;
  }
  if (!CheckAsciiNum(Text(command, 46), command.length - 46u)) {
    return command.length == 69 ? ProtocolStatus::InvalidParameter : ProtocolStatus::NotDigits;
  }

  unsigned pos = 46;
  Financial quantity;
  if (integerQuantity) {
    quantity = Digits(command, pos, 4);
    quantity *= Financial(10000);
    pos += 4;
  } else {
    quantity = Digits(command, pos, 7);
    quantity *= Financial(10);
    pos += 7;
  }
  Financial price = Digits(command, pos, 8);
  price *= Financial(100);
  if (command.buffer[1] == '8') price /= Financial(10);
  pos += 8;

  Financial discount;
  if (percentage) {
    const Financial rate = Digits(command, pos, 4);
    if (!!rate) discount = (quantity * price) * rate;  // a zero percentage gives no discount
  } else {
    discount = Digits(command, pos, 8);
    discount *= Financial(100);
  }

  std::memcpy(record + kItemUnitPrice, price.bytes, Financial::kBytes);
  std::memcpy(record + kItemQuantity, quantity.bytes, Financial::kBytes);
  std::memcpy(record + kItemDiscount, discount.bytes, Financial::kBytes);
  ReplaceByItemRecord(command, record);
  return CheckConverted(command);
}

// ---- 63 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckVendaItem(FiscalCommand& command) {
  std::uint8_t record[kItemLength] = {};
  record[0] = command.buffer[0];
  record[1] = 176;

  if (!CheckAsciiNum(Text(command, 4), 36)) return ProtocolStatus::NotDigits;
  const unsigned char slot = CheckAliPro(Text(command, 2));
  if (slot == 255) return ProtocolStatus::InvalidTaxCode;
  record[kItemSlot] = slot;

  constexpr unsigned kCodeAt = 64;
  const unsigned codeLength = BoundedLength(command, kCodeAt, kItemCodeMax + 1);
  if (codeLength > kItemCodeMax) return ProtocolStatus::ItemTextTooLong;
  const unsigned descriptionAt = kCodeAt + codeLength + 1;
  const unsigned descriptionLength =
      BoundedLength(command, descriptionAt, kItemDescriptionMax + 1);
  if (descriptionLength > kItemDescriptionMax) return ProtocolStatus::ItemTextTooLong;

  std::memcpy(record + kItemCode, command.buffer + kCodeAt, codeLength);
  std::memcpy(record + kItemDescription, command.buffer + descriptionAt, descriptionLength);
  AsciiFilter(reinterpret_cast<char*>(record + kItemCode), codeLength);
  AsciiFilter(reinterpret_cast<char*>(record + kItemDescription), descriptionLength);

  std::uint8_t unit0 = command.buffer[62];
  std::uint8_t unit1 = command.buffer[63];
  if (unit0 != 0) {
    if (unit0 < 32) unit0 = ' ';
    if (unit1 < 32 && unit1 != 0) unit1 = ' ';
  }
  record[kItemUnit] = unit0;
  record[kItemUnit + 1] = unit1;

  Financial quantity = Digits(command, 13, 7);
  quantity *= Financial(10);
  Financial price = Digits(command, 4, 9);
  price *= Financial(10);
  Financial discount = Digits(command, 20, 10);
  discount *= Financial(100);
  Financial surcharge = Digits(command, 30, 10);
  surcharge *= Financial(100);

  std::memcpy(record + kItemUnitPrice, price.bytes, Financial::kBytes);
  std::memcpy(record + kItemQuantity, quantity.bytes, Financial::kBytes);
  std::memcpy(record + kItemSurcharge, surcharge.bytes, Financial::kBytes);
  std::memcpy(record + kItemDiscount, discount.bytes, Financial::kBytes);
  ReplaceByItemRecord(command, record);
  return CheckConverted(command);
}

// ---- 176 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckVendaDeItemInterna(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (subtotalized && !subtotalFresh) return ProtocolStatus::SubtotalStageOpen;
  if (cupom.itemCount == kMaxItems) return ProtocolStatus::ItemLimitReached;

  const unsigned char slot = command.buffer[kItemSlot];
  // A record read from a damaged journal may name a slot no totalizer has.
  if (slot >= kTaxSlots) return ProtocolStatus::InvalidTaxCode;

  const std::uint8_t* description = command.buffer + kItemDescription;
  if (emissionMode == 'B') {
    if (cupom.itemCount == 0) {
      char head[7] = {};
      for (unsigned i = 0; i < 6; ++i) {
        head[i] = static_cast<char>(std::toupper(description[i]));
      }
      if (std::strcmp(head, "TARIFA") != 0) return ProtocolStatus::FirstTicketItemNotFare;
    } else if (!MaxSTbyCFBilhete(cupom, slot)) {
      return ProtocolStatus::ThirdTaxSituationOnTicket;
    }
  }

  if (!CheckIss(slot)) {
    const unsigned n = BoundedLength(command, kItemCode, kItemCodeMax);
    bool blank = true;
    for (unsigned i = 0; i < n; ++i) blank = blank && command.buffer[kItemCode + i] == ' ';
    if (blank) return ProtocolStatus::ItemWithoutCode;
  }
  if (!HasLetter(description, kItemDescriptionMax)) {
    return ProtocolStatus::DescriptionWithoutLetters;
  }

  const Financial value =
      GetFinancial(command, kItemQuantity) * GetFinancial(command, kItemUnitPrice);
  if (!value) return ProtocolStatus::ZeroItemValue;
  if (GetFinancial(command, kItemSurcharge) >= value) return ProtocolStatus::SurchargeNotBelowItem;
  const Financial discount = GetFinancial(command, kItemDiscount);
  if (!!discount) {
    if (!CheckDescontoISS(slot)) return ProtocolStatus::IssDiscountBlocked;
    if (discount >= value) return ProtocolStatus::DiscountNotBelowItem;
  }

  std::uint8_t* unit = command.buffer + kItemUnit;
  if (unit[0] == ' ' && (unit[1] == 0 || unit[1] == ' ')) unit[0] = unit[1] = 0;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalVendaDeItemInterna(FiscalCommand& command) {
  if (pendingDescription[0] != 0) {
    std::memcpy(command.buffer + kItemDescription, pendingDescription, sizeof pendingDescription);
    std::memset(pendingDescription, 0, sizeof pendingDescription);
  }

  const unsigned char slot = command.buffer[kItemSlot];
  const Financial surcharge = GetFinancial(command, kItemSurcharge);
  const Financial discount = GetFinancial(command, kItemDiscount);
  const Financial gross =
      GetFinancial(command, kItemQuantity) * GetFinancial(command, kItemUnitPrice) + surcharge;
  const Financial net = gross - discount;
  pass().SetFinancial(14, gross);
  pass().SetFinancial(26, net);

  cupom.itemCount = static_cast<std::uint16_t>((cupom.itemCount + 1) % kItemWindow);

  if (slot < kTaxSlots) {
    const bool iss = CheckIss(slot);
    for (TotalizadoresFiscais* t : {&dayTotals, &cupom.totals}) {
      t->partial[slot] += net;
      DiscountOf(*t, iss) += discount;
      SurchargeOf(*t, iss) += surcharge;
      t->gross += gross;
    }
  }
  grandTotal += gross;

  cupom.cancelQueue.Insert(slot, net, discount, surcharge);
  validationControl.Refresh(static_cast<std::uint32_t>(coo), net);

  subtotalFresh = 0;
  subtotalized = 0;
  subtotalDiscount = Financial(0);
  subtotalSurcharge = Financial(0);
  subtotalSurchargeCancelled = Financial(0);
  return true;
}

namespace {

// Tax column of an item line, 10 characters.
void PrintTaxColumn(const FiscalData& data, unsigned char slot) {
  static const char* const kUntaxed[6] = {"   F1     ", "   I1     ", "   N1     ",
                                          "   FS1    ", "   IS1    ", "   NS1    "};
  if (slot >= kSlotF && slot < kTaxSlots) {
    printf("%s", kUntaxed[slot - kSlotF]);
  } else if (slot < kTaxRates) {
    const TaxRate& rate = data.taxRates[slot];
    printf(rate.isIss ? "S%s   " : "T%s   ",
           Fmt(Financial(static_cast<unsigned>(rate.rate)), '%', 6).c_str());
  }
}

}  // namespace

bool FiscalData::PrintVendaDeItemInterna(FiscalCommand& command) {
  // The printable texts are bounded by their fields even in a damaged record.
  command.buffer[kItemCode + kItemCodeMax] = 0;
  command.buffer[kItemDescription + kItemDescriptionMax] = 0;
  char* code = Text(command, kItemCode);
  char* description = Text(command, kItemDescription);
  CleanRightSpaces(description, 0);
  const unsigned d = static_cast<unsigned>(std::strlen(description));

  printf("%.3d ", static_cast<int>(cupom.itemCount));
  const std::uint8_t* unit = command.buffer + kItemUnit;

  if (emissionMode == 'B') {
    if (cupom.itemCount == 1) {
      printf("TARIFA");
      Space(14);
    } else if (d + 4 > 48) {
      printf("%s\n", description);
      Space(24);
    } else {
      printf("%s", description);
      if (d + 4 <= 24) {
        Space(24 - (d + 4));
      } else {
        printf("\n");
        Space(24);
      }
    }
  } else {
    CleanRightSpaces(code, 0);
    const unsigned c = static_cast<unsigned>(std::strlen(code));
    if (c + d + 5 > 48) {
      printf("%s %s\n", code, description);
    } else {
      printf("%s", code);
      Space(leftAlignment ? 1 : 44 - c - d);
      printf("%s", description);
      if (leftAlignment) printf("\n");
    }
    if (unit[0] == 0) {
      printf("  ");
    } else if (unit[1] == 0) {
      printf(" ");
    }
    printf("%s", Fmt(GetFinancial(command, kItemQuantity), 'F', 8).c_str());
    if (unit[0] != 0) printf("%c", unit[0]);
    if (unit[0] != 0 && unit[1] != 0) printf("%c", unit[1]);
    printf(" X %s", Fmt(GetFinancial(command, kItemUnitPrice), 'f', -11).c_str());
  }

  const Financial surcharge = GetFinancial(command, kItemSurcharge);
  const Financial discount = GetFinancial(command, kItemDiscount);
  if (!!surcharge) printf(FI_msgAcrescimoItem, Fmt(surcharge, 'V', 11).c_str());
  if (!!discount) {
    printf(FI_msgDescontoItem,
           Fmt(emissionMode == 'B' ? discount : -discount, 'V', 11).c_str());
    Fiscal::PrintSimboloGT();
    Space(24);
  }
  PrintTaxColumn(*this, command.buffer[kItemSlot]);
  printf("%s", Fmt(pass().GetFinancial(26), 'V', 13).c_str());
  Fiscal::PrintSimboloGT();
  return true;
}

// ---- 62 + '4' -----------------------------------------------------------------

ProtocolStatus FiscalData::CheckAumentaDescricao(FiscalCommand& command) {
  unsigned n = command.length > 3 ? command.length - 3u : 0;
  if (n > kCommandBufferSize - 3) n = kCommandBufferSize - 3;
  if (!CheckAscii(Text(command, 3), n)) return ProtocolStatus::InvalidCharacter;
  for (unsigned i = 0; i < n; ++i) {
    if (command.buffer[3 + i] >= 'A') return ProtocolStatus::Accepted;
  }
  return ProtocolStatus::DescriptionWithoutLetters;
}

bool FiscalData::FiscalAumentaDescricao(FiscalCommand& command) {
  unsigned n = command.length > 3 ? command.length - 3u : 0;
  if (n > kItemDescriptionMax) n = kItemDescriptionMax;
  std::memcpy(pendingDescription, command.buffer + 3, n);
  pendingDescription[n] = 0;
  return true;
}

}  // namespace teskmfd
