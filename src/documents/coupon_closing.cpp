// Fiscal coupon: totalization, payment and closing.
//
// Two closing styles:
//   - single step: 32 gives a surcharge and/or discount on the total and
//     becomes the internal record 177, which posts it and prints the totals;
//   - stepwise: 103 takes the subtotal, 104/105 adjust it, 106 posts the net
//     adjustment through 177's posting.
// A zero net total at 32 or 103 turns the command into the cancellation 14.
// Payments 72 and 90 become the internal record 178; 34 closes the coupon
// (or a non-fiscal receipt), paying what is missing with method 0.
//
// Command 32, by length: 7 'A'/'D' and a percentage (4 digits, 2 decimals);
// 11 two percentages, surcharge then discount, from byte 3; 17 'a'/'d' and a
// value (14 digits, 2 decimals); 31 two values, surcharge then discount.
// Record 177 (length 50): 2 surcharge, 14 discount, 26 surcharge percentage,
// 38 discount percentage (raw fixed point, 1000 = 10,00 %; 0 for a value).
// Command 72: 2..3 method (1-based), 4..17 amount, 18.. text (length 18..98).
// Command 90: as 72 with 18..19 instalments and the text from 20 (20..100).
// Record 178 (length 96): 2 method (0-based), 3 amount, 15 instalments,
// 16..95 text, NUL-terminated.
// Command 34: 2.. an optional promotional message, at most 8 printed lines.
// Command 71: 2..17 a payment method name, 18 its linkable flag ('1'/'0').
//
// Scratch area: 0 the payments of the document, 1 whether the closing found
// the document underpaid, 2..13 the amount the closing completed.
#include <cstring>

#include "documents/coupon_helpers.h"
#include "documents/scratch_layout.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/escape_filter.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kPaymentMethods = 20;
constexpr unsigned kMaxInstalments = 24;
constexpr unsigned kMaxClosingLength = 494;
constexpr unsigned kTicketRoute = 85, kTicketSeat = 257;  // travel data kept by the ticket

const char kMsgSurchargeRate[] = "acr\x82scimo %s           %s";
const char kMsgIcmsDiscountRate[] = "DESCONTO-ICMS %s       %s\n";
const char kMsgIcmsDiscount[] = "DESCONTO-ICMS                %s\n";
const char kMsgDiscountRate[] = "desconto %s            %s\n";
const char kMsgPayment[] = "%.16s               %s\n";
const char kMsgInstalments[] = "Parcelamento em %.2d vezes\n";
const char kMsgPassengerNotice[] =
    "O PASSAGEIRO  MANTER\xB5  EM  SEU  PODER ESTE CUPOMPARA FINS DE FISCALIZA\x80\xC7O EM VIAGEM\n";
const char kMsgCnpj[] = "CNPJ: %.20s\n";
const char kMsgIe[] = "IE:%.20s\n";
const char kMsgIm[] = "IM:%.20s\n";
const char kMsgAdditionalCoupon[] = "CUPOM ADICIONAL";
const char kMsgCcf[] = "N\xA3mero do Cupom Fiscal(CCF):              %06lu\n";
const char kMsgCoo[] = "COO do Cupom Fiscal(COO):                 %06lu\n";
const char kMsgRoute[] = "PERCURSO:%.39s\n";
const char kMsgSeat[] = "POLTRONA:%.2s\n";

// The line-count control of the printer: the next n lines are printed, later
// ones dropped; n = 0 switches it off.
void LimitLines(unsigned char n) { printf("\x1d" "F" "\xff" "0%c", n); }

// Turns the command into the cancellation of the coupon (14, no buyer data).
void BecomeCancellation(FiscalCommand& c) {
  c.buffer[1] = 14;
  c.length = 2;
}

}  // namespace

