// Printer emulation: the tool's printing entry.
//
// The fiscal logic prints every document line through teskmfd::printf, exactly
// as it would drive the printer: CP850 text, line feeds and the printer's ESC
// and GS control sequences.  The emulation interprets the controls, converts
// the characters to Windows-1252, breaks lines at 48 columns (a double-width
// character takes two) and hands each finished line to the document
// (CTextFile, text_file.h).  While the document has no sink, characters go to
// standard output instead, converted but without line handling.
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
//
// One PrinterEmulation is one printer's print mechanism: the interpreter's
// state and the document its lines go to (CTextFile).  The free functions
// below act on the emulation installed on the calling thread
// (PrinterEmulation::Current(), set by a PrinterEmulation::Scope or by the
// printer context that owns it); printf reads that pointer once per call.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/current_on_thread.h"
#include "print/text_file.h"

namespace teskmfd {

class PrinterEmulation : public CurrentOnThread<PrinterEmulation> {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  static constexpr std::size_t kRepeatLineMax = 49;

  PrinterEmulation() = default;
  PrinterEmulation(const PrinterEmulation&) = delete;
  PrinterEmulation& operator=(const PrinterEmulation&) = delete;

  // The document the finished lines go to.
  CTextFile& TextFile() { return textFile_; }

  // printf's work: formats and interprets (see the top of this file).
  int Print(const char* format, std::va_list args);

  void ExplodeChar(unsigned char c);
  void LineFeed();
  void Dispatch();
  void EscOneLineDoubleWidthOn() { bOneLineDoubleWidth = true; }
  void EscOneLineDoubleWidthOff() { bOneLineDoubleWidth = false; }

  // Back to the initial state (text state, column 0, single width, no
  // line-count control, nothing pending) with the line being built emptied;
  // the document's sink stays as it is.
  void Reset();

 private:
  void EndLine();
  void GsFunction(unsigned char c);
  void Interpret(unsigned char c);

  char szTemp[kBufferSize + 1] = {};
  char szBufferOem[kBufferSize] = {};
  std::uint16_t nBufferLength = 0;
  std::uint16_t nBufferIndex = 0;
  bool bWaitTerminator = false;
  std::uint16_t state_level = 0;
  unsigned char cEscCommand = 0;
  std::uint16_t nColumn = 0;
  bool bOneLineDoubleWidth = false;
  std::uint8_t nRepeatInterval = 0;
  std::uint8_t nRepeatCounter = 0;
  char szRepeatLine[kRepeatLineMax + 1] = {};
  CTextFile textFile_;
};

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

// The document of the installed emulation.
CTextFile& textFile();

// Test hook: Reset() of the installed emulation.
void ResetPrinterEmulation();

}  // namespace teskmfd
