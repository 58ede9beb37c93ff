// The document indexer across sections, where the example journals cannot
// take it: a section whose saved state holds a document open (the journal
// writer starts one there only after a failed write), and a document the
// replay leaves when damage makes it abandon a section.  The indexer is fed
// the events a replay gives it, with states set up as the fiscal logic
// leaves them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "documents/coupon_helpers.h"
#include "index/document_indexer.h"

namespace teskmfd {
namespace {

class Collect final : public IndexedDocumentSink {
 public:
  void Document(const IndexedDocument& d) override { documents.push_back(d); }
  std::vector<IndexedDocument> documents;
};

constexpr std::uint32_t kOpened = 1104741000;  // 03/01/2005 08:30:00

class IndexerAcrossSections : public ::testing::Test {
 protected:
  IndexerAcrossSections() : indexer(sink, true) {
    std::memcpy(state.paymentMethods[0].name, "Dinheiro        ", 16);
    state.taxRateCount = 1;
    state.taxRates[0].rate = 1800;
  }

  // The state of an open coupon of `items` items.
  void OpenCoupon(std::uint32_t coo, unsigned items) {
    state.couponOpen = 1;
    state.coo = coo;
    state.ccf = 50;
    state.cupom.coo = coo;
    state.cupom.itemCount = static_cast<std::uint16_t>(items);
    state.cupom.cancelQueue.next = static_cast<std::uint16_t>(items);
    state.documentOpenedAt = AbsoluteTimeRtc(kOpened);
  }

  // An item of 10,00 sold, as command 176 leaves the state.
  void SellItem() {
    FiscalCommand c{};
    c.buffer[1] = 176;
    c.length = kItemLength;
    std::memcpy(c.buffer + kItemCode, "123", 3);
    std::memcpy(c.buffer + kItemDescription, "SABAO", 5);
    SetFinancial(c, kItemQuantity, Financial(10000));
    SetFinancial(c, kItemUnitPrice, Financial(100000));
    state.cupom.itemCount = static_cast<std::uint16_t>(state.cupom.itemCount + 1);
    state.cupom.cancelQueue.Insert(0, Financial(100000), Financial(0), Financial(0));
    command = c;
  }

  void Close() {
    FiscalCommand c{};
    c.buffer[1] = 34;
    c.length = 2;
    c.endTime = AbsoluteTimeRtc(kOpened + 60);
    state.couponOpen = 0;
    state.cupom.lastDocWasCoupon = 1;
    indexer.Footer(state, c);
    indexer.CommandDone(c, state, true);
  }

  void Header(std::uint32_t coo) {
    FiscalCommand c{};
    c.buffer[1] = 0;
    c.length = 2;
    c.startTime = AbsoluteTimeRtc(kOpened);
    indexer.Header(state, c,
                   FrameHeader{"CUPOM FISCAL", coo, 50, -1, -1, -1, -1, nullptr, nullptr, nullptr});
    indexer.CommandDone(c, state, true);
  }

  Collect sink;
  DocumentIndexer indexer;
  FiscalData state;
  FiscalCommand command{};
};

TEST_F(IndexerAcrossSections, ASectionBeginningInsideACouponGivesItWithoutItsHeader) {
  OpenCoupon(77, 3);
  indexer.SectionStart(40, state);
  SellItem();
  indexer.CommandDone(command, state, true);
  Close();
  indexer.SectionEnd(state, false);
  indexer.Finish();

  ASSERT_EQ(sink.documents.size(), 1u);
  const IndexedDocument& d = sink.documents[0];
  EXPECT_EQ(d.kind, DocumentKind::kFiscalCoupon);
  EXPECT_EQ(d.coo, 77u);
  EXPECT_EQ(d.ccf, 50);
  EXPECT_TRUE(d.headerMissing);
  EXPECT_FALSE(d.footerMissing);
  EXPECT_EQ(static_cast<std::uint32_t>(d.opened), kOpened);
  EXPECT_EQ(d.section, 40u);
  // Only the item printed after the section began, under its own number.
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].number, 4u);
  EXPECT_EQ(d.items[0].code, "123");
  EXPECT_EQ(d.items[0].taxCode, "T18,00%");
  EXPECT_TRUE(d.items[0].total == Financial(100000));
}

