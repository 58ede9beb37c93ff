// Statuses of the journal's sector cursor (CMFDSector).
//
// A read (Read, ReadSlotBySlot, ResyncRead) ends with a SectorReadStatus; a
// section move (SetReadSection, JumpNextSection, JumpPreviousSection) with a
// SectionMoveStatus, whose values are those of a read that stops at a
// section start (SectionStart) or at the end of the written data
// (EndOfData); opening, closing and writing a sector with a
// SectorWriteStatus.
#pragma once

#include "common/status_list.h"

namespace teskmfd {

#define TESKMFD_SECTOR_READ_STATUSES(X)                                                            \
  X(Done, 0)             /* the bytes were read (ResyncRead: the next record is there) */          \
  /* an erased cell or sector that ends the written journal, or no further sector */               \
  X(EndOfData, 2)                                                                                  \
  /* a sector whose CRC fails while a later one is written, or an erased cell or sector */         \
  /* with written data after it */                                                                 \
  X(DefectiveSector, 3)                                                                            \
  X(SectionStart, 4)     /* the read ran into the first sector of the next section */

TESKMFD_DEFINE_STATUS_LIST(SectorReadStatus, std::uint16_t, TESKMFD_SECTOR_READ_STATUSES)

#define TESKMFD_SECTION_MOVE_STATUSES(X)                                                           \
  X(NoSection, 2)        /* no section start that way: the journal ends, or a cartridge area */    \
  X(SectionFound, 4)     /* the read position stands at the start of a section */

TESKMFD_DEFINE_STATUS_LIST(SectionMoveStatus, std::uint16_t, TESKMFD_SECTION_MOVE_STATUSES)

static_assert(Wire(SectionMoveStatus::NoSection) == Wire(SectorReadStatus::EndOfData));
static_assert(Wire(SectionMoveStatus::SectionFound) == Wire(SectorReadStatus::SectionStart));

#define TESKMFD_SECTOR_WRITE_STATUSES(X)                                                           \
  X(Written, 0)                                                                                    \
  /* the device refused the cells, the sector is not erased (Open) or already closed (Close), */   \
  /* or the record does not fit the device */                                                      \
  X(WriteFailed, 1)

TESKMFD_DEFINE_STATUS_LIST(SectorWriteStatus, std::uint16_t, TESKMFD_SECTOR_WRITE_STATUSES)

}  // namespace teskmfd
