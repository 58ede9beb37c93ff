// mfd documents: the index of every document a journal holds, as a table,
// CSV or JSON, streamed as the replay finds the documents.
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "batch.h"
#include "journal.h"
#include "options.h"
#include "output_file.h"
#include "selection.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::mfd {

namespace {

using Json = nlohmann::ordered_json;

// Gives year-month-day with zero padding, so 5 March 2024 becomes 2024-03-05. That takes 10
// characters plus the terminator, and snprintf cuts the text rather than run past the buffer.
std::string DateText(const DateTime& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

// A missing time gives an empty string, which CsvDocument uses as an empty field. DocumentJson
// wants null instead, so it tests the optional itself before calling this.
std::string TimeIso(const std::optional<DateTime>& t) {
  if (!t) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t->year, t->month, t->day,
                t->hours, t->minutes, t->seconds);
  return text;
}

// As the printer prints it, for the table.
std::string TimePrinted(const std::optional<DateTime>& t) {
  // The dash keeps the table cell visibly filled when the document has no such time, where TimeIso
  // would give an empty string.
  if (!t) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t->day, t->month, t->year,
                t->hours, t->minutes, t->seconds);
  return text;
}

// Absent becomes JSON null, while a counter that is present with the value 0 stays the number 0,
// so a reader can tell the two apart.
Json Optional(const std::optional<std::uint32_t>& v) { return v ? Json(*v) : Json(); }
// An empty string stands for "not there" in these records' text fields, so it is written as null
// and not as "".
Json OptionalText(const std::string& s) { return s.empty() ? Json() : Json(s); }

// The documents whose totals, payments and items are a sale's.
bool IsSale(DocumentType t) {
  // For the other types DocumentJson writes null, and CsvDocument an empty field, for subtotal,
  // discount, surcharge and change. A type added here starts showing those four in both formats.
  return t == DocumentType::kFiscalCoupon || t == DocumentType::kPassengerTicket ||
         t == DocumentType::kNonFiscalReceipt;
}

Json ItemJson(const DocumentItem& i) {
  // A braced list whose elements are all pairs led by a string becomes a JSON object, and
  // ordered_json keeps the keys in the order written here. A totalizer of 0 means none and is
  // written as null.
  return Json{{"number", i.number},
              {"code", i.code},
              {"description", i.description},
              {"quantity", i.quantity},
              {"unit", i.unit},
              {"unit_price", i.unitPrice},
              {"tax_code", i.taxCode},
              {"total", i.total},
              {"discount", i.discount},
              {"surcharge", i.surcharge},
              {"cancelled_discount", i.cancelledDiscount},
              {"cancelled_surcharge", i.cancelledSurcharge},
              {"cancelled", i.cancelled},
              {"totalizer", i.totalizer == 0 ? Json() : Json(i.totalizer)}};
}

