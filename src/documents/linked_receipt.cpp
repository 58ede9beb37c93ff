// Linked credit/debit receipt ("COMPROVANTE DE CRÉDITO OU DÉBITO", CCD).
//
// A payment with a linkable method registers one receipt due per instalment
// (`cdcPending`) and an entry in `linkedPayments`.  Opening a CCD consumes one
// due receipt of such a payment:
//   66 (or the reversal 102) -> internal 179 opens it, 67 adds text lines, 21
//   closes it; right after, 92 reprints it once and 91 prints its second copy
//   once (which allows one more reprint), while no other document intervenes.
// 67 and 21 also serve the management report: they act on whichever of the
// two documents is open.
//
// Host command 66: 2..17 payment method name.  Short form (length below 19):
// the payment of the last document.  Long form: 18..31 amount (14 digits, 2
// decimals), 32..37 COO of the paid document, then optional buyer fields:
// CNPJ/CPF from 38 (29), name from 67 (30), address from 97 (80).
// Host command 102: optional buyer fields 2..30, 31..60, 61..140.
//
// Record 179 (length 175): 2..32 the payment as an FpUsed record (2
// instalments still due, 3 method, 4..7 COO of the paid document, 8..19
// amount, 20..31 document total, 32 instalments), 33..34 the index of its
// `linkedPayments` entry, 35..63 buyer's CNPJ/CPF, 64..93 name, 94..173
// address, 174 reversal flag.  The last CCD's record, COO, times and text are
// kept in `linkedReprint` (the text continuing in `linkedReprintText`), so
// that reprints show the same data.
#include <cstddef>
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

constexpr std::uint8_t kCodeLinked = 179;
constexpr unsigned kIdWidth = 29, kNameWidth = 30, kAddressWidth = 80;

// Host command 66.
constexpr unsigned kOpenName = 2, kOpenAmount = 18, kOpenCoo = 32, kOpenBuyerId = 38,
                   kOpenBuyerName = 67, kOpenBuyerAddress = 97, kOpenMaxLength = 178,
                   kOpenShortBelow = 19;
// Host command 102.
constexpr unsigned kReversalBuyerId = 2, kReversalBuyerName = 31, kReversalBuyerAddress = 61,
                   kReversalMaxLength = 142;

constexpr unsigned kPaymentMethodCount = 20;
constexpr std::uint32_t kReceiptTimeLimit = 120;  // seconds
constexpr unsigned kStoredTextMax = 1022, kContinuationMax = 2044, kZeroRun = 6;

const char kMsgReversal[] = "ESTORNO";
const char kMsgReversedValue[] = "Valor estornado    %c%c$%s\n";
const char kMsgInstalmentOf[] = "N\xA3mero de Parcelas %.2d/%.2d\n";  // Número
const char kMsgInstalments[] = "N\xA3mero de Parcelas: %.2d\n";

// The repeat-line control of the printer: `text` after every `lines` lines.
// The definition ends with a NUL and takes effect with the next print.
void RepeatLine(unsigned char lines, const char* text) {
  const int lead = static_cast<int>((kPaperWidth - std::strlen(text)) / 2);
  printf("\x1D" "F" "\xFF" "1" "%c%*s%s\n%c", lines, lead, "", text, 0);
}

// Ends the line-count controls; then a new line and the printer reset.
void EndLineControls() { printf("\x1D" "F" "\xFF" "0" "%c\n\x1B@", 0); }

const std::uint8_t* RecordBytes(const DadosParaReimpressaoDoVinculado& d) {
  return reinterpret_cast<const std::uint8_t*>(&d);
}

bool IsReversal(const DadosParaReimpressaoDoVinculado& d) { return RecordBytes(d)[kCcdReversal] != 0; }

// Copies the part of a buyer field that the command carries.
void CopyField(const FiscalCommand& c, unsigned from, unsigned width, std::uint8_t* to) {
  if (c.length <= from) return;
  const unsigned n = c.length - from < width ? c.length - from : width;
  std::memcpy(to, c.buffer + from, n);
}

// Replaces the command by a 179 record.
void BecomeLinkedReceipt(FiscalCommand& c, const std::uint8_t* record) {
  const unsigned old = c.length;
  std::memcpy(c.buffer, record, kCcdLength);
  if (old > kCcdLength) std::memset(c.buffer + kCcdLength, 0, old - kCcdLength);
  c.length = kCcdLength;
}

FpUsed PaymentOf(const FiscalCommand& c) {
  FpUsed p;
  std::memcpy(static_cast<void*>(&p), c.buffer + kCcdPayment, sizeof p);
  return p;
}

