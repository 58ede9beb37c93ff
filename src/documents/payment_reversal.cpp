// Payment reversal (command 74, "ESTORNO MEIO DE PAGAMENTO").
//
// Moves an amount that the last fiscal coupon (or, when no coupon was issued
// since the last reduction, the last non-fiscal receipt) took with one
// payment method to another method, in the day's and the document's payment
// totals, and prints a non-fiscal document of its own with a new COO and GNF.
// The payment must still be open to linked receipts (`linkedPayments`): the
// reversed payment leaves that queue and the receiving method enters it, and
// the count of linked receipts due follows when exactly one of the two
// methods is linkable.
//
// Parameters (length 48):
//   2..17   name of the payment method to reverse (16)
//   18..33  name of the method that receives the amount (16)
//   34..47  amount, 14 digits with 2 decimals
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kReversalLength = 48;
constexpr unsigned kFromMethod = 2, kToMethod = 18;
constexpr unsigned kAmount = 34, kAmountDigits = 14;

const char kMsgReversed[] = "%.16s estornado  %s\n";
const char kMsgEffected[] = "%.16s efetivado  %s\n";
const char kMsgDocumentCoo[] = "COO do documento:                         %.6lu\n";

const char* Name(const FiscalCommand& c, unsigned offset) {
  return reinterpret_cast<const char*>(c.buffer + offset);
}

// The amount of the command in the four-decimal representation.
Financial ReversalAmount(const FiscalCommand& c) {
  Financial v;
  v.Load(Name(c, kAmount), kAmountDigits);
  v *= Financial(100);
  return v;
}

}  // namespace

std::uint32_t FiscalData::CooDoDocumentoEstornado() const {
  return cupom.coo != 0 ? static_cast<std::uint32_t>(cupom.coo)
                        : static_cast<std::uint32_t>(cnf.coo);
}

ProtocolStatus FiscalData::CheckEstornoMeioDePagamento(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length != kReversalLength) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Name(command, kAmount), kAmountDigits)) return ProtocolStatus::NotDigits;
  const int from = FPCheck(Name(command, kFromMethod));
  if (from < 0) return ProtocolStatus::SourceMethodNotProgrammed;
  if (FPCheck(Name(command, kToMethod)) < 0) return ProtocolStatus::TargetMethodNotProgrammed;
  const Financial amount = ReversalAmount(command);
  if (!amount) return ProtocolStatus::ZeroReversalAmount;

  FpUsed payment{};
  payment.uses = 1;
  payment.method = static_cast<std::uint8_t>(from);
  payment.coo = CooDoDocumentoEstornado();
  payment.amount = amount;
  payment.referenceAmount = couponTotal();
  if (linkedPayments.Search(payment) < 0) return ProtocolStatus::NoPaymentToReverse;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalEstornoMeioDePagamento(FiscalCommand& command) {
  const int from = FPCheck(Name(command, kFromMethod));
  const int to = FPCheck(Name(command, kToMethod));
  if (from < 0 || to < 0) return true;  // the check refuses such a command
  const unsigned s = static_cast<unsigned>(from), d = static_cast<unsigned>(to);
  const Financial amount = ReversalAmount(command);
  const std::uint32_t documentCoo = CooDoDocumentoEstornado();

  dayPayments[s] -= amount;
  dayPayments[d] += amount;
  docPayments[s] -= amount;
  docPayments[d] += amount;

  IncrementCounter6(coo);
  IncrementCounter6(gnf);

  FpUsed received{};
  received.uses = 1;
  received.method = static_cast<std::uint8_t>(d);
  received.amount = amount;
  if (VersionHigherOrEqualThan("010002")) {
    received.coo = documentCoo;
    received.referenceAmount = couponTotal();
  } else {
    received.coo = static_cast<std::uint32_t>(coo);
    received.referenceAmount = amount;
  }
  linkedPayments.Insere(received);

  const bool fromLinkable = paymentMethods[s].linkable != 0;
  const bool toLinkable = paymentMethods[d].linkable != 0;
  if (fromLinkable != toLinkable) {
    if (toLinkable) {
      IncrementCounter4(cdcPending);
    } else {
      cdcPending = cdcPending == 0 ? 9999 : cdcPending - 1;
    }
  }

  FpUsed reversed{};
  reversed.uses = 1;
  reversed.method = static_cast<std::uint8_t>(s);
  reversed.coo = documentCoo;
  reversed.amount = amount;
  reversed.referenceAmount = couponTotal();
  linkedPayments.CancelFP(reversed);
  return true;
}

bool FiscalData::PrintEstornoMeioDePagamento(FiscalCommand& command) {
  const int from = FPCheck(Name(command, kFromMethod));
  const int to = FPCheck(Name(command, kToMethod));
  if (from < 0 || to < 0) return true;
  const Financial amount = ReversalAmount(command);

  Cabecalho(command, FI_msgComprNaoFis, coo, gnf, 0, nullptr, nullptr, nullptr);
  CenterExpand(FI_msgEstornoMP, ' ', kPaperWidth);
  char buf[64];
  printf(kMsgReversed, paymentMethods[from].name, amount.ToStr(buf, '.', 20));
  printf(kMsgEffected, paymentMethods[to].name, amount.ToStr(buf, '.', 20));
  printf(kMsgDocumentCoo, static_cast<unsigned long>(CooDoDocumentoEstornado()));
  Rodape(command, false);
  return true;
}

}  // namespace teskmfd
