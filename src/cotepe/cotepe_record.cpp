#include "cotepe/cotepe_record.h"

#include <cassert>
#include <cstdlib>

#include "index/printer_text.h"

namespace teskmfd {

const CotepeType kE01{"E01", 166, "X20 X1 X7 X20 X20 X10 D8 H6 N3 N14 X3 N6 N6 D8 D8 X8 X15"};
const CotepeType kE02{"E02", 272, "N14 X14 X40 X120 D8 H6 N6 N18 N2"};
const CotepeType kE05{"E05", 82, "N14 D8 H6 X10"};
const CotepeType kE06{"E06", 76, "N14 D8 H6 X4"};
const CotepeType kE07{"E07", 62, "X10 D8"};
const CotepeType kE08{"E08", 78, "N14 X20"};
const CotepeType kE09{"E09", 65, "N6 D8 H6 X1"};
const CotepeType kE10{"E10", 84, "N6 D8 N6 N6 N14"};
const CotepeType kE11{"E11", 136, "N6 N6 N6 N6 N6 N6 N6 N6 N6 N6 N18 D8 H6"};
const CotepeType kE12{"E12", 101, "N2 N6 N6 N6 D8 D8 H6 N14 X1"};
const CotepeType kE13{"E13", 72, "N2 N6 X7 N13"};
const CotepeType kE14{"E14", 191, "N2 N6 N6 D8 N14 N13 X1 N13 X1 N14 X1 N13 X1 X40 N14"};
const CotepeType kE15{"E15", 267,
                      "N2 N6 N6 N3 X14 X100 N7 X3 N8 N8 N8 N14 X7 X1 N7 N13 N13 X1 N1 N1"};
const CotepeType kE16{"E16", 90, "N2 N6 N6 N6 N4 N6 X2 D8 H6"};
const CotepeType kE17{"E17", 80, "N2 N6 X15 N13"};
const CotepeType kE18{"E18", 80, "N2 N6 X15 N13"};
const CotepeType kE19{"E19", 191, "N2 N6 N6 D8 N14 N13 X1 N13 X1 N14 X1 N13 X1 X40 N14"};
const CotepeType kE20{"E20", 142, "N2 N6 N6 N3 X15 N13 N13 N13 N13 X1 N13"};
const CotepeType kE21{"E21", 106, "N2 N6 N6 N6 X15 N13 X1 N13"};

namespace {

constexpr unsigned kSerialWidth = 20, kModelWidth = 20;

void Pad(std::string& out, std::string_view text, unsigned width, char fill, bool right) {
  if (text.size() >= width) {
    out.append(right ? text.substr(text.size() - width) : text.substr(0, width));
    return;
  }
  if (right) out.append(width - text.size(), fill);
  out.append(text);
  if (!right) out.append(width - text.size(), fill);
}

CalendarRtc Calendar(AbsoluteTimeRtc t) {
  CalendarRtc c;
  c = t;
  return c;
}

void TwoDigits(std::string& out, unsigned v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

}  // namespace

CotepeRecord::CotepeRecord(const CotepeType& type) : type_(type), text_(type.name) {
  text_.reserve(type.width + 2);
}

CotepeRecord::CotepeRecord(const CotepeType& type, std::string_view serial, std::string_view model)
    : CotepeRecord(type) {
  X(serial, kSerialWidth);
  X("", 1);
  X(model, kModelWidth);
}

CotepeRecord& CotepeRecord::N(std::uint64_t value, unsigned width) {
  Pad(text_, std::to_string(value), width, '0', true);
  return *this;
}

CotepeRecord& CotepeRecord::Amount(const Financial& value, unsigned width, unsigned decimals) {
  const auto v = value.Value();
  if (v <= 0) return N(0, width);
  auto scaled = static_cast<Unsigned128>(v);
  for (unsigned d = decimals; d < 4; ++d) scaled /= 10;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<unsigned>(scaled % 10)));
    scaled /= 10;
  } while (scaled != 0);
  Pad(text_, digits, width, '0', true);
  return *this;
}

CotepeRecord& CotepeRecord::Digits(std::string_view text, unsigned width) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  Pad(text_, digits, width, '0', true);
  return *this;
}

CotepeRecord& CotepeRecord::X(std::string_view text, unsigned width) {
  Pad(text_, AsciiOfPrinterText(text), width, ' ', false);
  return *this;
}

CotepeRecord& CotepeRecord::D(AbsoluteTimeRtc t) {
  if (static_cast<std::uint32_t>(t) == 0) {
    text_.append(8, ' ');
    return *this;
  }
  const CalendarRtc c = Calendar(t);
  const unsigned year = c.year;
  TwoDigits(text_, year / 100);
  TwoDigits(text_, year % 100);
  TwoDigits(text_, c.month);
  TwoDigits(text_, c.day);
  return *this;
}

CotepeRecord& CotepeRecord::H(AbsoluteTimeRtc t) {
  if (static_cast<std::uint32_t>(t) == 0) {
    text_.append(6, ' ');
    return *this;
  }
  const CalendarRtc c = Calendar(t);
  TwoDigits(text_, c.hours);
  TwoDigits(text_, c.minutes);
  TwoDigits(text_, c.seconds);
  return *this;
}

std::string CotepeRecord::Line() const {
  assert(text_.size() == type_.width);
  std::string line = text_;
  // A record that came out of its width would shift the fields of every
  // reader: it is cut or padded to it (never met: the fields fix the width).
  line.resize(type_.width, ' ');
  line += "\r\n";
  return line;
}

std::string CotepeRecord::Empty(const CotepeType& type, std::string_view serial,
                                std::string_view model) {
  CotepeRecord r(type, serial, model);
  const char* f = type.fields;
  while (*f != '\0') {
    const char kind = *f++;
    char* end = nullptr;
    const unsigned width = static_cast<unsigned>(std::strtoul(f, &end, 10));
    f = end;
    while (*f == ' ') ++f;
    r.text_.append(width, kind == 'N' ? '0' : ' ');
  }
  return r.Line();
}

}  // namespace teskmfd