TEST_F(IndexerAcrossSections, ADocumentNothingOfWhichPrintsIsNoRecord) {
  OpenCoupon(77, 3);
  indexer.SectionStart(40, state);
  SellItem();
  indexer.CommandDone(command, state, false);
  state.couponOpen = 0;
  indexer.SectionEnd(state, false);
  indexer.Finish();
  EXPECT_TRUE(sink.documents.empty());
}

TEST_F(IndexerAcrossSections, ACouponTheNextSectionGoesOnWithIsOneDamagedRecord) {
  OpenCoupon(10, 0);
  Header(10);
  SellItem();
  indexer.CommandDone(command, state, true);
  indexer.SectionEnd(state, true);  // damage: the rest of the section is lost
  indexer.SectionStart(41, state);  // whose state holds the same coupon open
  SellItem();
  indexer.CommandDone(command, state, true);
  Close();
  indexer.Finish();

  ASSERT_EQ(sink.documents.size(), 1u);
  const IndexedDocument& d = sink.documents[0];
  EXPECT_FALSE(d.headerMissing);
  EXPECT_FALSE(d.footerMissing);
  EXPECT_TRUE(d.damaged);
  EXPECT_TRUE(d.Incomplete());
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[1].number, 2u);
}

TEST_F(IndexerAcrossSections, ACouponTheNextSectionDoesNotHoldIsCut) {
  OpenCoupon(10, 0);
  Header(10);
  SellItem();
  indexer.CommandDone(command, state, true);
  indexer.SectionEnd(state, true);
  state.couponOpen = 0;
  state.coo = 12;
  indexer.SectionStart(41, state);
  indexer.Finish();

  ASSERT_EQ(sink.documents.size(), 1u);
  EXPECT_TRUE(sink.documents[0].footerMissing);
  EXPECT_TRUE(sink.documents[0].damaged);
  EXPECT_EQ(static_cast<std::uint32_t>(sink.documents[0].closed), 0u);
}

// A linked receipt's payment comes from the state's copy of its opening; a
// method outside the 20 (a damaged state) gives no payment, never one the
// public record would number past 20.
TEST_F(IndexerAcrossSections, ALinkedReceiptKeepsOnlyAPaymentOfAKnownMethod) {
  std::memcpy(state.paymentMethods[19].name, "Cheque          ", 16);
  struct Case {
    std::uint8_t method;
    bool payment;
  } const cases[] = {{0, true}, {19, true}, {20, false}, {177, false}, {255, false}};
  std::uint32_t coo = 20;
  for (const Case& c : cases) {
    state.linkedReprint.payment.method = c.method;
    state.linkedReprint.payment.coo = coo - 1;
    state.linkedReprint.payment.amount = Financial(150000);
    state.linkedReprint.payment.initialUses = 1;
    FiscalCommand open{};
    open.buffer[1] = 179;
    open.length = 2;
    open.startTime = AbsoluteTimeRtc(kOpened);
    indexer.Header(state, open, FrameHeader{"COMPROVANTE", coo, -1, 7, 1, -1, -1, nullptr, nullptr, nullptr});
    indexer.CommandDone(open, state, true);
    ++coo;
  }
  indexer.Finish();

  ASSERT_EQ(sink.documents.size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const IndexedDocument& d = sink.documents[k];
    SCOPED_TRACE("method " + std::to_string(cases[k].method));
    EXPECT_EQ(d.kind, DocumentKind::kLinkedReceipt);
    EXPECT_TRUE(d.netTotal == Financial(150000));
    EXPECT_EQ(d.relatedCoo, static_cast<long>(d.coo) - 1);
    ASSERT_EQ(d.payments.size(), cases[k].payment ? 1u : 0u);
    if (!cases[k].payment) continue;
    EXPECT_EQ(d.payments[0].method, cases[k].method);
    EXPECT_EQ(d.payments[0].name, cases[k].method == 0 ? "Dinheiro" : "Cheque");
  }
}

