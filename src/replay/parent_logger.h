// Journal access and command dispatch shared by the replay managers.
//
// CParentLogger is the journal (MFDInterface: the cartridge and the journal
// writer) plus the decoder of the section being replayed.  Its virtual
// operations, in slot order, are the replay's entries and hooks; CDosLogger
// (dos_logger.h) implements them.
#pragma once

#include <cstdint>

#include "common/cartridge_status.h"
#include "common/rtc_time.h"
#include "journal/mfd_interface.h"
#include "storage/dump_source.h"

namespace teskmfd {

class CLoggerDecompress;
class FiscalData;
struct FiscalCommand;

class CParentLogger : public MFDInterface {
 public:
  CParentLogger() = default;

  // Points the journal writer at this object's cartridge and opens the
  // cells of the journal dump of `source` as the cartridge; the source is
  // kept, the fiscal memory is read from it.  A dump that cannot be opened
  // prints kDumpOpenErrorText into the document.  Returns the cartridge
  // status.
  CartridgeStatus Init(const DumpSource& source);
  // The same over the journal file `fileName`.
  CartridgeStatus Init(const char* fileName);
  // The dump the fiscal memory is read from, for a cartridge opened on a
  // device of the caller's (cartridge.InitWithDevice).
  void SetSource(const DumpSource& source) { source_ = source; }
  const DumpSource& Source() const { return source_; }

  // Check and Fiscal stages of one command and the consistency check that
  // follows them; false when the command selects no entry, its Check refuses
  // or the state is no longer consistent.
  bool InterpretCommand(FiscalCommand& command, FiscalData& state);

  // ---- what a replay manager provides -----------------------------------
  // Replays the whole journal.
  virtual void Manager() = 0;
  // Replays the COO range [cooFrom, cooTo] of one user.
  virtual void Manager(unsigned char user, unsigned long cooFrom, unsigned long cooTo) = 0;
  // Replays the commands of the moments [from, to].
  virtual void Manager(AbsoluteTimeRtc from, AbsoluteTimeRtc to) = 0;
  // Called before the first document printed after a recovery.
  virtual bool RestoreData(FiscalData* state) = 0;
  // A replay manager is destroyed through this class.
  virtual ~CParentLogger();
  // The Print stage of one command.
  virtual bool Output(FiscalCommand* command, FiscalData* state) = 0;

  CLoggerDecompress* Decoder() const { return decoder; }

 protected:
  // The decoder of the section being replayed; null between sections.
  CLoggerDecompress* decoder = nullptr;
  DumpSource source_;
};

}  // namespace teskmfd
