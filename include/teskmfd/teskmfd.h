// teskmfd: reproduces, as text, every document a Brazilian fiscal printer
// (ECF) printed, from a dump of its electronic journal cartridge (MFD).
//
// This is the library's public header (with teskmfd/damage_kind.h, which it
// includes and the replay layer shares); the tools (teskmfd, mfdinspect,
// mfdwrite) use nothing else.  It offers:
//
//   Replayer / Replay   replay a journal dump, whole or a selection of it, as
//                       the printer printed it, into a document and a log;
//   IndexDocuments      every document a replay prints, as records (items,
//                       payments, totals), without the printed text;
//   ListSections        the sections of a journal, from their headers;
//   WalkSectors         the type of every sector of a dump's journal;
//   WalkSections        every section of a dump's journal with the commands
//                       decoded from it, without running the fiscal logic;
//   PlayScript          play a journal script as a printer and get the
//                       journal dump it leaves (and what it printed).
//
// A dump is the 512 KiB fiscal memory image followed by the journal's flash
// cells; it is read from a file or from bytes in memory (JournalSource) and
// never written.
//
// Threads: each Replayer is one printer of its own (its own printer
// emulation, clock, fiscal memory and fiscal state); replays on different
// Replayers may run on different threads at the same time and give the same
// bytes as one after the other.  One Replayer is used by one thread at a
// time.  The free functions are independent of each other in the same way.
//
// Text: printed documents are Windows-1252 with CR LF line ends and at most
// 48 columns; the texts handed to Replayer::Printf are the printer's own
// (CP850, with its control sequences), as the fiscal logic prints them.  A
// line the printer repeats every few lines (GS F 0xFF '1', defined by the
// printed texts) is inserted as its up to 49 bytes stand: one that does not
// end in a line feed runs into the line after it in the document.
//
//   teskmfd::StringLineSink document;
//   teskmfd::StringLogSink log;
//   const teskmfd::ReplayResult r =
//       teskmfd::Replay(teskmfd::JournalSource::File("cartucho.mfd"),
//                       teskmfd::Selection::WholeJournal(), document, &log);
//   // document.text holds the documents, log.text what TeskMFD.log would
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "teskmfd/damage_kind.h"

namespace teskmfd {

// ---- where the print and the log go -------------------------------------------------

// Receives a printed document, one dispatched line at a time, as the output
// file holds it: Windows-1252 bytes, each line feed written as CR LF.  A
// line is never empty.  A line still being built when the replay ends is
// not dispatched.
//
// A sink that only keeps the bytes may say so with TakesRuns(): it is then
// handed many whole lines in one Write, kept by the printer until its buffer
// fills and always handed over before the call that printed them (Run,
// Printf, Open, SetDocument, Close, Replay, PlayScript...) returns.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Write(std::string_view line) = 0;
  // Asked once, when the sink becomes the document.
  virtual bool TakesRuns() const { return false; }
};

// A file, written in binary, in one of two ways:
//
//   kTruncate  the file itself, created or truncated when the sink is made;
//   kReplace   a regular file (or one that does not exist yet) is written as
//              a temporary file beside it, ".<name>.XXXXXX", which Close
//              renames onto it once everything was written and is on the
//              disk: until then, and for good when a write fails, the path
//              keeps what it held.  A symbolic link is followed to the file
//              it names, so the link stays.  A path that names a device or
//              a pipe (/dev/stdout) is written directly; so is a file whose
//              directory takes no new file, and a file that may not be
//              written fails to open as it would in place.  The replaced
//              file keeps its permission bits; an earlier file's other hard
//              links keep the earlier contents.
//
// Writes are buffered and checked: the first failure is kept (Error()) and
// nothing more is written.  The file is the library's one file written whole
// or not at all (ReplacedFile), which the tools' other outputs use through
// this sink.
class ReplacedFile;
class FileLineSink final : public LineSink {
 public:
  enum class Mode : std::uint8_t { kTruncate, kReplace };

