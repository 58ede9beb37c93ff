// A printer played from a script, writing its journal.
//
// PrinterSession is the printer side of the journal format: it runs the
// statements of a journal script (journal_script.h) as the printer ran its
// commands, and builds the journal dump the printer's cartridge would hold:
// the fiscal memory image followed by the journal cells.
//
// Power-up happens at the first command: the fiscal memory receives the
// printer identification (the three initial cells), the firmware version
// cell and the cartridge's serial number cell; the cartridge receives its
// serial number and information areas; the fiscal state is a new printer's
// (cleared, with the identification and index read back from the fiscal
// memory); and the journal's first section is started with that state, as
// the printer does when a cartridge is initialised.
//
// Each command runs as inside the printer (instance type 0): Check (the
// attribute word enforced), Fiscal (whose handlers write the fiscal memory
// cells of their commands and append the index trailer), the consistency
// check, Print and the journal logging.  The emulated clock
// shows the command's start time throughout; the clock then moves on by the
// command's duration (`step`).  Print always runs, because the printer's
// print stage also changes the state (the Z reduction clears the day there,
// the footer stops the document timing); where its lines go is up to the
// caller: the document of the printer context (textFile(), see
// print/text_file.h).  A refused command is not logged.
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

#include "common/rtc_time.h"
#include "writer/journal_script.h"

namespace teskmfd {

class CFlashMemory;
class FiscalData;
class PrinterContext;
struct FiscalCommand;

// What went wrong with one command of the script.
struct CommandTrouble {
  enum Kind : std::uint8_t {
    kRefused,       // its Check refused it: not executed, not logged
    kInconsistent,  // executed, but the state failed its consistency check
    kNotLogged,     // executed, but the journal could not take it
  };
  unsigned line = 0;
  std::uint8_t code = 0;
  std::uint16_t status = 0;  // the Check status
  Kind kind = kRefused;
};

class PrinterSession {
 public:
  // Journal cartridge size in cells (65536 cells, 512 KiB).
  static constexpr std::uint32_t kCartridgeCells = 2048u * 32u;

  PrinterSession();
  ~PrinterSession();
  PrinterSession(const PrinterSession&) = delete;
  PrinterSession& operator=(const PrinterSession&) = delete;

  // Plays one statement of a script that passed ParseScript.
  void Play(const ScriptStatement& statement);
  // Plays a whole parsed script, then Finish.
  void PlayAll(const std::vector<ScriptStatement>& statements);
  // Writes the commands still held in the journal writer's open package (a
  // script may end in the middle of a document or after programming).
  void Finish();

  // The journal dump: the fiscal memory image, then the journal cells up to
  // the end of the last sector holding a written cell.  False when the file
  // cannot be written.
  bool Save(const char* fileName) const;
  // The same bytes.
  std::vector<std::uint8_t> Dump() const;

  const std::vector<CommandTrouble>& Troubles() const { return troubles_; }
  bool PoweredUp() const { return poweredUp_; }
  FiscalData& State() { return *state_; }
  AbsoluteTimeRtc Clock() const { return clock_; }

 private:
  void PowerUp(AbsoluteTimeRtc now, FiscalCommand& firstCommand);
  void RunCommand(const ScriptStatement& statement);

  PrinterContext* context_;
  ScriptStatement printer_;
  ScriptStatement cartridge_;
  AbsoluteTimeRtc clock_;
  std::uint32_t step_ = 1;
  bool poweredUp_ = false;
  std::unique_ptr<FiscalData> state_;
  CFlashMemory* device_ = nullptr;  // owned by Fiscal::logger()'s cartridge
  std::vector<CommandTrouble> troubles_;
};

}  // namespace teskmfd
