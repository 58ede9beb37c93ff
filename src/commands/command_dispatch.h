// Running one command through the command table.
//
// The replay manager calls DispatchCommand for every decoded command (Check,
// then Fiscal) and, for the commands inside the selection, OutputCommand
// (Print).  Both select the entry the same way (SelectEntry).
#pragma once

#include "fiscal/command_table.h"
#include "journal/fiscal_command.h"

namespace teskmfd {

class FiscalData;

// Runs the entry's Check and, when it accepts (Accepted or
// AcceptedWithDateWarning), its Fiscal handler; returns whether the state is
// still consistent afterwards.
//  - code 208 or above: false; nothing runs and checkResult is untouched;
//  - code 62 with a sub-code outside '0'..'_': checkResult WrongLength, false;
//  - otherwise checkResult is the Check status; a refusal returns false
//    without running the Fiscal handler;
//  - the Fiscal handler is that of the entry the command selects after its
//    Check, which may have converted it into an internal command;
//  - after the Fiscal handler (whose own result is not used), the result is
//    the state's consistency check, FiscalData::CheckCmos(false).
bool DispatchCommand(FiscalCommand& command, FiscalData& data,
                     const FunctionTable& table);
bool DispatchCommand(FiscalCommand& command, FiscalData& data);

// Runs the Print handler of the entry DispatchCommand selects and returns
// its result; false when the command selects no entry.
bool OutputCommand(FiscalCommand& command, FiscalData& data, const FunctionTable& table);
bool OutputCommand(FiscalCommand& command, FiscalData& data);

}  // namespace teskmfd