  explicit FileLineSink(const std::string& path, Mode mode = Mode::kTruncate);
  ~FileLineSink() override;
  FileLineSink(const FileLineSink&) = delete;
  FileLineSink& operator=(const FileLineSink&) = delete;

  // False when the file could not be created; then nothing is written.
  bool IsOpen() const;
  void Write(std::string_view line) override;
  bool TakesRuns() const override { return true; }
  // Completes the file: writes what is buffered and, replacing, flushes the
  // temporary to the disk, closes it and renames it onto the path (also
  // done by the destructor).  False when the file never opened, or a write,
  // the flush, the close or the rename failed: then a replaced path keeps
  // what it held and the temporary is removed.
  bool Close();
  // Closes without completing: replacing, the temporary is removed and the
  // path keeps what it held; a file written directly stays as it is.
  void Discard();
  // The errno of the first failure (creating, writing, closing, renaming),
  // 0 while none.
  int Error() const;
  // Whether the path is replaced at Close (false: written directly).
  bool Replacing() const;
  // The temporary file while replacing, else empty.
  const std::string& TemporaryPath() const;
  // The file the bytes go to until Close: the temporary while replacing,
  // else the path itself.  A writer of its own may write it by name (then
  // Write is not called); Close completes it all the same.
  const std::string& WritePath() const;
  // The file a replacing sink of `path` writes: the path with the symbolic
  // links of its last component followed (itself when it is no link or does
  // not exist); empty after too many links.
  static std::string Target(const std::string& path);

 private:
  void Flush();

  std::unique_ptr<ReplacedFile> file_;
  bool lineByLine_ = false;  // a terminal: each line written at once
  std::string buffer_;
};

// The document kept in `text`.
class StringLineSink final : public LineSink {
 public:
  void Write(std::string_view line) override { text.append(line); }
  bool TakesRuns() const override { return true; }
  std::string text;
};

// Every line handed to a function.
class CallbackLineSink final : public LineSink {
 public:
  explicit CallbackLineSink(std::function<void(std::string_view)> call) : call_(std::move(call)) {}
  void Write(std::string_view line) override { call_(line); }

 private:
  std::function<void(std::string_view)> call_;
};

// Receives a replay's log: where damaged parts of the journal were skipped
// and how the replay ended.  Windows-1252 text with CR LF line ends.  A
// replay starts its log (with its title line) only once it has found where
// the selection begins.
class LogSink {
 public:
  virtual ~LogSink() = default;
  // The log begins again with `title`: what it held before is dropped.
  virtual void Start(std::string_view title) = 0;
  // One event: its text and two empty lines.
  virtual void Append(std::string_view event) = 0;
};

// A log file, as the tool keeps "TeskMFD.log".  The first Start (or Append)
// opens it, never through a symbolic link (O_NOFOLLOW) and only when it is a
// regular file, and holds it until Close, with an exclusive advisory lock
// (flock): a second sink on the same file, in this process or another, waits
// in its first Start until the first sink closes, so that two replays in one
// directory write their logs one after the other instead of mixing them.
// Each Start empties the file and writes the title; each event is appended.
// The first failure (opening, locking aside, writing, closing) is kept
// (Error()) and nothing more is written.
class FileLogSink final : public LogSink {
 public:
  explicit FileLogSink(std::string path = "TeskMFD.log") : path_(std::move(path)) {}
  ~FileLogSink() override;
  FileLogSink(const FileLogSink&) = delete;
  FileLogSink& operator=(const FileLogSink&) = delete;

  void Start(std::string_view title) override;
  void Append(std::string_view event) override;
  // Closes the file and releases the lock (also done by the destructor).
  // False when any open, write or close failed.
  bool Close();
  // Whether a Start or an Append came (a replay started its log).
  bool Started() const { return started_; }
  // The errno of the first failure, 0 while none.
  int Error() const { return error_; }
  const std::string& Path() const { return path_; }