// A buyer field of the stored record, NUL-terminated, control bytes as spaces.
template <std::size_t N>
const char* BuyerField(const DadosParaReimpressaoDoVinculado& d, unsigned at, char (&out)[N]) {
  std::memcpy(out, RecordBytes(d) + at, N - 1);
  out[N - 1] = 0;
  if (out[0] != 0) AsciiFilter(out, N - 1);
  return out;
}

// Prints stored text byte by byte, stopping after a run of NUL bytes.
void PrintStoredText(const char* text, unsigned max) {
  unsigned zeros = 0;
  unsigned n = 0;
  for (; n < max && zeros < kZeroRun; ++n) zeros = text[n] == 0 ? zeros + 1 : 0;
  PrintEachByte(text, n);
}

}  // namespace

// ---- 66 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckAbreCNFVinculado(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length >= kOpenMaxLength) return ProtocolStatus::WrongLength;

  std::uint8_t record[kCcdLength] = {};
  record[0] = command.buffer[0];
  record[1] = kCodeLinked;
  const int method = FPCheck(Text(command, kOpenName));
  if (method < 0) return ProtocolStatus::PaymentMethodNotProgrammed;
  record[kCcdMethod] = static_cast<std::uint8_t>(method);

  if (command.length < kOpenShortBelow) {
    // The payment of the last document: the last coupon or non-fiscal receipt.
    // Without one the short form is refused as of the wrong length.
    if (coo != cupom.coo && coo != cnf.coo) return ProtocolStatus::WrongLength;
    const LeU32 paid{static_cast<std::uint32_t>(coo)};
    std::memcpy(record + kCcdCoo, &paid, sizeof paid);
    std::memcpy(record + kCcdAmount, docPayments[method].bytes, Financial::kBytes);
  } else {
    Financial amount = Digits(command, kOpenAmount, 14);
    amount *= Financial(100);
    std::memcpy(record + kCcdAmount, amount.bytes, Financial::kBytes);
    const LeU32 paid{Ascii2Card32(Text(command, kOpenCoo), 6)};
    std::memcpy(record + kCcdCoo, &paid, sizeof paid);
    CopyField(command, kOpenBuyerId, kIdWidth, record + kCcdBuyerId);
    CopyField(command, kOpenBuyerName, kNameWidth, record + kCcdBuyerName);
    CopyField(command, kOpenBuyerAddress, kAddressWidth, record + kCcdBuyerAddress);
  }
  BecomeLinkedReceipt(command, record);
  return CheckConverted(command);
}

// ---- 102 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckEstornoDeCDC(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length >= kReversalMaxLength) return ProtocolStatus::WrongLength;
  // Only the last CCD, right after it, and not a reversal itself.
  if (IsReversal(linkedReprint) || linkedReprint.coo != coo) {
    return ProtocolStatus::ReversalNotPossible;
  }

  std::uint8_t record[kCcdLength] = {};
  record[0] = command.buffer[0];
  record[1] = kCodeLinked;
  record[kCcdMethod] = linkedReprint.payment.method;
  std::memcpy(record + kCcdCoo, &linkedReprint.payment.coo, sizeof(LeU32));
  std::memcpy(record + kCcdAmount, linkedReprint.payment.amount.bytes, Financial::kBytes);
  CopyField(command, kReversalBuyerId, kIdWidth, record + kCcdBuyerId);
  CopyField(command, kReversalBuyerName, kNameWidth, record + kCcdBuyerName);
  CopyField(command, kReversalBuyerAddress, kAddressWidth, record + kCcdBuyerAddress);
  record[kCcdReversal] = 1;
  BecomeLinkedReceipt(command, record);
  return CheckConverted(command);
}

