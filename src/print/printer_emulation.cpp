#include "print/printer_emulation.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "print/print_format.h"
#include "print/text_file.h"

namespace teskmfd {

// CP850 to Windows-1252 from 0x60 up.  Characters Windows-1252 lacks become a
// space (0x60, 0x7F, 0x8F, 0x9F, 0xFF), '_' (shades, blocks, 0xF2, 0xFE),
// 0xA6 (vertical box lines), '+' (corners, crossings) or '-' (horizontal box
// lines); dotless i (0xD5) becomes 'i'.
const unsigned char TabToConvert[160] = {
    0x20, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x20,
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0x20,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x20,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x5F, 0x5F, 0x5F, 0xA6, 0xA6, 0xC1, 0xC2, 0xC0, 0xA9, 0xA6, 0xA6, 0x2B, 0x2B, 0xA2, 0xA5, 0x2B,
    0x2B, 0x2D, 0x2D, 0x2B, 0x2D, 0x2B, 0xE3, 0xC3, 0x2B, 0x2B, 0x2D, 0x2D, 0xA6, 0x2D, 0x2B, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0x69, 0xCD, 0xCE, 0xCF, 0x2B, 0x2B, 0x5F, 0x5F, 0xA6, 0xCC, 0x5F,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0x5F, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0x5F, 0x20,
};

namespace {

constexpr std::uint16_t kLineWidth = 48;

// Interpreter states.
enum : std::uint16_t {
  kText = 0,
  kAfterEsc = 1,
  kEscParam = 2,
  kEscSecondParam = 3,
  kGsSkip1 = 50,
  kGsSkip2 = 51,
  kGsFunction = 52,
};

// Opens a repeat-line definition when it starts a call.
constexpr unsigned char kGsMarker[4] = {0x1D, 'F', 0xFF, '1'};

unsigned char Convert(unsigned char c) { return c >= 0x60 ? TabToConvert[c - 0x60] : c; }

// The bytes of `format` before its first '%' or its end.
std::size_t PlainLength(const char* format) {
  const char* p = format;
  while (*p != '\0' && *p != '%') ++p;
  return static_cast<std::size_t>(p - format);
}

// Convert() of every byte.
struct ConvertTable {
  unsigned char to[256];
  ConvertTable() {
    for (unsigned c = 0; c < 256; ++c) to[c] = Convert(static_cast<unsigned char>(c));
  }
};
const ConvertTable kConvert;

}  // namespace

// ---- recordings ---------------------------------------------------------------------

bool PrintMemo::PrintAgain(std::string_view key) {
  PrinterEmulation& emulation = PrinterEmulation::Current();
  if (valid_ && key == key_) {
    emulation.Replay(recording_);
    return true;
  }
  valid_ = false;
  key_.assign(key);
  recording_.Clear();
  emulation.Record(recording_);
  return false;
}

void PrintMemo::Recorded() {
  PrinterEmulation::Current().EndRecord();
  valid_ = true;
}

void PrinterEmulation::Replay(const PrintRecording& recording) {
  std::size_t from = 0;
  for (const std::size_t end : recording.ends_) {
    PrintText(recording.bytes_.data() + from, end - from);
    from = end;
  }
}

// The held texts are followed by a word of zeros that the word-wide scans
// may read.
PrinterEmulation::PrinterEmulation()
    : held_(std::make_unique<unsigned char[]>(kHeldBytes + sizeof(std::uint64_t))) {
  heldEnds_.reserve(kHeldBytes / 8);
}

// What is still held is dropped: the sink may be gone already.
PrinterEmulation::~PrinterEmulation() = default;

void PrinterEmulation::EndLine() {
  nColumn = 0;
  bOneLineDoubleWidth = false;
  DispatchLine();
}

// GS x y c N ...: the function byte c is at hand; N and, for a repeat line,
// the text up to its NUL follow in the pending buffer.  Reads stop at the end
// of the pending text, whose terminator stands for the missing bytes.
void PrinterEmulation::GsFunction(unsigned char c) {
  ++inIndex_;
  const unsigned char n = inIndex_ < inLength_ ? in_[inIndex_] : 0;
  if (n != nRepeatInterval) {
    nRepeatCounter = 0;
    nRepeatInterval = n;
  }
  if (c == '0') {
    szRepeatLine[0] = '\0';
  } else {
    std::size_t taken = 0;
    for (++inIndex_; inIndex_ < inLength_ && in_[inIndex_] != '\0'; ++inIndex_) {
      if (taken < kRepeatLineMax) szRepeatLine[taken++] = static_cast<char>(in_[inIndex_]);
    }
    szRepeatLine[taken] = '\0';
  }
  // inIndex_ stands on the last byte read (N or the NUL): interpretation
  // resumes after it, or with the next call's text when this one ended.
  if (inIndex_ >= inLength_) inIndex_ = inLength_ - 1;
}

void PrinterEmulation::Interpret(unsigned char c) {
  switch (state_level) {
    case kText:
      if (c < 0x20) {
        switch (c) {
          case 10: Explode('\n'); break;
          case 14: bOneLineDoubleWidth = true; break;
          case 21: bOneLineDoubleWidth = false; break;
          case 27: state_level = kAfterEsc; break;
          case 29: state_level = kGsSkip1; break;
          default: break;  // other control bytes, CR included, are dropped
        }
      } else {
        Explode(Convert(c));
      }
      break;

    case kAfterEsc:
      cEscCommand = c;
      switch (c) {
        case 15: case '2': case 'M': case 'V': case 'i': case 'm': case 'w':
          state_level = kText;
          break;
        case '-': case '3': case 'J': case 'K': case 'W': case 'a': case 'd':
          state_level = kEscParam;
          break;
        case '4': EscItalicOn(); state_level = kText; break;
        case '5': EscItalicOff(); state_level = kText; break;
        case 'E': EscBoldOn(); state_level = kText; break;
        case 'F': EscBoldOff(); state_level = kText; break;
        case 0x40: EscDefault(); state_level = kText; break;
        default: break;  // unknown: the next byte is read as the command again
      }
      break;

    case kEscParam:
      // 'W' (double-width mode) changes neither the text nor the columns, so
      // its parameter is consumed like the others.
      state_level = cEscCommand == 'K' ? kEscSecondParam : kText;
      break;

    case kEscSecondParam:
      state_level = kText;
      break;

    case kGsSkip1:
      state_level = kGsSkip2;
      break;

    case kGsSkip2:
      state_level = kGsFunction;
      break;

    case kGsFunction:
      state_level = kText;
      GsFunction(c);
      break;

    default:
      state_level = kText;
      break;
  }
}

int PrinterEmulation::Print(const char* format, std::va_list args) {
  if (!bytewise_) {
    if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
      std::va_list copy;
      va_copy(copy, args);
      const char* text = va_arg(copy, const char*);
      va_end(copy);
      if (text != nullptr) return PrintText(text, strnlen(text, kBufferSize));
    } else if (format[0] == '%' && format[1] == 's' && format[2] == '\n' && format[3] == '\0') {
      // A line: the text and its line feed in one call's text.
      std::va_list copy;
      va_copy(copy, args);
      const char* text = va_arg(copy, const char*);
      va_end(copy);
      if (text != nullptr) {
        const std::size_t n = strnlen(text, kBufferSize);
        CopyText(szTemp, text, n);
        szTemp[n] = '\n';
        return PrintText(szTemp, std::min(n + 1, kBufferSize));
      }
    } else if (format[0] == '%' && format[1] == 'c' && format[2] == '\0') {
      const char c = static_cast<char>(static_cast<unsigned char>(va_arg(args, int)));
      return PrintText(&c, 1);
    } else if (const std::size_t plain = PlainLength(format); format[plain] == '\0') {
      return PrintText(format, std::min(plain, kBufferSize));
    } else {
      std::va_list copy;
      va_copy(copy, args);
      std::size_t n = 0;
      const bool formatted = FormatCommon(szTemp, kBufferSize, n, format, copy);
      va_end(copy);
      if (formatted) return PrintText(szTemp, n);
    }
  }
  const int produced = std::vsnprintf(szTemp, sizeof szTemp, format, args);
  // Text beyond the buffers is dropped.
  return PrintText(szTemp, produced < 0 ? 0 : std::min<std::size_t>(produced, kBufferSize));
}