// Builds one document's object. The payments array is always there, empty when nothing was paid,
// and fields that don't apply are null and not dropped, so each object has the same keys apart
// from "items".
Json DocumentJson(const DocumentRecord& d, bool items) {
  Json payments = Json::array();
  for (const DocumentPayment& p : d.payments)
    payments.push_back(Json{{"method", p.method},
                            {"name", p.name},
                            {"amount", p.amount},
                            {"instalments", p.instalments}});
  // The key order here is the order in the output, since ordered_json keeps insertion order.
  // Reordering the pairs changes the file's text but not its meaning to a JSON parser.
  Json j{{"type", DocumentTypeName(d.type)},
         {"section", d.sectionSector},
         {"user", d.user},
         {"coo", d.coo},
         {"ccf", Optional(d.ccf)},
         {"gnf", Optional(d.gnf)},
         {"grg", Optional(d.grg)},
         {"cdc", Optional(d.cdc)},
         {"cer", Optional(d.cer)},
         {"crz", Optional(d.crz)},
         {"opened", d.opened ? Json(TimeIso(d.opened)) : Json()},
         {"closed", d.closed ? Json(TimeIso(d.closed)) : Json()},
         {"movement_date", d.movementDate ? Json(DateText(*d.movementDate)) : Json()},
         {"net_total", d.netTotal},
         {"subtotal", IsSale(d.type) ? Json(d.subtotal) : Json()},
         {"discount", IsSale(d.type) ? Json(d.discount) : Json()},
         {"surcharge", IsSale(d.type) ? Json(d.surcharge) : Json()},
         {"change", IsSale(d.type) ? Json(d.change) : Json()},
         {"payments", payments},
         {"cancelled", d.cancelled},
         {"cancelled_by", Optional(d.cancelledBy)},
         {"related_coo", Optional(d.relatedCoo)},
         {"reversal", d.reversal},
         {"reversed_from", d.reversedFrom == 0 ? Json() : Json(d.reversedFrom)},
         {"reversed_to", d.reversedTo == 0 ? Json() : Json(d.reversedTo)},
         {"report_number", d.reportNumber == 0 ? Json() : Json(d.reportNumber)},
         {"report_name", OptionalText(d.reportName)},
         {"buyer_id", OptionalText(d.buyerId)},
         {"buyer_name", OptionalText(d.buyerName)},
         {"buyer_address", OptionalText(d.buyerAddress)},
         {"incomplete", d.incomplete},
         {"header_missing", d.headerMissing},
         {"footer_missing", d.footerMissing},
         {"damaged", d.damaged}};
  // The "items" key exists only when items were asked for. A document without items then gets an
  // empty array, which differs from the key being absent.
  if (items) {
    Json list = Json::array();
    for (const DocumentItem& i : d.items) list.push_back(ItemJson(i));
    j["items"] = list;
  }
  return j;
}

// A CSV field: quoted when it holds a comma, a quote or a line end.
std::string Csv(const std::string& s) {
  // A field with none of these characters goes out as it is, with no quotes around it.
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string quoted = "\"";
  for (char c : s) {
    // A quote inside the field is doubled, so a"b is written as "a""b". The other characters, line
    // ends included, are copied unchanged between the outer quotes.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Joins the fields with commas and ends the line with LF. Each field passes through Csv here, so
// callers must hand over raw text; quoting it beforehand would quote it twice.
std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line.push_back(',');
    line += Csv(fields[i]);
  }
  line.push_back('\n');
  return line;
}

std::string Number(const std::optional<std::uint32_t>& v) { return v ? std::to_string(*v) : ""; }

// Gives name=amount for each payment, with the separator only between two of them. CsvDocument
// passes ";" so that the separator itself doesn't force the field into quotes; the table passes a
// comma and a space.
std::string PaymentsText(const DocumentRecord& d, const char* between) {
  std::string text;
  for (std::size_t i = 0; i < d.payments.size(); ++i) {
    if (i > 0) text += between;
    text += d.payments[i].name + "=" + d.payments[i].amount;
  }
  return text;
}

// Collects the notes column of the table, separated by single spaces. A document cancelled by COO
// 12 reads "cancelled by COO 000012", so the order of the calls matters: the "by COO" part
// continues the word before it.
std::string Flags(const DocumentRecord& d) {
  std::string flags;
  // The name is copied into flags during the call, which is why callers may pass c_str() of a
  // temporary string: it lives until the end of the full expression.
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    if (!flags.empty()) flags += ' ';
    flags += name;
  };
  add(d.cancelled, "cancelled");
  if (d.cancelledBy) add(true, ("by COO " + Coo(*d.cancelledBy)).c_str());
  if (d.relatedCoo) add(true, ("of COO " + Coo(*d.relatedCoo)).c_str());
  if (d.movementDate) {
    char day[32];
    std::snprintf(day, sizeof day, "day %02d/%02d/%04d", d.movementDate->day, d.movementDate->month,
                  d.movementDate->year);
    add(true, day);
  }
  if (!d.reportName.empty()) add(true, d.reportName.c_str());
  add(d.headerMissing, "header-missing");
  add(d.footerMissing, "footer-missing");
  add(d.damaged, "damaged");
  return flags;
}

// These names pair by position with the 23 fields of CsvDocument. Adding, removing or moving a
// column means the same change in both places, as nothing checks that they agree.
constexpr const char* kCsvDocumentColumns =
    "section,user,type,coo,ccf,gnf,grg,cdc,cer,crz,opened,closed,movement_date,net_total,"
    "subtotal,discount,surcharge,change,payments,cancelled,cancelled_by,related_coo,incomplete";
