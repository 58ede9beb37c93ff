#include "text.h"

#include <charconv>
#include <cstring>

namespace teskmfd::mfd {

namespace {

bool Digits(std::string_view text, int& value) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted.push_back('\'');
  return quoted;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int month, int year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Windows-1252 0x80-0x9F as Unicode code points.
constexpr std::uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

bool ParseDate(std::string_view text, DateTime& date, std::string& error) {
  int day = 0, month = 0, year = 0;
  bool shaped = false;
  if (text.size() == 10 && text[2] == '/' && text[5] == '/') {
    shaped = Digits(text.substr(0, 2), day) && Digits(text.substr(3, 2), month) &&
             Digits(text.substr(6, 4), year);
  } else if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    shaped = Digits(text.substr(0, 4), year) && Digits(text.substr(5, 2), month) &&
             Digits(text.substr(8, 2), day);
  }
  if (!shaped) {
    error = Quoted(text) + " is not a date: write DD/MM/YYYY or YYYY-MM-DD";
    return false;
  }
  if (year < 1970 || year > 2099 || month < 1 || month > 12 || day < 1 ||
      day > DaysIn(month, year)) {
    error = Quoted(text) + " is not a day of the calendar from 1970 to 2099";
    return false;
  }
  date = DateTime{day, month, year, 0, 0, 0};
  return true;
}

bool ParseCooRange(std::string_view text, std::uint32_t& first, std::uint32_t& last,
                   std::string& error) {
  const std::size_t dash = text.find('-');
  const std::string_view a = text.substr(0, dash);
  const std::string_view b = dash == std::string_view::npos ? a : text.substr(dash + 1);
  int from = 0, to = 0;
  if (a.size() > 6 || b.size() > 6 || !Digits(a, from) || !Digits(b, to)) {
    error = Quoted(text) +
            " is not a COO range: write FIRST or FIRST-LAST, numbers of up to six digits";
    return false;
  }
  if (from > to) {
    error = "the COO range " + std::string(text) + " ends before it begins";
    return false;
  }
  first = static_cast<std::uint32_t>(from);
  last = static_cast<std::uint32_t>(to);
  return true;
}

void AppendUtf8(std::string& out, std::string_view cp1252) {
  for (const char ch : cp1252) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
      continue;
    }
    const unsigned u = c < 0xA0 ? kHigh[c - 0x80] : c;
    if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
}

std::string Utf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  AppendUtf8(out, cp1252);
  return out;
}

void AppendEncoded(std::string& out, std::string_view cp1252, Encoding encoding) {
  if (encoding == Encoding::kUtf8) {
    AppendUtf8(out, cp1252);
  } else {
    out.append(cp1252);
  }
}

std::string Coo(std::uint32_t coo) {
  char text[16];
  std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(coo));
  return text;
}

std::string CooRangeText(std::uint32_t first, std::uint32_t last) {
  std::string text = Coo(first);
  if (last != first) {
    text.push_back('-');
    text += Coo(last);
  }
  return text;
}

// ---- sinks ------------------------------------------------------------------------------------

namespace {
constexpr std::size_t kBlock = 1 << 16;
}

StreamLineSink::StreamLineSink(tools::OutputFile& output, Encoding encoding)
    : output_(output), encoding_(encoding) {
  buffer_.reserve(kBlock + 4096);
}

void StreamLineSink::Write(std::string_view line) {
  AppendEncoded(buffer_, line, encoding_);
  if (buffer_.size() >= kBlock) Flush();
}

void StreamLineSink::Flush() {
  output_.Write(buffer_);
  buffer_.clear();
}

StreamLogSink::StreamLogSink(std::string path, Encoding encoding)
    : path_(std::move(path)), encoding_(encoding) {}

void StreamLogSink::Start(std::string_view title) {
  // Each start begins the log anew.
  if (path_ == "-") {
    output_.OpenStream(stderr, "the standard error");
  } else {
    output_.Open(path_, "the log " + path_);
  }
  Put(title);
}

void StreamLogSink::Append(std::string_view event) { Put(event); }

void StreamLogSink::Put(std::string_view text) {
  if (!output_.IsOpen()) return;
  std::string bytes;
  AppendEncoded(bytes, text, encoding_);
  output_.Write(bytes);
}

bool StreamLogSink::Close() { return output_.Commit(); }

}  // namespace teskmfd::mfd