 private:
  bool Open();
  void Put(std::string_view bytes);

  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool started_ = false;
};

// The log kept in `text`.
class StringLogSink final : public LogSink {
 public:
  void Start(std::string_view title) override { text.assign(title); }
  void Append(std::string_view event) override { text.append(event); }
  std::string text;
};

// ---- what is replayed -------------------------------------------------------------------

// Where a journal dump is read from.  A file is opened for reading only, each
// time the dump is read, and only when it is a regular file (a FIFO or a
// device does not open: the journal is unusable); bytes in memory are not
// copied and must stay valid while anything reads the source.
class JournalSource {
 public:
  static JournalSource File(std::string path);
  static JournalSource Memory(const void* bytes, std::size_t size);

  bool IsFile() const { return !memory_; }
  const std::string& Path() const { return path_; }
  const std::uint8_t* Bytes() const { return bytes_; }
  std::size_t Size() const { return size_; }

 private:
  bool memory_ = false;
  std::string path_;
  const std::uint8_t* bytes_ = nullptr;
  std::size_t size_ = 0;
};

// A calendar moment.  Days 0 to 31 and months 0 to 12 are taken as the
// printer's clock takes them (the days of the month are not checked).
struct DateTime {
  int day = 1;
  int month = 1;
  int year = 1970;
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};

// What a replay prints.  Commands outside the selection still run, silently,
// so that the state is right when the selection begins.
struct Selection {
  enum class Kind : std::uint8_t {
    kWholeJournal,  // every document
    kDates,         // the documents that begin from `from` to `to`, both included
    kCooRange,      // the documents of `user` whose COO lies from cooFrom to cooTo
  };

  static Selection WholeJournal() { return Selection{}; }
  static Selection Dates(const DateTime& from, const DateTime& to);
  static Selection CooRange(std::uint8_t user, std::uint32_t cooFrom, std::uint32_t cooTo);

  Kind kind = Kind::kWholeJournal;
  DateTime from;
  DateTime to;
  std::uint8_t user = 0;
  std::uint32_t cooFrom = 0;
  std::uint32_t cooTo = 0;
};

// ---- what a replay met --------------------------------------------------------------------

enum class ReplayEnd : std::uint8_t {
  kNotRun,          // no selection replayed (or none opened)
  kUnusableJournal, // the cartridge status is below 3: nothing to replay
  kNothingFound,    // no section holds the start of the selection
  kEndOfSelection,  // a document past the selection was reached
  kEndOfData,       // the written journal ended
};

// DamageKind: teskmfd/damage_kind.h.
struct ReplayDamage {
  DamageKind kind;
  std::uint32_t sector;  // the sector being read, as logged
  // The working state's COO when the damage was met: the last COO replayed
  // before a hidden section or a section whose saved state is unusable; in a
  // section left part-way, the COO of the last command replayed.
  std::uint32_t coo = 0;
  // A document was open at `coo` then: the rest of it was not replayed.
  bool documentCut = false;
  // True once the replay went on with a later section; nextCoo is then the
  // COO in that section's header.  The documents after `coo` up to nextCoo
  // (and the one at `coo` when documentCut) were not printed.  Never set for
  // kMistypedSector, whose data were replayed.
  bool resumed = false;
  std::uint32_t nextCoo = 0;
};

struct ReplayResult {
  ReplayEnd end = ReplayEnd::kNotRun;
  // 0 no journal, 1 no serial number area, 2 no information area, 3 to 6
  // usable (4 to 6: the journal is getting full).
  unsigned cartridgeStatus = 0;
  unsigned sectionsReplayed = 0;  // sections whose saved state was restored and replayed
  std::vector<ReplayDamage> damage;
  unsigned documentsPrinted = 0;  // documents printed with their footer
  // The working fiscal state's COO and user number when the replay ended.
  std::uint32_t lastCoo = 0;
  unsigned lastUser = 0;
};