int PrinterEmulation::PrintText(const char* text, std::size_t n) {
  for (PrintRecording* r = recording_; r != nullptr; r = r->outer_) {
    r->bytes_.append(text, n);
    r->ends_.push_back(r->bytes_.size());
  }
  const bool opensRepeatLine =
      n >= sizeof kGsMarker && std::memcmp(text, kGsMarker, sizeof kGsMarker) == 0;

  if (!bytewise_ && nBufferLength == 0 && !bWaitTerminator && !opensRepeatLine) {
    // Nothing pending: taken where it stands.
    n = std::min<std::size_t>(n, kBufferSize - 1);
    if (textFile_.TakesRuns() && n != 0 && heldUsed_ + n <= kHeldBytes) {
      // Held (Take, in short).
      CopyText(reinterpret_cast<char*>(held_.get() + heldUsed_), text, n);
      heldUsed_ += n;
      heldEnds_.push_back(static_cast<std::uint32_t>(heldUsed_));
    } else {
      Take(reinterpret_cast<const unsigned char*>(text), n);
    }
    return static_cast<int>(n);
  }

  if (opensRepeatLine) {
    bWaitTerminator = true;
    nBufferLength = 0;
  }
  n = std::min<std::size_t>(n, kBufferSize - 1 - nBufferLength);
  std::memcpy(szBufferOem + nBufferLength, text, n);
  nBufferLength = static_cast<std::uint16_t>(nBufferLength + n);
  szBufferOem[nBufferLength] = '\0';

  if (bWaitTerminator) {
    for (std::size_t pos = 5; pos < nBufferLength; ++pos) {
      if (szBufferOem[pos] == '\0') {
        bWaitTerminator = false;
        break;
      }
    }
    // Pending until the next call, even when this one brought the NUL.
    if (nBufferLength >= 5) return 0;
  }

  Take(reinterpret_cast<const unsigned char*>(szBufferOem), nBufferLength);
  const int interpreted = nBufferLength;
  nBufferLength = 0;
  return interpreted;
}

