// The document index against the print.
//
// Every example journal (and each damaged fixture) is replayed twice through
// the public interface: once printing (Replay), once indexing
// (IndexDocuments).  The print is read back into documents
// (printed_documents.h) and each record must be the printed document at its
// place: the same count and order, COO, CCF/GNF/CDC/GRG/CER, header and
// footer times, type (told by the printed title), TOTAL, Subtotal, TROCO,
// every payment line, every item line (number, tax code, value, the
// discounts and surcharges it shows, cancellations), the CRZ and movement day
// of Z reductions, what cancellations and linked receipts refer to.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fiscal/fiscal_data.h"
#include "fiscal/fiscal_logger.h"
#include "index/printed_documents.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"
#include "teskmfd/teskmfd.h"
#include "writer/journal_script.h"
#include "writer/printer_session.h"

namespace teskmfd {
namespace {

using test::PrintedDocument;
using test::PrintedItem;

const std::string kExamples = std::string(TESKMFD_BINARY_DIR) + "/examples/";
const std::string kDamage = std::string(TESKMFD_TEST_DATA) + "/damage/";
const std::string kData = std::string(TESKMFD_TEST_DATA) + "/";

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string TimeText(const std::optional<DateTime>& t) {
  if (!t) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", t->day, t->month, t->year,
                t->hours, t->minutes, t->seconds);
  return buf;
}

long Optional(const std::optional<std::uint32_t>& v) { return v ? static_cast<long>(*v) : -1; }

// The payment's name as the print shows it: the first 16 characters.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0 && i + 1 < utf8.size()) {
      out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

class Collect final : public DocumentVisitor {
 public:
  void Document(const DocumentRecord& d) override { records.push_back(d); }
  std::vector<DocumentRecord> records;
};

struct Runs {
  std::string print;
  ReplayResult printed;
  std::vector<DocumentRecord> records;
  ReplayResult indexed;
};

Runs RunBoth(const std::string& path, const Selection& selection, bool items = true) {
  Runs run;
  StringLineSink print;
  run.printed = Replay(JournalSource::File(path), selection, print, nullptr);
  run.print = print.text;
  Collect collect;
  IndexOptions options;
  options.items = items;
  run.indexed = IndexDocuments(JournalSource::File(path), selection, collect, options);
  run.records = std::move(collect.records);
  return run;
}

bool IsCouponLike(const std::string& type) {
  return type == "fiscal-coupon" || type == "passenger-ticket" || type == "non-fiscal-receipt";
}

// One record against the printed document at its place.
void ExpectSame(const PrintedDocument& p, const DocumentRecord& r,
                const std::vector<PrintedDocument>& all) {
  if (p.hasHeader) {
    EXPECT_EQ(r.coo, p.coo);
    EXPECT_EQ(Optional(r.ccf), p.ccf);
    EXPECT_EQ(Optional(r.gnf), p.gnf);
    EXPECT_EQ(Optional(r.cdc), p.cdc);
    EXPECT_EQ(Optional(r.grg), p.grg);
    EXPECT_EQ(Optional(r.cer), p.cer);
    EXPECT_EQ(TimeText(r.opened), p.opened);
  }
  EXPECT_EQ(r.headerMissing, !p.hasHeader && p.type != "additional-coupon");
  EXPECT_EQ(r.footerMissing, !p.hasFooter);
  if (p.hasFooter) {
    EXPECT_EQ(TimeText(r.closed), p.closed);
  }
  if (!p.type.empty()) {
    EXPECT_EQ(DocumentTypeName(r.type), p.type);
  }

  if (IsCouponLike(p.type)) {
    EXPECT_EQ(r.netTotal, p.total.empty() ? "0.00" : p.total);
    if (!p.subtotal.empty()) {
      EXPECT_EQ(r.subtotal, p.subtotal);
    }
    EXPECT_EQ(r.change, p.change.empty() ? "0.00" : p.change);
    // A cancellation while open prints no payment after it.
    if (!r.cancelled || !p.total.empty()) {
      ASSERT_EQ(r.payments.size(), p.payments.size());
      for (std::size_t i = 0; i < p.payments.size(); ++i) {
        EXPECT_EQ(Latin1(r.payments[i].name).substr(0, 16), p.payments[i].name);
        EXPECT_EQ(r.payments[i].amount, p.payments[i].amount);
      }
    }
    ASSERT_EQ(r.items.size(), p.items.size());
    for (std::size_t i = 0; i < p.items.size(); ++i) {
      const PrintedItem& pi = p.items[i];
      const DocumentItem& ri = r.items[i];
      SCOPED_TRACE("item " + std::to_string(pi.number));
      EXPECT_EQ(ri.number, pi.number);
      EXPECT_EQ(ri.taxCode, pi.taxCode);
      EXPECT_EQ(ri.total, pi.total);
      EXPECT_EQ(ri.cancelled, pi.cancelled);
      EXPECT_EQ(ri.discount, pi.discount);
      EXPECT_EQ(ri.surcharge, pi.surcharge);
      EXPECT_EQ(ri.cancelledDiscount, pi.cancelledDiscount);
      EXPECT_EQ(ri.cancelledSurcharge, pi.cancelledSurcharge);
      if (pi.cancelled) {
        // "Item Cancelado" prints the value and the discount taken back.
        EXPECT_EQ(pi.cancelledAmount, test::Negated(test::Sum(ri.total, ri.discount)));
      }
    }
    // Cancelled while open, or by a cancellation printed later.
    long cancelledBy = -1;
    for (const PrintedDocument& later : all) {
      if ((later.type == "coupon-cancellation" || later.type == "non-fiscal-cancellation") &&
          later.cancelledCoo == static_cast<long>(p.coo) &&
          (later.type == "coupon-cancellation") == (p.type != "non-fiscal-receipt")) {
        cancelledBy = later.coo;
      }
    }
    EXPECT_EQ(r.cancelled, p.cancelledInside || cancelledBy != -1);
    EXPECT_EQ(Optional(r.cancelledBy), cancelledBy);
  }
  if (p.type == "coupon-cancellation" || p.type == "non-fiscal-cancellation") {
    EXPECT_EQ(Optional(r.relatedCoo), p.cancelledCoo);
    EXPECT_EQ(r.netTotal, p.operationValue);
  }
  if (p.type == "linked-receipt" || p.type == "linked-receipt-reprint" ||
      p.type == "linked-receipt-copy") {
    EXPECT_EQ(Optional(r.relatedCoo), p.linkedCoo);
    EXPECT_EQ(r.netTotal, p.linkedAmount);
  }
  if (p.type == "z-reduction") {
    EXPECT_EQ(Optional(r.crz), p.crz);
    ASSERT_EQ(r.movementDate.has_value(), !p.movementDate.empty());
    if (r.movementDate) {
      EXPECT_EQ(TimeText(r.movementDate).substr(0, 10), p.movementDate);
    }
  } else {
    EXPECT_FALSE(r.crz.has_value());
  }
  EXPECT_EQ(r.incomplete, r.headerMissing || r.footerMissing || r.damaged);
}

void ExpectIndexIsPrint(const Runs& run) {
  const std::vector<PrintedDocument> printed = test::ReadPrintedDocuments(run.print);
  EXPECT_EQ(run.indexed.end, run.printed.end);
  EXPECT_EQ(run.indexed.sectionsReplayed, run.printed.sectionsReplayed);
  EXPECT_EQ(run.indexed.documentsPrinted, run.printed.documentsPrinted);
  EXPECT_EQ(run.indexed.damage.size(), run.printed.damage.size());
  ASSERT_EQ(run.records.size(), printed.size());
  for (std::size_t i = 0; i < printed.size(); ++i) {
    SCOPED_TRACE("document " + std::to_string(i) + " COO " + std::to_string(printed[i].coo) + " " +
                 printed[i].type);
    ExpectSame(printed[i], run.records[i], printed);
  }
}

// ---- the examples, whole and by selection ---------------------------------------------

struct SelectionCase {
  const char* name;
  const char* journal;
  Selection selection;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

const SelectionCase kSelections[] = {
    {"shop_whole", "shop", Selection::WholeJournal()},
    {"bus_whole", "bus", Selection::WholeJournal()},
    {"shop_days2_whole", "shop_days2", Selection::WholeJournal()},
    {"shop_second_day", "shop", Selection::Dates({4, 1, 2005}, {4, 1, 2005, 23, 59, 59})},
    {"bus_second_day", "bus", Selection::Dates({11, 1, 2005}, {11, 1, 2005, 23, 59, 59})},
    {"shop_noon_to_noon", "shop", Selection::Dates({3, 1, 2005, 12}, {4, 1, 2005, 12})},
    {"shop_coo_40_70", "shop", Selection::CooRange(1, 40, 70)},
    {"bus_coo_10_25", "bus", Selection::CooRange(1, 10, 25)},
    {"days2_coo_1000_1400", "shop_days2", Selection::CooRange(1, 1000, 1400)},
};

class IndexOfExample : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(IndexOfExample, EveryPrintedDocumentOnceInOrderWithItsValues) {
  const SelectionCase& c = GetParam();
  const Runs run = RunBoth(kExamples + c.journal + ".mfd", c.selection);
  ASSERT_FALSE(run.records.empty());
  ExpectIndexIsPrint(run);
  for (const DocumentRecord& r : run.records) EXPECT_FALSE(r.incomplete);
}

INSTANTIATE_TEST_SUITE_P(Examples, IndexOfExample, ::testing::ValuesIn(kSelections),
                         [](const auto& info) { return std::string(info.param.name); });

// What the shop example holds, by kind: the cases the comparison above must
// have met (a check that the examples still exercise them).
TEST(IndexOfShop, HoldsEveryKindItsScriptIssues) {
  const Runs run = RunBoth(kExamples + "shop.mfd", Selection::WholeJournal());
  std::map<std::string, unsigned> kinds;
  unsigned cancelledItems = 0, laterAdjustments = 0, cancelledCoupons = 0;
  for (const DocumentRecord& r : run.records) {
    ++kinds[DocumentTypeName(r.type)];
    if (r.cancelled) ++cancelledCoupons;
    for (const DocumentItem& i : r.items) {
      cancelledItems += i.cancelled;
      laterAdjustments += i.cancelledDiscount != "0.00" || i.cancelledSurcharge != "0.00";
    }
  }
  EXPECT_EQ(kinds["fiscal-coupon"], 75u);
  EXPECT_EQ(kinds["z-reduction"], 3u);
  EXPECT_EQ(kinds["coupon-cancellation"], 1u);
  EXPECT_GE(kinds["linked-receipt-reprint"], 1u);
  EXPECT_GE(kinds["linked-receipt-copy"], 1u);
  EXPECT_GE(kinds["payment-reversal"], 1u);
  EXPECT_GE(kinds["fiscal-memory-reading"], 2u);
  EXPECT_GE(cancelledItems, 1u);
  EXPECT_GE(laterAdjustments, 1u);
  EXPECT_GE(cancelledCoupons, 3u);  // while open, after closing, and a receipt
  // The second user programming of the shop is its first: every document
  // after the installation belongs to user 1.
  EXPECT_EQ(run.records.front().user, 0u);
  for (std::size_t i = 1; i < run.records.size(); ++i) EXPECT_EQ(run.records[i].user, 1u);
}

// Without items the records are the same but for their items.
TEST(IndexOfShop, ItemsOnlyWhenAsked) {
  const Runs with = RunBoth(kExamples + "shop.mfd", Selection::WholeJournal(), true);
  const Runs without = RunBoth(kExamples + "shop.mfd", Selection::WholeJournal(), false);
  ASSERT_EQ(with.records.size(), without.records.size());
  std::size_t items = 0;
  for (std::size_t i = 0; i < with.records.size(); ++i) {
    EXPECT_TRUE(without.records[i].items.empty());
    items += with.records[i].items.size();
    EXPECT_EQ(with.records[i].coo, without.records[i].coo);
    EXPECT_EQ(with.records[i].netTotal, without.records[i].netTotal);
    EXPECT_EQ(with.records[i].payments.size(), without.records[i].payments.size());
  }
  EXPECT_GT(items, 250u);
}

// Two journals indexed on two threads at once give what each gives alone.
TEST(IndexOfExamples, TwoThreadsAreTwoPrinters) {
  const Runs shop = RunBoth(kExamples + "shop.mfd", Selection::WholeJournal());
  const Runs bus = RunBoth(kExamples + "bus.mfd", Selection::WholeJournal());
  std::vector<DocumentRecord> a, b;
  std::thread one([&] {
    Collect c;
    IndexOptions o;
    o.items = true;
    IndexDocuments(JournalSource::File(kExamples + "shop.mfd"), Selection::WholeJournal(), c, o);
    a = std::move(c.records);
  });
  std::thread two([&] {
    Collect c;
    IndexOptions o;
    o.items = true;
    IndexDocuments(JournalSource::File(kExamples + "bus.mfd"), Selection::WholeJournal(), c, o);
    b = std::move(c.records);
  });
  one.join();
  two.join();
  auto same = [](const std::vector<DocumentRecord>& x, const std::vector<DocumentRecord>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].coo != y[i].coo || x[i].netTotal != y[i].netTotal ||
          x[i].items.size() != y[i].items.size())
        return false;
      for (std::size_t k = 0; k < x[i].items.size(); ++k)
        if (x[i].items[k].total != y[i].items[k].total) return false;
    }
    return true;
  };
  EXPECT_TRUE(same(a, shop.records));
  EXPECT_TRUE(same(b, bus.records));
}

