// Fiscal memory writes of the setup and intervention commands.
//
// Inside the printer a handler that changes the fiscal memory writes its cell
// (MemoriaFiscal) and then appends the memory's index to the command as the
// 22-byte trailer, so that the journal records where the memory stood.  A
// replay writes nothing: it takes the index back from that trailer.
#pragma once

#include "fiscal/fiscal_data.h"
#include "fiscalmem/fiscal_memory.h"
#include "journal/fiscal_command.h"

namespace teskmfd {

// Header values of a cell written now: the state's CRZ, the command's start
// time and the printed summer-time mark.
MfStamp StampForMF(const FiscalData& state, const FiscalCommand& command);

// Inside the printer: records whether the write that gave `result` failed
// (mfWriteFailed), copies the memory's index into mfIndex and appends it to
// the command.  In a replay: restores mfIndex from the command's trailer
// (`result` is not used).
void RecordMFWrite(FiscalData& state, FiscalCommand& command, int result);

}  // namespace teskmfd
