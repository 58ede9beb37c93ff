// The printer's power-fail check.
//
// A replay has no power supply to watch: the check does nothing, and a
// command never sees a power failure from it.  Power failures that the printer
// logged reach the replay as their own journal records instead.
#pragma once

namespace teskmfd {

class DdPowerFail {
 public:
  // Does nothing.
  static void Check();
};

}  // namespace teskmfd
