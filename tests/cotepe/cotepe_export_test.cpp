// The Ato COTEPE/ICMS 17/04 file against the print.
//
// The file is read back with a reader of its own, written from the tables of
// docs/cotepe-17-04.md (section 4): every record must have its type's width,
// its numeric fields digits, its dates and times digits or blanks, and the
// types must come in order.  Its values are compared with the documents the
// replay prints for the same selection, read back from the printed text
// (tests/index/printed_documents.h): one E14 per printed coupon or ticket
// (COO, CCF, date, TOTAL), one E15 per printed item (number, value,
// discount, surcharge, cancellation), one E12 per printed Z reduction (CRZ,
// COO, times, VENDA BRUTA DIÁRIA) with its E13, E17 and E18 equal to the
// reduction's printed lines, one E16 per other document, one E21 per printed
// payment.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "index/printed_documents.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd {
namespace {

using test::PrintedDocument;

const std::string kExamples = std::string(TESKMFD_BINARY_DIR) + "/examples/";

// ---- the layout, from docs/cotepe-17-04.md --------------------------------------------

struct FieldSpec {
  const char* name;
  unsigned width;
  char kind;  // N, X, D, H
};

using Layout = std::vector<FieldSpec>;

// Fields 01-04 of E02 to E21.
const Layout kPrefix = {{"tipo", 3, 'X'}, {"fabricacao", 20, 'X'}, {"mfAdicional", 1, 'X'},
                        {"modelo", 20, 'X'}};

Layout WithPrefix(const Layout& rest) {
  Layout l = kPrefix;
  l.insert(l.end(), rest.begin(), rest.end());
  return l;
}

const std::map<std::string, Layout>& Layouts() {
  static const std::map<std::string, Layout> layouts = {
      {"E01",
       {{"tipo", 3, 'X'}, {"fabricacao", 20, 'X'}, {"mfAdicional", 1, 'X'}, {"tipoEcf", 7, 'X'},
        {"marca", 20, 'X'}, {"modelo", 20, 'X'}, {"versaoSb", 10, 'X'}, {"dataSb", 8, 'D'},
        {"horaSb", 6, 'H'}, {"sequencial", 3, 'N'}, {"cnpj", 14, 'N'}, {"comando", 3, 'X'},
        {"crzInicial", 6, 'N'}, {"crzFinal", 6, 'N'}, {"dataInicial", 8, 'D'},
        {"dataFinal", 8, 'D'}, {"versaoBiblioteca", 8, 'X'}, {"versaoAto", 15, 'X'}}},
      {"E02", WithPrefix({{"cnpj", 14, 'N'}, {"ie", 14, 'X'}, {"nome", 40, 'X'},
                          {"endereco", 120, 'X'}, {"data", 8, 'D'}, {"hora", 6, 'H'},
                          {"cro", 6, 'N'}, {"gt", 18, 'N'}, {"usuario", 2, 'N'}})},
      {"E05", WithPrefix({{"cnpj", 14, 'N'}, {"data", 8, 'D'}, {"hora", 6, 'H'}, {"gt", 10, 'X'}})},
      {"E06",
       WithPrefix({{"cnpj", 14, 'N'}, {"data", 8, 'D'}, {"hora", 6, 'H'}, {"simbolo", 4, 'X'}})},
      {"E07", WithPrefix({{"versao", 10, 'X'}, {"data", 8, 'D'}})},
      {"E08", WithPrefix({{"cnpj", 14, 'N'}, {"serieMfd", 20, 'X'}})},
      {"E09",
       WithPrefix({{"cro", 6, 'N'}, {"data", 8, 'D'}, {"hora", 6, 'H'}, {"perdaMt", 1, 'X'}})},
      {"E10", WithPrefix({{"cfd", 6, 'N'}, {"data", 8, 'D'}, {"cooInicial", 6, 'N'},
                          {"cooFinal", 6, 'N'}, {"cnpj", 14, 'N'}})},
      {"E11",
       WithPrefix({{"crz", 6, 'N'}, {"cro", 6, 'N'}, {"coo", 6, 'N'}, {"gnf", 6, 'N'},
                   {"ccf", 6, 'N'}, {"cvc", 6, 'N'}, {"cbp", 6, 'N'}, {"grg", 6, 'N'},
                   {"cmv", 6, 'N'}, {"cfd", 6, 'N'}, {"gt", 18, 'N'}, {"data", 8, 'D'},
                   {"hora", 6, 'H'}})},
      {"E12", WithPrefix({{"usuario", 2, 'N'}, {"crz", 6, 'N'}, {"coo", 6, 'N'}, {"cro", 6, 'N'},
                          {"movimento", 8, 'D'}, {"data", 8, 'D'}, {"hora", 6, 'H'},
                          {"vendaBruta", 14, 'N'}, {"descontoIss", 1, 'X'}})},
      {"E13", WithPrefix({{"usuario", 2, 'N'}, {"crz", 6, 'N'}, {"totalizador", 7, 'X'},
                          {"valor", 13, 'N'}})},
      {"E14", WithPrefix({{"usuario", 2, 'N'}, {"ccf", 6, 'N'}, {"coo", 6, 'N'},
                          {"data", 8, 'D'}, {"subtotal", 14, 'N'}, {"desconto", 13, 'N'},
                          {"tipoDesconto", 1, 'X'}, {"acrescimo", 13, 'N'},
                          {"tipoAcrescimo", 1, 'X'}, {"total", 14, 'N'},
                          {"cancelado", 1, 'X'}, {"cancelamentoAcrescimo", 13, 'N'},
                          {"ordem", 1, 'X'}, {"nome", 40, 'X'}, {"cpfCnpj", 14, 'N'}})},
      {"E15", WithPrefix({{"usuario", 2, 'N'}, {"coo", 6, 'N'}, {"ccf", 6, 'N'},
                          {"item", 3, 'N'}, {"codigo", 14, 'X'}, {"descricao", 100, 'X'},
                          {"quantidade", 7, 'N'}, {"unidade", 3, 'X'}, {"unitario", 8, 'N'},
                          {"desconto", 8, 'N'}, {"acrescimo", 8, 'N'}, {"total", 14, 'N'},
                          {"totalizador", 7, 'X'}, {"cancelado", 1, 'X'},
                          {"quantidadeCancelada", 7, 'N'}, {"valorCancelado", 13, 'N'},
                          {"cancelamentoAcrescimo", 13, 'N'}, {"iat", 1, 'X'},
                          {"casasQuantidade", 1, 'N'}, {"casasUnitario", 1, 'N'}})},
      {"E16", WithPrefix({{"usuario", 2, 'N'}, {"coo", 6, 'N'}, {"gnf", 6, 'N'},
                          {"grg", 6, 'N'}, {"cdc", 4, 'N'}, {"crz", 6, 'N'},
                          {"denominacao", 2, 'X'}, {"data", 8, 'D'}, {"hora", 6, 'H'}})},
      {"E17", WithPrefix({{"usuario", 2, 'N'}, {"crz", 6, 'N'}, {"totalizador", 15, 'X'},
                          {"valor", 13, 'N'}})},
      {"E18", WithPrefix({{"usuario", 2, 'N'}, {"crz", 6, 'N'}, {"meio", 15, 'X'},
                          {"valor", 13, 'N'}})},
      {"E19", WithPrefix({{"usuario", 2, 'N'}, {"coo", 6, 'N'}, {"gnf", 6, 'N'},
                          {"data", 8, 'D'}, {"subtotal", 14, 'N'}, {"desconto", 13, 'N'},
                          {"tipoDesconto", 1, 'X'}, {"acrescimo", 13, 'N'},
                          {"tipoAcrescimo", 1, 'X'}, {"total", 14, 'N'},
                          {"cancelado", 1, 'X'}, {"cancelamentoAcrescimo", 13, 'N'},
                          {"ordem", 1, 'X'}, {"nome", 40, 'X'}, {"cpfCnpj", 14, 'N'}})},
      {"E20", WithPrefix({{"usuario", 2, 'N'}, {"coo", 6, 'N'}, {"gnf", 6, 'N'},
                          {"item", 3, 'N'}, {"operacao", 15, 'X'}, {"valor", 13, 'N'},
                          {"desconto", 13, 'N'}, {"acrescimo", 13, 'N'}, {"total", 13, 'N'},
                          {"cancelado", 1, 'X'}, {"cancelamentoAcrescimo", 13, 'N'}})},
      {"E21", WithPrefix({{"usuario", 2, 'N'}, {"coo", 6, 'N'}, {"ccf", 6, 'N'},
                          {"gnf", 6, 'N'}, {"meio", 15, 'X'}, {"valor", 13, 'N'},
                          {"estorno", 1, 'X'}, {"valorEstornado", 13, 'N'}})},
  };
  return layouts;
}

// The widths the note lists in its table of section 1.
const std::map<std::string, unsigned> kWidths = {
    {"E01", 166}, {"E02", 272}, {"E05", 82},  {"E06", 76},  {"E07", 62},  {"E08", 78},
    {"E09", 65},  {"E10", 84},  {"E11", 136}, {"E12", 101}, {"E13", 72},  {"E14", 191},
    {"E15", 267}, {"E16", 90},  {"E17", 80},  {"E18", 80},  {"E19", 191}, {"E20", 142},
    {"E21", 106}};

struct Record {
  std::string type;
  std::map<std::string, std::string> f;  // field name -> its text as written
  const std::string& operator[](const char* name) const { return f.at(name); }
};

// Reads a whole file; every violation of the layout is a test failure.
std::vector<Record> ReadFile(const std::string& file) {
  std::vector<Record> records;
  std::size_t pos = 0;
  std::string previous;
  while (pos < file.size()) {
    const std::size_t end = file.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "a record without its CR LF at byte " << pos;
    if (end == std::string::npos) break;
    const std::string line = file.substr(pos, end - pos);
    pos = end + 2;
    Record r;
    r.type = line.substr(0, 3);
    SCOPED_TRACE(r.type + " record " + std::to_string(records.size()));
    const auto layout = Layouts().find(r.type);
    EXPECT_NE(layout, Layouts().end());
    if (layout == Layouts().end()) continue;
    EXPECT_EQ(line.size(), kWidths.at(r.type));
    EXPECT_GE(r.type, previous) << "types out of order";
    previous = r.type;
    unsigned at = 0;
    for (const FieldSpec& field : layout->second) {
      const std::string text = line.substr(at, field.width);
      at += field.width;
      for (char c : text) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << field.name;
      const bool blank = text.find_first_not_of(' ') == std::string::npos;
      if (field.kind == 'N') {
        EXPECT_TRUE(test::IsDigits(text)) << field.name << " '" << text << "'";
      }
      if (field.kind == 'D' || field.kind == 'H') {
        EXPECT_TRUE(blank || test::IsDigits(text)) << field.name << " '" << text << "'";
      }
      if (field.kind == 'X' && !blank) {
        EXPECT_NE(text[0], ' ') << field.name << " not left-aligned";
      }
      r.f[field.name] = text;
    }
    EXPECT_EQ(at, line.size());
    records.push_back(std::move(r));
  }
  return records;
}

std::vector<const Record*> OfType(const std::vector<Record>& records, const char* type) {
  std::vector<const Record*> out;
  for (const Record& r : records)
    if (r.type == type) out.push_back(&r);
  return out;
}

// A printed amount ("44.08") as an N field of `width` with two decimals.
std::string Cents(const std::string& amount, unsigned width) {
  std::string digits;
  for (char c : amount)
    if (c >= '0' && c <= '9') digits += c;
  if (amount.empty()) digits = "0";
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// "DD/MM/YYYY HH:MM:SS" as a D and an H field.
std::string DateOf(const std::string& printed) {
  return printed.substr(6, 4) + printed.substr(3, 2) + printed.substr(0, 2);
}
std::string TimeOf(const std::string& printed) {
  return printed.substr(11, 2) + printed.substr(14, 2) + printed.substr(17, 2);
}

std::string Number(unsigned long v, unsigned width) {
  std::string s = std::to_string(v);
  return std::string(width - s.size(), '0') + s;
}

struct Export {
  std::string file;
  std::vector<Record> records;
  std::vector<PrintedDocument> printed;
};

Export ExportAndPrint(const std::string& journal, const Selection& selection) {
  Export e;
  StringLineSink file, print;
  const ReplayResult r = ExportCotepe(JournalSource::File(journal), selection, file);
  EXPECT_TRUE(r.end == ReplayEnd::kEndOfData || r.end == ReplayEnd::kEndOfSelection);
  e.file = file.text;
  e.records = ReadFile(e.file);
  Replay(JournalSource::File(journal), selection, print, nullptr);
  e.printed = test::ReadPrintedDocuments(print.text);
  return e;
}

bool IsCoupon(const PrintedDocument& p) {
  return p.type == "fiscal-coupon" || p.type == "passenger-ticket";
}

// The amounts a printed Z reduction shows, by their label.
std::map<std::string, std::string> ReductionLines(const PrintedDocument& z) {
  std::map<std::string, std::string> values;
  for (const std::string& line : z.lines) {
    const std::size_t colon = line.find(':');
    std::string before, last;
    test::LastTokens(line, before, last);
    const std::string amount = test::Amount(last);
    if (amount.empty()) continue;
    if (line.size() > 9 && (line[0] == 'T' || line[0] == 'S') && line[6] == '%') {
      // "T18,00%    base    tax": the base.
      values[line.substr(0, 7)] = test::Amount(before);
    } else if (colon != std::string::npos) {
      values[test::Trim(line.substr(0, colon))] = amount;
    } else if (test::StartsWith(line, "TROCO")) {
      values["TROCO"] = amount;
    } else if (test::StartsWith(line, "Total Opera")) {
      values["OPNF"] = amount;
    } else if (line.size() > 24 && test::IsDigits(line.substr(0, 2)) && line.substr(2, 3) == "   ") {
      // A payment method: "01   Dinheiro           N    amount".
      values["meio " + test::Trim(line.substr(5, 16))] = amount;
    }
  }
  return values;
}

// ---- the tests -----------------------------------------------------------------------------

class CotepeOfExample : public ::testing::TestWithParam<const char*> {};

TEST_P(CotepeOfExample, EveryTypeInOrderWithItsWidthAndThePrintersPrefix) {
  const Export e = ExportAndPrint(kExamples + GetParam() + ".mfd", Selection::WholeJournal());
  ASSERT_FALSE(e.records.empty());
  EXPECT_EQ(e.records.front().type, "E01");
  std::map<std::string, unsigned> count;
  for (const Record& r : e.records) {
    ++count[r.type];
    EXPECT_EQ(r["fabricacao"], e.records.front()["fabricacao"]);
    EXPECT_EQ(r["modelo"], e.records.front()["modelo"]);
    EXPECT_EQ(r["mfAdicional"], " ");
  }
  for (const auto& [type, width] : kWidths) EXPECT_GE(count[type], 1u) << type;
  EXPECT_EQ(count["E01"], 1u);
  EXPECT_EQ(count["E02"], 1u);
  EXPECT_EQ(count["E11"], 1u);
  const Record& e01 = e.records.front();
  EXPECT_EQ(e01["comando"], "TDM");
  EXPECT_EQ(e01["versaoAto"], "AC1704 01.00.00");
  EXPECT_EQ(e01["versaoSb"], "01.03.03  ");
}

TEST_P(CotepeOfExample, CouponsTicketsAndTheirItemsAreThePrintedOnes) {
  const Export e = ExportAndPrint(kExamples + GetParam() + ".mfd", Selection::WholeJournal());
  std::vector<const PrintedDocument*> coupons;
  for (const PrintedDocument& p : e.printed)
    if (IsCoupon(p)) coupons.push_back(&p);
  const auto e14 = OfType(e.records, "E14");
  const auto e15 = OfType(e.records, "E15");
  ASSERT_FALSE(coupons.empty());
  ASSERT_EQ(e14.size(), coupons.size());
  std::size_t item = 0;
  for (std::size_t i = 0; i < coupons.size(); ++i) {
    const PrintedDocument& p = *coupons[i];
    const Record& r = *e14[i];
    SCOPED_TRACE("COO " + std::to_string(p.coo));
    EXPECT_EQ(r["coo"], Number(p.coo, 6));
    EXPECT_EQ(r["ccf"], Number(static_cast<unsigned long>(p.ccf), 6));
    EXPECT_EQ(r["data"], DateOf(p.opened));
    EXPECT_EQ(r["total"], Cents(p.total, 14));
    if (!p.subtotal.empty()) {
      EXPECT_EQ(r["subtotal"], Cents(p.subtotal, 14));
    }
    bool cancelledLater = false;
    for (const PrintedDocument& later : e.printed)
      cancelledLater = cancelledLater || (later.type == "coupon-cancellation" &&
                                          later.cancelledCoo == static_cast<long>(p.coo));
    EXPECT_EQ(r["cancelado"], p.cancelledInside || cancelledLater ? "S" : "N");
    for (const test::PrintedItem& pi : p.items) {
      ASSERT_LT(item, e15.size());
      const Record& x = *e15[item++];
      SCOPED_TRACE("item " + std::to_string(pi.number));
      EXPECT_EQ(x["coo"], Number(p.coo, 6));
      EXPECT_EQ(x["ccf"], Number(static_cast<unsigned long>(p.ccf), 6));
      EXPECT_EQ(x["item"], Number(pi.number, 3));
      EXPECT_EQ(x["total"], Cents(pi.total, 14));
      EXPECT_EQ(x["desconto"], Cents(pi.discount, 8));
      EXPECT_EQ(x["acrescimo"], Cents(pi.surcharge, 8));
      EXPECT_EQ(x["cancelamentoAcrescimo"], Cents(pi.cancelledSurcharge, 13));
      EXPECT_EQ(x["cancelado"], pi.cancelled ? "S" : "N");
      // The totalizer code names the tax the item line printed.
      const std::string& code = x["totalizador"];
      if (pi.taxCode.size() == 7) {
        EXPECT_EQ(code.substr(2, 5), pi.taxCode.substr(0, 3) + pi.taxCode.substr(4, 2));
      } else {
        EXPECT_EQ(test::Trim(code), pi.taxCode);
      }
    }
  }
  EXPECT_EQ(item, e15.size());
}

TEST_P(CotepeOfExample, ReductionsAreThePrintedOnes) {
  const Export e = ExportAndPrint(kExamples + GetParam() + ".mfd", Selection::WholeJournal());
  std::vector<const PrintedDocument*> reductions;
  for (const PrintedDocument& p : e.printed)
    if (p.type == "z-reduction") reductions.push_back(&p);
  const auto e12 = OfType(e.records, "E12");
  ASSERT_FALSE(reductions.empty());
  ASSERT_EQ(e12.size(), reductions.size());
  for (std::size_t i = 0; i < reductions.size(); ++i) {
    const PrintedDocument& p = *reductions[i];
    const Record& r = *e12[i];
    SCOPED_TRACE("CRZ " + std::to_string(p.crz));
    EXPECT_EQ(r["crz"], Number(static_cast<unsigned long>(p.crz), 6));
    EXPECT_EQ(r["coo"], Number(p.coo, 6));
    EXPECT_EQ(r["data"], DateOf(p.opened));
    EXPECT_EQ(r["hora"], TimeOf(p.opened));
    EXPECT_EQ(r["movimento"], DateOf(p.movementDate + " 00:00:00"));
    const std::map<std::string, std::string> printed = ReductionLines(p);
    EXPECT_EQ(r["vendaBruta"], Cents(printed.at("VENDA BRUTA DI\xC1RIA"), 14));

    // Its partial totalizers, as the reduction prints them.
    std::map<std::string, std::string> e13;
    for (const Record* t : OfType(e.records, "E13"))
      if ((*t)["crz"] == r["crz"]) e13[test::Trim((*t)["totalizador"])] = (*t)["valor"];
    const std::pair<const char*, const char*> kLabels[] = {
        {"F1", "Substitui\xE7\xE3o Tribut\xE1ria ICMS"}, {"I1", "Isento ICMS"},
        {"N1", "N\xE3o Incid\xEAncia ICMS"}, {"FS1", "Substitui\xE7\xE3o Tribut\xE1ria ISSQN"},
        {"IS1", "Isento ISSQN"}, {"NS1", "N\xE3o Incid\xEAncia ISSQN"},
        {"DT", "DESCONTO ICMS"}, {"DS", "DESCONTO ISSQN"}, {"AT", "ACR\xC9SCIMO ICMS"},
        {"AS", "ACR\xC9SCIMO ISS"}, {"Can-T", "CANCELAMENTO ICMS"},
        {"Can-S", "CANCELAMENTO ISSQN"}, {"OPNF", "OPNF"}};
    for (const auto& [code, label] : kLabels) {
      ASSERT_TRUE(e13.count(code)) << code;
      EXPECT_EQ(e13[code], Cents(printed.at(label), 13)) << code;
    }
    unsigned rates = 0;
    for (const auto& [code, value] : e13) {
      if (code.size() != 7) continue;
      ++rates;
      const std::string printedRate = std::string(1, code[2]) + code.substr(3, 2) + "," +
                                      code.substr(5, 2) + "%";
      ASSERT_TRUE(printed.count(printedRate)) << code;
      EXPECT_EQ(value, Cents(printed.at(printedRate), 13)) << code;
    }
    EXPECT_GE(rates, 1u);

    // Its non-fiscal totalizers and payment methods.
    for (const Record* t : OfType(e.records, "E17")) {
      if ((*t)["crz"] != r["crz"]) continue;
      const std::string name = test::Trim((*t)["totalizador"]);
      const std::string label = name == "Sangria"      ? "29 Sangria"
                                : name == "Suprimento" ? "30 Suprimento"
                                                       : "";
      std::string amount;
      for (const auto& [l, v] : printed)
        if ((!label.empty() && l == label) || (label.empty() && l.find(name) != std::string::npos))
          amount = v;
      ASSERT_FALSE(amount.empty()) << name;
      EXPECT_EQ((*t)["valor"], Cents(amount, 13)) << name;
    }
    unsigned methods = 0;
    for (const Record* t : OfType(e.records, "E18")) {
      if ((*t)["crz"] != r["crz"]) continue;
      const std::string name = test::Trim((*t)["meio"]);
      const std::string key = name == "TROCO" ? "TROCO" : "meio " + name;
      if (name == "TROCO" && !printed.count(key)) {
        EXPECT_EQ((*t)["valor"], Cents("0.00", 13));  // the reduction prints no zero change
        continue;
      }
      ASSERT_TRUE(printed.count(key)) << name;
      EXPECT_EQ((*t)["valor"], Cents(printed.at(key), 13)) << name;
      ++methods;
    }
    EXPECT_GE(methods, 1u);
  }
}

// The symbol of E16 for each printed document that takes a COO of its own
// and is no coupon, ticket or cancellation of one.
const char* SymbolOf(const std::string& type) {
  static const std::map<std::string, const char*> kSymbols = {
      {"fiscal-memory-reading", "MF"}, {"z-reduction", "RZ"},  {"x-reading", "LX"},
      {"intervention-start", "LX"},    {"intervention-end", "LX"}, {"linked-receipt", "CC"},
      {"non-fiscal-receipt", "CN"},    {"payment-reversal", "CN"},
      {"non-fiscal-cancellation", "NC"}, {"management-report", "RG"}};
  const auto it = kSymbols.find(type);
  return it == kSymbols.end() ? nullptr : it->second;
}

TEST_P(CotepeOfExample, OtherDocumentsAndPaymentsAreThePrintedOnes) {
  const Export e = ExportAndPrint(kExamples + GetParam() + ".mfd", Selection::WholeJournal());
  const auto e16 = OfType(e.records, "E16");
  std::size_t next = 0;
  for (const PrintedDocument& p : e.printed) {
    const char* symbol = SymbolOf(p.type);
    if (symbol == nullptr) continue;
    SCOPED_TRACE(p.type + " COO " + std::to_string(p.coo));
    ASSERT_LT(next, e16.size());
    const Record& r = *e16[next++];
    EXPECT_EQ(r["coo"], Number(p.coo, 6));
    EXPECT_EQ(r["denominacao"], symbol);
    EXPECT_EQ(r["gnf"], Number(p.gnf < 0 ? 0 : static_cast<unsigned long>(p.gnf), 6));
    EXPECT_EQ(r["grg"], Number(p.grg < 0 ? 0 : static_cast<unsigned long>(p.grg), 6));
    EXPECT_EQ(r["cdc"], Number(p.cdc < 0 ? 0 : static_cast<unsigned long>(p.cdc), 4));
    // Only the reduction names its CRZ (the readings print the counter too).
    const long crz = p.type == "z-reduction" ? p.crz : 0;
    EXPECT_EQ(r["crz"], Number(static_cast<unsigned long>(crz), 6));
    EXPECT_EQ(r["data"], DateOf(p.closed));
    EXPECT_EQ(r["hora"], TimeOf(p.closed));
  }
  EXPECT_EQ(next, e16.size());

  // E21: each printed payment of a coupon, ticket or receipt, under its COO.
  std::map<std::string, std::vector<std::string>> written, printed;
  for (const Record* r : OfType(e.records, "E21")) {
    written[(*r)["coo"]].push_back(test::Trim((*r)["meio"]) + " " + (*r)["valor"]);
  }
  for (const PrintedDocument& p : e.printed) {
    if (!IsCoupon(p) && p.type != "non-fiscal-receipt") continue;
    for (const test::PrintedPayment& pay : p.payments)
      printed[Number(p.coo, 6)].push_back(pay.name.substr(0, 15) + " " + Cents(pay.amount, 13));
  }
  // A payment reversal adds the receiving method to the document it reverses.
  for (const PrintedDocument& p : e.printed) {
    if (p.type != "payment-reversal") continue;
    std::string to, amount, coo;
    for (const std::string& line : p.lines) {
      if (line.find(" efetivado ") != std::string::npos) {
        to = test::Trim(line.substr(0, 16));
        amount = test::Amount(line.substr(line.rfind(' ')));
      }
      if (test::StartsWith(line, "COO do documento:")) coo = test::Trim(line.substr(17));
    }
    printed[coo].push_back(to.substr(0, 15) + " " + Cents(amount, 13));
  }
  for (auto& [coo, list] : written) std::sort(list.begin(), list.end());
  for (auto& [coo, list] : printed) std::sort(list.begin(), list.end());
  EXPECT_EQ(written, printed);
}

TEST_P(CotepeOfExample, TheSameJournalGivesTheSameBytes) {
  const std::string journal = kExamples + GetParam() + ".mfd";
  StringLineSink a, b;
  ExportCotepe(JournalSource::File(journal), Selection::WholeJournal(), a);
  ExportCotepe(JournalSource::File(journal), Selection::WholeJournal(), b);
  EXPECT_FALSE(a.text.empty());
  EXPECT_TRUE(a.text == b.text);
}

INSTANTIATE_TEST_SUITE_P(Examples, CotepeOfExample,
                         ::testing::Values("shop", "bus", "shop_days2"),
                         [](const auto& info) { return std::string(info.param); });

// The shop's payment reversal moves R$ 16,16 of coupon 52 from Cheque to
// Dinheiro: the cheque payment is marked reversed, whole.
TEST(CotepeOfShop, AReversedPaymentIsMarkedAndItsAmountMoves) {
  const Export e = ExportAndPrint(kExamples + "shop.mfd", Selection::WholeJournal());
  std::vector<const Record*> of52;
  for (const Record* r : OfType(e.records, "E21"))
    if ((*r)["coo"] == "000052") of52.push_back(r);
  ASSERT_EQ(of52.size(), 2u);
  EXPECT_EQ(test::Trim((*of52[0])["meio"]), "Cheque");
  EXPECT_EQ((*of52[0])["estorno"], "S");
  EXPECT_EQ((*of52[0])["valorEstornado"], Cents("16.16", 13));
  EXPECT_EQ(test::Trim((*of52[1])["meio"]), "Dinheiro");
  EXPECT_EQ((*of52[1])["estorno"], "N");
  EXPECT_EQ((*of52[1])["valor"], Cents("16.16", 13));
}

// A selection exports its own documents: the second day of the shop.
TEST(CotepeOfShop, ADateSelectionExportsItsDocuments) {
  const Selection day = Selection::Dates({4, 1, 2005}, {4, 1, 2005, 23, 59, 59});
  const Export e = ExportAndPrint(kExamples + "shop.mfd", day);
  unsigned coupons = 0;
  for (const PrintedDocument& p : e.printed) coupons += IsCoupon(p);
  EXPECT_EQ(OfType(e.records, "E14").size(), coupons);
  const auto e12 = OfType(e.records, "E12");
  ASSERT_EQ(e12.size(), 1u);
  EXPECT_EQ((*e12[0])["crz"], "000002");
  const Record& e01 = e.records.front();
  EXPECT_EQ(e01["crzInicial"], "000002");
  EXPECT_EQ(e01["crzFinal"], "000002");
  EXPECT_EQ(e01["dataInicial"], "20050104");
  EXPECT_EQ(e01["dataFinal"], "20050104");
  StringLineSink again;
  ExportCotepe(JournalSource::File(kExamples + "shop.mfd"), day, again);
  EXPECT_TRUE(again.text == e.file);
}

// A reduction the journal lost (its section's first sector damaged) is still
// in the fiscal memory: its E12 and E13 come from the cell, equal to the
// sound journal's but for what only the journal keeps (the day of the
// movement, the ISS discount switch, the E17 and E18 of the day).
TEST(CotepeOfJournal, AReductionOnlyTheFiscalMemoryHoldsComesFromItsCell) {
  const std::string data = std::string(TESKMFD_TEST_DATA) + "/damage/";
  StringLineSink sound, damaged;
  ExportCotepe(JournalSource::File(data + "shop_intact.mfd"), Selection::WholeJournal(), sound);
  ExportCotepe(JournalSource::File(data + "shop_s20_type2_crcok.mfd"), Selection::WholeJournal(),
               damaged);
  const std::vector<Record> a = ReadFile(sound.text), b = ReadFile(damaged.text);
  const auto za = OfType(a, "E12"), zb = OfType(b, "E12");
  ASSERT_EQ(za.size(), 3u);
  ASSERT_EQ(zb.size(), 3u);
  const Record& lost = *zb[1];
  EXPECT_EQ(lost["crz"], "000002");
  EXPECT_EQ(lost["movimento"], "        ");
  EXPECT_EQ(lost["descontoIss"], " ");
  for (const char* field : {"coo", "cro", "data", "hora", "vendaBruta"}) {
    EXPECT_EQ(lost[field], (*za[1])[field]) << field;
  }
  std::vector<std::string> e13a, e13b;
  for (const Record* r : OfType(a, "E13")) e13a.push_back((*r)["crz"] + (*r)["totalizador"] + (*r)["valor"]);
  for (const Record* r : OfType(b, "E13")) e13b.push_back((*r)["crz"] + (*r)["totalizador"] + (*r)["valor"]);
  EXPECT_EQ(e13a, e13b);
  unsigned e17OfLost = 0;
  for (const Record* r : OfType(b, "E17")) e17OfLost += (*r)["crz"] == "000002";
  EXPECT_EQ(e17OfLost, 0u);
}

TEST(CotepeOfJournal, NotAJournalGivesNoRecord) {
  const std::string text(600000, 'x');
  StringLineSink file;
  const ReplayResult r =
      ExportCotepe(JournalSource::Memory(text.data(), text.size()), Selection::WholeJournal(), file);
  EXPECT_EQ(r.end, ReplayEnd::kUnusableJournal);
  EXPECT_TRUE(file.text.empty());
}

}  // namespace
}  // namespace teskmfd
