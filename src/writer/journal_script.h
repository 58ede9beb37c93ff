// Scripts of the journal writer: statements, their parser and the
// whole-script rules.  The syntax, with an example of every statement, is
// described in docs/journal-script.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/rtc_time.h"

namespace teskmfd {

enum class ScriptVerb : std::uint8_t {
  kPrinter,
  kCartridge,
  kClock,
  kAdvance,
  kStep,
  kCommand,
};

// Widths of the printer identification fields (space-padded on use).
inline constexpr std::size_t kScriptSerialWidth = 20;
inline constexpr std::size_t kScriptBrandWidth = 15;
inline constexpr std::size_t kScriptModelWidth = 20;
inline constexpr std::size_t kScriptTypeWidth = 7;
inline constexpr std::size_t kScriptFirmwareWidth = 6;
// Parameter bytes a command may carry: the command buffer less the lead
// byte, the code and room for the fiscal memory index trailer.
inline constexpr std::size_t kScriptMaxParams = 1024 - 2 - 22;

struct ScriptStatement {
  unsigned line = 0;  // 1-based line number in the script
  ScriptVerb verb = ScriptVerb::kPrinter;

  // printer / cartridge (CP850 bytes, at most the field widths above)
  std::string serial;
  std::string brand;
  std::string model;
  std::string type;
  std::string firmware = "010303";  // six digits

  std::uint32_t cells = 0;  // cartridge: its size in cells; 0 = as large as a dump allows

  AbsoluteTimeRtc time;       // clock
  std::uint32_t seconds = 0;  // advance, step

  std::uint8_t code = 0;  // cmd
  std::string params;     // cmd: the parameter bytes
};

// Parses one line.  True with `hasStatement` false for a blank or comment
// line.  False with `error` set ("line N: ...") when the line is malformed.
bool ParseScriptLine(std::string_view text, unsigned line, ScriptStatement& out,
                     bool& hasStatement, std::string& error);

// The whole-script rules, applied statement by statement in script order.
class ScriptRules {
 public:
  // False with `error` ("line N: ...") when `statement` breaks a rule there.
  bool Admit(const ScriptStatement& statement, std::string& error);
  // False with `error` when the script, which ended after line `lastLine`,
  // has no printer statement.
  bool End(unsigned lastLine, std::string& error) const;

 private:
  bool printerSeen_ = false;
  bool cartridgeSeen_ = false;
  bool clockSeen_ = false;
};

// Parses a whole script and checks the whole-script rules.  On failure
// `error` names the first offending line and `out` is unspecified.
bool ParseScript(std::string_view text, std::vector<ScriptStatement>& out, std::string& error);

// UTF-8 text to CP850 bytes; false (with `bad` the offending code point, or
// 0xFFFFFFFF for a broken sequence) when a character has no CP850 form.
bool Utf8ToCp850(std::string_view utf8, std::string& out, std::uint32_t& bad);

}  // namespace teskmfd
