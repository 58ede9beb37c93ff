// The fiscal memory reading (command 8, "LEITURA MEMÓRIA FISCAL").
//
// FiscalData::PrintLeituraMF prints, for a range of dates or of reduction
// numbers, what the fiscal memory held when the command ran; every walk stops
// at the state's own fiscal memory index (mfIndex), never at the image's.
// Sections, in order:
//   0  the range (dates DDMMYY, or "00" and two reduction numbers)
//   1  header, identification check, counters, restart operations (kind 3)
//   2  journal prints
//   3  users (CNPJ/IE cells) with their interventions and grand totals; the
//      first and last cell of the range and the user of the newest block
//   4  the reductions of the range, newest first, grouped by user and month
//      (month and period totals, CTotalZ)
//   5  last totals, reductions left, firmware versions, journal cartridges,
//      the grand-total coding
// The complete kinds ('I', 'R') list every reduction; the simplified ones
// ('i', 'r') print only the totals.
//
// Also the small text conversions the readings share.
#pragma once

#include <cstdint>

#include "common/money.h"
#include "common/rtc_time.h"
#include "documents/total_z.h"
#include "fiscalmem/mf_cells.h"

namespace teskmfd {

// ---- texts of the readings ----------------------------------------------------

// An amount in a Financial::ToStr mode and width.
class AmountText {
 public:
  AmountText(const Financial& v, int width, unsigned char mode = '.')
      : text_(v.ToStr(buf_, mode, width)) {}
  const char* c_str() const { return text_; }

 private:
  char buf_[64];
  const char* text_;
};

// A tax rate in hundredths of a percent as "18,00%".
class RateText {
 public:
  explicit RateText(unsigned rate) : text_(Financial(rate).ToStr(buf_, '%', 6)) {}
  const char* c_str() const { return text_; }

 private:
  char buf_[64];
  const char* text_;
};

// A time as "DD/MM/YYYY HH:MM:SS".
class DateTimeText {
 public:
  explicit DateTimeText(AbsoluteTimeRtc t) {
    CalendarRtc c;
    c = t;
    c.DateTime(buf_);
  }
  const char* c_str() const { return buf_; }

 private:
  char buf_[20];
};

// The summer-time mark stored in a cell: ' ' for 0.
inline char CellMark(std::uint8_t mark) { return mark != 0 ? static_cast<char>(mark) : ' '; }

// ---- the report's working record ------------------------------------------------

// Created zeroed for one report and dropped at its end.  The printer kept a
// copy to resume a report after a power failure; a replay always runs the
// report whole, so no copy is kept.
struct CLocalForPrintLMF {
  static constexpr unsigned kUsers = 100;
  static constexpr std::uint8_t kFinished = 255;

  std::uint8_t section;         // 0 to 5; kFinished when done
  std::uint16_t cell;           // current cell index
  std::uint16_t auxCell;        // auxiliary cell index
  std::uint16_t firstCrz, lastCrz;    // the range by reduction number
  std::uint16_t first, last;    // first and last cell of the range (0 = none yet)
  std::uint16_t userCount;      // users met so far, from 1
  std::uint16_t blockUser;      // user whose reductions are being listed
  bool byDate;                  // range by date
  CalendarRtc when;             // date of the cell under work
  SCellHeader header;
  SCelulaMFOriginal work;       // cell under work
  SCelulaMFOriginal previous;   // reduction before the one under work
  AbsoluteTimeRtc start, end;   // the range by date: 00:00:00 and 23:59:59
  std::uint8_t previousMonth;   // month and year of the previous reduction
  std::uint16_t previousYear;   // (0 = none stored)
  SNumeroSerieMFD serial;
  SVersaoFirmware version;
  SLeituraMFD journalPrint;
  char title[48];
  bool usersFinished;
  bool rangeEndClosed;
  CTotalZ month;
  CTotalZ period;
  char currency[2];             // currency of the block being listed
  char userCurrency[kUsers][2]; // currency of each user, user 1 first
  bool monthHasReductions;
};

}  // namespace teskmfd
