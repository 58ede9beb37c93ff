// The document index: every document a replay prints, as a record, without
// the printed text.
//
// DocumentIndexer watches a replay that prints (into a null sink: the state
// evolves exactly as in the tool's replay) through the two hooks the fiscal
// logic and the replay manager offer:
//   - the document frame (fiscal/frame_observer.h): a header begins a
//     document, a footer ends it; the command whose Print stage prints the
//     header tells what document it is;
//   - the replay (replay/dos_logger.h): after every command, the state and
//     the scratch area hold the values the document prints (items from the
//     item record and the item queue, payments from the payment record and
//     the closing, totals from the totalizers); where sections begin and end.
// It never reads the printed text and never decodes the journal itself.
//
// Document kinds and the commands that print them:
//   fiscal coupon        0 ... 34 (14 while open cancels it)
//   passenger ticket     37 ... 34
//   coupon cancellation  14 on a closed coupon: a document of its own (COO,
//                        CCF); the coupon it cancels is marked cancelled
//   additional coupon    85: a footer without a header, the last coupon's
//                        CCF and COO
//   non-fiscal receipt   77 ... 34, the one-shot 25 (81 while open cancels it)
//   receipt cancellation 81 on a closed receipt (COO, GNF); the receipt it
//                        cancels is marked cancelled
//   payment reversal     74 (COO, GNF)
//   linked receipt       179 (from 66 or the reversal 102) ... 21 (COO, GNF,
//                        CDC); its reprint 92 and second copy 91 (no COO)
//   management report    83 ... 21, 20 ... 21, 193 (COO, GNF, GRG, CER)
//   X reading 6, Z reduction 5 (with CRZ and the movement date), fiscal memory
//   reading 8 (COO, GNF), the readings of the entry into (181) and the exit
//   from (182) technical intervention.
// Programming confirmations print no header and no footer, take no COO and are
// no documents.
//
// Cancellation: a coupon or receipt cancelled while open is one record,
// `cancelled`.  One cancelled after its closing is two records: itself,
// `cancelled` with `cancelledBy` the COO of the cancellation, and the
// cancellation, whose `relatedCoo` is its COO.  To mark it, the indexer holds
// each closed coupon or receipt back, with the documents after it, while the
// fiscal logic could still cancel it (no document but its reprints, linked
// receipts reversed and their reversals followed); records still come in
// print order.
//
// Damage: a document the replay leaves unfinished (its section abandoned, or
// the selection or the data ending) is a record with footerMissing; one whose
// header was not replayed (it began in a section damage hid, or before a
// selection that takes it in its middle) has headerMissing and only what was
// printed of it; one that crossed a section the replay abandoned, `damaged`.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/money.h"
#include "common/rtc_time.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/frame_observer.h"
#include "fiscal/totalizers.h"
#include "replay/dos_logger.h"

namespace teskmfd {

enum class DocumentKind : std::uint8_t {
  kFiscalCoupon,
  kPassengerTicket,
  kCouponCancellation,
  kAdditionalCoupon,
  kNonFiscalReceipt,
  kNonFiscalCancellation,
  kPaymentReversal,
  kLinkedReceipt,
  kLinkedReceiptReprint,
  kLinkedReceiptCopy,
  kManagementReport,
  kXReading,
  kZReduction,
  kFiscalMemoryReading,
  kInterventionStart,
  kInterventionEnd,
};

// Texts are the state's bytes (CP850), trailing spaces dropped.
struct IndexedItem {
  unsigned number = 0;          // as printed (001..999), or the operation's number
  bool operation = false;       // an operation of a non-fiscal receipt
  std::string code;
  std::string description;      // an operation: its totalizer's name
  Financial quantity;           // an operation: 1
  Financial unitPrice;          // an operation: its amount
  char unit[3] = {};            // up to two characters
  unsigned slot = 0;            // tax slot 0..21; an operation: totalizer 0..29; 255 for one
                                // cancelled before the index met it (a damaged journal lost
                                // the commands that gave and cancelled it): the item queue
                                // keeps no slot of a cancelled item
  std::string taxCode;          // as printed: "T18,00%", "S05,00%", "F1" ... "NS1"
  Financial total;              // the value the item line printed
  Financial discount;           // in force at the end: at the sale or later (93, 117)
  Financial surcharge;
  Financial cancelledDiscount;  // taken back by 114 / 118
  Financial cancelledSurcharge;
  bool cancelled = false;       // 31 / 13 / 116
};

// An operation's totalizer as the readings number it, 1..30 (29 Sangria, 30
// Suprimento); 0 for a coupon's item and for an operation whose totalizer
// is not known.
unsigned ReadingsTotalizer(const IndexedItem& item);

struct IndexedPayment {
  unsigned method = 0;          // 0..19
  std::string name;
  Financial amount;
  unsigned instalments = 1;
};

// The day a Z reduction closes, as its report prints it (the state at its
// footer, before the day is cleared).
struct ReductionSnapshot {
  unsigned crz = 0;
  unsigned cro = 0;
  std::uint32_t coo = 0;
  Financial grandTotal;
  TotalizadoresFiscais day{};
  TaxRate taxRates[kTaxRates]{};
  unsigned taxRateCount = 0;
  TotalizadoresNF dayNonFiscal{};
  char nonFiscalNames[kNonFiscalTotals][19]{};
  unsigned con[30]{};
  Financial dayPayments[23];
  PaymentMethod paymentMethods[20]{};
  bool issDiscountBlocked = false;
  AbsoluteTimeRtc movementDate;
};

struct IndexedDocument {
  DocumentKind kind = DocumentKind::kXReading;
  unsigned user = 0;            // count of CNPJ/IE programmings (mfIndex word 10)
  std::uint32_t coo = 0;
  long ccf = -1, gnf = -1, grg = -1, cdc = -1, cer = -1, crz = -1;  // -1: the document has none
  AbsoluteTimeRtc opened;       // header time (start time of its opening)
  AbsoluteTimeRtc closed;       // footer time
  std::uint32_t section = 0;    // first sector of the section its header (else its first
                                // printed command) was replayed in