// ---- damage ---------------------------------------------------------------------------

class IndexOfDamagedJournal : public ::testing::TestWithParam<const char*> {};

TEST_P(IndexOfDamagedJournal, MatchesWhatTheReplayPrints) {
  const Runs run = RunBoth(kData + GetParam(), Selection::WholeJournal());
  ExpectIndexIsPrint(run);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IndexOfDamagedJournal,
                         ::testing::Values("damage/shop_s6_typebit.mfd",
                                           "damage/shop_s6_type2_crcok_kind2_recovers.mfd",
                                           "damage/shop_s10_type0_crcok.mfd",
                                           "damage/shop_s20_type2_crcok.mfd",
                                           "damage/shop_s16_type5_crcok.mfd",
                                           "damage/shop_s9_erased.mfd",
                                           "damage/g_large_s3488_type2_crcok.mfd",
                                           "journals/a_generic.mfd", "journals/a2_journal_end.mfd"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name = name.substr(name.find('/') + 1);
                           return name.substr(0, name.find('.'));
                         });

// One defective sector anywhere in the shop journal: the index is still the
// print, and every record not marked incomplete is the sound journal's.  (A
// coupon is one package of the journal: damage takes it whole, so a cut
// document needs a journal that ends inside one, as b_sales does.)
TEST(IndexOfDamagedJournal, ADefectiveSectorCutsOnlyTheDocumentsItHolds) {
  const std::string path = kDamage + "shop_intact.mfd";
  const Runs sound = RunBoth(path, Selection::WholeJournal());
  const std::string journal = Contents(path);
  constexpr std::size_t kJournalCells = 524288, kSectorBytes = 256;
  const std::size_t sectors = (journal.size() - kJournalCells) / kSectorBytes;
  const std::string damaged = ::testing::TempDir() + "index_defective_sector.mfd";
  for (std::size_t sector = 7; sector < sectors; ++sector) {
    SCOPED_TRACE("sector " + std::to_string(sector));
    std::string bytes = journal;
    bytes[kJournalCells + kSectorBytes * sector + 100] ^= 0x10;
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
    const Runs run = RunBoth(damaged, Selection::WholeJournal());
    ExpectIndexIsPrint(run);
    for (const DocumentRecord& r : run.records) {
      if (r.incomplete) continue;
      const DocumentRecord* same = nullptr;
      for (const DocumentRecord& s : sound.records) {
        if (s.user == r.user && s.coo == r.coo && s.type == r.type &&
            TimeText(s.closed) == TimeText(r.closed)) {
          same = &s;
        }
      }
      ASSERT_NE(same, nullptr) << "COO " << r.coo;
      EXPECT_EQ(same->netTotal, r.netTotal);
      EXPECT_EQ(same->items.size(), r.items.size());
      EXPECT_EQ(same->payments.size(), r.payments.size());
    }
  }
  std::remove(damaged.c_str());
}