// ---- 32 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckIniciaFechamento(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (subtotalized) return ProtocolStatus::SubtotalStageOpen;

  FiscalCommand record = command;
  std::memset(record.buffer, 0, kTotalLength);
  record.buffer[0] = command.buffer[0];
  record.buffer[1] = 177;

  const Financial net = cupom.totals.TotalLiquido();
  const std::uint8_t selector = command.buffer[2];
  switch (command.length) {
    case 7: {
      if (selector != 'A' && selector != 'D') return ProtocolStatus::InvalidAdjustment;
      if (!CheckAsciiNum(Text(command, 3), 4)) return ProtocolStatus::NotDigits;
      const Financial rate = Digits(command, 3, 4);
      const bool surcharge = selector == 'A';
      SetFinancial(record, surcharge ? kTotalSurcharge : kTotalDiscount, net * rate);
      SetFinancial(record, surcharge ? kTotalSurchargeRate : kTotalDiscountRate, rate);
      break;
    }
    case 11: {
      if (!CheckAsciiNum(Text(command, 3), 8)) return ProtocolStatus::NotDigits;
      const Financial surchargeRate = Digits(command, 3, 4);
      const Financial discountRate = Digits(command, 7, 4);
      SetFinancial(record, kTotalSurcharge, net * surchargeRate);
      SetFinancial(record, kTotalDiscount, net * discountRate);
      SetFinancial(record, kTotalSurchargeRate, surchargeRate);
      SetFinancial(record, kTotalDiscountRate, discountRate);
      break;
    }
    case 17: {
      if (selector != 'a' && selector != 'd') return ProtocolStatus::InvalidAdjustment;
      if (!CheckAsciiNum(Text(command, 3), 14)) return ProtocolStatus::NotDigits;
      Financial value = Digits(command, 3, 14);
      value *= Financial(100);
      SetFinancial(record, selector == 'a' ? kTotalSurcharge : kTotalDiscount, value);
      break;
    }
    case 31: {
      if (!CheckAsciiNum(Text(command, 3), 28)) return ProtocolStatus::NotDigits;
      Financial surcharge = Digits(command, 3, 14);
      surcharge *= Financial(100);
      Financial discount = Digits(command, 17, 14);
      discount *= Financial(100);
      SetFinancial(record, kTotalSurcharge, surcharge);
      SetFinancial(record, kTotalDiscount, discount);
      break;
    }
    default:
      return ProtocolStatus::WrongLength;
  }

  if (!!net) {
    std::memcpy(command.buffer, record.buffer, kCommandBufferSize);
    command.length = kTotalLength;
  } else {
    BecomeCancellation(command);
  }
  return CheckConverted(command);
}

// ---- 177 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckIniciaFechamentoInterno(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (cupom.itemCount == 0) return ProtocolStatus::NoItems;
  const Financial net = cupom.totals.TotalLiquido();
  const Financial discount = GetFinancial(command, kTotalDiscount);
  if (discount >= net) return ProtocolStatus::AdjustmentNotBelowTotal;
  if (issDiscountBlocked && !!discount && discount >= net - cupom.totals.TotalISSLiquido(*this))
    return ProtocolStatus::DiscountOverIcmsPart;
  if (GetFinancial(command, kTotalSurcharge) >= net) return ProtocolStatus::AdjustmentNotBelowTotal;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalIniciaFechamentoInterno(FiscalCommand& command) {
  pass().Clear(0, 4);
  closingStarted = 1;

  const Financial surcharge = GetFinancial(command, kTotalSurcharge);
  const Financial discount = GetFinancial(command, kTotalDiscount);
  const Financial surchargeRate = GetFinancial(command, kTotalSurchargeRate);
  const Financial discountRate = GetFinancial(command, kTotalDiscountRate);
  const bool rateGiven = VersionHigherOrEqualThan("010002");

  // The day takes the change of the coupon's totals.
  dayTotals -= cupom.totals;
  if (!!surcharge) {
    cupom.totals += TFOperand{*this, surcharge, surchargeRate, rateGiven};
    grandTotal += surcharge;
  }
  if (!!discount) cupom.totals -= TFOperand{*this, discount, discountRate, rateGiven};
  dayTotals += cupom.totals;

  couponTotal() = cupom.totals.TotalLiquido();
  validationControl.Refresh(static_cast<std::uint32_t>(coo), couponTotal());
  return true;
}