// ---- replaying ----------------------------------------------------------------------------

// One printer replaying journals into one document.  Its print goes to the
// document sink; with none it goes to standard output, characters converted
// but without line handling (how the tool writes its console messages).
class Replayer {
 public:
  // `document` and `log` (null: no log) must outlive their use.
  explicit Replayer(LineSink* document = nullptr, LogSink* log = nullptr);
  ~Replayer();
  Replayer(const Replayer&) = delete;
  Replayer& operator=(const Replayer&) = delete;

  // Where the print goes from now on; the line being built is dropped.
  void SetDocument(LineSink* document);
  void SetLog(LogSink* log);

  // Prints through the printer emulation, formatted as std::printf, into the
  // document.  Returns the bytes interpreted.
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Opens the journal of `source` and returns the cartridge status.  Below 3
  // the journal is unusable: the printer's messages (a dump that does not
  // open; "Arquivo nao contem um conjunto de logs válidos para emissão.")
  // are printed into the document and nothing can be replayed.  An open
  // journal is released first.
  unsigned Open(const JournalSource& source);
  // Replays one selection of the open journal (once per Open).
  ReplayResult Run(const Selection& selection);
  // Releases the journal; also done by the destructor.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The cartridge status of a dump's journal, as Replayer::Open gives it,
// read without printing anything and without replaying.
unsigned JournalStatus(const JournalSource& source);

// Open, then Run when the journal is usable, on a Replayer of its own.
ReplayResult Replay(const JournalSource& source, const Selection& selection, LineSink& document,
                    LogSink* log);

// ---- the documents a journal holds ------------------------------------------------------
//
// IndexDocuments replays a selection as Replay does, its print going nowhere,
// and hands over, in print order, one record for every document the replay
// prints: what the fiscal logic knew of it (counters, times, totals, payments,
// items), never what was read back from the printed text.  The replay is the
// same, so the records are the documents Replay prints for that selection,
// one each, with the COO, totals and items they print.
//
// A document is what the printer frames with its header and footer (the COO
// line and the FAB line); the confirmations of programming commands (tax
// rates, names, the user change, date and time) carry neither and no COO and
// are no documents.
//
// Cancelled documents: a coupon, ticket or non-fiscal receipt cancelled while
// open is one record, `cancelled`.  Cancelled after its closing it is two:
// itself, `cancelled`, with `cancelledBy` the cancellation's COO, and the
// cancellation (kCouponCancellation, kNonFiscalCancellation), a document of
// its own whose `relatedCoo` is the cancelled one's COO.
//
// Damage: a document the replay left unfinished (its section abandoned and
// not taken up by the next one, or the selection or the data ending) is a
// record with `footerMissing`; one whose header the replay did not print (it
// began in a section damage hid, or a date selection takes it up in its
// middle) has `headerMissing` and only what was printed of it; one that went
// on across a section the replay abandoned is `damaged`.  `incomplete` is set
// for all three.  Nothing is invented: missing values are empty or zero.
//
// Texts are UTF-8, as the printer prints them, trailing spaces dropped.
// Amounts are exact decimal strings, never floating point: an optional '-',
// digits, a '.' and two decimals ("44.08", "-1.50"), four when the value has
// them; quantities and unit prices with as many decimals as they have
// ("2", "0.615"), unit prices with at least two ("6.89", "1.995").

enum class DocumentType : std::uint8_t {
  kFiscalCoupon,           // CUPOM FISCAL (commands 0 ... 34)
  kPassengerTicket,        // BILHETE DE PASSAGEM (37 ... 34)
  kCouponCancellation,     // the cancellation of a closed coupon or ticket (14)
  kAdditionalCoupon,       // CUPOM ADICIONAL (85): the last coupon's CCF and COO
  kNonFiscalReceipt,       // COMPROVANTE NÃO-FISCAL (77 ... 34, or 25 at once)
  kNonFiscalCancellation,  // the cancellation of a closed receipt (81)
  kPaymentReversal,        // ESTORNO MEIO DE PAGAMENTO (74)
  kLinkedReceipt,          // COMPROVANTE DE CRÉDITO OU DÉBITO (66 or 102 ... 21)
  kLinkedReceiptReprint,   // its reprint (92), under the same COO
  kLinkedReceiptCopy,      // its second copy (91), under the same COO
  kManagementReport,       // RELATÓRIO GERENCIAL (83 ... 21, 20 ... 21, 193)
  kXReading,               // LEITURA X (6)
  kZReduction,             // REDUÇÃO Z (5)
  kFiscalMemoryReading,    // LEITURA MEMÓRIA FISCAL (8)
  kInterventionStart,      // the reading printed on entering technical intervention (181)
  kInterventionEnd,        // the reading printed on leaving it (182)
};

// A stable name of the type: "fiscal-coupon", "passenger-ticket",
// "coupon-cancellation", "additional-coupon", "non-fiscal-receipt",
// "non-fiscal-cancellation", "payment-reversal", "linked-receipt",
// "linked-receipt-reprint", "linked-receipt-copy", "management-report",
// "x-reading", "z-reduction", "fiscal-memory-reading", "intervention-start",
// "intervention-end".
const char* DocumentTypeName(DocumentType type);

struct DocumentPayment {
  unsigned method = 0;        // 1..20, the number the readings print
  std::string name;           // the method's name as programmed
  std::string amount;
  unsigned instalments = 1;
};

struct DocumentItem {
  unsigned number = 0;        // as printed, 1..999
  std::string code;           // empty for an operation
  std::string description;    // an operation: its totalizer's name
  std::string quantity;       // an operation: "1"
  std::string unit;           // up to two characters; empty when none
  std::string unitPrice;      // an operation: its amount
  std::string taxCode;        // as printed: "T18,00%", "S05,00%", "F1", "I1", "N1",
                              // "FS1", "IS1", "NS1"; empty for an operation
  std::string total;          // the value its line printed
  std::string discount;       // in force at the end: given with it or later
  std::string surcharge;
  std::string cancelledDiscount;   // given and taken back
  std::string cancelledSurcharge;
  bool cancelled = false;     // the item (operation) was cancelled
  // A non-fiscal receipt's operation: its totalizer 1..30 as the readings
  // number them (29 Sangria, 30 Suprimento); 0 for a coupon's item, and for
  // an operation cancelled in commands a damaged journal lost (the printer
  // keeps no totalizer of a cancelled operation).
  unsigned totalizer = 0;
};

struct DocumentRecord {
  DocumentType type = DocumentType::kXReading;
  unsigned user = 0;          // the taxpayer user: the count of user programmings
                              // (CNPJ/IE) before it; 0 before the first
  std::uint32_t coo = 0;      // the COO its header prints (an additional coupon, a
                              // reprint or second copy: the COO they repeat)
  // The counters the document prints; absent when it has none.
  std::optional<std::uint32_t> ccf, gnf, grg, cdc, cer, crz;
  // The time its header prints (without a header: when the state says it
  // opened, if it does) and the time its footer prints; absent when unknown.
  std::optional<DateTime> opened;
  std::optional<DateTime> closed;
  std::uint32_t sectionSector = 0;  // first sector of the journal section it began in

