// The replay manager and its log file.
#include "replay/dos_logger.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "commands/command_dispatch.h"
#include "common/le_int.h"
#include "device/dd_rtc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fiscal_logger.h"
#include "fiscalmem/fiscal_memory.h"
#include "common/crc.h"
#include "journal/fiscal_command.h"
#include "journal/logger_decompress.h"
#include "print/printer_emulation.h"
#include "storage/flash_device.h"

namespace teskmfd {

// ---- log file -----------------------------------------------------------------
//
// The log texts are Windows-1252 bytes as they stand (they never pass through
// the printer emulation).  Every line feed is written as CR LF.

namespace {

// The bytes under the state's checksum that a section's start changes: from
// the instance type (the first covered byte) to the summer-time mark.
constexpr std::size_t kStateHeadBytes =
    offsetof(FiscalState, summerTimeMark) + 1 - FiscalState::kChecksumFrom;
static_assert(offsetof(FiscalState, instanceType) == FiscalState::kChecksumFrom);
constexpr unsigned kStateCoveredBytes = FiscalState::kSize - FiscalState::kChecksumFrom;

// The text with each line feed as CR LF.
std::string WithCrLf(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

// "Recuperação dos dados da MFD"
constexpr char kLogTitle[] = "Recupera\xE7\xE3o dos dados da MFD\n\n";

// Sector-numbered events ("%ld" is the reader's sector number).
// "Erro de CRC nos dados iniciais da seção. ... serão ... próxima seção."
constexpr char kLogStateCrc[] =
    "Erro de CRC nos dados iniciais da se\xE7\xE3o.\nSetor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
constexpr char kLogSectorCrc[] =
    "Erro de CRC no setor (setor defeituoso).\nSetor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
// "Erro de Descompressão."
constexpr char kLogStateDecode[] =
    "Erro de Descompress\xE3o.\nSetor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
// "Sinalizador (token) inválido para descompressão."
constexpr char kLogBadToken[] =
    "Sinalizador (token) inv\xE1lido para descompress\xE3o.\nSetor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
// "Erro de compressão dos dados da MFD."
constexpr char kLogBadData[] =
    "Erro de compress\xE3o dos dados da MFD.\nSetor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
// "Erro não identificado!"
constexpr char kLogUnknown[] =
    "Erro n\xE3o identificado! Setor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
// COO and sector ("%ld", "%ld").
// "Erro na recuperação do documento."
constexpr char kLogRefused[] =
    "Erro na recupera\xE7\xE3o do documento.\nCOO atual = %ld\nSetor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
// "Erro na reprodução do documento."
constexpr char kLogPrintFailed[] =
    "Erro na reprodu\xE7\xE3o do documento.\nCOO atual = %ld\nSetor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
// "Fim dos dados contidos na região selecionada da MFD."
constexpr char kLogEndOfData[] = "Fim dos dados contidos na regi\xE3o selecionada da MFD.\n\n";
// "Fim da emissão dos documentos selecionados."
constexpr char kLogEndOfSelection[] = "Fim da emiss\xE3o dos documentos selecionados.\n";

// The damage a logged text tells of.
DamageKind DamageOf(const char* format) {
  if (format == kLogStateCrc) return DamageKind::kStateCrc;
  if (format == kLogSectorCrc) return DamageKind::kSectorCrc;
  if (format == kLogStateDecode) return DamageKind::kStateDecode;
  if (format == kLogBadToken) return DamageKind::kBadToken;
  if (format == kLogBadData) return DamageKind::kBadData;
  if (format == kLogRefused) return DamageKind::kRefused;
  if (format == kLogPrintFailed) return DamageKind::kPrintFailed;
  return DamageKind::kUnknown;
}

}  // namespace

void CDosLogger::CreateReplayLog() {
  if (log_ == nullptr) return;
  const std::string text = WithCrLf(kLogTitle);
  log_->Create(text.data(), text.size());
}

void CDosLogger::LogErro(const char* text) {
  // The end texts tell how the replay ended.
  if (text == kLogEndOfData) outcome_.end = End::kEndOfData;
  if (text == kLogEndOfSelection) outcome_.end = End::kEndOfSelection;
  if (log_ == nullptr) return;
  const std::string event = WithCrLf(text) + WithCrLf("\n\n\n");
  log_->Append(event.data(), event.size());
}

// ---- replay manager -------------------------------------------------------------

namespace {

// The user number of a state: the last word of its fiscal memory index (the
// count of CNPJ/IE programmings).
unsigned UserWord(const FiscalData& state) { return state.mfIndex[10]; }

bool InCooRange(unsigned long coo, unsigned long from, unsigned long to) {
  return coo >= from && coo <= to;
}

bool InDates(AbsoluteTimeRtc moment, AbsoluteTimeRtc from, AbsoluteTimeRtc to) {
  return static_cast<std::uint32_t>(moment) >= static_cast<std::uint32_t>(from) &&
         static_cast<std::uint32_t>(moment) <= static_cast<std::uint32_t>(to);
}

// The moment by which the date mode places a command: its start time, else
// its end time, else the last time the journal recorded before it.
AbsoluteTimeRtc CommandMoment(const FiscalCommand& command, const FiscalData& state) {
  if (static_cast<std::uint32_t>(command.startTime) != 0) return command.startTime;
  if (static_cast<std::uint32_t>(command.endTime) != 0) return command.endTime;
  return state.lastRecordedTime;
}

// The COO a Z reduction takes: one more than the state's, wrapping from
// 999998 to 0.
unsigned long CooAfterIncrement(unsigned long coo) {
  const unsigned long next = coo + 1;
  return next >= 999999 ? 0 : next;
}

bool SerialEmpty(const char serial[20]) {
  for (int i = 0; i < 20; ++i) {
    if (serial[i] != '\0' && serial[i] != ' ') return false;
  }
  return true;
}

constexpr std::uint8_t kCodeReducaoZ = 5;

// Damage met between sections, in the form of the section events above.
// A section whose first sector is damaged is not found by the section
// searches: its sector, the working state's COO (the last one replayed, 0
// before the first section) and the COO of the next section's header, which
// bound the documents it held.  Without a next section only the first COO.
// "Erro no início da seção (setor defeituoso)." ... "COO da próxima seção"
constexpr char kLogHiddenSection[] =
    "Erro no in\xED" "cio da se\xE7\xE3o (setor defeituoso).\nCOO atual = %ld\n"
    "COO da pr\xF3xima se\xE7\xE3o = %ld\nSetor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
constexpr char kLogHiddenLastSection[] =
    "Erro no in\xED" "cio da se\xE7\xE3o (setor defeituoso).\nCOO atual = %ld\n"
    "Setor de leitura = %ld\n"
    "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.";
// A sector read on as a continuation whose type byte says otherwise: its
// data passed the CRC and were replayed.
// "Tipo de setor inválido." ... "Os dados do setor foram recuperados."
constexpr char kLogMistypedSector[] =
    "Tipo de setor inv\xE1lido.\nSetor de leitura = %ld\n"
    "Os dados do setor foram recuperados.";

}  // namespace

AbsoluteTimeRtc CDosLogger::WholeJournalEnd() { return AbsoluteTimeRtc(0) + 4102444798u; }

void CDosLogger::Manager() { Manager(AbsoluteTimeRtc(0), WholeJournalEnd()); }

void CDosLogger::Manager(unsigned char user, unsigned long cooFrom, unsigned long cooTo) {
  CommonManager(true, user, cooFrom, cooTo, AbsoluteTimeRtc(0), AbsoluteTimeRtc(0));
}

void CDosLogger::Manager(AbsoluteTimeRtc from, AbsoluteTimeRtc to) {
  CommonManager(false, 0, 0, 0, from, to);
}

bool CDosLogger::RestoreData(FiscalData* /*state*/) { return true; }

bool CDosLogger::Output(FiscalCommand* command, FiscalData* state) {
  return OutputCommand(*command, *state);
}

bool CDosLogger::Filter(FiscalCommand* /*command*/, FiscalData* /*state*/) { return true; }

long CDosLogger::ReaderSector() { return static_cast<long>(cartridge.Reader().GetSectorNumber()); }

void CDosLogger::NextSection() {
  if (cartridge.Reader().JumpNextSection() != SectionMoveStatus::SectionFound)
    noNextSection = true;
}

// A section left in the middle of a document leaves that document's line
// controls set in the printer (the repeat line of a report); the printer's
// own commands that end them (no line-count control, printer reset) keep
// them out of the next section's documents, printing nothing.
void CDosLogger::CutDocument() { teskmfd::printf("\x1D" "F" "\xFF" "0" "%c" "\x1B@", 0); }

void CDosLogger::AbandonSection(const char* format) {
  sectionAbandoned_ = true;
  outcome_.damage.push_back({DamageOf(format), ReaderSector(), replayedCoo_, documentOpen_});
  char text[512];
  std::snprintf(text, sizeof text, format, ReaderSector());
  LogErro(text);
  CutDocument();
  NextSection();
  recoveryMark = true;
}

void CDosLogger::AbandonSection(const char* format, unsigned long coo) {
  sectionAbandoned_ = true;
  outcome_.damage.push_back({DamageOf(format), ReaderSector(), coo, documentOpen_});
  char text[512];
  std::snprintf(text, sizeof text, format, static_cast<long>(coo), ReaderSector());
  LogErro(text);
  CutDocument();
  NextSection();
  recoveryMark = true;
}

void CDosLogger::LogMistypedSector() {
  const std::uint32_t sector = cartridge.Reader().TakeMistypedSector();
  if (sector == CMFDSector::kNoSector) return;
  outcome_.damage.push_back({DamageKind::kMistypedSector, static_cast<long>(sector), replayedCoo_, documentOpen_});
  char text[512];
  std::snprintf(text, sizeof text, kLogMistypedSector, static_cast<long>(sector));
  LogErro(text);
}

void CDosLogger::LogHiddenSection(unsigned long coo, unsigned long nextCoo) {
  outcome_.damage.push_back(
      {DamageKind::kHiddenSection, static_cast<long>(hiddenSector), coo, documentOpen_, true, nextCoo});
  char text[512];
  std::snprintf(text, sizeof text, kLogHiddenSection, static_cast<long>(coo),
                static_cast<long>(nextCoo), static_cast<long>(hiddenSector));
  LogErro(text);
  // The section before went on into the hidden one inside its document:
  // the rest of that document is lost with it, its line controls too.
  CutDocument();
  hiddenSector = CMFDSector::kNoSector;
  recoveryMark = true;
}

void CDosLogger::NoteSkippedSection(std::uint32_t endSector, unsigned long coo) {
  CMFDSector& reader = cartridge.Reader();
  const std::uint32_t expected = endSector + 1;
  if (!noNextSection && reader.GetSectorNumber() == expected) return;
  CFlashDrv* device = cartridge.GetDevice();
  if (device == nullptr || expected >= device->GetSize() / kCellsPerSector ||
      reader.GetSectorType(expected) == kSectorErased)
    return;
  hiddenSector = expected;
  if (!noNextSection) return;
  outcome_.damage.push_back({DamageKind::kHiddenSection, static_cast<long>(expected), coo, documentOpen_});
  char text[512];
  std::snprintf(text, sizeof text, kLogHiddenLastSection, static_cast<long>(coo),
                static_cast<long>(expected));
  LogErro(text);
  hiddenSector = CMFDSector::kNoSector;
  recoveryMark = true;
}

bool CDosLogger::NextSectionBeginsBy(AbsoluteTimeRtc to) {
  // A copy of the reader looks ahead; the replay's own position stays.  A
  // section start whose header does not read is passed over, as the replay
  // passes over it.
  CMFDSector ahead = cartridge.Reader();
  while (ahead.JumpNextSection() == SectionMoveStatus::SectionFound) {
    unsigned char header[sizeof(SectionHeader)];
    unsigned count = 0;
    if (ahead.Read(header, sizeof header, count) != SectorReadStatus::Done || count != sizeof header) continue;
    return LoadLe32(header + offsetof(SectionHeader, time)) <= static_cast<std::uint32_t>(to);
  }
  return false;
}

bool CDosLogger::BeginsBefore(const SectionHeader& h, bool byCoo, unsigned char user,
                              unsigned long cooFrom, AbsoluteTimeRtc from) {
  if (byCoo) return h.user > user || (h.user == user && h.coo > cooFrom);
  return static_cast<std::uint32_t>(h.time) > static_cast<std::uint32_t>(from);
}

void CDosLogger::NoteHiddenFirstSections(bool byCoo, unsigned char user, unsigned long cooFrom,
                                         AbsoluteTimeRtc from, unsigned long& foundCoo) {
  const std::uint32_t first = cartridge.Reader().GetSectorNumber();
  if (first <= kFirstSectionSector) return;
  SectionHeader found{};
  if (!ProbeSection(first, found)) return;
  foundCoo = found.coo;
  if (BeginsBefore(found, byCoo, user, cooFrom, from)) {
    SectionHeader before{};
    if (!PreviousReadableSection(first, before)) hiddenSector = kFirstSectionSector;
    // Back after the header of the section found, as the search left it.
    ProbeSection(first, found);
  }
}

void CDosLogger::CommonManager(bool byCoo, unsigned char user, unsigned long cooFrom,
                               unsigned long cooTo, AbsoluteTimeRtc from, AbsoluteTimeRtc to) {
  // The section in which the selection begins.  A journal in which no
  // section start can be read is logged as one whose data end at once.
  const bool found = byCoo ? Search(cooFrom, user) : Search(from);
  if (!found) {
    CreateReplayLog();
    LogErro(kLogEndOfData);
    outcome_.end = End::kNothingFound;
    return;
  }
  // The selection begins before the section found while no readable section
  // precedes it: damage hides the journal's first sections.
  hiddenSector = CMFDSector::kNoSector;
  replayedCoo_ = 0;
  documentOpen_ = false;
  damageResumed_ = 0;
  unsigned long foundCoo = 0;
  NoteHiddenFirstSections(byCoo, user, cooFrom, from, foundCoo);
  cartridge.Reader().TakeMistypedSector();

  // The log, a working state, and the fiscal memory read from the same dump
  // (its serial number tells whether a section's state is of this printer).
  CreateReplayLog();
  auto state = std::make_unique<FiscalData>();
  FiscalData::mFS() = memoriaFiscal().Init(Source());
  if (!memoriaFiscal().device.IsOpen()) printf("%s", kDumpOpenErrorText);
  MfStateBlock mfData;
  const bool mfDataRead =
      memoriaFiscal().RestoreMFData(mfData) != FiscalMemoryStatus::Uninitialised;

  recoveryMark = true;
  noNextSection = false;
  bool restoreAllowed = true;
  char previousSerial[20] = {};
  if (hiddenSector != CMFDSector::kNoSector) LogHiddenSection(state->coo, foundCoo);

  // Section by section.
  bool over = false;
  while (!over) {
    decoder = new CLoggerDecompress(&cartridge, &state->lastRecordedTime);
    // The reader stands after the section's header, in its first sector.
    sectionSector_ = cartridge.Reader().GetSectorNumber();
    const SectionReadStatus status = Retrieve(state->Record(), decoder);
    LogMistypedSector();
    if (status == SectionReadStatus::SectionStart) {
      // An empty section: its state record ends its last sector and the next
      // section starts right after it (a logging that failed leaves this).
      // Nothing to replay; the reader stands on the next section.
    } else if (status == SectionReadStatus::Done) {
      if (!state->CheckCRC()) {
        AbandonSection(kLogStateCrc);
      } else {
        const bool foreign =
            !mfDataRead ||
            std::memcmp(mfData.serialNumber, state->serialNumber, sizeof mfData.serialNumber) != 0;
        FiscalData::foreignCartridge() = foreign;
        restoreAllowed = !foreign;
        if (!SerialEmpty(state->serialNumber) &&
            std::memcmp(state->serialNumber, previousSerial, sizeof previousSerial) != 0) {
          restoreAllowed = true;
          recoveryMark = true;
        }
        std::memcpy(previousSerial, state->serialNumber, sizeof previousSerial);
        sectionAbandoned_ = false;
        if (!RunSection(state.get(), byCoo, user, cooFrom, cooTo, from, to, restoreAllowed)) {
          over = true;
        }
        if (observer_ != nullptr) observer_->SectionEnd(*state, sectionAbandoned_);
      }
    } else if (status == SectionReadStatus::Unreadable) {
      AbandonSection(kLogSectorCrc);
    } else if (status == SectionReadStatus::StateUndecodable) {
      AbandonSection(kLogStateDecode);
    } else {
      LogErro(kLogEndOfData);
      over = true;
    }

    // A damaged section with no section after it: nothing is left to read.
    if (!over && noNextSection) {
      LogErro(kLogEndOfData);
      over = true;
    }
    if (!over) {
      // Past the header of the next section, onto its state record.
      unsigned long coo = 0;
      AbsoluteTimeRtc time;
      unsigned char headerUser = 0;
      GetSectionHeader(coo, time, headerUser);
      if (hiddenSector != CMFDSector::kNoSector) LogHiddenSection(state->coo, coo);
      // The damage met since the last header: the documents it cost end
      // before this section.
      for (; damageResumed_ < outcome_.damage.size(); ++damageResumed_) {
        DamageEvent& d = outcome_.damage[damageResumed_];
        if (d.kind == DamageKind::kMistypedSector || d.resumed) continue;
        d.resumed = true;
        d.nextCoo = coo;
      }
    }
    delete decoder;
    decoder = nullptr;
  }
  outcome_.lastCoo = state->coo;
  outcome_.lastUser = UserWord(*state);
  // The working state goes with `state`.
}

bool CDosLogger::RunSection(FiscalData* state, bool byCoo, unsigned char user,
                            unsigned long cooFrom, unsigned long cooTo, AbsoluteTimeRtc from,
                            AbsoluteTimeRtc to, bool restoreAllowed) {
  // One command record for the whole section, freed on every return.
  auto command = std::make_unique<FiscalCommand>();
  // The restored state's checksum was verified before this section began;
  // the instance type and the summer-time mark set below change only the
  // first bytes it covers.
  std::uint8_t* const covered = state->Bytes() + FiscalState::kChecksumFrom;
  std::uint8_t coveredHead[kStateHeadBytes];
  std::memcpy(coveredHead, covered, kStateHeadBytes);
  ++outcome_.sectionsReplayed;

  // Initial instance type.  By date, a document left open by the saved
  // state is placed by its opening time when the state has it, else by the
  // moment the section began.
  const AbsoluteTimeRtc openedAt = static_cast<std::uint32_t>(state->documentOpenedAt) != 0
                                       ? state->documentOpenedAt
                                       : state->lastRecordedTime;
  bool documentSelected = !byCoo && state->DocumentoAberto() && InDates(openedAt, from, to);
  bool printing;
  if (byCoo) {
    printing = InCooRange(state->coo, cooFrom, cooTo) && UserWord(*state) == user;
  } else {
    printing = documentSelected;
  }
  state->SetInstanceType(printing ? kInstancePrintingReplay : kInstanceSilentReplay);

  // A state without a summer-time mark prints a space for it.
  if (state->summerTimeMark == 0) state->summerTimeMark = ' ';
  // The checksum of the state as it now stands, from the verified one and
  // the bytes that changed, not from the 19 287 bytes again.
  state->checksum = CCRC::UpdateCRC32(state->checksum, kStateCoveredBytes, 0, coveredHead, covered,
                                      kStateHeadBytes);
  assert(state->checksum == state->MakeCRC());
  replayedCoo_ = state->coo;
  documentOpen_ = state->DocumentoAberto();
  if (observer_ != nullptr) observer_->SectionStart(sectionSector_, *state);

  // Command by command, until the section or the replay ends.
  for (;;) {
    const LoggerStatus status = decoder->Retrieve(*command);
    LogMistypedSector();
    Fiscal::PrintJournalNotices(decoder->Notices());

    if (status == LoggerStatus::Done || status == LoggerStatus::SectionEnded) {
      const bool lastOfSection = status == LoggerStatus::SectionEnded;

      // A record of the never-written second token 3 decodes to an empty
      // command (length 0, code 0): it carries no command, so it is passed
      // over rather than replayed as an opening of a coupon.
      if (command->length == 0) {
        if (lastOfSection) return true;
        continue;
      }

      // Where the date mode places this command, decided before it runs.
      const bool documentOpen = state->DocumentoAberto();
      const AbsoluteTimeRtc moment = CommandMoment(*command, *state);
      bool beginsAfterRange = false;
      if (!byCoo && !documentOpen) {
        documentSelected = InDates(moment, from, to);
        beginsAfterRange = static_cast<std::uint32_t>(moment) > static_cast<std::uint32_t>(to);
      }

      // A selected Z reduction must keep the day's totals for its report.
      if (command->Code() == kCodeReducaoZ && state->instanceType == kInstanceSilentReplay) {
        const bool selected =
            byCoo ? InCooRange(CooAfterIncrement(state->coo), cooFrom, cooTo) &&
                        UserWord(*state) == user
                  : documentSelected;
        if (selected) state->SetInstanceType(kInstancePrintingReplay);
      }

      const auto kept = static_cast<InstanceType>(static_cast<std::uint16_t>(state->instanceType));
      DdRtc::SetEmulatedTimeForCommand(command->startTime, command->endTime);
      const bool accepted = InterpretCommand(*command, *state);
      state->SetInstanceType(kept);
      replayedCoo_ = state->coo;
      documentOpen_ = state->DocumentoAberto();

      if (!accepted) {
        if (command->checkResult == ProtocolStatus::CouponOpen) {
          if (lastOfSection) return true;
          continue;
        }
        AbandonSection(kLogRefused, state->coo);
        return true;
      }

      bool endReached;
      bool inSelection;
      if (byCoo) {
        endReached = UserWord(*state) > user || state->coo > cooTo;
        // The COOs of another user are other documents: a search for a user
        // the journal does not hold ends in a section of an earlier one.
        inSelection = InCooRange(state->coo, cooFrom, cooTo) && UserWord(*state) == user;
      } else {
        endReached = beginsAfterRange;
        inSelection = documentSelected;
      }

      if (endReached) {
        // Section times only grow: a command dated after the selection while
        // the next section still begins inside it carries a damaged date.
        if (!byCoo && NextSectionBeginsBy(to)) {
          AbandonSection(kLogRefused, state->coo);
          return true;
        }
        LogErro(kLogEndOfSelection);
        return false;
      }
      if (inSelection) {
        if (recoveryMark && restoreAllowed) {
          recoveryMark = false;
          if (!RestoreData(state)) return false;
        }
        state->SetInstanceType(kInstancePrintingReplay);
        if (Filter(command.get(), state) && !Output(command.get(), state)) {
          AbandonSection(kLogPrintFailed, state->coo);
          return true;
        }
      }
      if (observer_ != nullptr) observer_->CommandDone(*command, *state, inSelection);
      if (lastOfSection) return true;
      continue;
    }

    switch (status) {
      case LoggerStatus::EndOfData:
        LogErro(kLogEndOfData);
        return false;
      case LoggerStatus::EndMarker: {
        // The next section starts in the sector after the end marker's; a
        // search that has to go further passed a section hidden by damage.
        const std::uint32_t endSector = cartridge.Reader().GetSectorNumber();
        NextSection();
        NoteSkippedSection(endSector, state->coo);
        return true;
      }
      case LoggerStatus::DefectiveSector:
        AbandonSection(kLogSectorCrc);
        return true;
      case LoggerStatus::InvalidRecord:
        AbandonSection(kLogBadToken);
        return true;
      case LoggerStatus::BadDescription:
      case LoggerStatus::BadPackage:
      case LoggerStatus::BadText:
        AbandonSection(kLogBadData);
        return true;
      default:
        AbandonSection(kLogUnknown);
        return true;
    }
  }
}

}  // namespace teskmfd
