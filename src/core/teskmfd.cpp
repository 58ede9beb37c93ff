// The library's public interface (include/teskmfd/teskmfd.h) over its
// layers: each Replayer and each script played is a printer context of its
// own, installed around every call it runs.
#include "teskmfd/teskmfd.h"

#include <algorithm>
#include <cstdarg>
#include <memory>

#include "commands/printer_context.h"
#include "common/crc.h"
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

// A public log sink as the replay manager's.
class LogAdapter final : public CReplayLog {
 public:
  void Create(const char* bytes, std::size_t n) override { sink->Start(std::string_view(bytes, n)); }
  void Append(const char* bytes, std::size_t n) override { sink->Append(std::string_view(bytes, n)); }
  LogSink* sink = nullptr;
};

DumpSource DumpOf(const JournalSource& source) {
  return source.IsFile() ? DumpSource::File(source.Path())
                         : DumpSource::Memory(source.Bytes(), source.Size());
}

// The calendar fields as the printer's clock converts them.
AbsoluteTimeRtc TimeOf(const DateTime& d) {
  CalendarRtc c;
  c.day = static_cast<std::uint8_t>(d.day);
  c.month = static_cast<std::uint8_t>(d.month);
  c.year = static_cast<std::uint16_t>(d.year);
  c.hours = static_cast<std::uint8_t>(d.hours);
  c.minutes = static_cast<std::uint8_t>(d.minutes);
  c.seconds = static_cast<std::uint8_t>(d.seconds);
  AbsoluteTimeRtc t;
  t = c;
  return t;
}

ReplayEnd EndOf(CDosLogger::End end) {
  switch (end) {
    case CDosLogger::End::kNotRun: return ReplayEnd::kNotRun;
    case CDosLogger::End::kNothingFound: return ReplayEnd::kNothingFound;
    case CDosLogger::End::kEndOfSelection: return ReplayEnd::kEndOfSelection;
    case CDosLogger::End::kEndOfData: return ReplayEnd::kEndOfData;
  }
  return ReplayEnd::kNotRun;
}

DamageKind DamageOf(CDosLogger::Damage damage) {
  switch (damage) {
    case CDosLogger::Damage::kStateCrc: return DamageKind::kStateCrc;
    case CDosLogger::Damage::kSectorCrc: return DamageKind::kSectorCrc;
    case CDosLogger::Damage::kStateDecode: return DamageKind::kStateDecode;
    case CDosLogger::Damage::kBadToken: return DamageKind::kBadToken;
    case CDosLogger::Damage::kBadData: return DamageKind::kBadData;
    case CDosLogger::Damage::kUnknown: return DamageKind::kUnknown;
    case CDosLogger::Damage::kRefused: return DamageKind::kRefused;
    case CDosLogger::Damage::kPrintFailed: return DamageKind::kPrintFailed;
    case CDosLogger::Damage::kHiddenSection: return DamageKind::kHiddenSection;
    case CDosLogger::Damage::kMistypedSector: return DamageKind::kMistypedSector;
  }
  return DamageKind::kUnknown;
}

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

FileLineSink::FileLineSink(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {}

FileLineSink::~FileLineSink() { Close(); }

void FileLineSink::Write(std::string_view line) {
  if (file_ != nullptr) std::fwrite(line.data(), 1, line.size(), file_);
}

void FileLineSink::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

namespace {

void WriteLogFile(const std::string& path, const char* mode, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

void FileLogSink::Start(std::string_view title) { WriteLogFile(path_, "wb", title); }

void FileLogSink::Append(std::string_view event) { WriteLogFile(path_, "ab", event); }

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

  ReplaySelection run;
  switch (selection.kind) {
    case Selection::Kind::kWholeJournal:
      run.kind = ReplaySelection::kWhole;
      break;
    case Selection::Kind::kDates:
      run.kind = ReplaySelection::kDates;
      run.from = TimeOf(selection.from);
      run.to = TimeOf(selection.to);
      break;
    case Selection::Kind::kCooRange:
      run.kind = ReplaySelection::kCoo;
      run.user = selection.user;
      run.cooFrom = selection.cooFrom;
      run.cooTo = selection.cooTo;
      break;
  }
  const unsigned printedBefore = impl_->printer.Fiscal().documentsPrinted;
  impl_->entry->Run(run);

  const CDosLogger::Outcome& outcome = impl_->entry->Manager().LastOutcome();
  result.end = EndOf(outcome.end);
  result.sectionsReplayed = outcome.sectionsReplayed;
  for (const CDosLogger::DamageEvent& d : outcome.damage)
    result.damage.push_back({DamageOf(d.kind), static_cast<std::uint32_t>(d.sector)});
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

// One section whose header the reader stands on; false when the header
// cannot be read.  `ended` is the status that ended the section.
bool WalkSection(MFDInterface& journal, SectionVisitor& visitor, std::uint16_t& ended) {
  CMFDSector& reader = journal.Cartridge().Reader();
  const std::uint32_t sector = reader.GetSectorNumber();
  unsigned long coo = 0;
  AbsoluteTimeRtc time;
  unsigned char user = 0;
  if (journal.GetSectionHeader(coo, time, user) != 0) return false;

  auto state = std::make_unique<FiscalData>();
  auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &state->lastRecordedTime);
  const std::uint16_t restored = journal.Retrieve(state->Record(), decoder.get());
  SectionInfo info{};
  info.sector = sector;
  info.coo = static_cast<std::uint32_t>(coo);
  info.time = static_cast<std::uint32_t>(time);
  info.user = user;
  info.stateStatus = restored;
  if (restored == 0) info.stateCrc = CCRC::CalcCRC32(state->Bytes(), FiscalState::kSize);
  visitor.Section(info);

  ended = restored;
  if (restored == 0) {
    auto command = std::make_unique<FiscalCommand>();
    for (;;) {
      const std::uint16_t st = decoder->Retrieve(*command);
      if (st == kLoggerOk || st == kLoggerSectionEnded) {
        CommandInfo c{};
        c.code = command->buffer[1];
        c.length = command->length;
        c.startTime = static_cast<std::uint32_t>(command->startTime);
        c.endTime = static_cast<std::uint32_t>(command->endTime);
        c.bytes = command->buffer;
        c.size = std::min<std::size_t>(command->length, kCommandBufferSize);
        visitor.Command(c);
      }
      if (st != kLoggerOk) {
        ended = st;
        break;
      }
    }
  }
  visitor.SectionEnd(ended);
  return true;
}

}  // namespace

bool WalkSections(const JournalSource& source, SectionVisitor& visitor) {
  // The cartridge areas are not needed: the walk starts at the first section
  // sector whatever the cartridge status.
  auto journal = std::make_unique<MFDInterface>();
  journal->Cartridge().InitWithDevice(kMFDDeviceFile, DumpOf(source).Cells());
  if (journal->Cartridge().DeviceFailed()) return false;
  CMFDSector& reader = journal->Cartridge().Reader();
  if (reader.SetReadSection(kFirstSectionSector) == 4) {
    for (;;) {
      std::uint16_t ended = 0;
      if (!WalkSection(*journal, visitor, ended)) break;
      if (ended == kLoggerSectionEnded) continue;
      if (ended == kLoggerEndOfData) break;
      if (reader.JumpNextSection() != 4) break;
    }
  }
  journal->Cartridge().Exit();
  return true;
}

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