  // Coupon, ticket, non-fiscal receipt: the TOTAL it prints ("0.00" before a
  // totalization); a cancellation: the total cancelled; a linked receipt: the
  // payment it documents; a payment reversal: the amount moved; otherwise
  // "0.00".
  std::string netTotal;
  // Coupon, ticket, non-fiscal receipt: the items' net sum before the total's
  // discount or surcharge, and those two ("0.00" when none).
  std::string subtotal;
  std::string discount;
  std::string surcharge;
  std::string change;         // the TROCO it prints
  // Coupon, ticket, non-fiscal receipt: each payment it prints, in order
  // (the closing's payment of what was missing included); a linked receipt:
  // the payment it documents; a payment reversal: the amount it pays with the
  // method it moves it to.
  std::vector<DocumentPayment> payments;
  // With IndexOptions::items: a coupon's or ticket's items, a receipt's
  // operations.
  std::vector<DocumentItem> items;

  bool cancelled = false;
  std::optional<std::uint32_t> cancelledBy;  // COO of its cancellation (after closing)
  // A cancellation: the cancelled document; a linked receipt: the paid one
  // (its reversal: the receipt it reverses); a payment reversal: the one whose
  // payment moves; an additional coupon: its coupon.
  std::optional<std::uint32_t> relatedCoo;
  bool reversal = false;      // a linked receipt that reverses the previous one (102)
  unsigned reversedFrom = 0;  // payment reversal: the method (1..20) the amount leaves
  unsigned reversedTo = 0;    // ... and the one it goes to
  std::optional<DateTime> movementDate;  // Z reduction: the day it closes
  unsigned reportNumber = 0;  // management report: 1..30
  std::string reportName;
  std::string buyerId;        // CNPJ/CPF (a ticket: the passenger's RG)
  std::string buyerName;
  std::string buyerAddress;

