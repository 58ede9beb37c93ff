// One protocol command on its way through the fiscal logic.
#include "journal/fiscal_command.h"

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

}  // namespace teskmfd
