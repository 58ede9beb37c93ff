#include "writer/printer_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "commands/command_dispatch.h"
#include "commands/command_logger.h"
#include "commands/printer_context.h"
#include "device/dd_rtc.h"
#include "fiscal/command_table.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fiscal_logger.h"
#include "fiscalmem/fiscal_memory.h"
#include "journal/fiscal_command.h"
#include "writer/journal_print.h"
#include "storage/flash_device.h"
#include "storage/flash_stream.h"
#include "storage/mfd_sector.h"

namespace teskmfd {

namespace {

void Padded(char* field, std::size_t width, const std::string& text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

// Writes one record into sectors first..first+2 of an area (each copy in
// its own sector), as the cartridge keeps its identification areas.
void WriteArea(CMFDSector& cursor, std::uint32_t first, MFDSectorType type,
               const unsigned char* data, unsigned length) {
  for (std::uint32_t copy = 0; copy < 3; ++copy) {
    unsigned written = 0;
    if (cursor.JumpSector(first + copy) && cursor.Open(type) == SectorWriteStatus::Written) {
      cursor.Write(data, length, written);
      cursor.Close();
    }
  }
}

MfStamp StampOf(const FiscalData& state, AbsoluteTimeRtc time, std::uint16_t crz) {
  MfStamp stamp;
  stamp.crz = crz;
  stamp.time = time;
  stamp.summerTime = state.summerTimeMark == 'V' ? 'V' : ' ';
  return stamp;
}

}  // namespace

PrinterSession::PrinterSession()
    : context_(&PrinterContext::Current()), state_(std::make_unique<FiscalData>()) {}

PrinterSession::~PrinterSession() {
  PrinterContext::Scope scope(*context_);
  if (poweredUp_) {
    Fiscal::logger().cartridge.Exit();
    Fiscal::logger().writer.Clear();
  }
  if (dumpFd_ >= 0) ::close(dumpFd_);
}

bool PrinterSession::StreamDumpTo(const char* fileName) {
  if (poweredUp_ || streaming_) return false;
  dumpFd_ = ::open(fileName, O_RDWR | O_CREAT | O_TRUNC, 0666);
  streaming_ = dumpFd_ >= 0;
  return streaming_;
}

void PrinterSession::PlayAll(const std::vector<ScriptStatement>& statements) {
  for (const ScriptStatement& s : statements) {
    if (stopped_) break;
    Play(s);
  }
  Finish();
}

void PrinterSession::Finish() {
  // The commands since the last document end wait in the writer's open
  // package; the printer writes it at that document's end.  A script can end
  // first: write the package now so the journal holds every command played.
  if (!poweredUp_) return;
  PrinterContext::Scope scope(*context_);
  auto command = std::make_unique<FiscalCommand>();
  command->buffer[0] = 0x1B;
  command->startTime = clock_;
  Fiscal::logger().writer.LoggerClosePackage(*command, state_->Journal());
  Fiscal::PrintJournalNotices(Fiscal::logger().writer.Notices());
}

void PrinterSession::Play(const ScriptStatement& statement) {
  if (stopped_) return;
  PrinterContext::Scope scope(*context_);
  switch (statement.verb) {
    case ScriptVerb::kPrinter:
      printer_ = statement;
      break;
    case ScriptVerb::kCartridge:
      cartridge_ = statement;
      cartridgeInstalled_ = clock_;
      break;
    case ScriptVerb::kClock:
      clock_ = statement.time;
      break;
    case ScriptVerb::kAdvance:
      clock_ = clock_ + statement.seconds;
      break;
    case ScriptVerb::kStep:
      step_ = statement.seconds;
      break;
    case ScriptVerb::kCommand:
      RunCommand(statement);
      break;
  }
}

void PrinterSession::PowerUp(AbsoluteTimeRtc now, FiscalCommand& firstCommand) {
  poweredUp_ = true;
  FiscalData& state = *state_;

  // The fiscal memory of a new printer.
  memoriaFiscal().InitBlank();
  const MfStamp stamp = StampOf(state, now, 0);
  SPrinterInfo info{};
  Padded(info.serialNumber, sizeof info.serialNumber, printer_.serial);
  Padded(info.brand, sizeof info.brand, printer_.brand);
  Padded(info.model, sizeof info.model, printer_.model);
  Padded(info.printerType, sizeof info.printerType, printer_.type);
  Padded(info.ident, sizeof info.ident, "");
  memoriaFiscal().SetPrinterInfo(info, stamp);
  const std::uint8_t version[3] = {
      static_cast<std::uint8_t>((printer_.firmware[0] - '0') * 10 + (printer_.firmware[1] - '0')),
      static_cast<std::uint8_t>((printer_.firmware[2] - '0') * 10 + (printer_.firmware[3] - '0')),
      static_cast<std::uint8_t>((printer_.firmware[4] - '0') * 10 + (printer_.firmware[5] - '0'))};
  memoriaFiscal().WriteCelVersao(version, stamp);
  // The cartridge was installed when its line was played, or, before the
  // clock was set, at power-up.
  char cartridgeSerial[20];
  Padded(cartridgeSerial, sizeof cartridgeSerial, cartridge_.serial);
  memoriaFiscal().WriteCelNSMFD(
      cartridgeSerial, StampOf(state, cartridgeInstalled_ != 0 ? cartridgeInstalled_ : now, 0));

  // The cartridge: its identification areas, then the journal sections.
  auto device = std::make_unique<CFlashStream>(
      cartridge_.cells != 0 ? cartridge_.cells : CFlashStream::kMaxCells, dumpFd_);
  dumpFd_ = -1;
  device_ = device.get();
  Fiscal::logger().cartridge.Exit();
  Fiscal::logger().cartridge.InitWithDevice(kMFDDeviceFile, std::move(device));
  Fiscal::logger().writer.SetMFD(&Fiscal::logger().cartridge);
  Fiscal::logger().writer.Clear();
  CMFDSector& areas = Fiscal::logger().cartridge.Reader();
  WriteArea(areas, 0, kSectorSerialNumber, reinterpret_cast<const unsigned char*>(cartridgeSerial),
            sizeof cartridgeSerial);
  Fiscal::logger().cartridge.SetCartridgeInfo(reinterpret_cast<const unsigned char*>(&info),
                                            sizeof info);
  // The writer starts at the first section sector of the fresh journal.
  Fiscal::logger().cartridge.Writer().Init(device_, true);
  FiscalData::cS() = Fiscal::logger().cartridge.GetCartridgeStatus();

  // The state of a new printer.
  state.Clear();
  std::memcpy(state.firmwareVersion, printer_.firmware.data(), sizeof state.firmwareVersion);
  memoriaFiscal().RestoreMFData(state);
  FiscalData::mFS() = memoriaFiscal().GetStatus();
  FiscalData::foreignCartridge() = false;
  state.checksum = state.MakeCS();

  // The journal's first section saves it.
  Fiscal::logger().Store(state.Journal(), firstCommand, false);
  Fiscal::PrintJournalNotices(Fiscal::logger().writer.Notices());
}

void PrinterSession::RunCommand(const ScriptStatement& statement) {
  auto command = std::make_unique<FiscalCommand>();  // all zero
  FiscalCommand& cmd = *command;
  cmd.buffer[0] = kCommandLeadByte;
  cmd.buffer[1] = statement.code;
  std::memcpy(cmd.buffer + 2, statement.params.data(), statement.params.size());
  cmd.length = static_cast<std::uint16_t>(2 + statement.params.size());
  cmd.startTime = clock_;
  cmd.endTime = 0;

  if (!poweredUp_) PowerUp(clock_, cmd);
  FiscalData& state = *state_;
  state.SetInstanceType(kInstancePrinter);
  DdRtc::SetEmulatedTime(clock_);

  CommandTrouble trouble;
  trouble.line = statement.line;
  trouble.code = statement.code;

  // Check, Fiscal and the consistency check, as the printer's command intake
  // runs them.  A command the table does not know is refused as nonexistent.
  const std::uint32_t cooBefore = state.coo;
  const bool known = cmd.Code() < kFunctionCount;
  const bool consistent = known && DispatchCommand(cmd, state);
  trouble.status = known ? cmd.checkResult : ProtocolStatus::NonexistentCommand;
  if (!known || !Accepts(cmd.checkResult)) {
    if (trouble.status == ProtocolStatus::CartridgeNearlyFull) {
      trouble.kind = CommandTrouble::kCartridgeFull;
      stopped_ = true;
    }
    troubles_.push_back(trouble);
    clock_ = clock_ + step_;
    return;
  }
  if (!consistent) {
    trouble.kind = CommandTrouble::kInconsistent;
    troubles_.push_back(trouble);
  }
  // The command lasts `step` seconds: its Print stage (the footer, which
  // takes the clock as the command's end) runs at its end.
  DdRtc::SetEmulatedTime(clock_ + step_);
  OutputCommand(cmd, state);
  Logger logger(Fiscal::logger());
  if (!logger.LoggerFn(cmd, state)) {
    trouble.kind = CommandTrouble::kNotLogged;
    troubles_.push_back(trouble);
  }
  if (state.coo != cooBefore) journalPrints_.NoteDocument(state.coo, cmd.startTime);
  if (cmd.Code() == kCodeJournalPrintRequest) PrintJournal(cmd, trouble);
  // The printer keeps the statuses of its memories up to date.
  FiscalData::mFS() = memoriaFiscal().GetStatus();
  FiscalData::cS() = Fiscal::logger().cartridge.GetCartridgeStatus();
  clock_ = clock_ + step_;
}

// The print that a journal print request asks for, right after it: its
// Fiscal stage writes the journal-reading cell of the fiscal memory.
void PrinterSession::PrintJournal(const FiscalCommand& request, CommandTrouble trouble) {
  FiscalData& state = *state_;
  auto print = std::make_unique<FiscalCommand>();
  journalPrints_.BuildPrint(request, FiscalData::cS() == CartridgeStatus::UsableNearlyFull, clock_ + step_, *print);
  trouble.code = print->Code();
  DispatchCommand(*print, state);
  if (print->checkResult != ProtocolStatus::Accepted) {
    trouble.kind = CommandTrouble::kRefused;
    trouble.status = print->checkResult;
    troubles_.push_back(trouble);
    return;
  }
  OutputCommand(*print, state);
  Logger logger(Fiscal::logger());
  if (!logger.LoggerFn(*print, state)) {
    trouble.kind = CommandTrouble::kNotLogged;
    troubles_.push_back(trouble);
  }
}

std::vector<std::uint8_t> PrinterSession::Dump() const {
  PrinterContext::Scope scope(*context_);
  std::vector<std::uint8_t> image = memoriaFiscal().device.Stored();
  image.resize(kFiscalMemoryImageSize, kErasedByte);
  if (device_ == nullptr) return image;
  return device_->Dump(image.data(), erasedTail_);
}

bool PrinterSession::Save(const char* fileName) {
  PrinterContext::Scope scope(*context_);
  if (!streaming_) {
    const std::vector<std::uint8_t> bytes = Dump();
    std::FILE* f = std::fopen(fileName, "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  }
  std::vector<std::uint8_t> image = memoriaFiscal().device.Stored();
  image.resize(kFiscalMemoryImageSize, kErasedByte);
  if (device_ != nullptr) return device_->Finish(image.data(), erasedTail_);
  // No command was played: the fiscal memory image alone.
  if (dumpFd_ < 0) return false;
  bool ok = ::pwrite(dumpFd_, image.data(), image.size(), 0) == static_cast<ssize_t>(image.size());
  ok = ::ftruncate(dumpFd_, static_cast<off_t>(image.size())) == 0 && ok;
  ok = ::close(dumpFd_) == 0 && ok;
  dumpFd_ = -1;
  return ok;
}

}  // namespace teskmfd
