// teskmfd: reproduces, as text, every document a Brazilian fiscal printer
// (ECF) printed, from a dump of its electronic journal cartridge (MFD).
//
// This is the library's one public header; the tools (teskmfd, mfdinspect,
// mfdwrite) use nothing else.  It offers:
//
//   Replayer / Replay   replay a journal dump, whole or a selection of it, as
//                       the printer printed it, into a document and a log;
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
// (CP850, with its control sequences), as the fiscal logic prints them.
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
#include <string>
#include <string_view>
#include <vector>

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

// A file, created or truncated when the sink is made, written in binary.
class FileLineSink final : public LineSink {
 public:
  explicit FileLineSink(const std::string& path);
  ~FileLineSink() override;
  FileLineSink(const FileLineSink&) = delete;
  FileLineSink& operator=(const FileLineSink&) = delete;

  // False when the file could not be created; then nothing is written.
  bool IsOpen() const { return file_ != nullptr; }
  void Write(std::string_view line) override;
  bool TakesRuns() const override { return true; }
  // Closes the file (also done by the destructor).
  void Close();

 private:
  std::FILE* file_;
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

// A log file, as the tool keeps "TeskMFD.log": created by Start, opened for
// each event; what cannot be written is lost.
class FileLogSink final : public LogSink {
 public:
  explicit FileLogSink(std::string path = "TeskMFD.log") : path_(std::move(path)) {}
  void Start(std::string_view title) override;
  void Append(std::string_view event) override;

 private:
  std::string path_;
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
// time the dump is read; bytes in memory are not copied and must stay valid
// while anything reads the source.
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

// Damage met: most made the replay leave a section and resume at the next one.
enum class DamageKind : std::uint8_t {
  kStateCrc,     // the section's saved state fails its CRC
  kSectorCrc,    // a defective sector
  kStateDecode,  // the saved state does not decode
  kBadToken,     // an invalid record
  kBadData,      // a description, package or text that does not decode
  kUnknown,      // any other decoder status
  kRefused,      // a replayed command was refused
  kPrintFailed,  // a Print stage failed
  kHiddenSection,   // a section whose first sector is damaged, passed over
  kMistypedSector,  // a sector whose type byte is wrong; its data were replayed
};

struct ReplayDamage {
  DamageKind kind;
  std::uint32_t sector;  // the sector being read, as logged
};

struct ReplayResult {
  ReplayEnd end = ReplayEnd::kNotRun;
  // 0 no journal, 1 no serial number area, 2 no information area, 3 to 6
  // usable (4 to 6: the journal is getting full).
  unsigned cartridgeStatus = 0;
  unsigned sectionsReplayed = 0;  // sections whose saved state was restored and replayed
  std::vector<ReplayDamage> damage;
  unsigned documentsPrinted = 0;  // documents printed with their footer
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

// Open, then Run when the journal is usable, on a Replayer of its own.
ReplayResult Replay(const JournalSource& source, const Selection& selection, LineSink& document,
                    LogSink* log);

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
  unsigned stateStatus;      // 0 when the saved state was restored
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
// decoded from it, and the status that ended it (12: its last command ended
// it; 2: the written data ended; otherwise the status that stopped the
// decoder, or the state's when it was not restored).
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
