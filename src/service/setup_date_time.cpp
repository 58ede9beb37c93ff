// Date and time programming (code 2, and 186 when the printer generates it)
// and the summer-time toggle the journal records for it (191).
//
// Parameters of 2 and 186: bytes 2-13 DDMMAAhhmmss (year 2000 + AA), byte 14
// the summer-time flag (odd: summer time).  The check takes the programmed
// time as the command's start time.  The journal records a programming as
// command 191, and only when the summer-time mark changed, so a replay meets
// 2 and 186 only in journals that hold them.
//
// The printer clock is the emulated one: whoever runs a command sets it, and
// the fiscal logic's own setting (DdRtc::SetRTC) changes nothing.
#include "device/dd_rtc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

const char* Param(const FiscalCommand& command, unsigned at) {
  return reinterpret_cast<const char*>(command.buffer + at);
}

// The calendar time of bytes 2-13 (checked to be digits).
CalendarRtc ProgrammedTime(const FiscalCommand& command) {
  CalendarRtc c;
  c.day = Ascii2Byte(Param(command, 2));
  c.month = Ascii2Byte(Param(command, 4));
  c.year = static_cast<std::uint16_t>(2000 + Ascii2Byte(Param(command, 6)));
  c.hours = Ascii2Byte(Param(command, 8));
  c.minutes = Ascii2Byte(Param(command, 10));
  c.seconds = Ascii2Byte(Param(command, 12));
  return c;
}

char ToggledMark(char mark) { return mark == 'V' ? ' ' : 'V'; }

}  // namespace

ProtocolStatus FiscalData::CheckPrgDataEHora(FiscalCommand& command) {
  if (command.length != 15) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Param(command, 2), 12)) return ProtocolStatus::NotDigits;
  // With a cartridge without its information area the attributes are not
  // checked and an earlier date is accepted.
  const bool settingUp = cS() == CartridgeStatus::NoCartridgeInfo;
  if (!settingUp) {
    if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  }
  const CalendarRtc c = ProgrammedTime(command);
  AbsoluteTimeRtc t;
  t = c;
  switch (CheckValidData(c)) {
    case DateCheck::Invalid: return ProtocolStatus::InvalidDateTime;
    case DateCheck::BeforeLastRecorded:
      if (!settingUp) return ProtocolStatus::DateNotAfterLast;
      break;
    default:
      if (t == lastRecordedTime) return ProtocolStatus::DateNotAfterLast;
      break;
  }
  command.startTime = t;
  return ProtocolStatus::Accepted;
}

ProtocolStatus FiscalData::CheckPrgDataEHoraInterno(FiscalCommand& command) {
  if (command.length != 15) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Param(command, 2), 12)) return ProtocolStatus::NotDigits;
  const CalendarRtc c = ProgrammedTime(command);
  if (CheckValidData(c) != DateCheck::Valid) return ProtocolStatus::InvalidDateTime;
  AbsoluteTimeRtc t;
  t = c;
  command.startTime = t;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalPrgDataEHora(FiscalCommand& command) {
  DdRtc::SetRTC(command.startTime);
  // Compared as printed, so a mark of 0 and ' ' are the same.
  const char before = SummerTimeMark();
  summerTimeMark = command.length > 14 && (command.buffer[14] & 1) != 0 ? 'V' : ' ';
  pass()[0] = SummerTimeMark() == before ? 1 : 0;
  return true;
}

bool FiscalData::PrintPrgDataEHora(FiscalCommand&) {
  CalendarRtc now;
  DdRtc::ReadRTC(now);
  char date[20];
  now.DateTime(date);
  printf(FI_msgDataEHora, date, SummerTimeMark());
  return true;
}

bool FiscalData::FiscalAtualizaHorarioDeVeraoInterno(FiscalCommand&) {
  summerTimeMark = ToggledMark(summerTimeMark);
  return true;
}

}  // namespace teskmfd
