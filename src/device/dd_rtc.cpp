#include "device/dd_rtc.h"

namespace teskmfd {

AbsoluteTimeRtc DdRtc::s_emulatedTime;

void DdRtc::SetEmulatedTime(AbsoluteTimeRtc t) { s_emulatedTime = t; }

void DdRtc::SetEmulatedTimeForCommand(AbsoluteTimeRtc start, AbsoluteTimeRtc end) {
  s_emulatedTime = start != 0 ? start : end;
}

AbsoluteTimeRtc DdRtc::EmulatedTime() { return s_emulatedTime; }

void DdRtc::ReadRTC(CalendarRtc& out) { out = s_emulatedTime; }

void DdRtc::SetRTC(const CalendarRtc&) {}
void DdRtc::SetRTC(AbsoluteTimeRtc) {}

}  // namespace teskmfd
