// Non-fiscal receipt ("COMPROVANTE NÃO-FISCAL"): opening, operations,
// totalization and cancellation.
//
// A receipt records money received or paid out that is not a sale: operations
// on the programmable non-fiscal totalizers, or one withdrawal (Sangria) or
// supply (Suprimento); the first operation decides which kind it is.
//   77 open -> 78 operations (116, 117, 118 on them) -> totalization, in one
//   step (79, converted to the internal 185) or stepwise (107 subtotal, 108 and
//   109 adjustments, 110) -> payments (178) -> closing (34).
// 81 cancels the open receipt, or the last one while only linked receipts
// that were reversed followed it.
//
// Parameters:
//   77, 81  optional buyer fields: 2..30 CNPJ/CPF, 31..60 name, 61..140 address
//   78      2..3 totalizer (01..30), 4..17 amount (14 digits, 2 decimals)
//   79      as the coupon's 32: 7 'A'/'D' and a percentage (4 digits, 2
//           decimals), 11 two percentages (surcharge, discount) from byte 3,
//           17 'a'/'d' and a value, 31 two values
//   108     7 'A'/'D' and a percentage, 17 'a'/'d' and a value
// Record 185 (length 50) has the layout of record 177 with only the surcharge
// (2..13) and the discount (14..25) filled.
//
// Scratch area: 77: 0 whether buyer data came.  108: 0 whether it was the
// first adjustment after the subtotal.  81: 0 whether the receipt was open,
// 1..12 its total, 13..24 its discount totalizer, 25..360 its 28 totals,
// 361..372 its withdrawal, 373..384 its supply.
#include <cstring>

#include "documents/adjustments.h"
#include "documents/coupon_helpers.h"
#include "documents/nonfiscal_helpers.h"
#include "documents/scratch_layout.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kInternalClosing = 185;
constexpr unsigned kOperationLength = 18;


const char kMsgOperation[] = "%.3d  %.19s %.4d %s\n";
const char kMsgWithdrawal[] = "%.3d  SANGRIA             %.4d %s\n";
const char kMsgSupply[] = "%.3d  SUPRIMENTO          %.4d %s\n";
const char kMsgSurchargeRate[] = "acr\x82scimo %s           %s\n";  // acréscimo
const char kMsgDiscountRate[] = "desconto %s            %s\n";
const char kMsgOperationValue[] = "Valor da Opera\x87\xC6o %c%c$ %s\n";  // Operação

void ZeroValidation(ValidationControl& v) {
  std::memset(static_cast<void*>(&v), 0, sizeof v);
}

void ZeroSubtotal(FiscalData& d) {
  d.subtotalized = 0;
  d.subtotalDiscount = 0;
  d.subtotalSurcharge = 0;
  d.subtotalSurchargeCancelled = 0;
}

// The totalizer number (0..29) of an operation command, from its two digits.
unsigned OperationTotalizer(const FiscalCommand& c) {
  return static_cast<unsigned>(Ascii2Byte(reinterpret_cast<const char*>(c.buffer + 2))) - 1u;
}

Financial OperationAmount(const FiscalCommand& c) {
  Financial v = Digits(c, 4, 14);
  v *= Financial(100);
  return v;
}

}  // namespace

// ---- 77 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckAbreComprovanteNaoFiscal(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length > kBuyerEnd) return ProtocolStatus::WrongLength;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalAbreComprovanteNaoFiscal(FiscalCommand& command) {
  pass()[0] = command.length > 2;
  IncrementCounter6(coo);
  IncrementCounter6(gnf);
  cnfOpen = 1;
  dayHasMovement = 1;
  std::memset(static_cast<void*>(&cupom), 0, sizeof cupom);
  std::memset(static_cast<void*>(&cnf), 0, sizeof cnf);
  std::memset(static_cast<void*>(docPayments), 0, sizeof docPayments);
  cnf.coo = static_cast<std::uint32_t>(coo);
  cnf.gnf = static_cast<std::uint32_t>(gnf);
  AtualizaDataDoMovimento(command.startTime);
  ZeroSubtotal(*this);
  subtotalFresh = 0;
  return true;
}

