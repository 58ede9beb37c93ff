// One protocol command on its way through the fiscal logic.
#include "journal/fiscal_command.h"

#include <cstring>

#include "fiscal/fiscal_data.h"

namespace teskmfd {

void FiscalCommand::ExecutionEndTime(const CalendarRtc& now) {
  if (endTime == 0) endTime = now;
}

void FiscalCommand::ExecutionStartTime(const CalendarRtc& now) {
  startTime = now;
  endTime = 0;
}

std::uint16_t FiscalCommand::GetPowerFailInfo() const {
  const unsigned n = powerFailInfo[0];
  if (powerFailInfo[1] == n + 1 && powerFailInfo[2] == n + 2) return static_cast<std::uint16_t>(n);
  return 0;
}

void FiscalCommand::PowerFailInfo(PowerFailCmdStatus) {}

// ---- Fiscal memory index trailer ------------------------------------------

namespace {
constexpr std::size_t kIndexTrailerSize = 22;
}

bool FiscalData::SaveIndexMF(FiscalCommand& command) const {
  static_assert(sizeof(mfIndex) == kIndexTrailerSize);
  if (command.length > kCommandBufferSize - kIndexTrailerSize) return false;
  std::memcpy(command.buffer + command.length, &mfIndex, kIndexTrailerSize);
  command.length = static_cast<std::uint16_t>(command.length + kIndexTrailerSize);
  return true;
}

bool FiscalData::RestoreIndexMF(FiscalCommand& command) {
  if (command.length < kIndexTrailerSize || command.length > kCommandBufferSize) return false;
  std::memcpy(&mfIndex, command.buffer + command.length - kIndexTrailerSize, kIndexTrailerSize);
  return true;
}

}  // namespace teskmfd
