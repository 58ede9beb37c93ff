#include "device/dd_rtc.h"

namespace teskmfd {

void DdRtc::SetEmulatedTime(AbsoluteTimeRtc t) { EmulatedClock::Current().time = t; }

void DdRtc::SetEmulatedTimeForCommand(AbsoluteTimeRtc start, AbsoluteTimeRtc end) {
  EmulatedClock::Current().time = start != 0 ? start : end;
}

AbsoluteTimeRtc DdRtc::EmulatedTime() { return EmulatedClock::Current().time; }

void DdRtc::ReadRTC(CalendarRtc& out) { out = EmulatedClock::Current().time; }

void DdRtc::SetRTC(const CalendarRtc&) {}
void DdRtc::SetRTC(AbsoluteTimeRtc) {}

}  // namespace teskmfd
