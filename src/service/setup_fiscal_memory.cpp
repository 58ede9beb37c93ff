// Fiscal memory writes of the setup and intervention commands (see the
// header): the printer's write bookkeeping and the replay's index restore.
#include "service/setup_fiscal_memory.h"

#include <cstring>

namespace teskmfd {

MfStamp StampForMF(const FiscalData& state, const FiscalCommand& command) {
  MfStamp stamp;
  stamp.crz = state.crz;
  stamp.time = command.startTime;
  stamp.summerTime = state.SummerTimeMark();
  return stamp;
}

void RecordMFWrite(FiscalData& state, FiscalCommand& command, int result) {
  if (!state.RunsInPrinter()) {
    state.RestoreIndexMF(command);
    return;
  }
  state.mfWriteFailed = result == kMfWriteFailed ? 1 : 0;
  static_assert(sizeof(state.mfIndex) == sizeof(MfData));
  std::memcpy(static_cast<void*>(state.mfIndex), &memoriaFiscal().mfData, sizeof(MfData));
  state.SaveIndexMF(command);
}

}  // namespace teskmfd
