// The fiscal state together with every command handler.
//
// FiscalData adds behaviour only: the stored record is FiscalState, and a
// journal section restores it byte for byte, so FiscalData must not add a
// single data member.  The handlers are members so that the command table
// can bind them by member-function pointer.
#pragma once

#include <cstdint>

#include "fiscal/command_table.h"
#include "fiscal/fiscal_command.h"
#include "fiscal/fiscal_state.h"

namespace teskmfd {

class FiscalData : public FiscalState {
 public:
  // The command table, indexed by entry number (see command_table.h).
  static const FunctionTable functions;

  // True unless a replay runs the logic (instance types 1 and 2); any other
  // value counts as the printer itself.
  bool RunsInPrinter() const {
    const unsigned t = instanceType;
    return t != kInstanceSilentReplay && t != kInstancePrintingReplay;
  }

  // Fiscal memory index trailer.  SaveIndexMF appends a copy of mfIndex at
  // buffer[length] and adds 22 to length; false, with the command untouched,
  // when the trailer does not fit.  RestoreIndexMF copies the command's last
  // 22 bytes back into mfIndex; false, with mfIndex untouched, when length
  // cannot hold a trailer.
  bool SaveIndexMF(FiscalCommand& command) const;
  bool RestoreIndexMF(FiscalCommand& command);

  // ---- Generic handlers -------------------------------------------------

  // The attribute-word check of the command's entry; 0 when nothing
  // refuses, always 0 outside the printer.
  std::uint16_t CheckDefault(FiscalCommand& command);
  // CheckDefault for an explicit attribute word.
  std::uint16_t CheckAttributes(std::uint32_t attributes, FiscalCommand& command);

  std::uint16_t CheckNothing(FiscalCommand& command);         // 0
  std::uint16_t CheckCmdInexistente(FiscalCommand& command);  // 1
  bool FiscalNothing(FiscalCommand& command);                 // true, no effect
  bool PrintNothing(FiscalCommand& command);                  // true, prints nothing

  // ---- Command handlers -------------------------------------------------
  // Each family declares its Check/Fiscal/Print members here and binds them
  // in command_table.cpp in place of the entry's PENDING names.
};

static_assert(sizeof(FiscalData) == sizeof(FiscalState),
              "FiscalData must not add data to the stored record");

}  // namespace teskmfd
