// The library's public interface (include/teskmfd/teskmfd.h) over its
// layers: each Replayer and each script played is a printer context of its
// own, installed around every call it runs.
#include "teskmfd/teskmfd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <memory>

#include "commands/printer_context.h"
#include "core/conversions.h"
#include "common/crc.h"
#include "common/journal_status.h"
#include "common/replaced_file.h"
#include "common/rtc_time.h"
#include "fiscal/fiscal_data.h"
#include "journal/logger_decompress.h"
#include "journal/mfd_interface.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"
#include "replay/dos_logger.h"
#include "replay/replay_entry.h"
#include "storage/dump_source.h"
#include "storage/mfd_sector.h"
#include "writer/journal_script.h"
#include "writer/printer_session.h"
#include "writer/script_file.h"

namespace teskmfd {

namespace {

// A public line sink as the printer emulation's.
class DocumentAdapter final : public CLineSink {
 public:
  void WriteLine(const char* bytes, std::size_t n) override { sink->Write(std::string_view(bytes, n)); }
  bool TakesRuns() const override { return sink->TakesRuns(); }
  void WriteLines(const char* bytes, std::size_t n) override {
    sink->Write(std::string_view(bytes, n));
  }
  LineSink* sink = nullptr;
};

ScriptTrouble::Kind TroubleKindOf(CommandTrouble::Kind kind) {
  switch (kind) {
    case CommandTrouble::kRefused: return ScriptTrouble::Kind::kRefused;
    case CommandTrouble::kInconsistent: return ScriptTrouble::Kind::kInconsistent;
    case CommandTrouble::kNotLogged: return ScriptTrouble::Kind::kNotLogged;
    case CommandTrouble::kCartridgeFull: return ScriptTrouble::Kind::kCartridgeFull;
  }
  return ScriptTrouble::Kind::kRefused;
}

}  // namespace

// ---- sinks --------------------------------------------------------------------------------

namespace {

constexpr std::size_t kFileBuffer = 64 * 1024;

int ErrnoOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

FileLineSink::FileLineSink(const std::string& path, Mode mode) : file_(std::make_unique<ReplacedFile>()) {
  const bool open = file_->Open(path, mode == Mode::kReplace ? ReplacedFile::Mode::kReplace
                                                             : ReplacedFile::Mode::kTruncate);
  if (open && !file_->Replacing()) lineByLine_ = ::isatty(file_->Descriptor()) == 1;
}

FileLineSink::~FileLineSink() { Close(); }

bool FileLineSink::IsOpen() const { return file_->IsOpen(); }
int FileLineSink::Error() const { return file_->Error(); }
bool FileLineSink::Replacing() const { return file_->Replacing(); }
const std::string& FileLineSink::TemporaryPath() const { return file_->TemporaryPath(); }
const std::string& FileLineSink::WritePath() const { return file_->WritePath(); }
std::string FileLineSink::Target(const std::string& path) { return FollowLinks(path); }

void FileLineSink::Flush() {
  if (!buffer_.empty()) file_->Write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

void FileLineSink::Write(std::string_view line) {
  if (!file_->IsOpen() || file_->Error() != 0) return;
  buffer_.append(line);
  if (lineByLine_ || buffer_.size() >= kFileBuffer) Flush();
}

bool FileLineSink::Close() {
  Flush();
  return file_->Commit();
}

void FileLineSink::Discard() {
  buffer_.clear();
  file_->Discard();
}

FileLogSink::~FileLogSink() { Close(); }

bool FileLogSink::Open() {
  if (started_) return fd_ >= 0;
  started_ = true;
  // Non-blocking only for the open: a FIFO without a reader fails at once
  // instead of waiting.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = ErrnoOr(EIO);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error_ = EINVAL;
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // Another replay writing this log holds the lock until it is done.  Where
  // locks are not available the log is written unlocked.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  ::lseek(fd, 0, SEEK_END);
  fd_ = fd;
  return true;
}

void FileLogSink::Put(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0) return;
  if (!WriteAll(fd_, bytes.data(), bytes.size())) error_ = ErrnoOr(EIO);
}

void FileLogSink::Start(std::string_view title) {
  if (!Open() || error_ != 0) return;
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    error_ = ErrnoOr(EIO);
    return;
  }
  Put(title);
}

void FileLogSink::Append(std::string_view event) {
  if (!Open()) return;
  Put(event);
}

bool FileLogSink::Close() {
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && errno != EINTR && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  return error_ == 0;
}

// ---- sources and selections -------------------------------------------------------------

JournalSource JournalSource::File(std::string path) {
  JournalSource s;
  s.path_ = std::move(path);
  return s;
}

JournalSource JournalSource::Memory(const void* bytes, std::size_t size) {
  JournalSource s;
  s.memory_ = true;
  s.bytes_ = static_cast<const std::uint8_t*>(bytes);
  s.size_ = bytes != nullptr ? size : 0;
  return s;
}

Selection Selection::Dates(const DateTime& from, const DateTime& to) {
  Selection s;
  s.kind = Kind::kDates;
  s.from = from;
  s.to = to;
  return s;
}

Selection Selection::CooRange(std::uint8_t user, std::uint32_t cooFrom, std::uint32_t cooTo) {
  Selection s;
  s.kind = Kind::kCooRange;
  s.user = user;
  s.cooFrom = cooFrom;
  s.cooTo = cooTo;
  return s;
}

// ---- replaying ------------------------------------------------------------------------------

struct Replayer::Impl {
  PrinterContext printer;
  DocumentAdapter document;
  LogAdapter log;
  DumpSource source;
  std::unique_ptr<ReplayEntry> entry;
  unsigned status = 0;

