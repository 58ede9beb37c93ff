// The document index of the public interface (IndexDocuments, ListSections):
// the records of index/document_indexer.h in the public header's types.
#include <memory>
#include <string>

#include "core/conversions.h"
#include "index/printer_text.h"
#include "index/index_run.h"
#include "journal/mfd_interface.h"
#include "storage/mfd_sector.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd {

namespace {

DocumentType TypeOf(DocumentKind kind) {
  switch (kind) {
    case DocumentKind::kFiscalCoupon: return DocumentType::kFiscalCoupon;
    case DocumentKind::kPassengerTicket: return DocumentType::kPassengerTicket;
    case DocumentKind::kCouponCancellation: return DocumentType::kCouponCancellation;
    case DocumentKind::kAdditionalCoupon: return DocumentType::kAdditionalCoupon;
    case DocumentKind::kNonFiscalReceipt: return DocumentType::kNonFiscalReceipt;
    case DocumentKind::kNonFiscalCancellation: return DocumentType::kNonFiscalCancellation;
    case DocumentKind::kPaymentReversal: return DocumentType::kPaymentReversal;
    case DocumentKind::kLinkedReceipt: return DocumentType::kLinkedReceipt;
    case DocumentKind::kLinkedReceiptReprint: return DocumentType::kLinkedReceiptReprint;
    case DocumentKind::kLinkedReceiptCopy: return DocumentType::kLinkedReceiptCopy;
    case DocumentKind::kManagementReport: return DocumentType::kManagementReport;
    case DocumentKind::kXReading: return DocumentType::kXReading;
    case DocumentKind::kZReduction: return DocumentType::kZReduction;
    case DocumentKind::kFiscalMemoryReading: return DocumentType::kFiscalMemoryReading;
    case DocumentKind::kInterventionStart: return DocumentType::kInterventionStart;
    case DocumentKind::kInterventionEnd: return DocumentType::kInterventionEnd;
  }
  return DocumentType::kXReading;
}

std::optional<std::uint32_t> Counter(long value) {
  if (value < 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

DocumentItem ItemOf(const IndexedItem& i) {
  DocumentItem item;
  item.number = i.number;
  item.code = Utf8OfPrinterText(i.code);
  item.description = Utf8OfPrinterText(i.description);
  item.quantity = DecimalText(i.quantity, 0);
  item.unit = Utf8OfPrinterText(i.unit);
  item.unitPrice = DecimalText(i.unitPrice);
  item.taxCode = i.taxCode;
  item.total = DecimalText(i.total);
  item.discount = DecimalText(i.discount);
  item.surcharge = DecimalText(i.surcharge);
  item.cancelledDiscount = DecimalText(i.cancelledDiscount);
  item.cancelledSurcharge = DecimalText(i.cancelledSurcharge);
  item.cancelled = i.cancelled;
  item.totalizer = ReadingsTotalizer(i);
  return item;
}

class RecordAdapter final : public IndexedDocumentSink {
 public:
  explicit RecordAdapter(DocumentVisitor& visitor) : visitor_(visitor) {}

  void Document(const IndexedDocument& d) override {
    DocumentRecord& r = record_;
    r = DocumentRecord{};
    r.type = TypeOf(d.kind);
    r.user = d.user;
    r.coo = d.coo;
    r.ccf = Counter(d.ccf);
    r.gnf = Counter(d.gnf);
    r.grg = Counter(d.grg);
    r.cdc = Counter(d.cdc);
    r.cer = Counter(d.cer);
    r.crz = Counter(d.crz);
    if (static_cast<std::uint32_t>(d.opened) != 0) r.opened = DateOf(d.opened);
    if (static_cast<std::uint32_t>(d.closed) != 0) r.closed = DateOf(d.closed);
    r.sectionSector = d.section;
    r.netTotal = DecimalText(d.netTotal);
    r.subtotal = DecimalText(d.subtotal);
    r.discount = DecimalText(d.subtotalDiscount);
    r.surcharge = DecimalText(d.subtotalSurcharge - d.subtotalSurchargeCancelled);
    r.change = DecimalText(d.change);
    for (const IndexedPayment& p : d.payments) {
      r.payments.push_back(
          {p.method + 1, Utf8OfPrinterText(p.name), DecimalText(p.amount), p.instalments});
    }
    for (const IndexedItem& i : d.items) r.items.push_back(ItemOf(i));
    r.cancelled = d.cancelled;
    r.cancelledBy = Counter(d.cancelledBy);
    r.relatedCoo = Counter(d.relatedCoo);
    r.reversal = d.reversal;
    if (d.kind == DocumentKind::kPaymentReversal) {
      r.reversedFrom = d.reversedFrom + 1;
      r.reversedTo = d.reversedTo + 1;
    }
    if (static_cast<std::uint32_t>(d.movementDate) != 0) r.movementDate = DateOf(d.movementDate);
    r.reportNumber = d.reportNumber;
    r.reportName = Utf8OfPrinterText(d.reportName);
    r.buyerId = Utf8OfPrinterText(d.buyerId);
    r.buyerName = Utf8OfPrinterText(d.buyerName);
    r.buyerAddress = Utf8OfPrinterText(d.buyerAddress);
    r.headerMissing = d.headerMissing;
    r.footerMissing = d.footerMissing;
    r.damaged = d.damaged;
    r.incomplete = d.Incomplete();
    visitor_.Document(r);
  }

 private:
  DocumentVisitor& visitor_;
  DocumentRecord record_;  // reused: its vectors keep their room
};

}  // namespace

const char* DocumentTypeName(DocumentType type) {
  switch (type) {
    case DocumentType::kFiscalCoupon: return "fiscal-coupon";
    case DocumentType::kPassengerTicket: return "passenger-ticket";
    case DocumentType::kCouponCancellation: return "coupon-cancellation";
    case DocumentType::kAdditionalCoupon: return "additional-coupon";
    case DocumentType::kNonFiscalReceipt: return "non-fiscal-receipt";
    case DocumentType::kNonFiscalCancellation: return "non-fiscal-cancellation";
    case DocumentType::kPaymentReversal: return "payment-reversal";
    case DocumentType::kLinkedReceipt: return "linked-receipt";
    case DocumentType::kLinkedReceiptReprint: return "linked-receipt-reprint";
    case DocumentType::kLinkedReceiptCopy: return "linked-receipt-copy";
    case DocumentType::kManagementReport: return "management-report";
    case DocumentType::kXReading: return "x-reading";
    case DocumentType::kZReduction: return "z-reduction";
    case DocumentType::kFiscalMemoryReading: return "fiscal-memory-reading";
    case DocumentType::kInterventionStart: return "intervention-start";
    case DocumentType::kInterventionEnd: return "intervention-end";
  }
  return "unknown";
}

ReplayResult IndexDocuments(const JournalSource& source, const Selection& selection,
                            DocumentVisitor& visitor, const IndexOptions& options) {
  RecordAdapter records(visitor);
  LogAdapter log;
  log.sink = options.log;
  IndexRunOptions run;
  run.items = options.items;
  run.log = options.log != nullptr ? &log : nullptr;
  const DumpSource dump = DumpOf(source);
  const IndexRun done = IndexJournal(dump, SelectionOf(selection), records, run);
  return ResultOf(done);
}

bool ListSections(const JournalSource& source,
                  const std::function<void(const SectionSummary&)>& visit) {
  auto journal = std::make_unique<MFDInterface>();
  journal->Cartridge().InitWithDevice(kMFDDeviceFile, DumpOf(source).Cells());
  if (journal->Cartridge().DeviceFailed()) return false;
  CMFDSector& reader = journal->Cartridge().Reader();
  SectionHeader header{};
  // The first readable section start from sector 6 on, then each next one.
  bool found = journal->ProbeSection(kFirstSectionSector, header) ||
               journal->NextReadableSection(kFirstSectionSector, header);
  while (found) {
    const std::uint32_t sector = reader.GetSectorNumber();
    visit(SectionSummary{sector, static_cast<std::uint32_t>(header.coo), DateOf(header.time),
                         header.user});
    found = journal->NextReadableSection(sector, header);
  }
  journal->Cartridge().Exit();
  return true;
}

}  // namespace teskmfd
