#include "index/document_indexer.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "documents/coupon_helpers.h"
#include "documents/scratch_layout.h"
#include "fiscal/text_helpers.h"

namespace teskmfd {

namespace {

// Command codes the index tells documents and their values by.
enum : std::uint8_t {
  kCodeOpenCoupon = 0,
  kCodeZ = 5,
  kCodeX = 6,
  kCodeFiscalMemory = 8,
  kCodeCancelCoupon = 14,
  kCodeCloseReport = 21,
  kCodeOneShot = 25,
  kCodeCancelItem = 31,
  kCodeClose = 34,
  kCodeTicket = 37,
  kCodePaymentReversal = 74,
  kCodeOpenReceipt = 77,
  kCodeOperation = 78,
  kCodeCancelReceipt = 81,
  kCodeOpenReport = 83,
  kCodeAdditionalCoupon = 85,
  kCodeSecondCopy = 91,
  kCodeReprint = 92,
  kCodeItemAdjustment = 93,
  kCodeSubtotalAdjustment = 104,
  kCodeCancelSubtotalAdjustment = 105,
  kCodeTotalize = 106,
  kCodeReceiptSubtotalAdjustment = 108,
  kCodeCancelReceiptSubtotalAdjustment = 109,
  kCodeTotalizeReceipt = 110,
  kCodeCancelItemAdjustment = 114,
  kCodeCancelOperation = 116,
  kCodeOperationAdjustment = 117,
  kCodeCancelOperationAdjustment = 118,
  kCodeItem = 176,
  kCodeTotal = 177,
  kCodePayment = 178,
  kCodeLinked = 179,
  kCodeInterventionStart = 181,
  kCodeInterventionEnd = 182,
  kCodeReceiptTotal = 185,
};

// Payment reversal (74): 2..17 the method the amount leaves, 18..33 the one
// it goes to, 34..47 the amount (14 digits, 2 decimals).
constexpr unsigned kReversalFrom = 2, kReversalTo = 18, kReversalAmount = 34,
                   kReversalAmountDigits = 14;
constexpr unsigned kMethodName = 16;
constexpr unsigned kReportNameWidth = 17;
constexpr unsigned kNonFiscalNameWidth = 19;
constexpr unsigned kSangria = 28, kSuprimento = 29;
constexpr unsigned kOperationTotalizers = 30;  // 28 named, Sangria, Suprimento

// A stored text of at most `n` bytes (up to a NUL), trailing spaces dropped.
std::string Trimmed(const void* text, std::size_t n) {
  const char* p = static_cast<const char*>(text);
  std::size_t length = 0;
  while (length < n && p[length] != '\0') ++length;
  while (length > 0 && p[length - 1] == ' ') --length;
  return std::string(p, length);
}

// A text the header printed (null when it printed none).
std::string HeaderText(const char* text, std::size_t n) {
  return text != nullptr ? Trimmed(text, n) : std::string();
}

bool IsCoupon(DocumentKind k) {
  return k == DocumentKind::kFiscalCoupon || k == DocumentKind::kPassengerTicket;
}

// A coupon or receipt the fiscal logic may still cancel after its closing.
bool MayBeCancelledLater(const IndexedDocument& d) {
  return (IsCoupon(d.kind) || d.kind == DocumentKind::kNonFiscalReceipt) && !d.cancelled &&
         !d.footerMissing;
}

// Whether the cancellation of the last coupon (14) or receipt (81) would be
// accepted now for `d`: the conditions of their Checks.
bool StillCancellable(const IndexedDocument& d, const FiscalData& s) {
  const std::uint32_t coo = s.coo;
  const std::uint32_t linked = s.cupom.linkedCooCount;
  if (IsCoupon(d.kind)) {
    const std::uint32_t last = s.cupom.coo;
    return !s.couponOpen && last == d.coo && (coo == last || coo == last + linked) &&
           !!s.cupom.totals.TotalLiquido();
  }
  const std::uint32_t last = s.cnf.coo;
  return !s.cnfOpen && last == d.coo && (coo == last || coo == last + linked) &&
         !!s.cnf.totals.receiptTotal;
}

// The document the command that printed a header prints.
DocumentKind KindOfHeader(const FiscalCommand& c, const FrameHeader& h) {
  switch (c.Code()) {
    case kCodeOpenCoupon: return DocumentKind::kFiscalCoupon;
    case kCodeTicket: return DocumentKind::kPassengerTicket;
    case kCodeCancelCoupon: return DocumentKind::kCouponCancellation;
    case kCodeOpenReceipt: return DocumentKind::kNonFiscalReceipt;
    case kCodeCancelReceipt: return DocumentKind::kNonFiscalCancellation;
    case kCodePaymentReversal: return DocumentKind::kPaymentReversal;
    case kCodeLinked: return DocumentKind::kLinkedReceipt;
    case kCodeReprint: return DocumentKind::kLinkedReceiptReprint;
    case kCodeSecondCopy: return DocumentKind::kLinkedReceiptCopy;
    case kCodeOpenReport: return DocumentKind::kManagementReport;
    case kCodeX: return DocumentKind::kXReading;
    case kCodeZ: return DocumentKind::kZReduction;
    case kCodeFiscalMemory: return DocumentKind::kFiscalMemoryReading;
    case kCodeInterventionStart: return DocumentKind::kInterventionStart;
    case kCodeInterventionEnd: return DocumentKind::kInterventionEnd;
    default: break;
  }
  // No other command prints a header; should one, its counters tell.
  if (h.ccf != -1) return DocumentKind::kFiscalCoupon;
  if (h.gnf != -1) return DocumentKind::kNonFiscalReceipt;
  return DocumentKind::kXReading;
}

// The document a footer closes whose header the replay did not print.
DocumentKind KindOfFooter(const FiscalCommand& c, const FiscalData& s) {
  switch (c.Code()) {
    case kCodeClose:
      if (!s.cupom.lastDocWasCoupon) return DocumentKind::kNonFiscalReceipt;
      return s.emissionMode == 'B' ? DocumentKind::kPassengerTicket : DocumentKind::kFiscalCoupon;
    case kCodeCancelCoupon:
      return s.emissionMode == 'B' ? DocumentKind::kPassengerTicket : DocumentKind::kFiscalCoupon;
    case kCodeCancelReceipt: return DocumentKind::kNonFiscalReceipt;
    case kCodeCloseReport:
      return s.linkedReprint.coo == s.coo && s.linkedReprint.firstCopyPrinted
                 ? DocumentKind::kLinkedReceipt
                 : DocumentKind::kManagementReport;
    default: break;
  }
  return KindOfHeader(c, FrameHeader{nullptr, 0, -1, -1, -1, -1, -1, nullptr, nullptr, nullptr});
}

// Whether the state holds `d` open.
bool HoldsOpen(const FiscalData& s, const IndexedDocument& d) {
  if (IsCoupon(d.kind)) return s.couponOpen && s.cupom.coo == d.coo;
  switch (d.kind) {
    case DocumentKind::kNonFiscalReceipt: return s.cnfOpen && s.cnf.coo == d.coo;
    case DocumentKind::kLinkedReceipt: return s.ccdOpen && s.linkedReprint.coo == d.coo;
    case DocumentKind::kManagementReport: return s.reportOpen && s.coo == d.coo;
    default: return false;
  }
}

std::string MethodName(const FiscalData& s, unsigned method) {
  return method < 20 ? Trimmed(s.paymentMethods[method].name, kMethodName) : std::string();
}

// The linked receipt the state keeps (linkedReprint): its payment and flags.
// A payment whose method is none of the 20 (a damaged state) is left out, as
// the other documents leave such payments out.
void TakeLinked(IndexedDocument& d, const FiscalData& s) {
  const DadosParaReimpressaoDoVinculado& r = s.linkedReprint;
  const auto* record = reinterpret_cast<const std::uint8_t*>(&r);
  d.reversal = record[kCcdReversal] != 0;
  d.relatedCoo = d.reversal ? static_cast<long>(d.coo) - 1 : static_cast<long>(r.payment.coo);
  d.netTotal = r.payment.amount;
  if (r.payment.method >= 20) return;
  IndexedPayment p;
  p.method = r.payment.method;
  p.name = MethodName(s, p.method);
  p.amount = r.payment.amount;
  p.instalments = r.payment.initialUses;
  d.payments.push_back(std::move(p));
}

// The tax column of an item line, as printed, without its padding.
std::string TaxCode(const FiscalData& s, unsigned slot) {
  static const char* const kUntaxed[6] = {"F1", "I1", "N1", "FS1", "IS1", "NS1"};
  if (slot >= kSlotF && slot < kTaxSlots) return kUntaxed[slot - kSlotF];
  if (slot >= kTaxRates) return std::string();
  const TaxRate& rate = s.taxRates[slot];
  char buf[64];
  const Financial r(static_cast<unsigned>(rate.rate));
  // ToStr right-aligns in its width: the padding goes.
  const char* text = r.ToStr(buf, '%', 6);
  while (*text == ' ') ++text;
  std::string code(1, rate.isIss ? 'S' : 'T');
  code += Trimmed(text, std::strlen(text));
  return code;
}

std::string OperationName(const FiscalData& s, unsigned t) {
  if (t == kSangria) return "SANGRIA";
  if (t == kSuprimento) return "SUPRIMENTO";
  return t < kNonFiscalTotals ? Trimmed(s.nonFiscalNames[t], kNonFiscalNameWidth) : std::string();
}

std::shared_ptr<const ReductionSnapshot> Snapshot(const FiscalData& s) {
  auto r = std::make_shared<ReductionSnapshot>();
  r->crz = s.crz;
  r->cro = s.cro;
  r->coo = s.coo;
  r->grandTotal = s.grandTotal;
  r->day = s.dayTotals;
  std::memcpy(r->taxRates, s.taxRates, sizeof r->taxRates);
  r->taxRateCount = s.taxRateCount < kTaxRates ? s.taxRateCount : kTaxRates;
  r->dayNonFiscal = s.dayNonFiscal;
  std::memcpy(r->nonFiscalNames, s.nonFiscalNames, sizeof r->nonFiscalNames);
  for (unsigned t = 0; t < 30; ++t) r->con[t] = s.con[t];
  for (unsigned m = 0; m < 23; ++m) r->dayPayments[m] = s.dayPayments[m];
  std::memcpy(r->paymentMethods, s.paymentMethods, sizeof r->paymentMethods);
  r->issDiscountBlocked = s.issDiscountBlocked != 0;
  r->movementDate = s.movementDate;
  return r;
}

}  // namespace

unsigned ReadingsTotalizer(const IndexedItem& item) {
  return item.operation && item.slot < kOperationTotalizers ? item.slot + 1 : 0;
}

DocumentIndexer::DocumentIndexer(IndexedDocumentSink& sink, bool items)
    : sink_(sink), items_(items) {}

DocumentIndexer::~DocumentIndexer() = default;

// ---- the frame ----------------------------------------------------------------------

void DocumentIndexer::Header(const FiscalData& state, const FiscalCommand& command,
                             const FrameHeader& h) {
  // A document still open when another begins was left unfinished.
  if (open_) {
    if (!closedInCommand_) open_->footerMissing = true;
    Close();
  }
  IndexedDocument d;
  d.kind = KindOfHeader(command, h);
  d.user = state.mfIndex[10];
  d.coo = static_cast<std::uint32_t>(h.coo);
  d.ccf = h.ccf;
  d.gnf = h.gnf;
  d.grg = h.grg;
  d.cdc = h.cdc;
  d.cer = h.cer;
  d.opened = command.startTime;
  d.section = section_;
  // The buyer's texts as far as the header prints them.
  d.buyerId = HeaderText(h.consumerId, state.emissionMode == 'B' ? 29 : 28);
  d.buyerName = HeaderText(h.consumerName, 30);
  d.buyerAddress = HeaderText(h.consumerAddress, 80);
  d.decimals = state.cnpjIeState == 2 ? 2 : 3;

  switch (d.kind) {
    case DocumentKind::kZReduction:
      d.crz = state.crz;
      d.movementDate = state.movementDate;
      break;
    case DocumentKind::kLinkedReceipt:
    case DocumentKind::kLinkedReceiptReprint:
    case DocumentKind::kLinkedReceiptCopy:
      TakeLinked(d, state);
      break;
    case DocumentKind::kCouponCancellation: {
      d.relatedCoo = state.cupom.coo;
      d.netTotal = FiscalData::pass().GetFinancial(kPassCouponNet);
      IndexedDocument* coupon = Held(DocumentKind::kFiscalCoupon, DocumentKind::kPassengerTicket,
                                     state.cupom.coo);
      if (coupon != nullptr) {
        coupon->cancelled = true;
        coupon->cancelledBy = d.coo;
      }
      break;
    }
    case DocumentKind::kNonFiscalCancellation: {
      d.relatedCoo = state.cnf.coo;
      d.netTotal = FiscalData::pass().GetFinancial(kPassReceiptTotal);
      IndexedDocument* receipt = Held(DocumentKind::kNonFiscalReceipt,
                                      DocumentKind::kNonFiscalReceipt, state.cnf.coo);
      if (receipt != nullptr) {
        receipt->cancelled = true;
        receipt->cancelledBy = d.coo;
      }
      break;
    }
    case DocumentKind::kPaymentReversal: {
      const int from = state.FPCheck(reinterpret_cast<const char*>(command.buffer + kReversalFrom));
      const int to = state.FPCheck(reinterpret_cast<const char*>(command.buffer + kReversalTo));
      d.reversedFrom = from < 0 ? 0 : static_cast<unsigned>(from);
      d.reversedTo = to < 0 ? 0 : static_cast<unsigned>(to);
      Financial amount = Digits(command, kReversalAmount, kReversalAmountDigits);
      amount *= Financial(100);
      d.netTotal = amount;
      d.relatedCoo = state.CooDoDocumentoEstornado();
      IndexedPayment p;
      p.method = d.reversedTo;
      p.name = MethodName(state, p.method);
      p.amount = amount;
      d.payments.push_back(std::move(p));
      break;
    }
    case DocumentKind::kManagementReport: {
      const unsigned n = Ascii2Byte(reinterpret_cast<const char*>(command.buffer + 2));
      if (n >= 1 && n <= 30) {
        d.reportNumber = n;
        d.reportName = Trimmed(state.reportNames[n - 1], kReportNameWidth);
      }
      break;
    }
    default:
      break;
  }

  open_ = std::move(d);
  closedInCommand_ = false;
  printed_ = true;
  knownItems_ = 0;
  itemsNet_ = Financial(0);
}

void DocumentIndexer::Footer(const FiscalData& state, const FiscalCommand& command) {
  if (!open_) {
    IndexedDocument d;
    if (command.Code() == kCodeAdditionalCoupon) {
      // The additional coupon has no header of its own.
      d.kind = DocumentKind::kAdditionalCoupon;
      d.coo = state.coo;
      d.ccf = state.ccf;
      d.relatedCoo = state.cupom.coo;
    } else {
      d.kind = KindOfFooter(command, state);
      d.coo = IsCoupon(d.kind) ? static_cast<std::uint32_t>(state.cupom.coo)
              : d.kind == DocumentKind::kNonFiscalReceipt ? static_cast<std::uint32_t>(state.cnf.coo)
                                                          : static_cast<std::uint32_t>(state.coo);
      d.headerMissing = true;
    }
    d.user = state.mfIndex[10];
    d.decimals = state.cnpjIeState == 2 ? 2 : 3;
    d.opened = command.startTime;
    d.section = section_;
    open_ = std::move(d);
    knownItems_ = 0;
  }
  IndexedDocument& d = *open_;
  d.closed = command.endTime;
  d.grandTotal = state.grandTotal;
  if (command.Code() == kCodeCancelCoupon && IsCoupon(d.kind)) d.cancelled = true;
  if (command.Code() == kCodeCancelReceipt && d.kind == DocumentKind::kNonFiscalReceipt) {
    d.cancelled = true;
  }
  if (d.kind == DocumentKind::kZReduction) d.reduction = Snapshot(state);
  closedInCommand_ = true;
  printed_ = true;
}

// ---- the replay -------------------------------------------------------------------

void DocumentIndexer::SectionStart(std::uint32_t sector, const FiscalData& state) {
  section_ = sector;
  if (open_) {
    if (closedInCommand_) {
      Close();
    } else if (!HoldsOpen(state, *open_)) {
      // The document does not go on in this section: what followed is lost.
      open_->footerMissing = true;
      Close();
    }
  }
  if (open_ || !state.DocumentoAberto()) return;

  // The section begins inside a document whose header this replay did not
  // print: what it prints of it is a document without its header.
  IndexedDocument d;
  d.user = state.mfIndex[10];
  d.decimals = state.cnpjIeState == 2 ? 2 : 3;
  d.section = sector;
  d.headerMissing = true;
  knownItems_ = 0;
  itemsNet_ = Financial(0);
  if (state.couponOpen) {
    d.kind = state.emissionMode == 'B' ? DocumentKind::kPassengerTicket
                                       : DocumentKind::kFiscalCoupon;
    d.coo = state.cupom.coo;
    d.ccf = state.ccf;
    d.opened = state.documentOpenedAt;
    knownItems_ = state.cupom.itemCount;
    itemsNet_ = state.cupom.totals.TotalLiquido();
  } else if (state.cnfOpen) {
    d.kind = DocumentKind::kNonFiscalReceipt;
    d.coo = state.cnf.coo;
    d.gnf = state.cnf.gnf;
    knownItems_ = state.cnf.itemCount;
    itemsNet_ = state.cnf.totals.receiptTotal;
  } else if (state.ccdOpen) {
    d.kind = DocumentKind::kLinkedReceipt;
    d.coo = state.linkedReprint.coo;
    d.gnf = state.gnf;
    d.cdc = state.cdc;
    d.opened = state.linkedReprint.startTime;
    TakeLinked(d, state);
  } else {
    d.kind = DocumentKind::kManagementReport;
    d.coo = state.coo;
    d.gnf = state.gnf;
    d.grg = state.grg;
  }
  open_ = std::move(d);
  closedInCommand_ = false;
  printed_ = false;
}

void DocumentIndexer::CommandDone(const FiscalCommand& command, const FiscalData& state,
                                  bool printed) {
  if (open_ && printed) {
    printed_ = true;
    Gather(command, state);
  }
  if (closedInCommand_) Close();
  Release(state);
}

void DocumentIndexer::SectionEnd(const FiscalData& state, bool abandoned) {
  if (!lastState_) lastState_ = std::make_unique<FiscalData>();
  std::memcpy(lastState_->Bytes(), state.Bytes(), FiscalState::kSize);
  if (!open_) return;
  if (closedInCommand_) {
    Close();
  } else if (abandoned) {
    open_->damaged = true;
  }
}

void DocumentIndexer::Finish() {
  if (open_) {
    if (!closedInCommand_) open_->footerMissing = true;
    Close();
  }
  while (!held_.empty()) {
    Emit(held_.front());
    held_.pop_front();
  }
}

// ---- what a command adds to the open document ---------------------------------------

void DocumentIndexer::Gather(const FiscalCommand& command, const FiscalData& state) {
  IndexedDocument& d = *open_;
  const bool coupon = IsCoupon(d.kind);
  const bool receipt = d.kind == DocumentKind::kNonFiscalReceipt;
  if (!coupon && !receipt) return;
  const PassArea& pass = FiscalData::pass();

  switch (command.Code()) {
    case kCodeItem:
    case kCodeOperation:
      NewItems(command, state);
      break;
    case kCodeCancelItem:
    case kCodeItemAdjustment:
    case kCodeCancelItemAdjustment:
    case kCodeCancelOperation:
    case kCodeOperationAdjustment:
    case kCodeCancelOperationAdjustment:
      RefreshItems(command, state);
      break;
    case kCodeTotal:
    case kCodeReceiptTotal:
      d.subtotal = itemsNet_;
      d.subtotalSurcharge = GetFinancial(command, kTotalSurcharge);
      d.subtotalDiscount = GetFinancial(command, kTotalDiscount);
      d.surchargeRate = GetFinancial(command, kTotalSurchargeRate);
      d.discountRate = GetFinancial(command, kTotalDiscountRate);
      d.netTotal = state.couponTotal();
      break;
    case kCodeSubtotalAdjustment:
    case kCodeReceiptSubtotalAdjustment: {
      const char letter = static_cast<char>(std::toupper(command.buffer[2]));
      if (d.firstAdjustment == 0) d.firstAdjustment = letter;
      // Length 7 gives a percentage (4 digits, 2 decimals), 17 a value.
      const Financial rate = command.length == 7 ? Digits(command, 3, 4) : Financial(0);
      if (letter == 'A') d.surchargeRate = rate;
      if (letter == 'D') d.discountRate = rate;
      d.subtotalSurcharge = state.subtotalSurcharge;
      d.subtotalDiscount = state.subtotalDiscount;
      break;
    }
    case kCodeCancelSubtotalAdjustment:
    case kCodeCancelReceiptSubtotalAdjustment:
      d.subtotalSurchargeCancelled = state.subtotalSurchargeCancelled;
      d.subtotalDiscount = state.subtotalDiscount;
      break;
    case kCodeTotalize:
    case kCodeTotalizeReceipt:
      d.subtotal = itemsNet_;
      d.netTotal = state.couponTotal();
      break;
    case kCodePayment: {
      IndexedPayment p;
      p.method = command.buffer[kPaymentMethod];
      if (p.method >= 20) break;
      p.name = MethodName(state, p.method);
      p.amount = GetFinancial(command, kPaymentAmount);
      p.instalments = command.buffer[kPaymentInstalments];
      d.payments.push_back(std::move(p));
      break;
    }
    case kCodeClose:
      // What was missing was paid with the first method.
      if (pass[kPassUnderpaid] && !state.cnf.totals.withdrawals) {
        IndexedPayment p;
        p.method = 0;
        p.name = MethodName(state, 0);
        p.amount = pass.GetFinancial(kPassCompleted);
        d.payments.push_back(std::move(p));
      }
      d.change = state.change();
      d.netTotal = state.couponTotal();
      break;
    case kCodeOneShot: {
      NewItems(command, state);
      const unsigned n = pass[kScriptPayments];
      for (unsigned i = 0; i < n && i < 5; ++i) {
        const unsigned at = kScriptFirstPayment + kScriptPaymentSize * i;
        IndexedPayment p;
        p.method = pass[at];
        if (p.method >= 20) continue;
        p.name = MethodName(state, p.method);
        p.amount = pass.GetFinancial(at + 1);
        d.payments.push_back(std::move(p));
      }
      d.subtotal = itemsNet_;
      d.netTotal = state.couponTotal();
      d.change = state.change();
      break;
    }
    default:
      break;
  }
}

void DocumentIndexer::NewItems(const FiscalCommand& command, const FiscalData& state) {
  IndexedDocument& d = *open_;
  const bool coupon = IsCoupon(d.kind);
  const FilaParaCancelamentoTotalDeItem& queue = state.cupom.cancelQueue;
  const unsigned count = coupon ? static_cast<unsigned>(state.cupom.itemCount)
                                : static_cast<unsigned>(state.cnf.itemCount);
  itemsNet_ = coupon ? state.cupom.totals.TotalLiquido() : state.cnf.totals.receiptTotal;
  if (!items_) {
    knownItems_ = count;
    return;
  }
  // Items beyond the queue's reach are gone before they could be read.
  unsigned first = knownItems_ + 1;
  if (count >= FilaParaCancelamentoTotalDeItem::kEntries &&
      first <= count - FilaParaCancelamentoTotalDeItem::kEntries) {
    first = count - FilaParaCancelamentoTotalDeItem::kEntries + 1;
  }
  for (unsigned k = first; k <= count; ++k) {
    IndexedItem item;
    item.number = k;
    unsigned char slot = 0;
    Financial value, discount, surcharge;
    queue.Search(count, k, slot, value, discount, surcharge);
    item.slot = slot;
    item.total = value;
    item.discount = discount;
    item.surcharge = surcharge;
    item.cancelled = slot == FilaParaCancelamentoTotalDeItem::kCancelled;
    if (coupon && command.Code() == kCodeItem && k == count) {
      item.code = Trimmed(command.buffer + kItemCode, kItemCodeMax);
      item.description = Trimmed(command.buffer + kItemDescription, kItemDescriptionMax);
      item.quantity = GetFinancial(command, kItemQuantity);
      item.unitPrice = GetFinancial(command, kItemUnitPrice);
      item.unit[0] = static_cast<char>(command.buffer[kItemUnit]);
      item.unit[1] = item.unit[0] != 0 ? static_cast<char>(command.buffer[kItemUnit + 1]) : 0;
      item.slot = command.buffer[kItemSlot];
      item.taxCode = TaxCode(state, item.slot);
    } else if (!coupon) {
      item.operation = true;
      item.description = OperationName(state, slot);
      item.quantity = Financial(10000);
      item.unitPrice = value;
    }
    d.items.push_back(std::move(item));
  }
  knownItems_ = count;
}

void DocumentIndexer::RefreshItems(const FiscalCommand& command, const FiscalData& state) {
  IndexedDocument& d = *open_;
  const bool coupon = IsCoupon(d.kind);
  const unsigned count = coupon ? static_cast<unsigned>(state.cupom.itemCount)
                                : static_cast<unsigned>(state.cnf.itemCount);
  itemsNet_ = coupon ? state.cupom.totals.TotalLiquido() : state.cnf.totals.receiptTotal;
  const bool cancelsAdjustment = command.Code() == kCodeCancelItemAdjustment ||
                                 command.Code() == kCodeCancelOperationAdjustment;
  const FilaParaCancelamentoTotalDeItem& queue = state.cupom.cancelQueue;
  // Only the items the queue still reaches can have changed.
  for (auto it = d.items.rbegin(); it != d.items.rend(); ++it) {
    if (it->number > count || count - it->number >= FilaParaCancelamentoTotalDeItem::kEntries) break;
    unsigned char slot = 0;
    Financial value, discount, surcharge;
    queue.Search(count, it->number, slot, value, discount, surcharge);
    if (cancelsAdjustment) {
      if (!!it->surcharge && !surcharge) it->cancelledSurcharge += it->surcharge;
      if (!!it->discount && !discount) it->cancelledDiscount += it->discount;
    }
    it->discount = discount;
    it->surcharge = surcharge;
    it->cancelled = slot == FilaParaCancelamentoTotalDeItem::kCancelled;
  }
}

// ---- handing documents over -----------------------------------------------------------

IndexedDocument* DocumentIndexer::Held(DocumentKind a, DocumentKind b, std::uint32_t coo) {
  for (IndexedDocument& d : held_) {
    if ((d.kind == a || d.kind == b) && d.coo == coo && MayBeCancelledLater(d)) return &d;
  }
  return nullptr;
}

void DocumentIndexer::Close() {
  IndexedDocument d = std::move(*open_);
  open_.reset();
  closedInCommand_ = false;
  // A document without its header of which nothing was printed was never
  // part of the replay's print.
  if (!printed_) return;
  printed_ = false;
  if (held_.empty() && !MayBeCancelledLater(d)) {
    Emit(d);
  } else {
    held_.push_back(std::move(d));
  }
}

void DocumentIndexer::Release(const FiscalData& state) {
  while (!held_.empty()) {
    IndexedDocument& d = held_.front();
    if (MayBeCancelledLater(d) && StillCancellable(d, state)) return;
    Emit(d);
    held_.pop_front();
  }
}

void DocumentIndexer::Emit(IndexedDocument& d) { sink_.Document(d); }

}  // namespace teskmfd
