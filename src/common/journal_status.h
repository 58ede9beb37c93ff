// Statuses of the journal: decoding a section (LoggerStatus), reading a
// section's header and saved state (SectionReadStatus) and starting a
// section (SectionStoreStatus).
//
// The decoder passes the statuses of the sector reader and of the text
// readers on unchanged, so LoggerStatus holds each of them under its own
// name and value (checked below); a section read passes on the sector
// reader's status of its last move to the next record.
#pragma once

#include "common/sector_status.h"
#include "common/status_list.h"
#include "common/string_queue_status.h"

namespace teskmfd {

// CLoggerDecompress: each command of a section (Retrieve), each field read.
#define TESKMFD_LOGGER_STATUSES(X)                                                                 \
  X(Done, 0)             /* a command is ready / the bits were delivered */                        \
  X(EndOfData, 2)        /* no more written data */                                                \
  X(DefectiveSector, 3)                                                                            \
  X(SectionStart, 4)     /* an item runs into the next section */                                  \
  X(MemoryExhausted, 5)                                                                            \
  X(EndMarker, 6)        /* the section's command data end */                                      \
  X(PastPackageEnd, 7)   /* a record reads past the end of its package */                          \
  X(InvalidRecord, 8)    /* bad record kind or token, unreadable field, overlong item */           \
  X(BadDescription, 9)   /* a description that does not decode */                                  \
  X(BadPackage, 10)      /* a package cannot be read or expanded */                                \
  X(BadText, 11)         /* a text that does not decode */                                         \
  X(SectionEnded, 12)    /* a command is ready, and it ended the section */

TESKMFD_DEFINE_STATUS_LIST(LoggerStatus, std::uint16_t, TESKMFD_LOGGER_STATUSES)

#define TESKMFD_ALSO_LOGGER_STATUS(name, value) \
  static_assert(Wire(LoggerStatus::name) == (value), "a status the decoder passes on: " #name);
TESKMFD_SECTOR_READ_STATUSES(TESKMFD_ALSO_LOGGER_STATUS)
TESKMFD_STRING_QUEUE_STATUSES(TESKMFD_ALSO_LOGGER_STATUS)
#undef TESKMFD_ALSO_LOGGER_STATUS

// The status a sector read, or a text read, ended with, as the decoder's.
constexpr LoggerStatus AsLoggerStatus(SectorReadStatus status) {
  return static_cast<LoggerStatus>(Wire(status));
}
constexpr LoggerStatus AsLoggerStatus(StringQueueStatus status) {
  return static_cast<LoggerStatus>(Wire(status));
}

// MFDInterface::GetSectionHeader and Retrieve.
#define TESKMFD_SECTION_READ_STATUSES(X)                                                           \
  X(Done, 0)             /* read; the next record is there */                                      \
  X(EndOfData, 2)        /* the written data end (an erased section start) */                      \
  /* not a section start, a damaged or short record, or a defective sector met after it */         \
  X(Unreadable, 3)                                                                                 \
  /* read; the next section starts right after it (a state record: an empty section) */            \
  X(SectionStart, 4)                                                                               \
  X(MemoryExhausted, 5)                                                                            \
  X(StateUndecodable, 9) /* the saved state's Huffman code does not decode */

TESKMFD_DEFINE_STATUS_LIST(SectionReadStatus, std::uint16_t, TESKMFD_SECTION_READ_STATUSES)

static_assert(Wire(SectionReadStatus::Done) == Wire(SectorReadStatus::Done));
static_assert(Wire(SectionReadStatus::EndOfData) == Wire(SectorReadStatus::EndOfData));
static_assert(Wire(SectionReadStatus::Unreadable) == Wire(SectorReadStatus::DefectiveSector));
static_assert(Wire(SectionReadStatus::SectionStart) == Wire(SectorReadStatus::SectionStart));

// The status of the sector reader's move past a section record, as the
// section read's.
constexpr SectionReadStatus AsSectionReadStatus(SectorReadStatus status) {
  return static_cast<SectionReadStatus>(Wire(status));
}

// CLoggerCompress::Store and MFDInterface::Store.
#define TESKMFD_SECTION_STORE_STATUSES(X)                                                          \
  X(Stored, 0)                                                                                     \
  /* the state does not code, or its section start or state record is not written whole */         \
  X(Failed, 1)                                                                                     \
  X(MemoryExhausted, 5)

TESKMFD_DEFINE_STATUS_LIST(SectionStoreStatus, std::uint16_t, TESKMFD_SECTION_STORE_STATUSES)

}  // namespace teskmfd
