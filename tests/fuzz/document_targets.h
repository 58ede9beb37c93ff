// Bodies of the fuzz targets of the two readers of a whole journal built on
// the replay: the document index (IndexDocuments) and the Ato COTEPE/ICMS
// 17/04 file (ExportCotepe).  The input is a journal as for FuzzReplay (mode
// byte, then the cells), behind the fixture's fiscal memory in a dump in
// memory, read whole through the public interface.  As in fuzz_targets.h, a
// body returns an empty text or what a damaged journal must never cause.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cotepe/cotepe_record.h"
#include "fuzz/fuzz_targets.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::fuzzing {

// ---------------------------------------------------------------------------
// Texts of records and results, to compare them and to name what differs.

inline void PutField(std::string& out, const char* name, const std::string& value) {
  out += name;
  out += '=';
  out += value;
  out += ';';
}

inline std::string DateText(const std::optional<DateTime>& t) {
  if (!t) return "-";
  char text[48];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t->day, t->month, t->year,
                t->hours, t->minutes, t->seconds);
  return text;
}

inline std::string CounterText(const std::optional<std::uint32_t>& v) {
  return v ? std::to_string(*v) : "-";
}

inline std::string RecordText(const DocumentRecord& r) {
  std::string s;
  PutField(s, "type", DocumentTypeName(r.type));
  PutField(s, "user", std::to_string(r.user));
  PutField(s, "coo", std::to_string(r.coo));
  PutField(s, "ccf", CounterText(r.ccf));
  PutField(s, "gnf", CounterText(r.gnf));
  PutField(s, "grg", CounterText(r.grg));
  PutField(s, "cdc", CounterText(r.cdc));
  PutField(s, "cer", CounterText(r.cer));
  PutField(s, "crz", CounterText(r.crz));
  PutField(s, "opened", DateText(r.opened));
  PutField(s, "closed", DateText(r.closed));
  PutField(s, "section", std::to_string(r.sectionSector));
  PutField(s, "net", r.netTotal);
  PutField(s, "subtotal", r.subtotal);
  PutField(s, "discount", r.discount);
  PutField(s, "surcharge", r.surcharge);
  PutField(s, "change", r.change);
  for (const DocumentPayment& p : r.payments)
    PutField(s, "payment", std::to_string(p.method) + "," + p.name + "," + p.amount + "," +
                               std::to_string(p.instalments));
  for (const DocumentItem& i : r.items)
    PutField(s, "item", std::to_string(i.number) + "," + i.code + "," + i.description + "," +
                            i.quantity + "," + i.unit + "," + i.unitPrice + "," + i.taxCode + "," +
                            i.total + "," + i.discount + "," + i.surcharge + "," +
                            i.cancelledDiscount + "," + i.cancelledSurcharge + "," +
                            (i.cancelled ? "C" : "-") + "," + std::to_string(i.totalizer));
  PutField(s, "cancelled", r.cancelled ? "1" : "0");
  PutField(s, "cancelledBy", CounterText(r.cancelledBy));
  PutField(s, "related", CounterText(r.relatedCoo));
  PutField(s, "reversal", r.reversal ? "1" : "0");
  PutField(s, "reversed", std::to_string(r.reversedFrom) + ">" + std::to_string(r.reversedTo));
  PutField(s, "movement", DateText(r.movementDate));
  PutField(s, "report", std::to_string(r.reportNumber) + "," + r.reportName);
  PutField(s, "buyer", r.buyerId + "," + r.buyerName + "," + r.buyerAddress);
  PutField(s, "flags", std::string(r.incomplete ? "i" : "-") + (r.headerMissing ? "h" : "-") +
                           (r.footerMissing ? "f" : "-") + (r.damaged ? "d" : "-"));
  return s;
}

inline std::string ResultText(const ReplayResult& r) {
  std::string s = "end " + std::to_string(static_cast<unsigned>(r.end)) + ", status " +
                  std::to_string(r.cartridgeStatus) + ", sections " + std::to_string(r.sectionsReplayed) +
                  ", documents " + std::to_string(r.documentsPrinted) + ", last " +
                  std::to_string(r.lastCoo) + "/" + std::to_string(r.lastUser);
  for (const ReplayDamage& d : r.damage)
    s += "; damage " + std::to_string(static_cast<unsigned>(d.kind)) + " at " + std::to_string(d.sector) +
         " coo " + std::to_string(d.coo) + (d.documentCut ? " cut" : "") +
         (d.resumed ? " resumed " + std::to_string(d.nextCoo) : "");
  return s;
}

