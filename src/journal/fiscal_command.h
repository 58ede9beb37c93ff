// One protocol command on its way through the fiscal logic.
//
// The journal decoder fills a FiscalCommand from a logged record; the command
// table's Check, Fiscal and Print handlers then read it, and some extend it.
//
// Layout of `buffer`:
//   [0]  lead byte 0x1B (ESC)
//   [1]  command code
//   [2]  first parameter byte; for code 62 the sub-code ('0'..'_'), with the
//        parameters from [3]
// `length` counts the bytes used in `buffer`, lead byte and code included.
//
// Commands that write the fiscal memory carry, as their last 22 parameter
// bytes, a copy of the fiscal memory index (FiscalData::SaveIndexMF and
// FiscalData::RestoreIndexMF).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/protocol_status.h"
#include "common/rtc_time.h"

namespace teskmfd {

inline constexpr std::size_t kCommandBufferSize = 1024;
inline constexpr std::uint8_t kCommandLeadByte = 0x1B;

// The printer's power-fail bookkeeping around a command.  The replay has no
// power supply to watch: no value is named and PowerFailInfo ignores it.
enum PowerFailCmdStatus : std::uint8_t {};

struct FiscalCommand {
  std::uint16_t length;             // bytes used in buffer, at most 1024
  AbsoluteTimeRtc startTime;        // when the command began to execute
  AbsoluteTimeRtc endTime;          // when it ended; 0 = not set
  std::uint8_t buffer[kCommandBufferSize];
  std::uint8_t outputFlag;          // cleared by the readings sent to the serial port
  ProtocolStatus checkResult;       // status returned by the Check handler
  std::uint16_t powerFailInfo[3];   // n, n + 1, n + 2 when a marker is present

  std::uint8_t Code() const { return buffer[1]; }

  // Sets endTime from `now` unless the command already carries one, so a
  // replayed command keeps the end time its journal record gave.
  void ExecutionEndTime(const CalendarRtc& now);
  // Sets startTime from `now` and clears endTime.
  void ExecutionStartTime(const CalendarRtc& now);

  // The power-fail marker's value n when the three words hold n, n + 1,
  // n + 2; otherwise 0 (no marker).
  std::uint16_t GetPowerFailInfo() const;
  void PowerFailInfo(PowerFailCmdStatus status);
};

}  // namespace teskmfd