// The heading used when items are asked for, paired by position with the 15 fields of CsvItems.
constexpr const char* kCsvItemColumns =
    "section,user,type,coo,item,code,description,quantity,unit,unit_price,tax_code,total,"
    "discount,surcharge,cancelled";

// One line for one document. Counters and times it lacks become empty fields and not missing ones,
// so the later columns keep their places.
std::string CsvDocument(const DocumentRecord& d) {
  const std::vector<std::string> fields = {
      std::to_string(d.sectionSector), std::to_string(d.user), DocumentTypeName(d.type),
      std::to_string(d.coo), Number(d.ccf), Number(d.gnf), Number(d.grg), Number(d.cdc),
      Number(d.cer), Number(d.crz), TimeIso(d.opened), TimeIso(d.closed),
      d.movementDate ? DateText(*d.movementDate) : "", d.netTotal,
      IsSale(d.type) ? d.subtotal : "", IsSale(d.type) ? d.discount : "",
      IsSale(d.type) ? d.surcharge : "", IsSale(d.type) ? d.change : "", PaymentsText(d, ";"),
      d.cancelled ? "yes" : "no", Number(d.cancelledBy), Number(d.relatedCoo),
      d.incomplete ? "yes" : "no"};
  return CsvLine(fields);
}

// One line per item, each repeating the document's section, user, type and COO so that a line can
// be read alone. A document without items gives an empty string and so leaves no trace in this
// form of the CSV.
std::string CsvItems(const DocumentRecord& d) {
  std::string lines;
  for (const DocumentItem& i : d.items) {
    const std::vector<std::string> fields = {
        std::to_string(d.sectionSector), std::to_string(d.user), DocumentTypeName(d.type),
        std::to_string(d.coo), std::to_string(i.number), i.code, i.description, i.quantity,
        i.unit, i.unitPrice, i.taxCode, i.total, i.discount, i.surcharge,
        i.cancelled ? "yes" : "no"};
    lines += CsvLine(fields);
  }
  return lines;
}

// The counters a document has, "CCF 000012 GNF 000003".
std::string Counters(const DocumentRecord& d) {
  std::string text;
  // Holds pointers so that the optionals aren't copied. Below, *value is the optional, tested for
  // presence, and **value is the number in it. The order here is the order in the text.
  const std::pair<const char*, const std::optional<std::uint32_t>*> counters[] = {
      {"CCF", &d.ccf}, {"GNF", &d.gnf}, {"GRG", &d.grg},
      {"CDC", &d.cdc}, {"CER", &d.cer}, {"CRZ", &d.crz}};
  for (const auto& [name, value] : counters) {
    if (!*value) continue;
    if (!text.empty()) text += ' ';
    text += std::string(name) + " " + Coo(**value);
  }
  return text;
}

// The index of one journal into one stream, in one format.
class Writer final : public DocumentVisitor {
 public:
  Writer(tools::OutputFile& file, const std::string& format, bool items, const std::string& journal)
      : file_(file), format_(format), items_(items) {
    // The start of the output is written during construction, so the file must be open before a
    // Writer is made. JSON leaves the documents array open for Document to fill and Finish to
    // close; the table writes nothing yet and only records its heading.
    if (format_ == "json") {
      Put("{\n  \"journal\": " + Json(journal).dump() + ",\n  \"documents\": [");
    } else if (format_ == "csv") {
      Put(std::string(items_ ? kCsvItemColumns : kCsvDocumentColumns) + "\n");
    } else {
      rows_.push_back({"SECTION", "USER", "COO", "TYPE", "COUNTERS", "OPENED", "CLOSED", "TOTAL",
                       "PAYMENTS", "NOTES"});
    }
  }

