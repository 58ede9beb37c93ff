// The printer's real-time clock, emulated.
//
// Nothing here reads the host clock: the clock shows an emulated time that
// the code running a command sets before the command runs, so every document
// reproduces the same way on every run.
//
//   - The journal writer, playing a printer, sets the command's start time.
//   - The replay sets the start time of each replayed command, or its end time
//     when the start time is 0 (SetEmulatedTimeForCommand).
//
// ReadRTC gives that time as calendar fields (01/01/1970 00:00:00 until a
// time is set).  The fiscal logic's own attempts to set the clock (date and
// time programming, the Z reduction's clock adjustment) are SetRTC, which does
// nothing: only the command runner moves the emulated time.
//
// The emulated time is one printer's: it lives in the EmulatedClock installed
// on the calling thread (a printer context installs its own), and DdRtc's
// functions read and set that one.
#pragma once

#include "common/current_on_thread.h"
#include "common/rtc_time.h"

namespace teskmfd {

// The time a printer's clock shows; 0 (01/01/1970 00:00:00) until set.
class EmulatedClock : public CurrentOnThread<EmulatedClock> {
 public:
  AbsoluteTimeRtc time;
};

class DdRtc {
 public:
  // The command runner's side.
  static void SetEmulatedTime(AbsoluteTimeRtc t);
  // start, or end when start is 0.
  static void SetEmulatedTimeForCommand(AbsoluteTimeRtc start, AbsoluteTimeRtc end);
  static AbsoluteTimeRtc EmulatedTime();

  // The fiscal logic's side.
  static void ReadRTC(CalendarRtc& out);
  static void SetRTC(const CalendarRtc& c);
  static void SetRTC(AbsoluteTimeRtc t);
};

}  // namespace teskmfd