void PrinterEmulation::PrintEachByte(const unsigned char* bytes, std::size_t n) {
  // A call of one byte opens no repeat-line definition: with nothing pending
  // and everything held, each byte is held as a call's text.
  if (recording_ == nullptr && !bytewise_ && nBufferLength == 0 && !bWaitTerminator &&
      textFile_.TakesRuns() && n <= kHeldBytes) {
    if (heldUsed_ + n > kHeldBytes) InterpretHeld();
    std::memcpy(held_.get() + heldUsed_, bytes, n);
    for (std::size_t i = 0; i < n; ++i) heldEnds_.push_back(static_cast<std::uint32_t>(++heldUsed_));
    return;
  }
  for (std::size_t i = 0; i < n; ++i) PrintText(reinterpret_cast<const char*>(bytes + i), 1);
}

void PrinterEmulation::Take(const unsigned char* bytes, std::size_t n) {
  if (n == 0) return;
  if (bytewise_ || !textFile_.TakesRuns()) {
    const std::uint32_t end = static_cast<std::uint32_t>(n);
    Run(bytes, n, &end, 1);
    return;
  }
  if (heldUsed_ + n > kHeldBytes) InterpretHeld();
  std::memcpy(held_.get() + heldUsed_, bytes, n);
  heldUsed_ += n;
  heldEnds_.push_back(static_cast<std::uint32_t>(heldUsed_));
}

