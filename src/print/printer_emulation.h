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
//
// How a call is handled (none of it changes a byte of the output):
// - formatting: a format without '%', exactly "%s", "%s\n" and "%c" are
//   taken as they stand; other formats made only of the common conversions are formatted
//   by FormatCommon (print_format.h); the rest by std::vsnprintf;
// - a call with nothing pending is taken where its text stands; only a
//   repeat-line definition and what follows it until its NUL go through the
//   pending buffer;
// - while the document's sink takes runs of lines, the calls' texts are held
//   and interpreted many calls at a time (a GS function still reads no
//   further than the text of its call);
// - the interpreter takes runs of printable bytes in a loop (converted and
//   placed on the line up to the 48th column at a time) and the control
//   bytes one at a time.
// The byte-at-a-time form (every format through std::vsnprintf, every byte
// through the interpreter and ExplodeChar) is kept as the reference the
// tests and benchmarks compare against: SetBytewise(true).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/current_on_thread.h"
#include "print/text_file.h"

namespace teskmfd {

// The texts a run of printf calls handed to the emulation, kept to be printed
// again call by call (PrinterEmulation::Record and Replay): printing them
// again interprets the same bytes in the same calls, so it prints what the
// calls would.
class PrintRecording {
 public:
  bool Empty() const { return ends_.empty(); }
  void Clear() {
    bytes_.clear();
    ends_.clear();
  }

 private:
  friend class PrinterEmulation;
  std::string bytes_;
  std::vector<std::size_t> ends_;  // where each call's text ends in bytes_
  PrintRecording* outer_ = nullptr;  // the recording that was going on
};

// Lines that depend only on a few stored fields: the first time they are
// printed they are recorded with the fields' bytes as their key; later, as
// long as the key is the same, the recording is printed instead of
// formatting them again.
//
//   if (!memo.PrintAgain(key)) {   // key: the fields' bytes
//     ... the printf calls ...
//     memo.Recorded();
//   }
class PrintMemo {
 public:
  // True when the recording of `key` was printed.  Otherwise the installed
  // emulation records from now on for `key`, until Recorded().
  bool PrintAgain(std::string_view key);
  void Recorded();

 private:
  std::string key_;
  PrintRecording recording_;
  bool valid_ = false;
};

class PrinterEmulation : public CurrentOnThread<PrinterEmulation> {
 public:
  static constexpr std::size_t kBufferSize = 8192;
  static constexpr std::size_t kRepeatLineMax = 49;
  // Texts of calls kept before they are interpreted.
  static constexpr std::size_t kHeldBytes = 16 * 1024;

  PrinterEmulation();
  ~PrinterEmulation();
  PrinterEmulation(const PrinterEmulation&) = delete;
  PrinterEmulation& operator=(const PrinterEmulation&) = delete;

  // Installs the emulation on the calling thread for its lifetime; when it
  // ends, what was printed is interpreted, the document's dispatched lines
  // are handed to its sink (CTextFile::Flush) and what was installed before
  // comes back.
  class Scope {
   public:
    explicit Scope(PrinterEmulation& emulation) : emulation_(emulation), installed_(emulation) {}
    ~Scope() {
      emulation_.Interpreted();
      emulation_.textFile_.Flush();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    PrinterEmulation& emulation_;
    CurrentOnThread<PrinterEmulation>::Scope installed_;
  };

  // The document the finished lines go to, with everything printed so far
  // interpreted.
  CTextFile& TextFile() {
    Interpreted();
    return textFile_;
  }

  // printf's work: formats and interprets (see the top of this file).
  int Print(const char* format, std::va_list args);
  // The same for a text already formatted: n bytes, NULs included.
  int PrintText(const char* text, std::size_t n);
  // Each of the n bytes as a call of its own, as printf("%c", b) for each.
  void PrintEachByte(const unsigned char* bytes, std::size_t n);

  // From now on the text of every call is also appended to `into` (and to
  // the recordings going on already), until EndRecord().
  void Record(PrintRecording& into) {
    into.outer_ = recording_;
    recording_ = &into;
  }
  // Ends the recording started last.
  void EndRecord() {
    if (recording_ != nullptr) recording_ = recording_->outer_;
  }
  // Prints each recorded call's text, in order.
  void Replay(const PrintRecording& recording);

  // The reference form: every call formatted by std::vsnprintf, every byte
  // through the interpreter one at a time, nothing held.
  void SetBytewise(bool on) {
    Interpreted();
    bytewise_ = on;
  }

  void ExplodeChar(unsigned char c) {
    Interpreted();
    Explode(c);
  }
  void LineFeed() {
    Interpreted();
    Explode('\n');
  }
  void Dispatch() {
    Interpreted();
    DispatchLine();
  }
  void EscOneLineDoubleWidthOn() {
    Interpreted();
    bOneLineDoubleWidth = true;
  }
  void EscOneLineDoubleWidthOff() {
    Interpreted();
    bOneLineDoubleWidth = false;
  }

  // Back to the initial state (text state, column 0, single width, no
  // line-count control, nothing pending, not recording) with the line being
  // built emptied; the document's sink stays as it is.
  void Reset();

 private:
  // Interprets the texts held.
  void Interpreted() {
    if (heldUsed_ != 0) InterpretHeld();
  }
  void InterpretHeld();
  // One call's text, interpreted now or held.
  void Take(const unsigned char* bytes, std::size_t n);
  void Explode(unsigned char c);
  void DispatchLine();
  void EndLine();
  void GsFunction(unsigned char c);
  void Interpret(unsigned char c);
  // Interprets n bytes made of calls' texts ending at ends[0 .. count - 1]
  // (null: one text): in_ is set to them, inLength_ to the end of the text
  // a GS function reads in.
  void Run(const unsigned char* bytes, std::size_t n, const std::uint32_t* ends, std::size_t count);
  // A run of printable bytes in the text state.
  std::size_t PutText(const unsigned char* bytes, std::size_t n);

  const unsigned char* in_ = nullptr;  // the bytes being interpreted
  std::size_t inLength_ = 0;
  std::size_t inIndex_ = 0;            // the byte being interpreted
  bool inPadded_ = false;              // in_ is held_, which has room after n
  // Texts held while the document has a sink that takes runs (nothing can
  // see the lines before they are handed over): interpreted when the buffer
  // fills and before anything else reaches the emulation or its document.
  std::unique_ptr<unsigned char[]> held_;
  std::size_t heldUsed_ = 0;
  std::vector<std::uint32_t> heldEnds_;  // where each call's text ends
  PrintRecording* recording_ = nullptr;
  bool bytewise_ = false;
  char szTemp[kBufferSize + 1] = {};
  char szBufferOem[kBufferSize] = {};
  std::uint16_t nBufferLength = 0;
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

// Prints each of the n bytes as a call of its own: what n calls
// printf("%c", b) print.
void PrintEachByte(const void* bytes, std::size_t n);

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