  // JSON and CSV go out document by document, so memory doesn't grow with the journal. The table
  // keeps its rows until Finish, which gives them to Table all together.
  void Document(const DocumentRecord& d) override {
    ++documents_;
    if (format_ == "json") {
      // The count was raised just above, so it is 1 for the first document, which gets no comma.
      // Later ones put the comma before themselves, which leaves none trailing after the last.
      Put(std::string(documents_ > 1 ? ",\n    " : "\n    ") + DocumentJson(d, items_).dump());
    } else if (format_ == "csv") {
      Put(items_ ? CsvItems(d) : CsvDocument(d));
    } else {
      rows_.push_back({std::to_string(d.sectionSector), std::to_string(d.user), Coo(d.coo),
                       DocumentTypeName(d.type), Counters(d), TimePrinted(d.opened),
                       TimePrinted(d.closed), d.netTotal, PaymentsText(d, ", "), Flags(d)});
      // An entry is added even when items weren't asked for, or the document has none. This keeps
      // itemLines_ in step with rows_: the document in rows_[n] has its items in itemLines_[n -
      // 1], as rows_[0] is the heading.
      std::vector<std::string>& lines = itemLines_.emplace_back();
      if (items_) {
        for (const DocumentItem& i : d.items) {
          std::string text = "    item ";
          text += std::to_string(i.number);
          for (const std::string* field : {&i.code, &i.description}) {
            text += "  ";
            text += *field;
          }
          text += "  ";
          text += i.quantity;
          // The unit follows the quantity only when there is one, giving "2 UN x 5.00" with it and
          // "2 x 5.00" without.
          if (!i.unit.empty()) {
            text += ' ';
            text += i.unit;
          }
          text += " x ";
          text += i.unitPrice;
          text += "  ";
          text += i.taxCode;
          text += "  ";
          text += i.total;
          if (i.cancelled) text += "  cancelled";
          lines.push_back(text + "\n");
        }
      }
    }
  }

  // Ends the output with what the replay met.
  void Finish(const ReplayResult& r) {
    if (format_ == "json") {
      Json damage = Json::array();
      for (const ReplayDamage& d : r.damage)
        damage.push_back(Json{{"sector", d.sector}, {"text", DamageText(d)}});
      // With no documents the bracket closes on the same line, giving "documents": [], and
      // otherwise it goes on a line of its own.
      Put(std::string(documents_ > 0 ? "\n  ],\n" : "],\n") +
          "  \"sections_read\": " + std::to_string(r.sectionsReplayed) + ",\n" +
          "  \"damage\": " + damage.dump() + "\n}\n");
    } else if (format_ != "csv") {
      // Each document's row of the table, then its item lines.
      const std::string table = Table(rows_);
      std::string out;
      std::size_t at = 0, row = 0;
      // Walks the finished table line by line, copying each with its LF. Row 0 is the heading and
      // has no items; row 1 takes itemLines_[0]. This needs Table to give exactly one line per
      // row, heading first, or the index no longer matches.
      for (std::size_t end; (end = table.find('\n', at)) != std::string::npos; at = end + 1, ++row) {
        out.append(table, at, end + 1 - at);
        if (row > 0)
          for (const std::string& item : itemLines_[row - 1]) out += item;
      }
      Put(out);
    }
  }

 private:
  void Put(const std::string& text) { file_.Write(text); }

  tools::OutputFile& file_;
  std::string format_;
  bool items_;
  unsigned documents_ = 0;
  std::vector<std::vector<std::string>> rows_;      // the table: its heading, one row a document
  std::vector<std::vector<std::string>> itemLines_;  // each document's item lines
};

struct Outcome {
  int exitCode = kExitOk;
  std::string error;
  std::string note;  // what the selection found, when it found no document
  ReplayResult result;
  unsigned documents = 0;
};

// Stands between the replay and the Writer, counting each document before passing it on. It keeps
// a reference only, so the visitor it wraps must outlive it.
class Counting final : public DocumentVisitor {
 public:
  explicit Counting(DocumentVisitor& next) : next_(next) {}
  void Document(const DocumentRecord& d) override {
    ++count;
    next_.Document(d);
  }
  unsigned count = 0;

 private:
  DocumentVisitor& next_;
};

