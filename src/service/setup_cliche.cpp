// Cliché, code 3: the three lines of text at the top of every document.
//
// The text runs from byte 2 to the end of the command; a 0xFF byte ends it
// early.  The check reads it as three lines: a line ends after a '\n' or a
// NUL (which belongs to it) or after 48 other characters, and each line must
// hold a visible character (0x21 to 0x7F).  The state keeps the text
// NUL-terminated in its 186-byte field: a text that fills the whole field is
// cut to 185 bytes to leave room for the NUL.
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kTextFrom = 2;
constexpr unsigned kMaxLength = 188;
constexpr unsigned kLines = 3;
constexpr ProtocolStatus kBlankLineStatus[kLines] = {
    ProtocolStatus::ClicheLine1Blank, ProtocolStatus::ClicheLine2Blank,
    ProtocolStatus::ClicheLine3Blank};

bool Visible(std::uint8_t b) { return b >= 0x21 && b <= 0x7F; }

}  // namespace

ProtocolStatus FiscalData::CheckPrgCliche(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (command.length > kMaxLength) return ProtocolStatus::WrongLength;
  // Bytes past the command's length read as NUL.
  const auto at = [&command](unsigned i) -> std::uint8_t {
    return i < command.length ? command.buffer[i] : 0;
  };
  unsigned i = kTextFrom;
  for (unsigned line = 0; line < kLines; ++line) {
    bool visible = false;
    for (unsigned n = 0; n < kPaperWidth; ++n) {
      const std::uint8_t b = at(i++);
      if (b == '\n' || b == 0) break;
      if (Visible(b)) visible = true;
    }
    if (!visible) return kBlankLineStatus[line];
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalPrgCliche(FiscalCommand& command) {
  unsigned n = 0;
  for (unsigned i = kTextFrom; i < command.length && n < sizeof cliche - 1; ++i) {
    const std::uint8_t b = command.buffer[i];
    if (b == 0xFF) break;
    cliche[n++] = static_cast<char>(b);
  }
  cliche[n] = '\0';
  return true;
}

bool FiscalData::PrintPrgCliche(FiscalCommand&) {
  // A restored state need not hold the NUL inside the field.
  char text[sizeof cliche + 1];
  std::memcpy(text, cliche, sizeof cliche);
  text[sizeof cliche] = '\0';
  printf(FI_msgCliche, text);
  return true;
}

}  // namespace teskmfd