// ---- 179 ----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckAbreCNFVinculadoInterno(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.buffer[kCcdReversal]) return ProtocolStatus::Accepted;
  const unsigned method = command.buffer[kCcdMethod];
  if (method >= kPaymentMethodCount || !paymentMethods[method].linkable) {
    return ProtocolStatus::PaymentMethodNotLinkable;
  }

  FpUsed payment = PaymentOf(command);
  const int index = linkedPayments.Search(payment);
  if (index < 0) return ProtocolStatus::NoMatchingPayment;
  std::memcpy(command.buffer + kCcdPayment, &payment, sizeof payment);
  command.buffer[kCcdIndex] = static_cast<std::uint8_t>(index);
  command.buffer[kCcdIndex + 1] = static_cast<std::uint8_t>(index >> 8);

  if (command.buffer[kCcdUses] == command.buffer[kCcdInstalments]) {  // first instalment
    return ProtocolStatus::Accepted;
  }
  // A later instalment follows the receipt of the previous one.
  if (VersionHigherOrEqualThan("010002") && !linkedReprint.DRVEhDaParcelaAnterior(payment)) {
    return ProtocolStatus::InstalmentOutOfOrder;
  }
  if (coo != linkedReprint.coo) return ProtocolStatus::InstalmentOutOfOrder;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalAbreCNFVinculadoInterno(FiscalCommand& command) {
  std::memset(static_cast<void*>(&linkedReprint), 0, sizeof linkedReprint);
  std::memcpy(static_cast<void*>(&linkedReprint), command.buffer, kCcdLength);
  std::memset(static_cast<void*>(&linkedReprintText), 0, sizeof linkedReprintText);

  IncrementCounter6(coo);
  IncrementCounter6(gnf);
  IncrementCounter4(cdc);
  ccdOpen = 1;

  const FpUsed payment = PaymentOf(command);
  if (command.buffer[kCcdReversal]) {
    // The reversed payment is due again.
    const unsigned last = (linkedPayments.next % CNFVinculado::kEntries + CNFVinculado::kEntries - 1) %
                          CNFVinculado::kEntries;
    const std::uint32_t lastCoo = linkedPayments.entries[last].coo;
    if (lastCoo == cupom.coo || lastCoo == cnf.coo) cupom.linkedCooCount += 2;
    IncrementCounter4(cdcPending);
    FpUsed again{};
    again.uses = 1;
    again.method = payment.method;
    again.coo = payment.coo;
    again.amount = payment.amount;
    again.referenceAmount = couponTotal();
    linkedPayments.Insere(again);
  } else {
    const int index = command.buffer[kCcdIndex] | (command.buffer[kCcdIndex + 1] << 8);
    linkedPayments.Clear(index, cdcPending);
  }

  reportTimeLimit = command.startTime + kReceiptTimeLimit;
  linkedReprint.coo = static_cast<std::uint32_t>(coo);
  linkedReprint.startTime = command.startTime;
  linkedReprint.firstCopyPrinted = 1;
  linkedReprint.notReprinted = 1;
  DadosParaReimpressaoDoVinculado::sizeTextIns() = 0;
  DadosParaReimpressaoDoVinculadoPlus::sizeTextInsPlus() = 0;
  return true;
}

bool FiscalData::PrintAbreCNFVinculadoInterno(FiscalCommand& command) {
  const DadosParaReimpressaoDoVinculado& r = linkedReprint;
  char id[kIdWidth + 1], name[kNameWidth + 1], address[kAddressWidth + 1];
  Cabecalho(command, FI_msgCNFV, coo, static_cast<long>(gnf), static_cast<int>(cdc),
            BuyerField(r, kCcdBuyerId, id), BuyerField(r, kCcdBuyerName, name),
            BuyerField(r, kCcdBuyerAddress, address));

  const unsigned method = r.payment.method;
  char methodName[17] = {};
  if (method < kPaymentMethodCount) std::memcpy(methodName, paymentMethods[method].name, 16);
  CleanRightSpaces(methodName, 16);
  Center(methodName, ' ', kPaperWidth);

  const bool reversal = IsReversal(r);
  if (reversal) Center(kMsgReversal, ' ', kPaperWidth);
  if (!r.notReprinted) Center(FI_msgReimpressao, ' ', kPaperWidth);
  Center(r.firstCopyPrinted ? FI_msgVia1 : FI_msgVia2, ' ', kPaperWidth);

  if (reversal) {
    printf(FI_msgVlrCoo, static_cast<unsigned long>(coo - 1));
    printf(kMsgReversedValue, currencySymbol[0], currencySymbol[1],
           Fmt(r.payment.amount, 'V', 26).c_str());
    return true;
  }
  printf(FI_msgVlrCoo, static_cast<unsigned long>(r.payment.coo));
  printf(FI_msgVlrCompra, currencySymbol[0], currencySymbol[1],
         Fmt(r.payment.referenceAmount, 'V', 29).c_str());
  printf(FI_msgVlrPagto, currencySymbol[0], currencySymbol[1],
         Fmt(r.payment.amount, 'V', 26).c_str());
  const int instalments = r.payment.initialUses;
  if (!VersionHigherOrEqualThan("010002")) {
    printf(kMsgInstalmentOf, instalments - r.payment.uses + 1, instalments);
  } else if (instalments >= 2) {
    printf(kMsgInstalments, instalments);
  }
  return true;
}

// ---- 67 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckUsaCNFVinculado(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (!ccdOpen && !reportOpen) return ProtocolStatus::NoLinkedReceiptOrReportOpen;
  // A damaged length never takes the check past the command buffer.
  const unsigned length = command.length < kCommandBufferSize ? command.length : kCommandBufferSize;
  const unsigned n = length > 2 ? length - 2u : 0;
  CmdFilter filter;
  if (filter.CheckInvalidSequence(command.buffer + 2, n)) return ProtocolStatus::Accepted;
  return filter.InRoot() ? ProtocolStatus::InvalidControlSequence
                         : ProtocolStatus::UnterminatedControlSequence;
}

