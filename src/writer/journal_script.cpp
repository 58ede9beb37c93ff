// Scripts of the journal writer: line parser and whole-script rules.
#include "writer/journal_script.h"

#include <array>
#include <cstdio>

#include "storage/flash_stream.h"
#include "storage/mfd_sector.h"

namespace teskmfd {

namespace {

// Unicode code point of each CP850 byte from 0x80 to 0xFF.
constexpr std::array<std::uint16_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr std::uint32_t kBrokenUtf8 = 0xFFFFFFFFu;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Message(unsigned line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// Cursor over the text of one line.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  void SkipSpaces() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  // At the end of the statement: end of line or a comment.
  bool AtEnd() {
    SkipSpaces();
    return pos_ >= text_.size() || text_[pos_] == '#';
  }
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  // A run of characters up to a space, '=', '"', '#' or the end.
  std::string_view Word() {
    SkipSpaces();
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '=' &&
           text_[pos_] != '"' && text_[pos_] != '#') {
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  // A double-quoted string at the cursor, converted to CP850 bytes.
  bool QuotedString(std::string& out, std::string& what) {
    SkipSpaces();
    if (!Take('"')) {
      what = "a quoted string was expected";
      return false;
    }
    out.clear();
    std::size_t runStart = pos_;
    auto flushRun = [&](std::size_t end) {
      std::uint32_t bad = 0;
      std::string converted;
      if (!Utf8ToCp850(text_.substr(runStart, end - runStart), converted, bad)) {
        if (bad == kBrokenUtf8) {
          what = "the string is not valid UTF-8";
        } else {
          char hex[16];
          std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(bad));
          what = std::string("the character ") + hex + " has no CP850 form";
        }
        return false;
      }
      out += converted;
      return true;
    };
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        if (!flushRun(pos_)) return false;
        ++pos_;
        return true;
      }
      if (c != '\\') {
        ++pos_;
        continue;
      }
      if (!flushRun(pos_)) return false;
      if (pos_ + 1 >= text_.size()) break;
      const char e = text_[pos_ + 1];
      if (e == 'n') {
        out += '\n';
        pos_ += 2;
      } else if (e == '"' || e == '\\') {
        out += e;
        pos_ += 2;
      } else if (e == 'x') {
        const int hi = pos_ + 2 < text_.size() ? HexValue(text_[pos_ + 2]) : -1;
        const int lo = pos_ + 3 < text_.size() ? HexValue(text_[pos_ + 3]) : -1;
        if (hi < 0 || lo < 0) {
          what = "\\x needs two hexadecimal digits";
          return false;
        }
        out += static_cast<char>(hi * 16 + lo);
        pos_ += 4;
      } else {
        what = std::string("unknown escape \\") + e;
        return false;
      }
      runStart = pos_;
    }
    what = "the string is not closed";
    return false;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Decimal number of at most 10 digits that fits 32 bits.
bool ParseUnsigned(std::string_view digits, std::uint32_t& value) {
  if (digits.empty() || digits.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (!IsDigit(c)) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

// "NN" followed by `sep` (or the end when sep is 0) at text[at].
bool TwoDigitField(std::string_view text, std::size_t at, char sep, int& value) {
  if (at + 2 > text.size() || !IsDigit(text[at]) || !IsDigit(text[at + 1])) return false;
  if (sep != '\0' && (at + 2 >= text.size() || text[at + 2] != sep)) return false;
  value = (text[at] - '0') * 10 + (text[at + 1] - '0');
  return true;
}

// DD/MM/YYYY and HH:MM:SS into a time; false for anything that is not a real
// moment from 01/01/1970 00:00:01 to 31/12/2099 23:59:59.
bool ParseClock(std::string_view date, std::string_view time, AbsoluteTimeRtc& out) {
  int day = 0, month = 0, hours = 0, minutes = 0, seconds = 0;
  if (date.size() != 10 || time.size() != 8) return false;
  if (!TwoDigitField(date, 0, '/', day) || !TwoDigitField(date, 3, '/', month)) return false;
  int year = 0;
  for (std::size_t i = 6; i < 10; ++i) {
    if (!IsDigit(date[i])) return false;
    year = year * 10 + (date[i] - '0');
  }
  if (!TwoDigitField(time, 0, ':', hours) || !TwoDigitField(time, 3, ':', minutes) ||
      !TwoDigitField(time, 6, '\0', seconds)) {
    return false;
  }
  if (year < 1970 || year > 2099 || hours > 23 || minutes > 59 || seconds > 59) return false;
  CalendarRtc c;
  c.day = static_cast<std::uint8_t>(day);
  c.month = static_cast<std::uint8_t>(month);
  c.year = static_cast<std::uint16_t>(year);
  c.hours = static_cast<std::uint8_t>(hours);
  c.minutes = static_cast<std::uint8_t>(minutes);
  c.seconds = static_cast<std::uint8_t>(seconds);
  if (!c.ValidDate()) return false;
  AbsoluteTimeRtc t;
  t = c;
  if (static_cast<std::uint32_t>(t) == 0) return false;  // 0 marks an unset time
  out = t;
  return true;
}

// cells=N of `cartridge`: whole sectors, room for the cartridge areas and a
// section sector, within what a dump can describe.
bool ParseCells(LineReader& in, std::uint32_t& cells, std::string& what) {
  in.SkipSpaces();
  if (!ParseUnsigned(in.Word(), cells) || cells % kCellsPerSector != 0 ||
      cells < kFirstSectionCell + kCellsPerSector || cells > CFlashStream::kMaxCells) {
    what = "cells must be a multiple of " + std::to_string(kCellsPerSector) + " from " +
           std::to_string(kFirstSectionCell + kCellsPerSector) + " to " +
           std::to_string(CFlashStream::kMaxCells);
    return false;
  }
  return true;
}

// key="value" pairs of `printer` and `cartridge` (and the cartridge's
// cells=N).
bool ParseIdentity(LineReader& in, ScriptStatement& out, bool printer, std::string& what) {
  bool seen[5] = {};
  bool cellsSeen = false;
  while (!in.AtEnd()) {
    const std::string_view key = in.Word();
    if (key.empty() || !in.Take('=')) {
      what = "key=\"value\" expected";
      return false;
    }
    if (!printer && key == "cells") {
      if (cellsSeen) {
        what = "key cells given twice";
        return false;
      }
      cellsSeen = true;
      if (!ParseCells(in, out.cells, what)) return false;
      continue;
    }
    struct Field {
      const char* name;
      std::string* value;
      std::size_t width;
    };
    const Field printerFields[] = {
        {"serial", &out.serial, kScriptSerialWidth},
        {"brand", &out.brand, kScriptBrandWidth},
        {"model", &out.model, kScriptModelWidth},
        {"type", &out.type, kScriptTypeWidth},
        {"firmware", &out.firmware, kScriptFirmwareWidth},
    };
    const std::size_t fieldCount = printer ? 5 : 1;
    std::size_t f = 0;
    while (f < fieldCount && key != printerFields[f].name) ++f;
    if (f == fieldCount) {
      what = "unknown key " + std::string(key);
      return false;
    }
    if (seen[f]) {
      what = "key " + std::string(key) + " given twice";
      return false;
    }
    seen[f] = true;
    if (!in.QuotedString(*printerFields[f].value, what)) return false;
    if (printerFields[f].value->size() > printerFields[f].width) {
      what = std::string(key) + " is longer than " + std::to_string(printerFields[f].width) +
             " characters";
      return false;
    }
  }
  if (!seen[0]) {
    what = "serial is required";
    return false;
  }
  if (printer) {
    if (out.firmware.size() != kScriptFirmwareWidth) {
      what = "firmware must be six digits";
      return false;
    }
    for (char c : out.firmware) {
      if (!IsDigit(c)) {
        what = "firmware must be six digits";
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool Utf8ToCp850(std::string_view utf8, std::string& out, std::uint32_t& bad) {
  out.clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = 0;
    std::size_t extra = 0;
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      cp = b0 & 0x1Fu;
      extra = 1;
    } else if ((b0 & 0xF0) == 0xE0) {
      cp = b0 & 0x0Fu;
      extra = 2;
    } else if ((b0 & 0xF8) == 0xF0) {
      cp = b0 & 0x07u;
      extra = 3;
    } else {
      bad = kBrokenUtf8;
      return false;
    }
    if (i + extra >= utf8.size() && extra > 0) {
      bad = kBrokenUtf8;
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) {
        bad = kBrokenUtf8;
        return false;
      }
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // Overlong forms and surrogates are not characters.
    static constexpr std::uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      bad = kBrokenUtf8;
      return false;
    }
    i += extra + 1;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    std::size_t k = 0;
    while (k < kCp850High.size() && kCp850High[k] != cp) ++k;
    if (k == kCp850High.size()) {
      bad = cp;
      return false;
    }
    out += static_cast<char>(0x80 + k);
  }
  return true;
}

bool ParseScriptLine(std::string_view text, unsigned line, ScriptStatement& out,
                     bool& hasStatement, std::string& error) {
  out = ScriptStatement{};
  out.line = line;
  hasStatement = false;
  LineReader in(text);
  if (in.AtEnd()) return true;

  const std::string_view verb = in.Word();
  std::string what;
  bool ok = true;
  if (verb == "printer" || verb == "cartridge") {
    out.verb = verb == "printer" ? ScriptVerb::kPrinter : ScriptVerb::kCartridge;
    ok = ParseIdentity(in, out, out.verb == ScriptVerb::kPrinter, what);
  } else if (verb == "clock") {
    out.verb = ScriptVerb::kClock;
    const std::string_view date = in.Word();
    const std::string_view time = in.Word();
    ok = ParseClock(date, time, out.time);
    if (!ok) what = "clock needs a real DD/MM/YYYY HH:MM:SS from 1970 to 2099";
  } else if (verb == "advance" || verb == "step") {
    out.verb = verb == "advance" ? ScriptVerb::kAdvance : ScriptVerb::kStep;
    ok = ParseUnsigned(in.Word(), out.seconds);
    if (!ok) what = std::string(verb) + " needs a number of seconds";
  } else if (verb == "cmd") {
    out.verb = ScriptVerb::kCommand;
    std::uint32_t code = 0;
    ok = ParseUnsigned(in.Word(), code) && code <= 255;
    if (!ok) {
      what = "cmd needs a command code from 0 to 255";
    } else {
      out.code = static_cast<std::uint8_t>(code);
      if (!in.AtEnd()) {
        ok = in.QuotedString(out.params, what);
        if (ok && out.params.size() > kScriptMaxParams) {
          ok = false;
          what = "more than " + std::to_string(kScriptMaxParams) + " parameter bytes";
        }
      }
      if (ok && out.code == 62 && out.params.empty()) {
        ok = false;
        what = "code 62 needs its sub-code as the first parameter byte";
      }
    }
  } else {
    ok = false;
    what = "unknown statement " + std::string(verb);
  }
  if (ok && !in.AtEnd()) {
    ok = false;
    what = "unexpected text after the statement";
  }
  if (!ok) {
    error = Message(line, what);
    return false;
  }
  hasStatement = true;
  return true;
}

bool ScriptRules::Admit(const ScriptStatement& statement, std::string& error) {
  const char* rule = nullptr;
  switch (statement.verb) {
    case ScriptVerb::kPrinter:
      if (printerSeen_) rule = "a script plays one printer only";
      printerSeen_ = true;
      break;
    case ScriptVerb::kCartridge:
      if (cartridgeSeen_) rule = "a script holds one cartridge only";
      cartridgeSeen_ = true;
      break;
    case ScriptVerb::kClock:
      clockSeen_ = true;
      break;
    case ScriptVerb::kAdvance:
      if (!clockSeen_) rule = "advance before the clock is set";
      break;
    case ScriptVerb::kStep:
      break;
    case ScriptVerb::kCommand:
      if (!cartridgeSeen_) rule = "a command before the cartridge is installed";
      else if (!clockSeen_) rule = "a command before the clock is set";
      break;
  }
  if (!printerSeen_) rule = "the first statement must be printer";
  if (rule != nullptr) {
    error = Message(statement.line, rule);
    return false;
  }
  return true;
}

bool ScriptRules::End(unsigned lastLine, std::string& error) const {
  if (printerSeen_) return true;
  error = Message(lastLine == 0 ? 1 : lastLine, "the script has no printer statement");
  return false;
}

bool ParseScript(std::string_view text, std::vector<ScriptStatement>& out, std::string& error) {
  out.clear();
  ScriptRules rules;
  unsigned line = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++line;
    ScriptStatement statement;
    bool hasStatement = false;
    if (!ParseScriptLine(text.substr(start, end - start), line, statement, hasStatement, error)) {
      return false;
    }
    start = end + 1;
    if (!hasStatement) continue;
    if (!rules.Admit(statement, error)) return false;
    out.push_back(std::move(statement));
  }
  return rules.End(line, error);
}

}  // namespace teskmfd