bool FiscalData::PrintAbreComprovanteNaoFiscal(FiscalCommand& command) {
  PrepareBuyerFields(command);
  Cabecalho(command, FI_msgComprNaoFis, coo, static_cast<long>(gnf), 0, Text(command, kBuyerId),
            Text(command, kBuyerName), Text(command, kBuyerAddress));
  return true;
}

// ---- 78 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckEfetuaRecebimentoNaoFiscal(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (subtotalized && !subtotalFresh) return ProtocolStatus::SubtotalStageOpen;
  if (command.length != kOperationLength) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Text(command, 2), 16)) return ProtocolStatus::NotDigits;
  const unsigned number = Ascii2Byte(Text(command, 2));
  if (number == 0 || number > kNonFiscalSlots) return ProtocolStatus::TotalizerOutOfRange;
  const unsigned t = number - 1;
  const bool withdrawalOrSupply = t >= kSangria;
  if ((withdrawalOrSupply && cnf.itemCount != 0) || HoldsWithdrawalOrSupply(cnf)) {
    return ProtocolStatus::WithdrawalMixedWithOperations;
  }
  if (!withdrawalOrSupply && nonFiscalNames[t][0] == 0) {
    return ProtocolStatus::TotalizerNotProgrammed;
  }
  if (!OperationAmount(command)) return ProtocolStatus::ZeroOperationAmount;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalEfetuaRecebimentoNaoFiscal(FiscalCommand& command) {
  const unsigned t = OperationTotalizer(command);
  if (t >= kNonFiscalSlots) return true;
  const Financial v = OperationAmount(command);

  OperationTotal(dayNonFiscal, t) += v;
  OperationTotal(cnf.totals, t) += v;
  cnf.totals.receiptTotal += v;

  IncrementCounter4(con[t]);
  IncrementCounter4(cnf.itemsPerTotalizer[t]);
  IncrementCounter4(cnf.itemCount);

  validationControl.Refresh(static_cast<std::uint32_t>(coo), v);
  cupom.cancelQueue.Insert(static_cast<unsigned char>(t), v, Financial(0), Financial(0));

  subtotalFresh = 0;
  ZeroSubtotal(*this);
  return true;
}

bool FiscalData::PrintEfetuaRecebimentoNaoFiscal(FiscalCommand& command) {
  const unsigned t = OperationTotalizer(command);
  if (t >= kNonFiscalSlots) return true;
  const Fmt amount(OperationAmount(command), 'V', 18);
  const int item = cnf.itemCount;
  const int count = con[t];
  if (t == kSangria) {
    printf(kMsgWithdrawal, item, count, amount.c_str());
  } else if (t == kSuprimento) {
    printf(kMsgSupply, item, count, amount.c_str());
  } else {
    printf(kMsgOperation, item, nonFiscalNames[t], count, amount.c_str());
  }
  return true;
}

// ---- 79 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckIniciaFechamentoNF(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  // The replay accepts what the printer accepted, a subtotal stage included.
  if (RunsInPrinter() && subtotalized) return ProtocolStatus::SubtotalStageOpen;
  if (cnf.itemCount == 0) return ProtocolStatus::NoOperations;

  const Financial net = cnf.totals.TotalLiquido();
  const std::uint8_t selector = command.buffer[2];
  Financial surcharge, discount;
  switch (command.length) {
    case 7: {
      if (selector != 'A' && selector != 'D') return ProtocolStatus::InvalidReceiptAdjustment;
      if (!CheckAsciiNum(Text(command, 3), 4)) return ProtocolStatus::NotDigits;
      (selector == 'A' ? surcharge : discount) = net * Digits(command, 3, 4);
      break;
    }
    case 11:
      if (!CheckAsciiNum(Text(command, 3), 8)) return ProtocolStatus::NotDigits;
      surcharge = net * Digits(command, 3, 4);
      discount = net * Digits(command, 7, 4);
      break;
    case 17: {
      if (selector != 'a' && selector != 'd') return ProtocolStatus::InvalidReceiptAdjustment;
      if (!CheckAsciiNum(Text(command, 3), 14)) return ProtocolStatus::NotDigits;
      Financial value = Digits(command, 3, 14);
      value *= Financial(100);
      (selector == 'a' ? surcharge : discount) = value;
      break;
    }
    case 31:
      if (!CheckAsciiNum(Text(command, 3), 28)) return ProtocolStatus::NotDigits;
      surcharge = Digits(command, 3, 14);
      surcharge *= Financial(100);
      discount = Digits(command, 17, 14);
      discount *= Financial(100);
      break;
    default:
      return ProtocolStatus::WrongLength;
  }
  if (HoldsWithdrawalOrSupply(cnf) && (!!surcharge || !!discount)) {
    return ProtocolStatus::AdjustmentOnWithdrawalReceipt;
  }

  const std::uint8_t lead = command.buffer[0];
  std::memset(command.buffer, 0, kTotalLength);
  command.buffer[0] = lead;
  command.buffer[1] = kInternalClosing;
  SetFinancial(command, kTotalSurcharge, surcharge);
  SetFinancial(command, kTotalDiscount, discount);
  command.length = kTotalLength;
  return CheckConverted(command);
}