// A receipt whose section damage made the replay abandon, taken up by the
// next section's state: the operations given and cancelled in the lost
// commands are read from the item queue, which keeps no totalizer of a
// cancelled one.  Such an operation has none, never the queue's mark read
// as a totalizer.
TEST_F(IndexerAcrossSections, AnOperationCancelledInLostCommandsHasNoTotalizer) {
  std::memcpy(state.nonFiscalNames[3], "CONTA ASSINADA     ", 19);
  FilaParaCancelamentoTotalDeItem& queue = state.cupom.cancelQueue;
  auto operation = [&](unsigned totalizer) {
    state.cnf.itemCount = static_cast<std::uint16_t>(state.cnf.itemCount + 1);
    queue.Insert(static_cast<unsigned char>(totalizer), Financial(50000), Financial(0), Financial(0));
  };
  auto replayed = [&] {
    FiscalCommand c{};
    c.buffer[1] = 78;
    c.length = 2;
    indexer.CommandDone(c, state, true);
  };
  indexer.SectionStart(40, state);
  state.cnfOpen = 1;
  state.coo = 30;
  state.cnf.coo = 30;
  state.cnf.gnf = 5;
  FiscalCommand open{};
  open.buffer[1] = 77;
  open.length = 2;
  open.startTime = AbsoluteTimeRtc(kOpened);
  indexer.Header(state, open, FrameHeader{"COMPROVANTE", 30, -1, 5, -1, -1, -1, nullptr, nullptr, nullptr});
  indexer.CommandDone(open, state, true);
  operation(3);
  replayed();
  indexer.SectionEnd(state, true);
  // Lost: operation 2 (Sangria) given and cancelled.
  operation(28);
  queue.Clear(FilaParaCancelamentoTotalDeItem::Position(2));
  indexer.SectionStart(41, state);
  operation(29);
  replayed();
  FiscalCommand close{};
  close.buffer[1] = 34;
  close.length = 2;
  close.endTime = AbsoluteTimeRtc(kOpened + 60);
  state.cnfOpen = 0;
  indexer.Footer(state, close);
  indexer.CommandDone(close, state, true);
  indexer.Finish();

  ASSERT_EQ(sink.documents.size(), 1u);
  const IndexedDocument& d = sink.documents[0];
  EXPECT_EQ(d.kind, DocumentKind::kNonFiscalReceipt);
  EXPECT_TRUE(d.damaged);
  struct Want {
    unsigned number;
    bool cancelled;
    unsigned totalizer;
    const char* description;
  } const want[] = {{1, false, 4, "CONTA ASSINADA"}, {2, true, 0, ""}, {3, false, 30, "SUPRIMENTO"}};
  ASSERT_EQ(d.items.size(), std::size(want));
  for (std::size_t k = 0; k < std::size(want); ++k) {
    SCOPED_TRACE("operation " + std::to_string(want[k].number));
    EXPECT_TRUE(d.items[k].operation);
    EXPECT_EQ(d.items[k].number, want[k].number);
    EXPECT_EQ(d.items[k].cancelled, want[k].cancelled);
    EXPECT_EQ(ReadingsTotalizer(d.items[k]), want[k].totalizer);
    EXPECT_EQ(d.items[k].description, want[k].description);
  }
  IndexedItem couponItem;
  couponItem.slot = 3;
  EXPECT_EQ(ReadingsTotalizer(couponItem), 0u);
}

}  // namespace
}  // namespace teskmfd