bool FiscalData::PrintIniciaFechamentoInterno(FiscalCommand& command) {
  const Financial total = cupom.totals.TotalLiquido();
  const Financial surcharge = GetFinancial(command, kTotalSurcharge);
  const Financial discount = GetFinancial(command, kTotalDiscount);
  const Financial surchargeRate = GetFinancial(command, kTotalSurchargeRate);
  const Financial discountRate = GetFinancial(command, kTotalDiscountRate);

  printf("%s", FI_msgTracoTotalizacao);
  if (!!surcharge || !!discount) {
    printf(FI_msgSubtotal, currencySymbol[0], currencySymbol[1],
           Fmt(total + discount - surcharge, '.', 18).c_str());
  }
  if (!!surcharge) {
    if (!!surchargeRate) {
      printf(kMsgSurchargeRate, Fmt(surchargeRate, '%', 6).c_str(),
             Fmt(surcharge, '+', 20).c_str());
    } else {
      printf(FI_msgAcrescimoSubtotal, Fmt(surcharge, '.', 18).c_str());
    }
    Fiscal::PrintSimboloGT();
  }
  if (!!discount) {
    if (VersionHigherOrEqualThan("010002") && issDiscountBlocked) {
      if (!!discountRate && !cupom.totals.TotalISSLiquido(*this)) {
        printf(kMsgIcmsDiscountRate, Fmt(discountRate, '%', 6).c_str(),
               Fmt(-discount, '.', 20).c_str());
      } else {
        printf(kMsgIcmsDiscount, Fmt(-discount, '.', 18).c_str());
      }
    } else if (!!discountRate) {
      printf(kMsgDiscountRate, Fmt(discountRate, '%', 6).c_str(), Fmt(-discount, '.', 20).c_str());
    } else {
      printf(FI_msgDescontoSubtotal, Fmt(-discount, '.', 18).c_str());
    }
  }
  printf(FI_msgTotalCf, currencySymbol[0], currencySymbol[1], Fmt(total, '.', 18).c_str());
  return true;
}

