// Journal cartridge status: what MFD::GetCartridgeStatus reports, and what
// FiscalData::cS holds for the attribute checks and the cartridge commands.
//
// The flash device's own status is one of NoDevice (no cells) and Usable; the
// cartridge passes it on when it is not Usable.  The Usable values order by
// the free space left, so `status >= CartridgeStatus::Usable` tells a usable
// cartridge.
#pragma once

#include "common/status_list.h"

namespace teskmfd {

#define TESKMFD_CARTRIDGE_STATUSES(X)                                                              \
  X(NoDevice, 0)            /* no device, or a device without cells */                             \
  X(NoSerialNumber, 1)      /* no readable copy of the serial number */                            \
  X(NoCartridgeInfo, 2)     /* the serial number, but no readable cartridge information */         \
  X(Usable, 3)                                                                                     \
  X(UsableLowSpace, 4)      /* free space below 1/33 of the device */                              \
  X(UsableVeryLowSpace, 5)  /* free space below 8192 cells */                                      \
  X(UsableNearlyFull, 6)    /* free space below 4096 cells */

TESKMFD_DEFINE_STATUS_LIST(CartridgeStatus, std::uint16_t, TESKMFD_CARTRIDGE_STATUSES)

}  // namespace teskmfd
