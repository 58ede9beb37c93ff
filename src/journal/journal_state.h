// The fiscal state as the journal codes it.
//
// The journal stores the fiscal state whole at every section start and codes
// the times of the section's records against the state's last recorded
// time, but it does not know the state's layout: the fiscal layer hands it
// this view of its state (FiscalState::Journal()).  The pointers reach into
// the state itself, so what the journal changes (the last recorded time, and
// the checksum while a section start stores the record) is the state's.
//
// A section start stores `record` (kStateRecordBytes bytes) after a header of
// the state's COO, the command's start time and the user: it sets
// *lastRecordedTime to the start time, sets *checksum to the CRC-32 of the
// record's bytes from checksumFrom on, codes the record and puts the
// checksum back as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/le_int.h"
#include "common/rtc_time.h"

namespace teskmfd {

// Bytes of the stored fiscal state.
inline constexpr std::size_t kStateRecordBytes = 19483;

struct JournalState {
  std::uint8_t* record = nullptr;
  LeU32* checksum = nullptr;  // inside the record
  std::size_t checksumFrom = 0;
  AbsoluteTimeRtc* lastRecordedTime = nullptr;  // inside the record
  const LeU32* coo = nullptr;                   // the section header's COO
  const LeU16* userWord = nullptr;              // its low byte is the header's user
  // Totalization records carry their percentages times 10 000 (firmware
  // 01.00.02 on).
  bool scaledPercentages = false;
};

}  // namespace teskmfd
