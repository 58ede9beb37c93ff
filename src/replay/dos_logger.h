// The replay manager.
//
// CDosLogger replays one selection of the journal: it finds the section in
// which the selection begins, restores the fiscal state saved at that
// section's start and replays the section's commands in order.  Every
// command runs its Check and Fiscal stages, so that the state stays right;
// the commands inside the selection also run their Print stage, which writes
// the documents through the printer emulation.  After a section, or after
// damage, the replay resumes at the next section with its own saved state,
// until the selection is exhausted or the journal ends.
//
// Selections:
//   by COO    the documents of the selected user whose COO lies in
//             [cooFrom, cooTo]; the replay ends when the state's user passes
//             the selected one or its COO passes cooTo;
//   by date   the documents that begin at a moment in [from, to].  A
//             document is selected, or not, as a whole by the moment of the
//             command that begins it (a command met while no document is
//             open); the commands met while it is open follow it, whatever
//             their own times, and the replay ends at the first document
//             that begins after `to`.  A command's moment is its start time,
//             else its end time, else the last time the journal recorded
//             before it (item records carry no time of their own).  A
//             document a section's saved state holds open is placed by its
//             opening time, or, when the state lacks it, by the section's.
//
// Recovery events go to the replay's log (the tool's is the file
// "TeskMFD.log" in the current directory): Windows-1252 text with CR LF line
// ends, created at each replay with the line "Recuperação dos dados da MFD"
// and an empty line, each event appended as its text and two empty lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/rtc_time.h"
#include "replay/parent_logger.h"
#include "storage/section_header.h"
#include "teskmfd/damage_kind.h"

namespace teskmfd {

class FiscalData;
struct FiscalCommand;

// ---- log --------------------------------------------------------------------------

// Where a replay's log goes (the tool's is a file, teskmfd::FileLogSink).
// The replay hands over whole texts, their line feeds already written as
// CR LF.
class CReplayLog {
 public:
  virtual ~CReplayLog() = default;
  // The log starts afresh with `bytes` (its title).
  virtual void Create(const char* bytes, std::size_t n) = 0;
  // One event appended.
  virtual void Append(const char* bytes, std::size_t n) = 0;
};

// The log kept in `text`.
class CMemoryReplayLog final : public CReplayLog {
 public:
  void Create(const char* bytes, std::size_t n) override { text.assign(bytes, n); }
  void Append(const char* bytes, std::size_t n) override { text.append(bytes, n); }
  std::string text;
};

// ---- watching a replay ------------------------------------------------------------

// Told where each replayed section begins and ends and of every command the
// replay ran, with the state the command left.  An observer prints nothing
// and changes nothing: the replay prints and logs the same with one or
// without.  With the header and footer of every document (fiscal/
// frame_observer.h) it is all the document index needs.
class ReplayObserver {
 public:
  virtual ~ReplayObserver() = default;
  // A section's saved state was restored and passed its CRC; its commands
  // follow.  `sector` is the section's first sector.
  virtual void SectionStart(std::uint32_t sector, const FiscalData& state) = 0;
  // An accepted command ran its Check and Fiscal stages, and its Print stage
  // when `printed` (the command lies in the selection).
  virtual void CommandDone(const FiscalCommand& command, const FiscalData& state,
                           bool printed) = 0;
  // The replay left the section SectionStart announced: at its end, at the end
  // of the selection or of the data, or, `abandoned`, because of damage (the
  // rest of the section is not replayed).
  virtual void SectionEnd(const FiscalData& state, bool abandoned) = 0;
};

// ---- replay manager -------------------------------------------------------------

class CDosLogger : public CParentLogger {
 public:
  // How a replay of a selection ended.
  enum class End : std::uint8_t {
    kNotRun,          // no selection was replayed
    kNothingFound,    // no section to start from (logged as the end of the data)
    kEndOfSelection,  // a document past the selection: "Fim da emissão ..."
    kEndOfData,       // the written journal ended: "Fim dos dados ..."
  };
  // Damage met, as logged; the kinds are the public interface's.
  struct DamageEvent {
    DamageKind kind;
    long sector;  // the reader's sector when it was met, as logged
    // The working state's COO when it was met: the last one replayed before
    // a hidden section or a section whose saved state is unusable.
    unsigned long coo = 0;
    // A document was open then: its rest was not replayed.
    bool documentCut = false;
    // The COO in the header of the section the replay went on with, once
    // read (never for a mistyped sector, whose data were replayed).
    bool resumed = false;
    unsigned long nextCoo = 0;
  };
  // What the replay met.
  struct Outcome {
    End end = End::kNotRun;
    unsigned sectionsReplayed = 0;  // sections whose saved state was restored and replayed
    std::vector<DamageEvent> damage;
    // The working state's COO and user word when the replay ended.
    unsigned long lastCoo = 0;
    unsigned lastUser = 0;
  };