  bool incomplete = false;    // any of the three below
  bool headerMissing = false;
  bool footerMissing = false;
  bool damaged = false;
};

class DocumentVisitor {
 public:
  virtual ~DocumentVisitor() = default;
  // One document; the record is valid during the call.
  virtual void Document(const DocumentRecord& document) = 0;
};

struct IndexOptions {
  bool items = false;         // fill DocumentRecord::items
  LogSink* log = nullptr;     // the replay's log (as Replay's); null: none
};

// Replays `selection` of the journal of `source` on a printer of its own and
// hands every document it prints to `visitor`, as it goes: a year's journal
// streams through without being held.  The result is the replay's, as Replay
// gives it (documentsPrinted counts the footers); a journal that is not
// usable gives kUnusableJournal and no document.
ReplayResult IndexDocuments(const JournalSource& source, const Selection& selection,
                            DocumentVisitor& visitor, const IndexOptions& options = {});

// One journal section as its header records it: where it begins and the
// state's COO, time and user then.  A section holds the documents after that
// COO up to the next section's COO, of that user (a user programming begins a
// new section, at COO 0).
struct SectionSummary {
  std::uint32_t sector;     // its first sector
  std::uint32_t coo;
  DateTime time;
  unsigned user;
};

// Every section of the journal whose header reads, in journal order, from the
// headers alone (nothing is decoded or replayed): cheap enough to find which
// users and COO ranges a journal holds before replaying.  Damaged sectors are
// stepped over.  False when the dump cannot be opened.
bool ListSections(const JournalSource& source,
                  const std::function<void(const SectionSummary&)>& visit);

// ---- the official electronic file of Ato COTEPE/ICMS 17/04 ------------------------------
//
// ExportCotepe writes the printer's data for a selection in the text layout of
// Ato COTEPE/ICMS 17/04, version 01.00.00 (docs/cotepe-17-04.md gives every
// record and field and where its value comes from): E01 the printer and the
// period, E02 the current user, E05-E10 the fiscal memory's registrations (GT
// codings, currency symbols, firmware versions, journal cartridges,
// interventions, journal prints), E11 the counters, E12 each Z reduction with
// its partial totalizers (E13), non-fiscal totalizers (E17) and payment
// methods (E18), E14 each coupon and passenger ticket with its items (E15),
// E16 the other documents, E19 each non-fiscal receipt with its operations
// (E20), E21 each payment.  The values are those of the replay's fiscal logic
// (the document index, the state at each reduction, the fiscal memory's
// cells), never read from printed text.  A type without data carries one
// record of only its prefix.  Not written: E03, E04 and E22, whose layouts are
// not established, and the signature record EAD, which the software that
// hands the file over adds with its own key after the last record.
//
// The file is ASCII, each record one LineSink::Write call with its CR LF,
// sorted by type; the same journal and selection give the same bytes.  A
// journal that is not usable gives kUnusableJournal and no record.

struct CotepeOptions {
  LogSink* log = nullptr;     // the replay's log (as Replay's); null: none
};

ReplayResult ExportCotepe(const JournalSource& source, const Selection& selection,
                          LineSink& file, const CotepeOptions& options = {});

// ---- looking inside a journal -------------------------------------------------------------

struct SectorInfo {
  std::uint32_t number;
  unsigned type;  // 0 serial number, 1 cartridge information, 2 never written,
                  // 3 section start, 4 continuation, 5 erased, 6 defective
};

// Calls `visit` for every sector of the journal device (the dump's whole
// sectors and three erased ones beyond), in order.  False when the dump
// cannot be opened.
bool WalkSectors(const JournalSource& source, const std::function<void(const SectorInfo&)>& visit);

struct SectionInfo {
  std::uint32_t sector;      // the reader's sector when the header was read
  std::uint32_t coo;
  std::uint32_t time;        // seconds since 01/01/1970
  unsigned user;
  unsigned stateStatus;      // 0 (Done) when the saved state was restored
  std::uint32_t stateCrc;    // CRC-32 of the restored state's bytes (stateStatus 0)
};

struct CommandInfo {
  unsigned code;
  unsigned length;           // bytes of the command, lead byte and code included
  std::uint32_t startTime;
  std::uint32_t endTime;     // 0 when the record has none
  const std::uint8_t* bytes; // the command's bytes, valid during the call
  std::size_t size;          // how many: `length`, at most the 1024 of a command
};

// What WalkSections finds, in journal order: each section, the commands
// decoded from it, and the status that ended it (12 SectionEnded: its last
// command ended it; 2 EndOfData: the written data ended; otherwise the status
// that stopped the decoder, or the state's when it was not restored).
// StateStatusNames and SectionEndStatusNames name the values.
class SectionVisitor {
 public:
  virtual ~SectionVisitor() = default;
  virtual void Section(const SectionInfo& section) = 0;
  virtual void Command(const CommandInfo& command) = 0;
  virtual void SectionEnd(unsigned status) = 0;
};

// Walks every section from the first section sector on, whatever the
// cartridge status.  False when the dump cannot be opened.
bool WalkSections(const JournalSource& source, SectionVisitor& visitor);

// A status of a walk and its name.
struct StatusName {
  unsigned value;
  const char* name;
};
// The statuses of restoring a section's saved state (SectionInfo::stateStatus)
// and those of decoding a section (SectionVisitor::SectionEnd once the state
// was restored), in value order.
std::vector<StatusName> StateStatusNames();
std::vector<StatusName> SectionEndStatusNames();

// ---- what a dump holds ----------------------------------------------------------------------

// A printer's identification as its fiscal memory records it, and as it is
// copied into each cartridge the printer binds.  Trailing blanks and NULs
// dropped; the bytes as stored (Windows-1252 or plain ASCII).
struct PrinterIdentity {
  std::string serialNumber;
  std::string brand;
  std::string model;
  std::string type;
};

// The journal cartridge of a dump: its identification areas and size.
struct CartridgeInfo {
  bool opened = false;         // the dump could be read
  std::uint64_t dumpBytes = 0; // the dump's size
  bool hasImage = false;       // the dump holds the whole fiscal memory image
  // As Replayer::Open gives it: 0 no journal, 1 no serial number area, 2 no
  // information area, 3 to 6 usable.
  unsigned status = 0;
  std::uint32_t sectors = 0;   // whole sectors of journal cells in the dump
  bool hasSerialNumber = false;
  std::string serialNumber;    // the cartridge's serial number
  bool hasPrinter = false;
  PrinterIdentity printer;     // the printer the cartridge was bound to
};

CartridgeInfo ReadCartridge(const JournalSource& source);

// Cell counts of one area of the fiscal memory image.
struct FiscalMemoryArea {
  const char* name;    // "identification", "journal serial numbers", "main",
                       // "journal status", "journal readings", "firmware versions"
  unsigned cells = 0;
  unsigned used = 0;     // written, the cell's CRC matches
  unsigned damaged = 0;  // written, the cell's CRC does not match
  unsigned empty = 0;    // never written
};

// The fiscal memory image of a dump.
struct FiscalMemoryInfo {
  bool opened = false;  // the dump could be read
  // 0 uninitialised (no printer identification), 1 no journal serial number
  // recorded, 2 in operation, 3 main area full, 7 no user programmed.
  unsigned status = 0;
  bool hasPrinter = false;
  PrinterIdentity printer;
  std::vector<FiscalMemoryArea> areas;  // in image order
  unsigned damagedCells = 0;            // of every area
};

FiscalMemoryInfo ReadFiscalMemory(const JournalSource& source);

// The version of the library and its tools, "MAJOR.MINOR.PATCH".
const char* Version();

// ---- writing a journal ----------------------------------------------------------------------

// What went wrong with one command of a script.
struct ScriptTrouble {
  enum class Kind : std::uint8_t {
    kRefused,       // its Check refused it: not executed, not logged
    kInconsistent,  // executed, but the state failed its consistency check
    kNotLogged,     // executed, but the journal could not take it
    kCartridgeFull, // refused because the journal cartridge is full: the
                    // script ends there
  };
  unsigned line;    // the script line
  unsigned code;    // the command code
  unsigned status;  // the Check status
  Kind kind;
};

struct ScriptResult {
  std::vector<ScriptTrouble> troubles;
  // The journal dump: the fiscal memory image, then the journal cells up to
  // the end of the last sector holding a written cell.
  std::vector<std::uint8_t> journal;
};

// A journal script (its syntax: docs/journal-script.md), parsed.
class ParsedScript {
 public:
  ParsedScript();
  ~ParsedScript();
  ParsedScript(ParsedScript&&) noexcept;
  ParsedScript& operator=(ParsedScript&&) noexcept;