  CReplayLog* Log() { return log.sink != nullptr ? &log : nullptr; }
};

Replayer::Replayer(LineSink* document, LogSink* log) : impl_(std::make_unique<Impl>()) {
  SetDocument(document);
  SetLog(log);
}

Replayer::~Replayer() { Close(); }

void Replayer::SetDocument(LineSink* document) {
  PrinterContext::Scope scope(impl_->printer);
  textFile().Close();  // the lines kept so far go to the old document
  impl_->document.sink = document;
  textFile().Attach(document != nullptr ? &impl_->document : nullptr);
}

void Replayer::SetLog(LogSink* log) {
  impl_->log.sink = log;
  if (impl_->entry) impl_->entry->Manager().SetLog(impl_->Log());
}

int Replayer::Printf(const char* format, ...) {
  PrinterContext::Scope scope(impl_->printer);
  std::va_list args;
  va_start(args, format);
  const int interpreted = PrinterEmulation::Current().Print(format, args);
  va_end(args);
  return interpreted;
}

unsigned Replayer::Open(const JournalSource& source) {
  Close();
  PrinterContext::Scope scope(impl_->printer);
  impl_->source = DumpOf(source);
  impl_->entry = std::make_unique<ReplayEntry>(impl_->Log());
  impl_->status = Wire(impl_->entry->Open(impl_->source));
  return impl_->status;
}

ReplayResult Replayer::Run(const Selection& selection) {
  PrinterContext::Scope scope(impl_->printer);
  ReplayResult result;
  result.cartridgeStatus = impl_->status;
  if (!impl_->entry) return result;
  if (!impl_->entry->Usable()) {
    result.end = ReplayEnd::kUnusableJournal;
    return result;
  }

  const unsigned printedBefore = impl_->printer.Fiscal().documentsPrinted;
  impl_->entry->Run(SelectionOf(selection));
  TakeOutcome(impl_->entry->Manager().LastOutcome(), result);
  result.documentsPrinted = impl_->printer.Fiscal().documentsPrinted - printedBefore;
  return result;
}

void Replayer::Close() {
  PrinterContext::Scope scope(impl_->printer);
  impl_->entry.reset();
  impl_->status = 0;
}

ReplayResult Replay(const JournalSource& source, const Selection& selection, LineSink& document,
                    LogSink* log) {
  Replayer replayer(&document, log);
  const unsigned status = replayer.Open(source);
  if (status < Wire(CartridgeStatus::Usable)) {
    ReplayResult result;
    result.end = ReplayEnd::kUnusableJournal;
    result.cartridgeStatus = status;
    return result;
  }
  return replayer.Run(selection);
}

unsigned JournalStatus(const JournalSource& source) {
  MFD cartridge;
  const CartridgeStatus status = cartridge.Init(kMFDDeviceFile, DumpOf(source));
  cartridge.Exit();
  return Wire(status);
}

// ---- looking inside a journal -----------------------------------------------------------------

bool WalkSectors(const JournalSource& source, const std::function<void(const SectorInfo&)>& visit) {
  std::unique_ptr<CFlashDrv> device = DumpOf(source).Cells();
  if (!device || device->Init() == 0) return false;
  CMFDSector cursor;
  cursor.Init(device.get(), false);
  const std::uint32_t sectors = device->GetSize() / kCellsPerSector;
  for (std::uint32_t n = 0; n < sectors; ++n) {
    cursor.JumpSector(n);
    visit(SectorInfo{n, static_cast<unsigned>(cursor.GetSectorType())});
  }
  return true;
}

namespace {

// Where a walk goes on after a section.
enum class AfterSection {
  kStandsOnNext,  // the reader stands on the next section
  kSearchNext,    // the next section start is searched for
  kJournalEnd,    // the written data ended
};

// One section whose header the reader stands on; false when the header
// cannot be read.  The visitor gets the status that ended the section: the
// state restore's when it failed, else the decoder's.
bool WalkSection(MFDInterface& journal, SectionVisitor& visitor, AfterSection& after) {
  CMFDSector& reader = journal.Cartridge().Reader();
  const std::uint32_t sector = reader.GetSectorNumber();
  unsigned long coo = 0;
  AbsoluteTimeRtc time;
  unsigned char user = 0;
  if (journal.GetSectionHeader(coo, time, user) != SectionReadStatus::Done) return false;

  auto state = std::make_unique<FiscalData>();
  auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &state->lastRecordedTime);
  const SectionReadStatus restored = journal.Retrieve(state->Record(), decoder.get());
  SectionInfo info{};
  info.sector = sector;
  info.coo = static_cast<std::uint32_t>(coo);
  info.time = static_cast<std::uint32_t>(time);
  info.user = user;
  info.stateStatus = Wire(restored);
  if (restored == SectionReadStatus::Done)
    info.stateCrc = CCRC::CalcCRC32(state->Bytes(), FiscalState::kSize);
  visitor.Section(info);

