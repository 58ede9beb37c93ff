// Journal cartridge initialisation, code 86: a new journal cartridge is
// bound to the printer.
//
// The work is done by the check.  It needs the fiscal logic's own view of
// the journal: the cartridge (for its status, serial number and
// information area) and the writer of a new journal section.  The check
// takes both from Fiscal::logger(); InicializaMFD takes them as arguments so
// that it runs against whatever cartridge it is given.
#pragma once

#include <cstdint>

#include "common/journal_status.h"
#include "fiscal/fiscal_data.h"
#include "journal/fiscal_command.h"
#include "storage/cartridge.h"

namespace teskmfd {

// Starts a new journal section that saves `state`.
using SectionStarter = SectionStoreStatus (*)(FiscalData& state, FiscalCommand& command,
                                              bool closeCurrent);

// The initialisation, after the attribute check, against `cartridge` (nullptr: no cartridge, NoDevice),
// with `memoryStatus` the fiscal memory status just read (MemoriaFiscal::Init)
// and `startSection` the section writer (nullptr: none, nothing is written).
// Sets FiscalData::cS(), FiscalData::mFS() and mfdSerialNumber on the way; writes
// the journal serial number cell of the fiscal memory; prints the success
// line unless the replay is silent.  Returns the check's status.
ProtocolStatus InicializaMFD(FiscalData& state, FiscalCommand& command, MFD* cartridge,
                             FiscalMemoryStatus memoryStatus, SectionStarter startSection);

}  // namespace teskmfd