Outcome IndexJournal(const std::string& journal, const DocumentsOptions& o,
                     const SelectionRequest& request, const std::string& output) {
  Outcome outcome;
  // Failure is set first so that each early return below reports it. Only the end of the function,
  // after the commit, turns it into success.
  outcome.exitCode = kExitFailure;
  Selection selection;
  // The selection is resolved before the output is opened, so a journal refused here never gets as
  // far as the output file.
  if (!SelectedJournal(journal, output, request, selection, outcome.error)) return outcome;
  const JournalSource source = JournalSource::File(journal);
  tools::OutputFile file;
  if (!file.Open(output)) {
    outcome.error = file.Message();
    return outcome;
  }
  // The order of declaration matters: the writer refers to the file and the counter to the writer,
  // and locals are destroyed in reverse.
  Writer writer(file, o.format, o.items, journal);
  Counting counting(writer);
  IndexOptions index;
  index.items = o.items;
  outcome.result = IndexDocuments(source, selection, counting, index);
  outcome.documents = counting.count;
  // Finish comes before Commit because it still writes the end of the JSON or the whole table.
  writer.Finish(outcome.result);
  if (!file.Commit()) {
    outcome.error = file.Message();
    return outcome;
  }
  outcome.error.clear();
  outcome.exitCode = kExitOk;
  // Finding no document is not a failure: the exit code stays kExitOk, the output is already
  // committed, and the note explains the empty result.
  if (outcome.documents == 0) outcome.note = NothingSelectedNote(source, selection);
  return outcome;
}

// Builds text such as "1 document, 3 sections read, " followed by the damage summary. Only a count
// of exactly 1 drops the "s", so zero reads "0 documents".
std::string SummaryOf(const Outcome& o) {
  return std::to_string(o.documents) + " document" + (o.documents == 1 ? "" : "s") + ", " +
         std::to_string(o.result.sectionsReplayed) + " section" +
         (o.result.sectionsReplayed == 1 ? "" : "s") + " read, " + DamageSummary(o.result.damage);
}

// The three numbers in the inner braces fill the columns that RunDocuments names, in the same
// order: documents, sections, damage. Change both together.
JournalRun RunOf(const Outcome& o) {
  const ReplayResult& r = o.result;
  return {o.exitCode,
          o.error,
          o.note,
          SummaryOf(o),
          {std::to_string(o.documents), std::to_string(r.sectionsReplayed),
           std::to_string(r.damage.size())},
          r.damage};
}

}  // namespace

int RunDocuments(const DocumentsOptions& options) {
  SelectionRequest request;
  std::string error;
  if (!SelectionOf(options, request, error)) {
    std::fprintf(stderr, "mfd documents: %s\n", error.c_str());
    return kExitFailure;
  }
  RunReport report;
  report.command = "mfd documents";
  report.columns = {"DOCUMENTS", "SECTIONS", "DAMAGE"};
  report.failed = "not listed";
  report.quiet = options.quiet;
  report.strict = options.strict;
  // An output directory makes even a single journal a batch, with its output path built by
  // OutputPaths. Several journals without a directory also count as a batch, and are then turned
  // down below.
  const bool batch = options.journals.size() > 1 || !options.outputDir.empty();
  if (!batch) {
    // The list must hold at least one journal, because front() needs an element and a size of 0
    // also takes this branch when no directory is given.
    const std::string& journal = options.journals.front();
    return ReportJournal(report, journal,
                         RunOf(IndexJournal(journal, options, request, options.output)));
  }

  if (options.outputDir.empty()) {
    std::fprintf(stderr, "mfd documents: several journals need --output-dir\n");
    return kExitFailure;
  }
  // A format other than json or csv means the table, as in Writer, and gets .txt.
  const std::string suffix = options.format == "json" ? ".json" : options.format == "csv" ? ".csv" : ".txt";
  std::vector<std::string> outputs;
  if (!OutputPaths(options.journals, options.outputDir, suffix, outputs, error)) {
    std::fprintf(stderr, "mfd documents: %s\n", error.c_str());
    return kExitFailure;
  }
  // Sized before the work starts, so each task assigns only its own element and the vector never
  // reallocates under the others. Results stay in the order of the journals, whichever finishes
  // first.
  std::vector<JournalRun> runs(options.journals.size());
  // Each call makes its own selection, file and writer inside IndexJournal; the options, request
  // and output paths are shared and only read.
  ForEach(runs.size(), ThreadsFor(options.jobs, runs.size()), [&](std::size_t i) {
    runs[i] = RunOf(IndexJournal(options.journals[i], options, request, outputs[i]));
  });
  return ReportBatch(report, options.journals, outputs, runs);
}

}  // namespace teskmfd::mfd