  if (restored != SectionReadStatus::Done) {
    // A state record that ends where the next section starts (an empty
    // section) leaves the reader on that section, as the replay finds it.
    after = restored == SectionReadStatus::SectionStart ? AfterSection::kStandsOnNext
            : restored == SectionReadStatus::EndOfData  ? AfterSection::kJournalEnd
                                                        : AfterSection::kSearchNext;
    visitor.SectionEnd(Wire(restored));
    return true;
  }
  auto command = std::make_unique<FiscalCommand>();
  for (;;) {
    const LoggerStatus st = decoder->Retrieve(*command);
    if (st == LoggerStatus::Done || st == LoggerStatus::SectionEnded) {
      CommandInfo c{};
      c.code = command->buffer[1];
      c.length = command->length;
      c.startTime = static_cast<std::uint32_t>(command->startTime);
      c.endTime = static_cast<std::uint32_t>(command->endTime);
      c.bytes = command->buffer;
      c.size = std::min<std::size_t>(command->length, kCommandBufferSize);
      visitor.Command(c);
    }
    if (st != LoggerStatus::Done) {
      after = st == LoggerStatus::SectionEnded ? AfterSection::kStandsOnNext
              : st == LoggerStatus::EndOfData  ? AfterSection::kJournalEnd
                                               : AfterSection::kSearchNext;
      visitor.SectionEnd(Wire(st));
      return true;
    }
  }
}

}  // namespace

bool WalkSections(const JournalSource& source, SectionVisitor& visitor) {
  // The cartridge areas are not needed: the walk starts at the first section
  // sector whatever the cartridge status.
  auto journal = std::make_unique<MFDInterface>();
  journal->Cartridge().InitWithDevice(kMFDDeviceFile, DumpOf(source).Cells());
  if (journal->Cartridge().DeviceFailed()) return false;
  CMFDSector& reader = journal->Cartridge().Reader();
  if (reader.SetReadSection(kFirstSectionSector) == SectionMoveStatus::SectionFound) {
    for (;;) {
      AfterSection after = AfterSection::kJournalEnd;
      if (!WalkSection(*journal, visitor, after)) break;
      if (after == AfterSection::kStandsOnNext) continue;
      if (after == AfterSection::kJournalEnd) break;
      if (reader.JumpNextSection() != SectionMoveStatus::SectionFound) break;
    }
  }
  journal->Cartridge().Exit();
  return true;
}