// ---- 103 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckSubtotalizaCupomFiscal(FiscalCommand& command) {
  if (command.length != 2) return ProtocolStatus::WrongLength;
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (subtotalized) return ProtocolStatus::SubtotalStageOpen;
  if (cupom.itemCount == 0) return ProtocolStatus::NoItems;
  if (!cupom.totals.TotalLiquido()) {
    BecomeCancellation(command);
    return CheckConverted(command);
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalSubtotalizaCupomFiscal(FiscalCommand&) {
  subtotalDiscount = Financial(0);
  subtotalSurcharge = Financial(0);
  subtotalSurchargeCancelled = Financial(0);
  subtotalized = 1;
  subtotalFresh = 1;
  return true;
}

bool FiscalData::PrintSubtotalizaCupomFiscal(FiscalCommand&) {
  if (VersionHigherOrEqualThan("010002")) return true;
  printf("%s", FI_msgTracoTotalizacao);
  printf(FI_msgSubtotal, currencySymbol[0], currencySymbol[1],
         Fmt(cupom.totals.TotalLiquido(), '.', 18).c_str());
  return true;
}

// ---- 106 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckTotalizaCupomFiscal(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length != 2) return ProtocolStatus::WrongLength;
  if (!subtotalized) return ProtocolStatus::SubtotalStageNotOpen;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalTotalizaCupomFiscal(FiscalCommand& command) {
  const Financial D = subtotalDiscount;
  const Financial S = subtotalSurcharge;
  const Financial C = subtotalSurchargeCancelled;
  const Financial T = cupom.totals.TotalLiquido();
  const Financial I = cupom.totals.TotalISSLiquido(*this);
  const Financial r = (T - I) / T;  // the ICMS share of the coupon
  const Financial N = S - D - C;

  // The net adjustment is posted like a single-step closing.
  FiscalCommand posting = command;
  std::memset(posting.buffer, 0, kTotalLength);
  posting.buffer[0] = command.buffer[0];
  posting.buffer[1] = 177;
  posting.length = kTotalLength;

  TotalizadoresFiscais* const both[2] = {&dayTotals, &cupom.totals};
  if (N.Signal()) {
    SetFinancial(posting, kTotalSurcharge, N);
    FiscalIniciaFechamentoInterno(posting);
    // The gross amounts: the discount given and the surcharge cancelled.
    const Financial dI = issDiscountBlocked ? D : D * r;
    const Financial dS = D - dI;
    const Financial cI = C * r;
    const Financial cS = C - cI;
    for (TotalizadoresFiscais* t : both) {
      t->discountIcms += dI;
      t->discountIss += dS;
      t->cancelIcms += cI;
      t->cancelIss += cS;
      t->surchargeIcms += dI;
      t->surchargeIss += dS;
      t->gross += cI + dI + cS + dS;
    }
    grandTotal += cI + dI + cS + dS;
  } else {
    SetFinancial(posting, kTotalDiscount, -N);
    FiscalIniciaFechamentoInterno(posting);
    const Financial inForce = S - C;
    const Financial aI = inForce * r;
    const Financial aS = inForce - aI;
    const Financial cI = C * r;
    const Financial cS = C - cI;
    const Financial sI = S * r;
    const Financial sS = S - sI;
    Financial eI = sI - cI;
    Financial eS = sS - cS;
    if (issDiscountBlocked) {
      eI += eS;
      eS = Financial(0);
    }
    for (TotalizadoresFiscais* t : both) {
      t->surchargeIcms += aI;
      t->surchargeIss += aS;
      t->cancelIcms += cI;
      t->cancelIss += cS;
      t->discountIcms += eI;
      t->discountIss += eS;
      t->gross += S;
    }
    grandTotal += S;
  }

  couponTotal() = cupom.totals.TotalLiquido();
  subtotalized = 0;
  subtotalDiscount = Financial(0);
  subtotalSurcharge = Financial(0);
  subtotalSurchargeCancelled = Financial(0);
  return true;
}

bool FiscalData::PrintTotalizaCupomFiscal(FiscalCommand&) {
  printf(FI_msgTotalCf, currencySymbol[0], currencySymbol[1],
         Fmt(cupom.totals.TotalLiquido(), '.', 18).c_str());
  return true;
}

// ---- 72, 90 ---------------------------------------------------------------------

namespace {

// Builds record 178 in place of a host payment whose text starts at
// `textAt`; returns 97 when the text holds a control byte.
ProtocolStatus BecomePayment(FiscalCommand& c, unsigned method, unsigned instalments,
                            unsigned textAt) {
  std::uint8_t record[kPaymentLength] = {};
  record[0] = c.buffer[0];
  record[1] = 178;
  record[kPaymentMethod] = static_cast<std::uint8_t>(method);
  Financial amount = Digits(c, 4, 14);
  amount *= Financial(100);
  std::memcpy(record + kPaymentAmount, amount.bytes, Financial::kBytes);
  record[kPaymentInstalments] = static_cast<std::uint8_t>(instalments);
  if (c.length > textAt) {
    const unsigned n = c.length - textAt;
    if (!CheckAscii(reinterpret_cast<const char*>(c.buffer + textAt), n)) {
      return ProtocolStatus::InvalidCharacter;
    }
    std::memcpy(record + kPaymentText, c.buffer + textAt, n < kPaymentTextMax ? n : kPaymentTextMax);
    CleanRightSpaces(reinterpret_cast<char*>(record + kPaymentText), kPaymentTextMax);
  }
  const unsigned old = c.length;
  std::memcpy(c.buffer, record, kPaymentLength);
  if (old > kPaymentLength) std::memset(c.buffer + kPaymentLength, 0, old - kPaymentLength);
  c.length = kPaymentLength;
  return ProtocolStatus::Accepted;
}

}  // namespace

ProtocolStatus FiscalData::CheckEfetuaFormaDePagamento(FiscalCommand& command) {
  if (command.length < 18 || command.length > 98) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Text(command, 2), 16)) return ProtocolStatus::NotDigits;
  const unsigned method = Ascii2Byte(Text(command, 2));
  if (method == 0) return ProtocolStatus::PaymentMethodZero;
  if (const auto status = BecomePayment(command, method - 1, 1, 18);
      status != ProtocolStatus::Accepted) {
    return status;
  }
  return CheckConverted(command);
}

ProtocolStatus FiscalData::CheckEfetuaFormaDePagamentoNovo(FiscalCommand& command) {
  if (command.length < 20 || command.length > 100) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Text(command, 2), 18)) return ProtocolStatus::NotDigits;
  // Method 00 becomes 255 and is refused by the payment's own check.
  const unsigned method = (Ascii2Byte(Text(command, 2)) + 255u) & 0xFF;
  unsigned instalments = Ascii2Byte(Text(command, 18));
  if (instalments > kMaxInstalments) instalments = kMaxInstalments;
  if (const auto status = BecomePayment(command, method, instalments, 20);
      status != ProtocolStatus::Accepted) {
    return status;
  }
  return CheckConverted(command);
}

