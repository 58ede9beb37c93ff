// Fiscal memory status: what FiscalData::mFS holds, the status of the last
// fiscal memory operation.
//
// MemoriaFiscal::GetStatus (and Init) gives Uninitialised, NoCartridgeSerial,
// Operational, Full or NoUser; a cell write gives Operational (written), Full
// (written, and the main area is now full) or WriteFailed, and the printer
// keeps that result in mFS as well.
#pragma once

#include "common/status_list.h"

namespace teskmfd {

#define TESKMFD_FISCAL_MEMORY_STATUSES(X)                                                          \
  X(Uninitialised, 0)      /* no valid initial cell: no printer identification */                  \
  X(NoCartridgeSerial, 1)  /* no valid journal cartridge serial number cell */                     \
  X(Operational, 2)                                                                                \
  X(Full, 3)               /* the main area is full */                                             \
  X(WriteFailed, 4)                                                                                \
  X(NoUser, 7)             /* the last CNPJ/IE cell is missing or invalid: no user programmed */

TESKMFD_DEFINE_STATUS_LIST(FiscalMemoryStatus, std::uint16_t, TESKMFD_FISCAL_MEMORY_STATUSES)

}  // namespace teskmfd