namespace {

template <class Status>
std::vector<StatusName> NamesOf() {
  std::vector<StatusName> names;
  for (const Status s : status_list::All<Status>()) names.push_back({Wire(s), ToString(s)});
  return names;
}

}  // namespace

std::vector<StatusName> StateStatusNames() { return NamesOf<SectionReadStatus>(); }

std::vector<StatusName> SectionEndStatusNames() { return NamesOf<LoggerStatus>(); }

// ---- writing a journal ------------------------------------------------------------------------

struct ParsedScript::Statements {
  std::vector<ScriptStatement> list;
};

ParsedScript::ParsedScript() : statements_(std::make_unique<Statements>()) {}
ParsedScript::~ParsedScript() = default;
ParsedScript::ParsedScript(ParsedScript&&) noexcept = default;
ParsedScript& ParsedScript::operator=(ParsedScript&&) noexcept = default;

bool ParsedScript::Parse(std::string_view text, std::string& error) {
  if (!statements_) statements_ = std::make_unique<Statements>();
  statements_->list.clear();
  return ParseScript(text, statements_->list, error);
}

ScriptResult PlayScript(const ParsedScript& script, LineSink* print) {
  // The sinks outlive the scope, which hands them the lines kept when it ends.
  DocumentAdapter document;
  document.sink = print;
  CNullLineSink nowhere;
  PrinterContext printer;
  PrinterContext::Scope scope(printer);
  textFile().Attach(print != nullptr ? static_cast<CLineSink*>(&document) : &nowhere);

  ScriptResult result;
  PrinterSession session;
  if (script.statements_) session.PlayAll(script.statements_->list);
  textFile().Close();
  for (const CommandTrouble& t : session.Troubles())
    result.troubles.push_back({t.line, t.code, Wire(t.status), TroubleKindOf(t.kind)});
  result.journal = session.Dump();
  return result;
}

bool CheckScriptFile(const std::string& scriptPath, std::string& error) {
  error.clear();
  ScriptFile script;
  if (!script.Open(scriptPath.c_str())) return false;
  ScriptStatement statement;
  while (script.Next(statement, error)) {
  }
  return error.empty();
}

ScriptFileResult PlayScriptFile(const std::string& scriptPath, const std::string& dumpPath,
                                LineSink* print, const ScriptFileOptions& options) {
  // The sinks outlive the scope, which hands them the lines kept when it ends.
  DocumentAdapter document;
  document.sink = print;
  CNullLineSink nowhere;
  PrinterContext printer;
  PrinterContext::Scope scope(printer);
  textFile().Attach(print != nullptr ? static_cast<CLineSink*>(&document) : &nowhere);

  ScriptFileResult result;
  using End = ScriptFileResult::End;
  PrinterSession session;
  if (!session.StreamDumpTo(dumpPath.c_str())) {
    result.end = End::kCannotWriteDump;
    return result;
  }
  session.SetErasedTail(options.erasedTail);
  ScriptFile script;
  if (!script.Open(scriptPath.c_str())) {
    result.end = End::kCannotReadScript;
    return result;
  }
  ScriptStatement statement;
  std::string error;
  std::size_t reported = 0;
  while (!session.Stopped() && script.Next(statement, error)) {
    session.Play(statement);
    for (; reported < session.Troubles().size(); ++reported) {
      const CommandTrouble& t = session.Troubles()[reported];
      result.troubles.push_back({t.line, t.code, Wire(t.status), TroubleKindOf(t.kind)});
      if (options.onTrouble) options.onTrouble(result.troubles.back());
    }
  }
  // A script that changed between its check and its playing.
  if (!error.empty()) {
    result.end = End::kCannotReadScript;
    return result;
  }
  session.Finish();
  textFile().Close();
  if (!session.Save(dumpPath.c_str())) result.end = End::kCannotWriteDump;
  return result;
}

}  // namespace teskmfd