void PrinterEmulation::InterpretHeld() {
  // Emptied first: the interpretation reaches nothing that holds again.
  const std::size_t n = heldUsed_;
  heldUsed_ = 0;
  Run(held_.get(), n, heldEnds_.data(), heldEnds_.size());
  heldEnds_.clear();
}

void PrinterEmulation::Run(const unsigned char* bytes, std::size_t n, const std::uint32_t* ends,
                           std::size_t count) {
  in_ = bytes;
  inLength_ = n;
  inPadded_ = bytes == held_.get();
  for (inIndex_ = 0; inIndex_ < n; ++inIndex_) {
    if (!bytewise_ && state_level == kText && bytes[inIndex_] >= 0x20) {
      inIndex_ += PutText(bytes + inIndex_, n - inIndex_) - 1;
      continue;
    }
    if (state_level == kGsFunction && count > 1) {
      // The end of the call's text this byte is in.
      inLength_ = *std::upper_bound(ends, ends + count, static_cast<std::uint32_t>(inIndex_));
    }
    Interpret(bytes[inIndex_]);
  }
}

namespace {

// Bytes the conversion leaves as they are: 0x20 to 0x7E but 0x60.
bool Unchanged(unsigned char c) { return c >= 0x20 && c < 0x7F && c != 0x60; }

// The bytes of w (little-endian) that are not Unchanged, each as its high
// bit.  Exact up to the first such byte: the borrows and carries of the
// word arithmetic only reach bytes after one that is flagged already.
std::uint64_t ChangedBytes(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t below20 = (w - kOnes * 0x20) & ~w & kHigh;
  const std::uint64_t above7E = ((w + kOnes * 0x01) | w) & kHigh;
  const std::uint64_t x60 = w ^ (kOnes * 0x60);
  const std::uint64_t is60 = (x60 - kOnes) & ~x60 & kHigh;
  return below20 | above7E | is60;
}

// The length of the run of Unchanged bytes that starts `bytes` (at most n),
// a word at a time.  `padded`: the 7 bytes after the n may be read too.
std::size_t UnchangedRun(const unsigned char* bytes, std::size_t n, bool padded) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (i < n && (padded || i + 8 <= n)) {
      std::uint64_t w;
      std::memcpy(&w, bytes + i, 8);
      const std::uint64_t changed = ChangedBytes(w);
      if (changed != 0) return std::min(n, i + static_cast<std::size_t>(std::countr_zero(changed)) / 8);
      i += 8;
    }
    if (i >= n) return n;
  }
  while (i < n && Unchanged(bytes[i])) ++i;
  return i;
}

}  // namespace

// ExplodeChar(Convert(b)) for each byte b of the run of printable bytes that
// starts `bytes` (at most n), a line's worth at a time; returns the run's
// length.
std::size_t PrinterEmulation::PutText(const unsigned char* bytes, std::size_t n) {
  std::size_t taken = 0;
  if (!textFile_.IsOpen()) {
    char out[256];
    while (taken < n && bytes[taken] >= 0x20) {
      std::size_t k = 0;
      for (; k < sizeof out && taken < n && bytes[taken] >= 0x20; ++k, ++taken)
        out[k] = static_cast<char>(kConvert.to[bytes[taken]]);
      std::fwrite(out, 1, k, stdout);
    }
    return taken;
  }
  while (taken < n && bytes[taken] >= 0x20) {
    if (nColumn >= kLineWidth) {
      textFile_.Write('\n');
      EndLine();
    }
    const unsigned width = bOneLineDoubleWidth ? 2 : 1;
    // The characters that fit before the end of the line, as far as the run
    // goes: the unchanged ones copied in one piece, the others one by one.
    const std::size_t fit =
        std::min<std::size_t>((kLineWidth - nColumn + width - 1) / width, n - taken);
    std::size_t k = 0;
    while (k < fit) {
      const std::size_t same = UnchangedRun(bytes + taken + k, fit - k, inPadded_);
      textFile_.WriteChars(reinterpret_cast<const char*>(bytes + taken + k), same);
      k += same;
      if (k == fit || bytes[taken + k] < 0x20) break;
      const char c = static_cast<char>(kConvert.to[bytes[taken + k]]);
      textFile_.WriteChars(&c, 1);
      ++k;
    }
    nColumn = static_cast<std::uint16_t>(nColumn + k * width);
    taken += k;
    if (k < fit) break;
  }
  return taken;
}