  Financial netTotal;           // see DocumentRecord in the public header
  Financial subtotal;           // coupon / receipt: its items' net sum before the total's
                                // adjustment, 0 before a totalization
  Financial subtotalDiscount;   // on the subtotal, in force at the end
  Financial subtotalSurcharge;
  Financial subtotalSurchargeCancelled;
  Financial discountRate;       // the percentage when the discount was given as one, else 0
  Financial surchargeRate;
  char firstAdjustment = 0;     // 'A' or 'D', whichever the subtotal took first; 0 none
  Financial change;
  std::vector<IndexedPayment> payments;
  std::vector<IndexedItem> items;

  bool cancelled = false;
  long cancelledBy = -1;        // COO of the document that cancelled it after its closing
  long relatedCoo = -1;         // the cancelled document, the paid one (linked receipt), the
                                // one whose payment moves (reversal), the coupon (additional)
  bool reversal = false;        // linked receipt: a reversal (102)
  unsigned reversedFrom = 0;    // payment reversal: the method the amount leaves ...
  unsigned reversedTo = 0;      // ... and the one it goes to (0..19)
  AbsoluteTimeRtc movementDate; // Z reduction: the day it closes; 0 none
  unsigned reportNumber = 0;    // management report: 1..30
  std::string reportName;
  std::string buyerId, buyerName, buyerAddress;
  unsigned decimals = 3;        // of quantities and unit prices (cnpjIeState: 2 or 3)
  Financial grandTotal;         // at its footer (else at its end)

  bool headerMissing = false;
  bool footerMissing = false;
  bool damaged = false;

  std::shared_ptr<const ReductionSnapshot> reduction;  // Z reduction only

  bool Incomplete() const { return headerMissing || footerMissing || damaged; }
};

class IndexedDocumentSink {
 public:
  virtual ~IndexedDocumentSink() = default;
  virtual void Document(const IndexedDocument& document) = 0;
};

class DocumentIndexer final : public FrameObserver, public ReplayObserver {
 public:
  // `items`: record the items of coupons and the operations of receipts.
  DocumentIndexer(IndexedDocumentSink& sink, bool items);
  ~DocumentIndexer() override;

  // The replay is over: ends the open document and hands over what was held.
  void Finish();
  // The state at the end of the last section replayed, null before one was.
  const FiscalData* LastState() const { return lastState_.get(); }

  void Header(const FiscalData& state, const FiscalCommand& command,
              const FrameHeader& header) override;
  void Footer(const FiscalData& state, const FiscalCommand& command) override;
  void SectionStart(std::uint32_t sector, const FiscalData& state) override;
  void CommandDone(const FiscalCommand& command, const FiscalData& state, bool printed) override;
  void SectionEnd(const FiscalData& state, bool abandoned) override;

 private:
  void Gather(const FiscalCommand& command, const FiscalData& state);
  void NewItems(const FiscalCommand& command, const FiscalData& state);
  void RefreshItems(const FiscalCommand& command, const FiscalData& state);
  // The open document is over: held back or handed over.
  void Close();
  void Release(const FiscalData& state);
  void Emit(IndexedDocument& document);
  IndexedDocument* Held(DocumentKind a, DocumentKind b, std::uint32_t coo);

  IndexedDocumentSink& sink_;
  const bool items_;
  std::optional<IndexedDocument> open_;
  bool closedInCommand_ = false;  // its footer printed in the command now running
  bool printed_ = false;          // anything of the open document printed
  unsigned knownItems_ = 0;       // items (operations) of the open document recorded
  Financial itemsNet_;            // its items' net sum after the last command
  std::deque<IndexedDocument> held_;
  std::uint32_t section_ = 0;
  std::unique_ptr<FiscalData> lastState_;
};

}  // namespace teskmfd
