// Command line of teskmfd:
//
//   teskmfd [arquivo txt] [arquivo mfd] [tipo] [param1] [param2] [usuario]
//   teskmfd /v | /V       version
//   teskmfd /? | -h       usage
//
// Every message goes through the printer emulation: to the console until the
// output file is open, into the output file from then on.  Failures to write
// the output or the log are told on standard error (exit code 2).
#pragma once

#include "teskmfd/teskmfd.h"

namespace teskmfd {

// The exit code of a run whose output or log could not be written.
inline constexpr int kExitWriteFailed = 2;

// Prints the usage text through `printer` and ends the process with exit
// code 1 (the output file completed; 2 when it or the log could not be
// written).
[[noreturn]] void Help(Replayer& printer);

// True when every character is a decimal digit; the empty string counts.
bool IsNumeric(const char* text);

// Reads a DDMMAA date: day = digits 1-2, month = 3-4, year = 2000 + 5-6.
// False when the text is not numeric, shorter than six characters, or the day
// lies outside 0..31 or the month outside 0..12 (the number of days of the
// month is not checked).  Digits after the sixth are ignored.  Outputs are
// written in order (day, month, year) up to the first one found invalid.
bool IsValidDate(const char* text, int& day, int& month, int& year);

// The whole program: validates the command line, refuses an output that is
// the journal or the log (or holds a journal) and a log that is the journal
// or a symbolic link, opens the output file and runs the replay.  Returns the exit code; the help text and the syntax
// errors end the process from within (exit code 1).
int RunCommandLine(int argc, char** argv);

}  // namespace teskmfd