void PrinterEmulation::Explode(unsigned char c) {
  if (!textFile_.IsOpen()) {
    std::fputc(c, stdout);
    return;
  }
  if (nColumn >= kLineWidth) {
    textFile_.Write('\n');
    EndLine();
    if (c == '\n') return;  // a line feed at the wrap point is absorbed
  }
  if (c == '\n') {
    textFile_.Write('\n');
    EndLine();
    return;
  }
  textFile_.Write(static_cast<char>(c));
  nColumn = static_cast<std::uint16_t>(nColumn + (bOneLineDoubleWidth ? 2 : 1));
}

void PrinterEmulation::DispatchLine() {
  if (nRepeatInterval != 0 && nRepeatCounter == nRepeatInterval) {
    textFile_.Clear();
  } else {
    textFile_.Dispatch();
  }
  if (nRepeatInterval == 0) return;

  ++nRepeatCounter;
  if (szRepeatLine[0] != '\0') {
    if (nRepeatCounter >= nRepeatInterval) {
      for (const char* p = szRepeatLine; *p != '\0'; ++p) {
        textFile_.Write(static_cast<char>(Convert(static_cast<unsigned char>(*p))));
      }
      textFile_.Dispatch();
      nRepeatCounter = 0;
    }
  } else if (nRepeatCounter > nRepeatInterval) {
    nRepeatCounter = nRepeatInterval;
  }
}

void PrinterEmulation::Reset() {
  Interpreted();
  szTemp[0] = '\0';
  szBufferOem[0] = '\0';
  nBufferLength = 0;
  in_ = nullptr;
  inLength_ = 0;
  inIndex_ = 0;
  recording_ = nullptr;
  bWaitTerminator = false;
  state_level = kText;
  cEscCommand = 0;
  nColumn = 0;
  bOneLineDoubleWidth = false;
  nRepeatInterval = 0;
  nRepeatCounter = 0;
  szRepeatLine[0] = '\0';
  textFile_.Clear();
}

// ---- the installed emulation ----------------------------------------------------

int printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int interpreted = PrinterEmulation::Current().Print(format, args);
  va_end(args);
  return interpreted;
}

void PrintEachByte(const void* bytes, std::size_t n) {
  PrinterEmulation::Current().PrintEachByte(static_cast<const unsigned char*>(bytes), n);
}

void ExplodeChar(unsigned char c) { PrinterEmulation::Current().ExplodeChar(c); }
void LineFeed() { PrinterEmulation::Current().LineFeed(); }
void Dispatch() { PrinterEmulation::Current().Dispatch(); }
void EscOneLineDoubleWidthOn() { PrinterEmulation::Current().EscOneLineDoubleWidthOn(); }
void EscOneLineDoubleWidthOff() { PrinterEmulation::Current().EscOneLineDoubleWidthOff(); }
void EscItalicOn() {}
void EscItalicOff() {}
void EscBoldOn() {}
void EscBoldOff() {}
void EscDefault() {}

CTextFile& textFile() { return PrinterEmulation::Current().TextFile(); }

void ResetPrinterEmulation() { PrinterEmulation::Current().Reset(); }

}  // namespace teskmfd