bool FiscalData::FiscalUsaCNFVinculado(FiscalCommand& command) {
  // Only the text of a linked receipt is kept, for its reprints.
  if (!ccdOpen) return true;
  const unsigned length = command.length < kCommandBufferSize ? command.length : kCommandBufferSize;
  const unsigned n = length > 2 ? length - 2u : 0;
  const char* text = Text(command, 2);
  if (std::memcmp(firmwareVersion, "010001", 6) == 0) {
    linkedReprint.InsereTextoAntigo(text, n);
    return true;
  }
  const unsigned left = linkedReprint.InsereTexto(text, n);
  if (left != 0) linkedReprintText.InsereTexto(text + (n - left), left);
  return true;
}

bool FiscalData::PrintUsaCNFVinculado(FiscalCommand& command) {
  // A management report repeats its warning line every 10 lines.
  if (reportOpen) RepeatLine('\n', FI_msgNaoEDocumentoFiscal);
  const unsigned length = command.length < kCommandBufferSize ? command.length : kCommandBufferSize;
  if (length > 2) PrintEachByte(command.buffer + 2, length - 2);
  return true;
}

// ---- 21 -----------------------------------------------------------------------

ProtocolStatus FiscalData::CheckFechaRelatorioGerencial(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (!ccdOpen && !reportOpen) return ProtocolStatus::NoLinkedReceiptOrReportOpen;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalFechaRelatorioGerencial(FiscalCommand& command) {
  if (ccdOpen) {
    linkedReprint.firstCopyPrinted = 1;
    ccdOpen = 0;
    // The reprints end with this end time.  Inside the printer the footer
    // stores it; a replay knows it already, whether it prints or not.
    if (linkedReprint.coo == coo && linkedReprint.endTime == 0) {
      linkedReprint.endTime = command.endTime;
    }
  } else if (reportOpen) {
    linkedReprint.firstCopyPrinted = 0;
    reportOpen = 0;
  }
  return true;
}

bool FiscalData::PrintFechaRelatorioGerencial(FiscalCommand& command) {
  EndLineControls();
  if (!linkedReprint.firstCopyPrinted) Center(FI_msgNaoEDocumentoFiscal, '-', kPaperWidth);
  Rodape(command, false);
  return true;
}

// ---- 92 and 91 ------------------------------------------------------------------

ProtocolStatus FiscalData::CheckReimprimeCNFVinculado(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (coo != linkedReprint.coo || !linkedReprint.notReprinted) {
    return ProtocolStatus::ReprintNotPossible;
  }
  if (ccdOpen) return ProtocolStatus::LinkedReceiptOpen;
  pass()[0] = 1;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalReimprimeCNFVinculado(FiscalCommand&) {
  linkedReprint.notReprinted = 0;
  return true;
}

bool FiscalData::PrintReimprimeCNFVinculado(FiscalCommand& command) {
  command.startTime = linkedReprint.startTime;
  PrintAbreCNFVinculadoInterno(command);
  PrintTextoVinculado(command);
  command.endTime = linkedReprint.endTime;
  Rodape(command, false);
  return true;
}

ProtocolStatus FiscalData::CheckImprimeSegundaViaCNFVinculado(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (coo != linkedReprint.coo || !linkedReprint.firstCopyPrinted) {
    return ProtocolStatus::SecondCopyNotPossible;
  }
  if (ccdOpen) return ProtocolStatus::LinkedReceiptOpen;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalImprimeSegundaViaCNFVinculado(FiscalCommand&) {
  linkedReprint.firstCopyPrinted = 0;
  linkedReprint.notReprinted = 1;
  return true;
}

bool FiscalData::PrintImprimeSegundaViaCNFVinculado(FiscalCommand& command) {
  return PrintReimprimeCNFVinculado(command);
}

void FiscalData::PrintTextoVinculado(FiscalCommand&) {
  // The text area and the byte after it.
  static_assert(offsetof(DadosParaReimpressaoDoVinculado, text) + kStoredTextMax <=
                sizeof(DadosParaReimpressaoDoVinculado));
  PrintStoredText(reinterpret_cast<const char*>(RecordBytes(linkedReprint)) +
                      offsetof(DadosParaReimpressaoDoVinculado, text),
                  kStoredTextMax);
  if (linkedReprintText.CheckCRC()) PrintStoredText(linkedReprintText.text, kContinuationMax);
  printf("\n");
}

}  // namespace teskmfd