// ---------------------------------------------------------------------------
// The index of a dump.

class RecordList final : public DocumentVisitor {
 public:
  void Document(const DocumentRecord& d) override { records.push_back(d); }
  std::vector<DocumentRecord> records;
};

struct IndexedDump {
  ReplayResult result;
  std::vector<DocumentRecord> records;
  std::string log;
};

inline IndexedDump IndexDump(const std::vector<std::uint8_t>& dump) {
  RecordList list;
  StringLogSink log;
  IndexOptions options;
  options.items = true;
  options.log = &log;
  IndexedDump out;
  out.result = IndexDocuments(JournalSource::Memory(dump.data(), dump.size()), Selection::WholeJournal(),
                              list, options);
  out.records = std::move(list.records);
  out.log = std::move(log.text);
  return out;
}

// An amount as the records give it: '-'?, digits, '.', `minDecimals` to four
// decimals (no '.' at all when minDecimals is 0 and there are none).
inline bool IsDecimal(std::string_view s, unsigned minDecimals) {
  std::size_t at = !s.empty() && s[0] == '-' ? 1 : 0;
  const std::size_t digits = at;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  if (at == digits) return false;
  if (at == s.size()) return minDecimals == 0;
  if (s[at] != '.') return false;
  const std::size_t decimals = s.size() - at - 1;
  if (decimals < (minDecimals == 0 ? 1 : minDecimals) || decimals > 4) return false;
  for (std::size_t k = at + 1; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  return true;
}

inline bool IsUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || c == 0xC0 || c == 0xC1 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

inline bool IsCouponType(DocumentType t) {
  return t == DocumentType::kFiscalCoupon || t == DocumentType::kPassengerTicket;
}

// What one record promises of itself.
inline std::string CheckRecord(const DocumentRecord& r) {
  if (r.incomplete != (r.headerMissing || r.footerMissing || r.damaged))
    return "`incomplete` is not the sum of its three reasons";
  for (const std::string* amount : {&r.netTotal, &r.subtotal, &r.discount, &r.surcharge, &r.change})
    if (!IsDecimal(*amount, 2)) return "an amount \"" + *amount + "\" of a record";
  for (const std::string* text : {&r.reportName, &r.buyerId, &r.buyerName, &r.buyerAddress})
    if (!IsUtf8(*text)) return "a record's text is not UTF-8";
  for (const DocumentPayment& p : r.payments) {
    if (p.method < 1 || p.method > 20) return "a payment method " + std::to_string(p.method);
    if (!IsDecimal(p.amount, 2)) return "a payment amount \"" + p.amount + "\"";
    if (!IsUtf8(p.name)) return "a payment's name is not UTF-8";
  }
  const bool reversal = r.type == DocumentType::kPaymentReversal;
  if (reversal ? (r.reversedFrom < 1 || r.reversedFrom > 20 || r.reversedTo < 1 || r.reversedTo > 20)
               : (r.reversedFrom != 0 || r.reversedTo != 0))
    return "the methods of a payment reversal " + std::to_string(r.reversedFrom) + ">" +
           std::to_string(r.reversedTo);
  if (r.reportNumber > 30 || (r.reportNumber == 0 && !r.reportName.empty()))
    return "a management report number " + std::to_string(r.reportNumber);
  if (r.cancelledBy && !r.cancelled) return "a record cancelled by another is not cancelled";
  const bool receipt = r.type == DocumentType::kNonFiscalReceipt;
  if (!r.items.empty() && !IsCouponType(r.type) && !receipt) return "items on a document that has none";
  for (const DocumentItem& i : r.items) {
    if (i.number == 0) return "an item numbered 0";
    if (receipt ? (i.totalizer < 1 || i.totalizer > 30) : i.totalizer != 0)
      return "an item's totalizer " + std::to_string(i.totalizer);
    for (const std::string* amount : {&i.unitPrice, &i.total, &i.discount, &i.surcharge,
                                      &i.cancelledDiscount, &i.cancelledSurcharge})
      if (!IsDecimal(*amount, 2)) return "an item amount \"" + *amount + "\"";
    if (!IsDecimal(i.quantity, 0)) return "an item quantity \"" + i.quantity + "\"";
    for (const std::string* text : {&i.code, &i.description, &i.unit})
      if (!IsUtf8(*text)) return "an item's text is not UTF-8";
  }
  return {};
}

// The records of the sentinel section, as the fixture's own index gives them.
inline const std::vector<std::string>& SentinelRecords() {
  static const std::vector<std::string> records = [] {
    std::vector<std::string> out;
    for (const DocumentRecord& r : IndexDump(DumpOfCells(SalesFixtureCells())).records)
      if (r.sectionSector == kFirstSectionSector) out.push_back(RecordText(r));
    return out;
  }();
  return records;
}

// ---------------------------------------------------------------------------
// Document index.  The index replays as Replay does: the same result and the
// same log.  Every record keeps its fields in range and was begun in a
// section the journal lists, the sections in journal order; the footers the
// replay printed are the records that have one.  With the intact section
// after the input, its records are the fixture's own.

inline std::string FuzzIndex(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sentinel = 0;
  const std::vector<std::uint8_t> dump = DumpOfCells(ModedJournalCells(data, size, sentinel));
  const JournalSource source = JournalSource::Memory(dump.data(), dump.size());

  StringLineSink printed;
  StringLogSink replayLog;
  const ReplayResult replayed = Replay(source, Selection::WholeJournal(), printed, &replayLog);
  const IndexedDump index = IndexDump(dump);
  if (ResultText(index.result) != ResultText(replayed))
    return "the index's replay (" + ResultText(index.result) + ") is not the replay (" +
           ResultText(replayed) + ")";
  if (index.log != replayLog.text) return "the index's replay logs otherwise than the replay";
  if (index.result.end == ReplayEnd::kUnusableJournal)
    return index.records.empty() ? "" : "an unusable journal gives documents";

  std::vector<std::uint32_t> sections;
  ListSections(source, [&](const SectionSummary& s) { sections.push_back(s.sector); });
  std::size_t at = 0;  // the section of the record before
  unsigned footers = 0;
  std::vector<std::string> sentinelRecords;
  for (const DocumentRecord& r : index.records) {
    if (std::string p = CheckRecord(r); !p.empty()) return p + ": " + RecordText(r);
    while (at < sections.size() && sections[at] < r.sectionSector) ++at;
    if (at == sections.size() || sections[at] != r.sectionSector)
      return "a record's section is not a listed section, or comes before the one before it: " +
             RecordText(r);
    if (!r.footerMissing) ++footers;
    if (sentinel != 0 && r.sectionSector == sentinel) {
      DocumentRecord own = r;
      own.sectionSector = kFirstSectionSector;
      sentinelRecords.push_back(RecordText(own));
    }
  }
  if (footers != index.result.documentsPrinted)
    return std::to_string(footers) + " records with their footer, " +
           std::to_string(index.result.documentsPrinted) + " footers printed";
  if (sentinel != 0) {
    if (SentinelRecords().empty()) return "the intact section's own index gives nothing";
    if (sentinelRecords != SentinelRecords())
      return "the records of the intact last section are not its own index's";
  }
  return {};
}

// ---------------------------------------------------------------------------
// COTEPE file.  The export replays as the index does (the same result), and
// twice gives the same bytes.  Every line is one record: a type of the file,
// in the file's order, every type at least once (E01, E02 and E11 once), its
// type's width and CR LF, each field of its kind (N digits, X printable
// ASCII, D and H a date and a time, or blanks).  The document records follow
// the index: an E14 per coupon and ticket with an E15 per item, an E19 per
// receipt with an E20 per operation, an E16 per other document with a COO,
// and E21 at least each payment of those.  With the intact section after the
// input, the file ends each of those types with the fixture's own records.

class RecordLines final : public LineSink {
 public:
  void Write(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// The file's types, in the file's order.
inline const CotepeType* const kCotepeTypes[] = {&kE01, &kE02, &kE05, &kE06, &kE07, &kE08, &kE09,
                                                 &kE10, &kE11, &kE12, &kE13, &kE14, &kE15, &kE16,
                                                 &kE17, &kE18, &kE19, &kE20, &kE21};
inline constexpr std::size_t kCotepePrefix = 44;  // type, serial, letter, model (E02 on)

struct CotepeField {
  char kind;
  unsigned width;
};

inline std::vector<CotepeField> CotepeFields(const CotepeType& type) {
  std::vector<CotepeField> fields;
  if (&type != &kE01) fields = {{'X', 20}, {'X', 1}, {'X', 20}};
  for (const char* f = type.fields; *f != '\0';) {
    const char kind = *f++;
    unsigned width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + static_cast<unsigned>(*f++ - '0');
    while (*f == ' ') ++f;
    fields.push_back({kind, width});
  }
  return fields;
}

inline bool Digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

inline unsigned Number(std::string_view s) {
  unsigned v = 0;
  for (char c : s) v = v * 10 + static_cast<unsigned>(c - '0');
  return v;
}

// Whether a field of `kind` holds a value of its kind.
inline bool FieldWellFormed(char kind, std::string_view f) {
  switch (kind) {
    case 'N': return Digits(f);
    case 'X':
      for (char c : f)
        if (c < 0x20 || c > 0x7E) return false;
      return true;
    case 'D':
      if (f == "        ") return true;
      return Digits(f) && Number(f.substr(4, 2)) >= 1 && Number(f.substr(4, 2)) <= 12 &&
             Number(f.substr(6, 2)) >= 1 && Number(f.substr(6, 2)) <= 31;
    case 'H':
      if (f == "      ") return true;
      return Digits(f) && Number(f.substr(0, 2)) < 24 && Number(f.substr(2, 2)) < 60 &&
             Number(f.substr(4, 2)) < 60;
    default: return false;
  }
}

// Whether a record carries only its prefix: every field after it empty.
inline bool EmptyRecord(const std::string& line, const std::vector<CotepeField>& fields) {
  std::size_t at = 3;  // after the type
  for (std::size_t k = 0; k < fields.size(); at += fields[k++].width) {
    if (at < kCotepePrefix) continue;
    const char fill = fields[k].kind == 'N' ? '0' : ' ';
    if (line.find_first_not_of(fill, at) < at + fields[k].width) return false;
  }
  return true;
}

// The last `width` digits of `v`, as an N field writes it.
inline std::string NumberField(std::uint64_t v, unsigned width) {
  std::string digits = std::to_string(v);
  if (digits.size() >= width) return digits.substr(digits.size() - width);
  return std::string(width - digits.size(), '0') + digits;
}

// The file's records, by type (index into kCotepeTypes), the lines without
// their CR LF.
struct CotepeFile {
  std::vector<std::string> byType[std::size(kCotepeTypes)];
  const std::vector<std::string>& records(const CotepeType& t) const {
    for (std::size_t k = 0; k < std::size(kCotepeTypes); ++k)
      if (kCotepeTypes[k] == &t) return byType[k];
    static const std::vector<std::string> none;
    return none;
  }
};

inline std::string ReadCotepeFile(const std::vector<std::string>& lines, CotepeFile& file) {
  std::size_t type = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& l = lines[n];
    const std::string where = "record " + std::to_string(n + 1);
    if (l.size() < 5 || l.compare(l.size() - 2, 2, "\r\n") != 0 || l.find('\n') != l.size() - 1)
      return where + " is not one line ending in CR LF";
    while (type < std::size(kCotepeTypes) && l.compare(0, 3, kCotepeTypes[type]->name) != 0) {
      if (file.byType[type].empty()) return where + ": no record of type " + kCotepeTypes[type]->name;
      ++type;
    }
    if (type == std::size(kCotepeTypes)) return where + " of type \"" + l.substr(0, 3) + "\" out of order";
    const CotepeType& t = *kCotepeTypes[type];
    const std::string record = l.substr(0, l.size() - 2);
    if (record.size() != t.width)
      return where + " (" + t.name + ") of " + std::to_string(record.size()) + " bytes";
    const std::vector<CotepeField> fields = CotepeFields(t);
    std::size_t at = 3;
    for (std::size_t k = 0; k < fields.size(); at += fields[k++].width)
      if (!FieldWellFormed(fields[k].kind, std::string_view(record).substr(at, fields[k].width)))
        return where + " (" + t.name + "): field " + std::to_string(k + 1) + " \"" +
               record.substr(at, fields[k].width) + "\" is no " + fields[k].kind;
    if ((&t == &kE01 || &t == &kE02 || &t == &kE11) && !file.byType[type].empty())
      return std::string("a second ") + t.name;
    file.byType[type].push_back(record);
  }
  for (; type < std::size(kCotepeTypes); ++type)
    if (file.byType[type].empty()) return std::string("no record of type ") + kCotepeTypes[type]->name;
  return {};
}

// The records of a type that carry data (not the one record of a type the
// data give nothing for).
inline std::vector<std::string> DataRecords(const CotepeFile& file, const CotepeType& t) {
  std::vector<std::string> out = file.records(t);
  const std::vector<CotepeField> fields = CotepeFields(t);
  if (out.size() == 1 && EmptyRecord(out[0], fields)) out.clear();
  return out;
}

// The keys (the fields after the prefix up to `keyBytes`) the file's
// document records must carry, in order, by the index.
struct CotepeKeys {
  std::vector<std::string> e14, e15, e16, e19, e20;
  unsigned payments = 0;  // of coupons, tickets and receipts
};

inline const char* DocumentSymbol(DocumentType t) {
  switch (t) {
    case DocumentType::kFiscalMemoryReading: return "MF";
    case DocumentType::kZReduction: return "RZ";
    case DocumentType::kXReading:
    case DocumentType::kInterventionStart:
    case DocumentType::kInterventionEnd: return "LX";
    case DocumentType::kLinkedReceipt: return "CC";
    case DocumentType::kNonFiscalReceipt:
    case DocumentType::kPaymentReversal: return "CN";
    case DocumentType::kNonFiscalCancellation: return "NC";
    case DocumentType::kManagementReport: return "RG";
    default: return nullptr;
  }
}

inline CotepeKeys KeysOfIndex(const std::vector<DocumentRecord>& records) {
  CotepeKeys k;
  for (const DocumentRecord& r : records) {
    const std::string head = NumberField(r.user, 2) + NumberField(r.coo, 6);
    if (IsCouponType(r.type)) {
      k.e14.push_back(NumberField(r.user, 2) + NumberField(r.ccf.value_or(0), 6) + NumberField(r.coo, 6));
      for (const DocumentItem& i : r.items)
        k.e15.push_back(head + NumberField(r.ccf.value_or(0), 6) + NumberField(i.number, 3));
      k.payments += static_cast<unsigned>(r.payments.size());
    }
    if (r.type == DocumentType::kNonFiscalReceipt) {
      k.e19.push_back(head + NumberField(r.gnf.value_or(0), 6));
      for (const DocumentItem& i : r.items)
        k.e20.push_back(head + NumberField(r.gnf.value_or(0), 6) + NumberField(i.number, 3));
      k.payments += static_cast<unsigned>(r.payments.size());
    }
    if (const char* symbol = DocumentSymbol(r.type))
      k.e16.push_back(head + NumberField(r.gnf.value_or(0), 6) + NumberField(r.grg.value_or(0), 6) +
                      NumberField(r.cdc.value_or(0), 4) + NumberField(r.crz.value_or(0), 6) + symbol);
  }
  return k;
}

inline std::string CheckKeys(const char* type, const std::vector<std::string>& records,
                             const std::vector<std::string>& keys) {
  if (records.size() != keys.size())
    return std::to_string(records.size()) + " " + type + " records for " + std::to_string(keys.size()) +
           " in the index";
  for (std::size_t n = 0; n < keys.size(); ++n)
    if (records[n].compare(kCotepePrefix, keys[n].size(), keys[n]) != 0)
      return std::string(type) + " record " + std::to_string(n + 1) + " \"" + records[n].substr(kCotepePrefix, keys[n].size()) +
             "\" is the index's \"" + keys[n] + "\"";
  return {};
}

// The fixture's own file, once.
inline const CotepeFile& SentinelFile() {
  static const CotepeFile file = [] {
    const std::vector<std::uint8_t> dump = DumpOfCells(SalesFixtureCells());
    RecordLines lines;
    ExportCotepe(JournalSource::Memory(dump.data(), dump.size()), Selection::WholeJournal(), lines);
    CotepeFile f;
    ReadCotepeFile(lines.lines, f);
    return f;
  }();
  return file;
}

inline std::string FuzzCotepe(const std::uint8_t* data, std::size_t size) {
  // The layout itself: each type's fields fill its width.
  for (const CotepeType* t : kCotepeTypes) {
    unsigned width = 3;
    for (const CotepeField& f : CotepeFields(*t)) width += f.width;
    if (width != t->width) return std::string("the fields of ") + t->name + " do not fill its width";
  }

  std::uint32_t sentinel = 0;
  const std::vector<std::uint8_t> dump = DumpOfCells(ModedJournalCells(data, size, sentinel));
  const JournalSource source = JournalSource::Memory(dump.data(), dump.size());
  RecordLines exported;
  const ReplayResult result = ExportCotepe(source, Selection::WholeJournal(), exported);
  const IndexedDump index = IndexDump(dump);
  if (ResultText(result) != ResultText(index.result))
    return "the export's replay (" + ResultText(result) + ") is not the index's (" +
           ResultText(index.result) + ")";
  if (result.end == ReplayEnd::kUnusableJournal)
    return exported.lines.empty() ? "" : "an unusable journal gives records";
  {
    RecordLines again;
    ExportCotepe(source, Selection::WholeJournal(), again);
    if (again.lines != exported.lines) return "a second export writes other bytes";
  }

  CotepeFile file;
  if (std::string p = ReadCotepeFile(exported.lines, file); !p.empty()) return p;

  const CotepeKeys keys = KeysOfIndex(index.records);
  if (std::string p = CheckKeys("E14", DataRecords(file, kE14), keys.e14); !p.empty()) return p;
  if (std::string p = CheckKeys("E15", DataRecords(file, kE15), keys.e15); !p.empty()) return p;
  if (std::string p = CheckKeys("E16", DataRecords(file, kE16), keys.e16); !p.empty()) return p;
  if (std::string p = CheckKeys("E19", DataRecords(file, kE19), keys.e19); !p.empty()) return p;
  if (std::string p = CheckKeys("E20", DataRecords(file, kE20), keys.e20); !p.empty()) return p;
  if (DataRecords(file, kE21).size() < keys.payments)
    return std::to_string(DataRecords(file, kE21).size()) + " E21 records for " +
           std::to_string(keys.payments) + " payments in the index";
  // Each Z reduction the replay closed is in E12; E01 names the first and
  // the last.
  unsigned reductions = 0;
  for (const DocumentRecord& r : index.records)
    reductions += r.type == DocumentType::kZReduction && !r.footerMissing ? 1 : 0;
  const std::vector<std::string> e12 = DataRecords(file, kE12);
  if (e12.size() < reductions)
    return std::to_string(e12.size()) + " E12 records for " + std::to_string(reductions) + " reductions";
  const std::string& e01 = file.records(kE01).front();
  const std::string crzs = e12.empty() ? std::string(12, '0') : e12.front().substr(46, 6) + e12.back().substr(46, 6);
  if (e01.compare(115, 12, crzs) != 0) return "E01's first and last CRZ are not the first and last E12's";

  if (sentinel != 0) {
    for (const CotepeType* t : {&kE14, &kE15, &kE16, &kE19, &kE20, &kE21}) {
      const std::vector<std::string> own = DataRecords(SentinelFile(), *t);
      const std::vector<std::string> got = DataRecords(file, *t);
      if (got.size() < own.size() || !std::equal(own.begin(), own.end(), got.end() - own.size()))
        return std::string("the ") + t->name + " records of the intact last section are not its own file's";
    }
  }
  return {};
}

}  // namespace teskmfd::fuzzing