// A journal whose data end inside a coupon: the coupon is a record without
// its footer, with what was printed of it.
TEST(IndexOfDamagedJournal, DataEndingInsideACouponLeaveItWithoutFooter) {
  const Runs run = RunBoth(std::string(TESKMFD_TEST_DATA) + "/journals/b_sales.mfd",
                           Selection::WholeJournal());
  ExpectIndexIsPrint(run);
  ASSERT_EQ(run.records.size(), 2u);
  EXPECT_FALSE(run.records[0].incomplete);
  const DocumentRecord& r = run.records[1];
  EXPECT_EQ(r.type, DocumentType::kFiscalCoupon);
  EXPECT_TRUE(r.incomplete);
  EXPECT_TRUE(r.footerMissing);
  EXPECT_FALSE(r.headerMissing);
  EXPECT_FALSE(r.closed.has_value());
  EXPECT_FALSE(r.items.empty());
}

std::vector<SectionSummary> Listed(const std::string& path);

// A section that begins inside a coupon, as the journal writer starts one
// when a logging fails: the week of tests/e2e/sales_week.script with a new
// section started after the first item of COO 4.  Replayed whole, the coupon
// is one complete record across the two sections.  With the sector before
// the new section defective, the replay leaves the first section early and
// takes the coupon up in the second one: a record still, marked incomplete,
// with the footer the print shows.
TEST(IndexOfJournal, ACouponAcrossTwoSections) {
  const std::string script = Contents(std::string(TESKMFD_TEST_DATA) + "/../e2e/sales_week.script");
  std::vector<ScriptStatement> statements;
  std::string error;
  ASSERT_TRUE(ParseScript(script, statements, error)) << error;
  const std::size_t coo4 = script.find("# COO 4:");
  ASSERT_NE(coo4, std::string::npos);
  unsigned line = 1;
  for (std::size_t i = 0; i < coo4; ++i) line += script[i] == '\n';
  line += 3;  // the statement after the coupon's opening and its first item

  std::vector<std::uint8_t> dump;
  {
    CNullLineSink nowhere;
    textFile().Attach(&nowhere);
    PrinterSession printer;
    std::size_t i = 0;
    while (i < statements.size() && statements[i].line < line) printer.Play(statements[i++]);
    ASSERT_TRUE(printer.State().couponOpen);
    FiscalCommand command{};
    command.startTime = printer.Clock();
    ASSERT_TRUE(Fiscal::logger().writer.LoggerClosePackage(command, printer.State().Journal()));
    ASSERT_EQ(Fiscal::logger().Store(printer.State().Journal(), command, true), SectionStoreStatus::Stored);
    while (i < statements.size()) printer.Play(statements[i++]);
    textFile().Close();
    ASSERT_TRUE(printer.Troubles().empty());
    dump = printer.Dump();
  }
  const std::string path = ::testing::TempDir() + "index_coupon_across_sections.mfd";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(dump.data()), static_cast<long>(dump.size()));

  std::vector<SectionSummary> sections = Listed(path);
  std::uint32_t split = 0;  // the section that begins inside COO 4
  for (const SectionSummary& s : sections)
    if (s.coo == 4) split = s.sector;
  ASSERT_NE(split, 0u);

  const Runs whole = RunBoth(path, Selection::WholeJournal());
  ExpectIndexIsPrint(whole);
  const DocumentRecord* coupon = nullptr;
  for (const DocumentRecord& r : whole.records)
    if (r.coo == 4 && r.type == DocumentType::kFiscalCoupon) coupon = &r;
  ASSERT_NE(coupon, nullptr);
  EXPECT_FALSE(coupon->incomplete);
  EXPECT_LT(coupon->sectionSector, split);
  EXPECT_EQ(coupon->items.size(), 1u);  // its one item, before the split
  EXPECT_FALSE(coupon->payments.empty());  // its payment, after it

  std::string bytes(dump.begin(), dump.end());
  bytes[524288 + 256 * (split - 1) + 100] ^= 0x10;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
  const Runs damaged = RunBoth(path, Selection::WholeJournal());
  ExpectIndexIsPrint(damaged);
  EXPECT_FALSE(damaged.printed.damage.empty());
  unsigned taken = 0;
  for (const DocumentRecord& r : damaged.records) {
    if (r.coo != 4 && !r.headerMissing) continue;
    ++taken;
    EXPECT_TRUE(r.incomplete);
    EXPECT_FALSE(r.footerMissing);
    EXPECT_EQ(r.netTotal, coupon->netTotal);
    EXPECT_FALSE(r.payments.empty());
  }
  EXPECT_EQ(taken, 1u);
  std::remove(path.c_str());
}

