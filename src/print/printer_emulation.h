// Printer emulation: the tool's printing entry.
//
// The fiscal logic prints every document line through teskmfd::printf, exactly
// as it would drive the printer: CP850 text, line feeds and the printer's ESC
// and GS control sequences.  The emulation interprets the controls, converts
// the characters to Windows-1252, breaks lines at 48 columns (a double-width
// character takes two) and hands each finished line to `textFile`.  While
// `textFile` is not open, characters go to standard output instead, converted
// but without line handling.
//
// It also applies the printer's line-count control, set by GS F 0xFF:
//   GS F 0xFF '0' N        cap: the next N lines are printed, later ones are
//                          dropped (N = 0 switches the control off);
//   GS F 0xFF '1' N text NUL
//                          repeat: `text` (up to 49 bytes) is inserted after
//                          every N lines.
// A call that starts with GS F 0xFF '1' keeps its text pending until the NUL
// has arrived; it is interpreted by the call after the one that brought the
// NUL.
//
// This printf lives in namespace teskmfd and does not replace the C library's.
#pragma once

namespace teskmfd {

// Formats like std::printf and prints the result through the emulation.
// Returns the number of bytes interpreted, 0 while a repeat-line definition is
// pending.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Puts one output (Windows-1252) character on the current line.
void ExplodeChar(unsigned char c);
// Ends the current line: ExplodeChar('\n').
void LineFeed();
// Applies the line-count control to the finished line and writes it.
void Dispatch();

void EscOneLineDoubleWidthOn();
void EscOneLineDoubleWidthOff();
// Character attributes: the text file carries none, so these change nothing.
void EscItalicOn();
void EscItalicOff();
void EscBoldOn();
void EscBoldOff();
void EscDefault();

// Output byte for each input byte from 0x60 to 0xFF (CP850 to Windows-1252).
extern const unsigned char TabToConvert[160];

// Test hook: brings the whole emulation back to its initial state (text state,
// column 0, single width, no line-count control, nothing pending) and empties
// the line being built in `textFile`; the file stays open or closed as it is.
void ResetPrinterEmulation();

}  // namespace teskmfd
