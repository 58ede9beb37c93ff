// Helpers the tests share: moments, commands, texts as the printer prints
// them, fixed-width fields, and running a tool of the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/rtc_time.h"
#include "journal/fiscal_command.h"

namespace teskmfd {
class FiscalData;
}

namespace teskmfd::test_support {

// ---- moments -------------------------------------------------------------

CalendarRtc Calendar(int day, int month, int year, int h = 0, int m = 0, int s = 0);
// The moment the printer's clock converts that calendar time to.
AbsoluteTimeRtc At(int day, int month, int year, int h = 0, int m = 0, int s = 0);

// ---- commands ------------------------------------------------------------

// A command as the journal decoder hands it over: the record cleared, the
// lead byte, the code and the parameter bytes from buffer[2] (for code 62
// the sub-code first); its length is `length`, or 2 + the parameters when
// `length` is 0.  No times.
FiscalCommand Cmd(std::uint8_t code, std::string_view params = {}, unsigned length = 0);

// ---- texts ---------------------------------------------------------------

// `n` copies of `c`.
std::string Rep(char c, std::size_t n);
// `s` left-aligned in `width` columns / right-aligned to end at column
// `width`; a longer text unchanged.
std::string Pad(const std::string& s, std::size_t width);
std::string Right(const std::string& s, std::size_t width);
// UTF-8 text of Latin-1 letters as the document holds it: Windows-1252, which
// agrees with Latin-1 on every letter the documents use.
std::string W(std::string_view utf8);
std::vector<std::string> W(const std::vector<const char*>& lines);

// The documents of a print of the example shop's journals: cut where a
// cliché's first line begins a line (the default cliché until the shop
// programs its own).
std::vector<std::string> Documents(const std::string& print);

// Fills a fixed-width field: the text, then spaces (a longer text is cut).
template <std::size_t N>
void Put(char (&field)[N], std::string_view text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// ---- a printer's identity -----------------------------------------------

// The identity the document tests print in headers: CNPJ 12.345.678/0001-90,
// IE 111.222.333.444, no IM, UF SP, brand MARCA, model MODELO FISCAL, type
// ECF-IF, serial number AB0123456789, and the grand total's digits printed
// as the letters Z to Q (digit d as gtSymbols[d]).
void PutIdentity(FiscalData& state);

// ---- files ----------------------------------------------------------------

// The bytes of a file (none when it cannot be read); writes a file whole.
std::vector<std::uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// ---- running a tool ------------------------------------------------------

// A tool of the build: TESKMFD_BINARY_DIR/<name>.
std::string Tool(const std::string& name);
// `arg` quoted for the shell.
std::string Quoted(const std::string& arg);

struct ToolRun {
  int exitCode = -1;     // 128 + the signal when it was killed
  std::string console;   // standard output (and standard error when merged)
  std::string errors;    // standard error, when kept apart
};

enum class Errors { kApart, kMerged };

// Runs the command line `args` (each argument quoted) with `dir` as working
// directory (empty: this process's), standard error kept apart from the
// console or merged into it.
ToolRun RunCommand(const std::vector<std::string>& args, const std::string& dir = {},
                   Errors errors = Errors::kApart);

// Starts the program args[0] (a path) with the rest of `args`, no shell,
// with `dir` as working directory and its standard output and error thrown
// away; its process id, -1 when it could not be started.  For a test that
// acts on it while it runs; WaitCommand collects it.
int StartCommand(const std::vector<std::string>& args, const std::string& dir);
// Waits for a process of StartCommand: its exit code, 128 + the signal when
// one ended it (-1 when it cannot be waited for).
int WaitCommand(int pid);

}  // namespace teskmfd::test_support