// ---- 178 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckEfetuaFormaDePagamentoInterno(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  const Financial amount = GetFinancial(command, kPaymentAmount);
  if (amount > fin13Dig) return ProtocolStatus::AmountTooLarge;
  if (!closingStarted) return ProtocolStatus::ClosingNotStarted;
  const unsigned method = command.buffer[kPaymentMethod];
  if (method >= kPaymentMethods) return ProtocolStatus::PaymentMethodOutOfRange;
  if (amountPaid() >= couponTotal()) return ProtocolStatus::AlreadyPaid;
  if (paymentMethods[method].name[0] == 0) return ProtocolStatus::PaymentMethodNotProgrammed;
  if (!amount) return ProtocolStatus::ZeroPayment;
  if (amount == couponTotal()) return ProtocolStatus::Accepted;
  if (!!cnf.totals.withdrawals) return ProtocolStatus::PartialPaymentWithWithdrawal;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalEfetuaFormaDePagamentoInterno(FiscalCommand& command) {
  const Financial amount = GetFinancial(command, kPaymentAmount);
  const unsigned method = command.buffer[kPaymentMethod];
  validationControl.Refresh(static_cast<std::uint32_t>(coo), amount);
  if (!!cnf.totals.withdrawals || method >= kPaymentMethods) return true;

  dayPayments[method] += amount;
  docPayments[method] += amount;
  amountPaid() += amount;
  dayPaymentsTotal() += amount;
  ++pass()[kPassPayments];

  if (amountPaid() >= couponTotal()) {
    dayChangeTotal() += amountPaid() - couponTotal();
    change() = amountPaid() - couponTotal();
  }

  const std::uint8_t instalments = command.buffer[kPaymentInstalments];
  FpUsed used{};
  used.uses = instalments;
  used.method = static_cast<std::uint8_t>(method);
  used.coo = static_cast<std::uint32_t>(coo);
  used.amount = amount;
  used.referenceAmount = couponTotal();
  linkedPayments.Insere(used);

  if (paymentMethods[method].linkable) {
    for (unsigned i = 0; i < instalments; ++i) IncrementCounter4(cdcPending);
  }
  return true;
}

bool FiscalData::PrintEfetuaFormaDePagamentoInterno(FiscalCommand& command) {
  const unsigned method = command.buffer[kPaymentMethod];
  if (method >= kPaymentMethods) return true;
  printf(kMsgPayment, paymentMethods[method].name,
         Fmt(GetFinancial(command, kPaymentAmount), '.', 16).c_str());
  if (command.buffer[kPaymentText] != 0) printf("%.80s\n", Text(command, kPaymentText));
  if (command.buffer[kPaymentInstalments] > 1) {
    printf(kMsgInstalments, static_cast<int>(command.buffer[kPaymentInstalments]));
  }
  return true;
}

// ---- 34 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckFechaFis(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (couponOpen && cupom.itemCount == 0) return ProtocolStatus::NoItems;
  if (cnfOpen && cnf.itemCount == 0) return ProtocolStatus::NoOperations;
  if (!couponOpen && !cnfOpen) return ProtocolStatus::CouponNotOpen;
  if (subtotalized) return ProtocolStatus::ClosingNotStarted;
  if (command.length > kMaxClosingLength) return ProtocolStatus::WrongLength;
  if (command.buffer[2] == 0) return ProtocolStatus::Accepted;
  CmdFilter filter;
  const unsigned n = command.length > 2 ? command.length - 2u : 0;
  if (filter.CheckInvalidSequence(command.buffer + 2, n)) return ProtocolStatus::Accepted;
  return filter.InRoot() ? ProtocolStatus::InvalidControlSequence
                         : ProtocolStatus::UnterminatedControlSequence;
}

bool FiscalData::FiscalFechaFis(FiscalCommand& command) {
  if (couponOpen) cupom.lastDocWasCoupon = 1;
  couponOpen = 0;
  cnfOpen = 0;
  closingStarted = 0;

  const bool underpaid = amountPaid() < couponTotal();
  pass()[kPassUnderpaid] = underpaid;
  if (underpaid && !cnf.totals.withdrawals) {
    // What is missing is paid with the first method.
    const Financial missing = couponTotal() - amountPaid();
    pass().SetFinancial(kPassCompleted, missing);
    dayPayments[0] += missing;
    docPayments[0] += missing;
    dayPaymentsTotal() += missing;
    amountPaid() += missing;
    ++pass()[kPassPayments];
    FpUsed used{};
    used.uses = 1;
    used.method = 0;
    used.coo = static_cast<std::uint32_t>(coo);
    used.amount = missing;
    used.referenceAmount = couponTotal();
    linkedPayments.Insere(used);
  }

  CalculaTempoEmitindoDocFiscais(command.endTime);
  validationControl.Refresh(static_cast<std::uint32_t>(coo), couponTotal());
  return true;
}