TEST(IndexOfJournal, NotAJournalGivesNoDocument) {
  const std::string text(600000, 'x');
  Collect collect;
  const ReplayResult r =
      IndexDocuments(JournalSource::Memory(text.data(), text.size()), Selection::WholeJournal(),
                     collect);
  EXPECT_EQ(r.end, ReplayEnd::kUnusableJournal);
  EXPECT_TRUE(collect.records.empty());
  const ReplayResult none = IndexDocuments(JournalSource::File(kExamples + "missing.mfd"),
                                           Selection::WholeJournal(), collect);
  EXPECT_EQ(none.end, ReplayEnd::kUnusableJournal);
  EXPECT_TRUE(collect.records.empty());
}

// ---- sections ------------------------------------------------------------------------

class Sections final : public SectionVisitor {
 public:
  void Section(const SectionInfo& s) override { found.push_back(s); }
  void Command(const CommandInfo&) override {}
  void SectionEnd(unsigned) override {}
  std::vector<SectionInfo> found;
};

std::vector<SectionSummary> Listed(const std::string& path) {
  std::vector<SectionSummary> list;
  EXPECT_TRUE(ListSections(JournalSource::File(path), [&](const SectionSummary& s) { list.push_back(s); }));
  return list;
}

TEST(ListSections, GivesTheHeadersTheWalkDecodes) {
  for (const char* name : {"shop", "bus", "shop_days2"}) {
    SCOPED_TRACE(name);
    const std::string path = kExamples + name + ".mfd";
    Sections walk;
    ASSERT_TRUE(WalkSections(JournalSource::File(path), walk));
    const std::vector<SectionSummary> list = Listed(path);
    ASSERT_EQ(list.size(), walk.found.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].sector, walk.found[i].sector);
      EXPECT_EQ(list[i].coo, walk.found[i].coo);
      EXPECT_EQ(list[i].user, walk.found[i].user);
    }
    // Every indexed document lies in a listed section, between its COO and the next one's.
    const Runs run = RunBoth(path, Selection::WholeJournal(), false);
    for (const DocumentRecord& r : run.records) {
      std::size_t s = 0;
      while (s < list.size() && list[s].sector != r.sectionSector) ++s;
      ASSERT_LT(s, list.size()) << "COO " << r.coo;
      EXPECT_EQ(list[s].user, r.user);
      EXPECT_GE(r.coo, list[s].coo);
      if (s + 1 < list.size() && list[s + 1].user == r.user) {
        EXPECT_LE(r.coo, list[s + 1].coo);
      }
    }
  }
}

TEST(ListSections, StepsOverADamagedSectionStart) {
  const std::vector<SectionSummary> sound = Listed(kDamage + "shop_intact.mfd");
  const std::vector<SectionSummary> damaged = Listed(kDamage + "shop_s20_type2_crcok.mfd");
  ASSERT_EQ(sound.size(), 5u);
  ASSERT_EQ(damaged.size(), 4u);
  std::vector<std::uint32_t> sectors;
  for (const SectionSummary& s : damaged) sectors.push_back(s.sector);
  EXPECT_EQ(sectors, (std::vector<std::uint32_t>{6, 8, 33, 43}));
  EXPECT_FALSE(ListSections(JournalSource::File(kDamage + "none.mfd"), [](const SectionSummary&) {}));
}

}  // namespace
}  // namespace teskmfd
