// The journal of the fiscal logic.
//
// Fiscal::logger() is the journal through which the fiscal logic reaches the
// cartridge: the printer's own journal writer, and the object that service
// commands ask for the cartridge's status, serial number, information and
// free space.  In a replay its cartridge part is a copy of the replay
// manager's cartridge, sharing the one flash device (only the replay
// manager releases it); in the journal writer it is the cartridge being
// written.  It is the journal of the FiscalContext installed on the calling
// thread.
#pragma once

#include "journal/journal_notices.h"
#include "journal/mfd_interface.h"

namespace teskmfd::Fiscal {

MFDInterface& logger();

// Prints the texts of the journal's notices into the document, oldest
// first, and clears them (journal/journal_notices.h).
void PrintJournalNotices(JournalNotices& notices);

}  // namespace teskmfd::Fiscal