  CDosLogger() = default;
  ~CDosLogger() override = default;

  // The whole journal: every moment from 01/01/1970 00:00:00 to 31/12/2099
  // 23:59:58.
  void Manager() override;
  void Manager(unsigned char user, unsigned long cooFrom, unsigned long cooTo) override;
  void Manager(AbsoluteTimeRtc from, AbsoluteTimeRtc to) override;
  // Nothing to restore: true.
  bool RestoreData(FiscalData* state) override;
  // Runs the command's Print handler and returns its result.
  bool Output(FiscalCommand* command, FiscalData* state) override;

  // The replay of one selection (see the top of this file).  When the
  // search finds no section to start from, the log only says that the data
  // end.
  void CommonManager(bool byCoo, unsigned char user, unsigned long cooFrom,
                     unsigned long cooTo, AbsoluteTimeRtc from, AbsoluteTimeRtc to);
  // Replays the commands of the section the decoder stands in; true to go on
  // with the next section, false when the replay is over.
  bool RunSection(FiscalData* state, bool byCoo, unsigned char user, unsigned long cooFrom,
                  unsigned long cooTo, AbsoluteTimeRtc from, AbsoluteTimeRtc to,
                  bool restoreAllowed);
  // Passes every command.
  bool Filter(FiscalCommand* command, FiscalData* state);

  // Where the log goes; null (the default) writes none.  The log must
  // outlive the replay.
  void SetLog(CReplayLog* log) { log_ = log; }
  // Who watches the replay; null (the default) is nobody.  It must outlive
  // the replay.
  void SetObserver(ReplayObserver* observer) { observer_ = observer; }
  // Creates the log with its title line and an empty line.
  void CreateReplayLog();
  // Appends one event: the text and two empty lines.
  void LogErro(const char* text);
  // What the replay of this manager (one Manager call) met.
  const Outcome& LastOutcome() const { return outcome_; }

  // Set when a section was abandoned or the printer changed between
  // sections; cleared when the next printed document calls RestoreData.
  bool RecoveryMark() const { return recoveryMark; }

  // The end of the selection used by Manager(): 0 plus 4102444798 seconds.
  static AbsoluteTimeRtc WholeJournalEnd();

 private:
  // Moves the reader to the next section start; remembers when there is none,
  // so that the replay stops instead of reading the same place again.
  void NextSection();
  // Logs a text with "%ld" for the reader's sector number, then leaves the
  // section: next section and recovery mark.
  void AbandonSection(const char* format);
  void AbandonSection(const char* format, unsigned long coo);
  // Ends the line controls of a document the replay leaves unfinished.
  static void CutDocument();
  long ReaderSector();

  // Damage met between sections.  A sector read on whose type byte is not a
  // continuation's: logged.  After an end marker in `endSector`, a next
  // section found further on than the sector after it (or none found while
  // that sector is written): the section there is hidden, logged with the
  // next header's COO once that is read (at once when there is none).  The
  // journal's first sections hidden before the one the search found, when
  // the selection begins before it: noted for the same entry.
  void LogMistypedSector();
  void LogHiddenSection(unsigned long coo, unsigned long nextCoo);
  void NoteSkippedSection(std::uint32_t endSector, unsigned long coo);
  void NoteHiddenFirstSections(bool byCoo, unsigned char user, unsigned long cooFrom,
                               AbsoluteTimeRtc from, unsigned long& foundCoo);
  static bool BeginsBefore(const SectionHeader& header, bool byCoo, unsigned char user,
                           unsigned long cooFrom, AbsoluteTimeRtc from);
  // Whether a section whose header reads follows the reader's (section
  // starts that do not read are passed over) and that header's time is not
  // later than `to`.
  bool NextSectionBeginsBy(AbsoluteTimeRtc to);

  bool recoveryMark = true;
  bool noNextSection = false;
  // The first sector of a section found hidden, until it is logged.
  std::uint32_t hiddenSector = CMFDSector::kNoSector;
  // The COO of the last command replayed (of the last state restored before
  // any): where documents went missing when a section is left.
  unsigned long replayedCoo_ = 0;
  bool documentOpen_ = false;
  // The damage events before this index know the section the replay went on
  // with.
  std::size_t damageResumed_ = 0;
  CReplayLog* log_ = nullptr;
  ReplayObserver* observer_ = nullptr;
  // The first sector of the section being replayed, and whether damage made
  // the replay leave it.
  std::uint32_t sectionSector_ = 0;
  bool sectionAbandoned_ = false;
  Outcome outcome_;
};

}  // namespace teskmfd