// ---- 185 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckIniciaFechamentoNFInterno(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  const Financial net = cnf.totals.TotalLiquido();
  if (GetFinancial(command, kTotalDiscount) >= net) {
    return ProtocolStatus::ReceiptAdjustmentNotBelowTotal;
  }
  if (GetFinancial(command, kTotalSurcharge) >= net) {
    return ProtocolStatus::ReceiptAdjustmentNotBelowTotal;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalIniciaFechamentoNFInterno(FiscalCommand& command) {
  pass().Clear(0, 4);
  closingStarted = 1;

  const Financial surcharge = GetFinancial(command, kTotalSurcharge);
  const Financial discount = GetFinancial(command, kTotalDiscount);
  // The day takes the change of the receipt's totals; from 01.03.02 on, the
  // day's cancellations stay out of the re-posting.
  const bool keepCancellations = VersionHigherOrEqualThan("010302");
  dayNonFiscal -= cnf.totals;
  if (keepCancellations) dayNonFiscal.cancelNf += cnf.totals.cancelNf;
  if (!!surcharge) cnf.totals += TNFOperand{surcharge};
  if (!!discount) cnf.totals -= TNFOperand{discount};
  dayNonFiscal += cnf.totals;
  if (keepCancellations) dayNonFiscal.cancelNf -= cnf.totals.cancelNf;

  couponTotal() = cnf.totals.TotalLiquido();
  cnf.totals.receiptTotal = couponTotal();
  return true;
}

bool FiscalData::PrintIniciaFechamentoNFInterno(FiscalCommand& command) {
  const Financial total = cnf.totals.TotalLiquido();
  const Financial surcharge = GetFinancial(command, kTotalSurcharge);
  const Financial discount = GetFinancial(command, kTotalDiscount);

  printf("%s", FI_msgTracoTotalizacao);
  if (!!surcharge || !!discount) {
    printf(FI_msgSubtotal, currencySymbol[0], currencySymbol[1],
           Fmt(total + discount - surcharge, '.', 18).c_str());
  }
  if (!!discount) printf(FI_msgDescontoSubtotal, Fmt(-discount, '.', 18).c_str());
  if (!!surcharge) {
    printf(FI_msgAcrescimoSubtotal, Fmt(surcharge, '.', 18).c_str());
    printf("\n");
  }
  printf(FI_msgTotalCf, currencySymbol[0], currencySymbol[1], Fmt(total, '.', 18).c_str());
  return true;
}

// ---- 107 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckSubtotalizaComprovanteNaoFiscal(FiscalCommand& command) {
  if (command.length != 2) return ProtocolStatus::WrongLength;
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (subtotalized) return ProtocolStatus::SubtotalStageOpen;
  if (cnf.itemCount == 0) return ProtocolStatus::NoOperations;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalSubtotalizaComprovanteNaoFiscal(FiscalCommand& command) {
  return FiscalSubtotalizaCupomFiscal(command);
}

bool FiscalData::PrintSubtotalizaComprovanteNaoFiscal(FiscalCommand&) {
  if (VersionHigherOrEqualThan("010002")) return true;
  printf("%s", FI_msgTracoTotalizacao);
  printf(FI_msgSubtotal, currencySymbol[0], currencySymbol[1],
         Fmt(cnf.totals.TotalLiquido(), '.', 18).c_str());
  return true;
}

// ---- 108 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckAcrescimoDescontoEmSubtotalDeCNF(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (cnf.itemCount == 0) return ProtocolStatus::NoOperations;
  if (!subtotalized) return ProtocolStatus::SubtotalStageNotOpen;
  SubtotalAdjustment adj;
  if (const auto status = ReadSubtotalAdjustment(*this, command, cnf.totals.TotalLiquido(),
                                                 ProtocolStatus::InvalidReceiptAdjustment, adj);
      status != ProtocolStatus::Accepted) {
    return status;
  }
  if (HoldsWithdrawalOrSupply(cnf) && !!adj.amount) {
    return ProtocolStatus::AdjustmentOnWithdrawalReceipt;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalAcrescimoDescontoEmSubtotalDeCNF(FiscalCommand& command) {
  SubtotalAdjustment adj;
  ReadSubtotalAdjustment(*this, command, cnf.totals.TotalLiquido(),
                         ProtocolStatus::InvalidReceiptAdjustment, adj);
  RecordSubtotalAdjustment(*this, adj);
  return true;
}

bool FiscalData::PrintAcrescimoDescontoEmSubtotalDeCNF(FiscalCommand& command) {
  const Financial net = cnf.totals.TotalLiquido();
  if (pass()[0] && VersionHigherOrEqualThan("010002")) {
    printf("%s", FI_msgTracoTotalizacao);
    printf(FI_msgSubtotal, currencySymbol[0], currencySymbol[1], Fmt(net, '.', 18).c_str());
  }
  const std::uint8_t letter = command.buffer[2];
  if (command.length == 7) {
    const Financial rate = Digits(command, 3, 4);
    const Fmt rateText(rate, '%', 6);
    if (letter == 'A') {
      printf(kMsgSurchargeRate, rateText.c_str(), Fmt(net * rate, '+', 20).c_str());
    } else {
      printf(kMsgDiscountRate, rateText.c_str(), Fmt(-subtotalDiscount, '.', 20).c_str());
    }
  } else if (command.length == 17) {
    if (letter == 'a') {
      Financial value = Digits(command, 3, 14);
      value *= Financial(100);
      printf(FI_msgAcrescimoSubtotal, Fmt(value, '.', 18).c_str());
      printf("\n");
    } else {
      printf(FI_msgDescontoSubtotal, Fmt(-subtotalDiscount, '.', 18).c_str());
    }
  }
  return true;
}

// ---- 110 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckTotalizaComprovanteNaoFiscal(FiscalCommand& command) {
  return CheckTotalizaCupomFiscal(command);
}

bool FiscalData::FiscalTotalizaComprovanteNaoFiscal(FiscalCommand& command) {
  const Financial D = subtotalDiscount;
  const Financial S = subtotalSurcharge;
  const Financial C = subtotalSurchargeCancelled;
  const Financial N = S - D - C;

  // The net adjustment is posted like a single-step totalization; the gross
  // amounts given and cancelled go to the adjustment totalizers.
  FiscalCommand posting = command;
  std::memset(posting.buffer, 0, kTotalLength);
  posting.buffer[0] = command.buffer[0];
  posting.buffer[1] = kInternalClosing;
  posting.length = kTotalLength;
  SetFinancial(posting, N.Signal() ? kTotalSurcharge : kTotalDiscount, N.Signal() ? N : -N);
  FiscalIniciaFechamentoNFInterno(posting);

  TotalizadoresNF* const both[2] = {&dayNonFiscal, &cnf.totals};
  for (TotalizadoresNF* t : both) {
    if (N.Signal()) {
      t->discountNf += D;
      t->cancelNf += C;
      t->surchargeNf += D + C;
    } else {
      t->surchargeNf += S;
      t->cancelNf += C;
      t->discountNf += S - C;
    }
  }

  couponTotal() = cnf.totals.TotalLiquido();
  cnf.totals.receiptTotal = couponTotal();
  ZeroSubtotal(*this);
  validationControl.Refresh(static_cast<std::uint32_t>(coo), cnf.totals.receiptTotal);
  return true;
}

bool FiscalData::PrintTotalizaComprovanteNaoFiscal(FiscalCommand&) {
  printf(FI_msgTotalCf, currencySymbol[0], currencySymbol[1],
         Fmt(cnf.totals.TotalLiquido(), '.', 18).c_str());
  return true;
}

// ---- 81 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckCancelaComprovanteNaoFiscal(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length > kBuyerEnd) return ProtocolStatus::WrongLength;
  if (coo != cnf.coo && coo != cnf.coo + cupom.linkedCooCount) {
    return ProtocolStatus::NotLastDocument;
  }
  if (!cnf.totals.receiptTotal && !cnfOpen) return ProtocolStatus::ZeroDocumentTotal;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalCancelaComprovanteNaoFiscal(FiscalCommand& command) {
  // Pending subtotal adjustments are posted first, so that they are cancelled too.
  if (subtotalized) FiscalTotalizaComprovanteNaoFiscal(command);
  subtotalFresh = 0;

  const bool wasOpen = cnfOpen != 0;
  pass()[kPassReceiptWasOpen] = wasOpen;
  pass().SetFinancial(kPassReceiptTotal, cnf.totals.receiptTotal);
  pass().SetFinancial(kPassReceiptDiscount, cnf.totals.discountNf);

  dayNonFiscal -= cnf.totals;
  if (VersionHigherOrEqualThan("010302")) dayNonFiscal.cancelNf += cnf.totals.cancelNf;

  for (unsigned t = 0; t < kNonFiscalTotals; ++t) {
    dayNonFiscal.cancelNf += cnf.totals.total[t];
    cnf.totals.cancelNf += cnf.totals.total[t];
  }
  dayNonFiscal.cancelNf += cnf.totals.withdrawals;
  dayNonFiscal.cancelNf += cnf.totals.supplies;
  dayNonFiscal.cancelNf += cnf.totals.discountNf;
  cnf.totals.cancelNf += cnf.totals.discountNf;

  for (unsigned t = 0; t < kNonFiscalTotals; ++t) {
    pass().SetFinancial(kPassReceiptTotals + 12 * t, cnf.totals.total[t]);
    cnf.totals.total[t] = 0;
  }
  pass().SetFinancial(kPassReceiptWithdrawal, cnf.totals.withdrawals);
  pass().SetFinancial(kPassReceiptSupply, cnf.totals.supplies);
  cnf.totals.withdrawals = 0;
  cnf.totals.supplies = 0;
  cnf.totals.discountNf = 0;
  cnf.totals.receiptTotal = 0;

  // The receipt's payments leave the day.
  dayPaymentsTotal() -= amountPaid();
  dayChangeTotal() -= change();
  for (unsigned m = 0; m < 20; ++m) {
    if (!!docPayments[m]) dayPayments[m] -= docPayments[m];
  }
  linkedPayments.Clear(static_cast<std::uint32_t>(cnf.coo), cdcPending, *this);
  std::memset(static_cast<void*>(docPayments), 0, sizeof docPayments);

  IncrementCounter4(cnfCancelCount);
  if (wasOpen) {
    cnfOpen = 0;
    closingStarted = 0;
  } else {
    // Cancelling a closed receipt is a document of its own.
    IncrementCounter6(coo);
    IncrementCounter6(gnf);
  }
  ZeroValidation(validationControl);
  return true;
}

bool FiscalData::PrintCancelaComprovanteNaoFiscal(FiscalCommand& command) {
  if (pass()[kPassReceiptWasOpen]) {
    printf("\x1B" "E");
    Center(FI_msgCNFCancelado, '-', kPaperWidth);
    printf("\x1B" "F");
  } else {
    PrepareBuyerFields(command);
    Cabecalho(command, FI_msgCNFCancelamento, coo, static_cast<long>(gnf), 0,
              Text(command, kBuyerId), Text(command, kBuyerName), Text(command, kBuyerAddress));
    printf(FI_msgGnfCNFCancelado, static_cast<unsigned long>(cnf.gnf));
    printf(FI_msgCooCNFCancelado, static_cast<unsigned long>(cnf.coo));
    printf(kMsgOperationValue, currencySymbol[0], currencySymbol[1],
           Fmt(pass().GetFinancial(kPassReceiptTotal), 'V', 26).c_str());
    printf(FI_msgDescCNFCancelado, currencySymbol[0], currencySymbol[1],
           Fmt(pass().GetFinancial(kPassReceiptDiscount), 'V', 17).c_str());
    printf(FI_msgQuantidadeCCDCancelados, static_cast<int>(cupom.linkedCooCount / 2));
  }
  Rodape(command, false);
  return true;
}

}  // namespace teskmfd