  // Parses `text`; false with `error` naming the first offending line.
  bool Parse(std::string_view text, std::string& error);

 private:
  friend ScriptResult PlayScript(const ParsedScript& script, LineSink* print);
  struct Statements;
  std::unique_ptr<Statements> statements_;
};

// Plays a parsed script as a printer.  What the printer printed goes to
// `print` (null: nowhere).
ScriptResult PlayScript(const ParsedScript& script, LineSink* print);

// Checks a whole script file, syntax and whole-script rules, reading it a
// line at a time.  False with `error` naming the first offending line, or
// empty when the file cannot be read.
bool CheckScriptFile(const std::string& scriptPath, std::string& error);

struct ScriptFileOptions {
  // Erased cells written after the used ones, as the rest of a real
  // cartridge would be (within the cartridge's cells=N).
  std::uint64_t erasedTail = 0;
  // Called with each trouble as it happens, in script order.
  std::function<void(const ScriptTrouble&)> onTrouble;
};

struct ScriptFileResult {
  enum class End : std::uint8_t {
    kPlayed,            // the script was played and the dump written
    kCannotReadScript,  // the script could not be read (or changed while read)
    kCannotWriteDump,   // the dump could not be created or written
  };
  End end = End::kPlayed;
  std::vector<ScriptTrouble> troubles;
};

// Plays a script file that passed CheckScriptFile, a line at a time, and
// streams the journal dump into `dumpPath` as the cartridge fills: any
// length of script plays in a few sectors of memory.  A full cartridge ends
// the script at the refused command; the dump then holds what came before.
// What the printer printed goes to `print` (null: nowhere).
ScriptFileResult PlayScriptFile(const std::string& scriptPath, const std::string& dumpPath,
                                LineSink* print, const ScriptFileOptions& options = {});

}  // namespace teskmfd
