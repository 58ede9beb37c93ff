// A printer played from a script, writing its journal.
//
// PrinterSession is the printer side of the journal format: it runs the
// statements of a journal script (journal_script.h) as the printer ran its
// commands, and builds the journal dump the printer's cartridge would hold:
// the fiscal memory image followed by the journal cells.
//
// Power-up happens at the first command: the fiscal memory receives the
// printer identification (the three initial cells) and the firmware version
// cell, stamped with the first command's start, and the cartridge's serial
// number cell, stamped with the clock of the `cartridge` line when a `clock`
// line came before it (the cartridge was installed then), else with the
// first command's start too; the cartridge (of `cells=N` cells, or as large
// as a dump can describe) receives its
// serial number and information areas; the fiscal state is a new printer's
// (cleared, with the identification and index read back from the fiscal
// memory); and the journal's first section is started with that state, as
// the printer does when a cartridge is initialised.
//
// Each command runs as inside the printer (instance type 0): Check (the
// attribute word enforced), Fiscal (whose handlers write the fiscal memory
// cells of their commands and append the index trailer), the consistency
// check, Print and the journal logging.  A command lasts `step` seconds:
// the emulated clock shows its start time through Check and Fiscal and its
// end time (start + step) from the Print stage on, so the footer prints, and
// the command records, the end; the clock then stands at that end.  Print always runs, because the printer's
// print stage also changes the state (the Z reduction clears the day there,
// the footer stops the document timing); where its lines go is up to the
// caller: the document of the printer context (textFile(), see
// print/text_file.h).  A refused command is not logged;
// a refusal because the cartridge is full (status 47) stops the session.  A
// journal print request (99) is followed by the print itself, the internal
// command 187 (190 with a full cartridge, see journal_print.h).
//
// The journal stays in memory, or, with StreamDumpTo, goes into the dump file
// as the cartridge fills (storage/flash_stream.h): a session of any length
// needs only a few sectors of memory.
//
// A session plays in the printer context that is installed on the thread
// that creates it, and installs that context again around each of its
// calls: its fiscal memory, its Fiscal::logger (whose cartridge is bound to
// this session's device), its FiscalState values, its clock and its
// printer emulation are the session's.  One session per context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/protocol_status.h"
#include "common/rtc_time.h"
#include "writer/journal_print.h"
#include "writer/journal_script.h"

namespace teskmfd {

class CFlashStream;
class FiscalData;
class PrinterContext;
struct FiscalCommand;

// What went wrong with one command of the script.
struct CommandTrouble {
  enum Kind : std::uint8_t {
    kRefused,       // its Check refused it: not executed, not logged
    kInconsistent,  // executed, but the state failed its consistency check
    kNotLogged,     // executed, but the journal could not take it
    kCartridgeFull, // refused because the journal cartridge is full (status
                    // 47): the session stops there
  };
  unsigned line = 0;
  std::uint8_t code = 0;
  ProtocolStatus status = ProtocolStatus::Accepted;  // the Check status
  Kind kind = kRefused;
};

class PrinterSession {
 public:
  PrinterSession();
  ~PrinterSession();
  PrinterSession(const PrinterSession&) = delete;
  PrinterSession& operator=(const PrinterSession&) = delete;

  // The journal goes to the dump file `fileName` (created, or truncated) as
  // the cartridge fills, instead of staying in memory; Save completes it.
  // Called before the first command; false when the file cannot be created.
  bool StreamDumpTo(const char* fileName);
  // The dump holds `cells` erased cells after the used ones (within the
  // cartridge), as the rest of a real cartridge would be.
  void SetErasedTail(std::uint64_t cells) { erasedTail_ = cells; }

  // Plays one statement of a script whose statements passed the whole-script
  // rules (ParseScript, ScriptFile).  Nothing happens once Stopped.
  void Play(const ScriptStatement& statement);
  // Plays a whole parsed script, then Finish.
  void PlayAll(const std::vector<ScriptStatement>& statements);
  // Writes the commands still held in the journal writer's open package (a
  // script may end in the middle of a document or after programming).
  void Finish();

  // The journal dump: the fiscal memory image, then the journal cells up to
  // the end of the last sector holding a written cell, then the erased tail.
  // Streaming, the file named in StreamDumpTo is completed (`fileName` is
  // not used); otherwise `fileName` is written.  False when the file cannot
  // be written.
  bool Save(const char* fileName);
  // The same bytes.
  std::vector<std::uint8_t> Dump() const;

  const std::vector<CommandTrouble>& Troubles() const { return troubles_; }
  // A command was refused because the cartridge is full: the rest of the
  // script is not played.
  bool Stopped() const { return stopped_; }
  bool PoweredUp() const { return poweredUp_; }
  FiscalData& State() { return *state_; }
  AbsoluteTimeRtc Clock() const { return clock_; }

 private:
  void PowerUp(AbsoluteTimeRtc now, FiscalCommand& firstCommand);
  void RunCommand(const ScriptStatement& statement);
  void PrintJournal(const FiscalCommand& request, CommandTrouble trouble);

  PrinterContext* context_;
  ScriptStatement printer_;
  ScriptStatement cartridge_;
  AbsoluteTimeRtc clock_;
  // The clock when the cartridge line was played (0: no clock yet).
  AbsoluteTimeRtc cartridgeInstalled_;
  std::uint32_t step_ = 1;
  bool poweredUp_ = false;
  bool stopped_ = false;
  bool streaming_ = false;
  int dumpFd_ = -1;  // the dump file until the cartridge device takes it
  std::uint64_t erasedTail_ = 0;
  std::unique_ptr<FiscalData> state_;
  CFlashStream* device_ = nullptr;  // owned by Fiscal::logger()'s cartridge
  std::vector<CommandTrouble> troubles_;
  JournalPrints journalPrints_;
};

}  // namespace teskmfd
