#include "device/power_fail.h"

namespace teskmfd {

void DdPowerFail::Check() {}

}  // namespace teskmfd