bool FiscalData::PrintFechaFis(FiscalCommand& command) {
  const unsigned payments = pass()[kPassPayments];
  if (pass()[kPassUnderpaid] && !cnf.totals.withdrawals) {
    printf("%.16s               %s\n", paymentMethods[0].name,
           Fmt(pass().GetFinancial(kPassCompleted), '.', 16).c_str());
    if (payments > 1) printf(FI_msgSoma, Fmt(amountPaid(), '.', 43).c_str());
  } else {
    if (payments > 1) printf(FI_msgSoma, Fmt(amountPaid(), '.', 43).c_str());
    if (amountPaid() >= couponTotal() && !!change()) {
      printf(FI_msgTroco, currencySymbol[0], currencySymbol[1], Fmt(change(), '.', 37).c_str());
    }
  }

  if (emissionMode == 'B' && cupom.itemCount != 0) {
    Center("", '-', 48);
    printf("%s", kMsgPassengerNotice);
  }

  unsigned length = command.length;
  if (length > kMaxClosingLength) length = kMaxClosingLength;
  if (command.buffer[2] != 0 && length > 2) {
    const std::uint8_t* message = command.buffer + 2;
    unsigned n = length - 2;
    const bool onlyMark = n == 1 && message[0] == 0xFF;
    if (!onlyMark) Center("", '-', 48);
    LimitLines(8);
    if (message[n - 1] == 0xFF) --n;  // a final 0xFF is not printed
    PrintEachByte(message, n);
    if (!onlyMark && (n == 0 || message[n - 1] != '\n')) printf("\n");
    LimitLines(0);
  }

  Rodape(command, cupom.itemCount != 0);
  return true;
}

// ---- 71 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckPrgOuVerFormaDePagamento(FiscalCommand& command) {
  if (command.length != 18 && command.length != 19) return ProtocolStatus::WrongLength;
  if (!CheckAscii(Text(command, 2), 16)) return ProtocolStatus::InvalidCharacter;
  if (FPCheck(Text(command, 2)) >= 0) return ProtocolStatus::AlreadyProgrammed;
  if (FPFull()) return ProtocolStatus::PaymentTableFull;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalPrgOuVerFormaDePagamento(FiscalCommand& command) {
  const char linkable = command.length == 19 ? static_cast<char>(command.buffer[18]) : '1';
  FPInsert(Text(command, 2), linkable);
  return true;
}

// ---- 85 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckCupomAdicional(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (cupom.lastDocWasCoupon && coo == cupom.coo) return ProtocolStatus::Accepted;
  return ProtocolStatus::NoAdditionalCoupon;
}

bool FiscalData::FiscalCupomAdicional(FiscalCommand&) {
  cupom.lastDocWasCoupon = 0;
  return true;
}

bool FiscalData::PrintCupomAdicional(FiscalCommand& command) {
  printf(kMsgCnpj, cnpj);
  printf(kMsgIe, ie);
  bool hasIm = false;
  for (char c : im) hasIm = hasIm || (c != ' ' && c != 0);
  if (hasIm) printf(kMsgIm, im);
  CenterExpand(kMsgAdditionalCoupon, ' ', 48);
  printf(kMsgCcf, static_cast<unsigned long>(ccf));
  printf(kMsgCoo, static_cast<unsigned long>(coo));
  if (emissionMode == 'B') {
    printf(kMsgRoute, reinterpret_cast<const char*>(pass().data() + kTicketRoute));
    printf(kMsgSeat, reinterpret_cast<const char*>(pass().data() + kTicketSeat));
  }
  printf(FI_msgValorTotalOperacao, currencySymbol[0], currencySymbol[1],
         Fmt(cupom.totals.TotalLiquido(), '.', 21).c_str());
  Rodape(command, false);
  return true;
}

// ---- 62 + ':' -------------------------------------------------------------------

bool FiscalData::FiscalAtivaDesativaCorteDoProximoDocumento(FiscalCommand&) {
  skipNextCut = !skipNextCut;
  return true;
}

}  // namespace teskmfd
