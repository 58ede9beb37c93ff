// Output text file: the document that receives the reproduced lines.
//
// The printer emulation builds each printed line here and hands it over with
// Dispatch() when the line ends.  Characters arrive already converted to
// Windows-1252 and are written unchanged, except that every line feed is
// written as CR LF (the file's line end) and a NUL ends what the line
// writes.
//
// Where the finished lines go is a line sink: a file the document opens
// itself (Open), or a sink of the caller's (Attach): a file, a string in
// memory, a function, or nowhere.  While no sink is attached, Write()
// ignores characters.  A line not yet dispatched when the sink goes (Close,
// Attach, or the process ending) is lost.
//
// The lines are built in one large buffer, CR LF already in place.  A sink
// that takes runs of lines (CLineSink::TakesRuns) gets them a buffer at a
// time: when the buffer fills, on Flush(), and when the sink goes; the
// printer emulation flushes its document whenever the scope that installed
// it ends (PrinterEmulation::Scope), so a caller that printed through an
// installed emulation finds every dispatched line in its sink once its call
// returns.  Any other sink gets each line as soon as it is dispatched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "print/copy_text.h"

namespace teskmfd {

// Receives the dispatched lines of a document.
class CLineSink {
 public:
  virtual ~CLineSink() = default;
  // One dispatched line as the document holds it: Windows-1252 bytes, each
  // line feed already written as CR LF.  Never empty.
  virtual void WriteLine(const char* bytes, std::size_t n) = 0;
  // True for a sink that only keeps the bytes (a file, a string): the
  // document then buffers its lines and hands them to WriteLines many at a
  // time.  Asked once, when the sink is attached.
  virtual bool TakesRuns() const { return false; }
  // A run of whole dispatched lines, one after the other, in the form
  // WriteLine gets them.  Called only when TakesRuns() is true.
  virtual void WriteLines(const char* bytes, std::size_t n) { WriteLine(bytes, n); }
};

// A file, created or truncated by Open, written in binary mode.
class CFileLineSink final : public CLineSink {
 public:
  CFileLineSink() = default;
  ~CFileLineSink() override { Close(); }
  CFileLineSink(const CFileLineSink&) = delete;
  CFileLineSink& operator=(const CFileLineSink&) = delete;

  // Creates or truncates the file; false when it cannot be created.
  bool Open(const char* name);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  void WriteLine(const char* bytes, std::size_t n) override;
  bool TakesRuns() const override { return true; }
  void WriteLines(const char* bytes, std::size_t n) override { WriteLine(bytes, n); }

 private:
  std::FILE* file_ = nullptr;
};

// Every line appended to `text` as soon as it is dispatched (so `text` is up
// to date while the printer prints).
class CMemoryLineSink final : public CLineSink {
 public:
  void WriteLine(const char* bytes, std::size_t n) override { text.append(bytes, n); }
  std::string text;
};

// Every line handed to a function.
class CCallbackLineSink final : public CLineSink {
 public:
  explicit CCallbackLineSink(std::function<void(std::string_view)> call) : call_(std::move(call)) {}
  void WriteLine(const char* bytes, std::size_t n) override { call_(std::string_view(bytes, n)); }

 private:
  std::function<void(std::string_view)> call_;
};

// Every line dropped: a document printed for its effects only.
class CNullLineSink final : public CLineSink {
 public:
  void WriteLine(const char*, std::size_t) override {}
};

class CTextFile {
 public:
  static constexpr std::size_t kLineCapacity = 1024;
  // Dispatched lines kept for a sink that takes runs before they are handed
  // over.
  static constexpr std::size_t kRunBytes = 64 * 1024;

  CTextFile();
  ~CTextFile();
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  // Creates or truncates the file and sends the lines there.  Writes
  // nothing.  Returns whether it is open.
  bool Open(const char* name);
  // Sends the lines to `sink` (null: nowhere, characters are ignored), which
  // must outlive its use.  The lines dispatched so far go to the old sink;
  // an open file is closed; the line being built is emptied.
  void Attach(CLineSink* sink);
  // Appends one character (line feeds included) to the line being built.
  // Ignored while no sink is attached, and once the line holds 1023
  // characters (the printer never builds lines near that long).
  void Write(char c) {
    if (sink_ == nullptr || length_ + 1u >= kLineCapacity) return;
    ++length_;
    if (cut_) return;
    if (c == '\n') {
      buffer_[end_++] = '\r';
    } else if (c == '\0') {
      cut_ = true;  // the line writes nothing from here on
      return;
    }
    buffer_[end_++] = c;
  }
  // Appends n characters, none of them a line feed or a NUL, within the
  // same limits as Write.
  void WriteChars(const char* chars, std::size_t n) {
    if (sink_ == nullptr || length_ >= kLineCapacity - 1u) return;
    const std::size_t room = kLineCapacity - 1u - length_;
    if (n > room) n = room;
    length_ = static_cast<std::uint16_t>(length_ + n);
    if (cut_) return;
    CopyText(buffer_.get() + end_, chars, n);
    end_ += n;
  }
  // Hands the line being built (each LF as CR LF, up to a NUL) to the sink,
  // or keeps it for the next run, and empties it.
  void Dispatch() {
    if (sink_ != nullptr && end_ != lineStart_) {
      if (!runs_) {
        sink_->WriteLine(buffer_.get() + lineStart_, end_ - lineStart_);
        end_ = lineStart_;
      } else {
        lineStart_ = end_;
        if (lineStart_ >= kRunBytes) Flush();
      }
    }
    Clear();
  }
  // Empties the line being built without writing it.
  void Clear() {
    end_ = lineStart_;
    length_ = 0;
    cut_ = false;
  }
  // Hands the dispatched lines kept for a sink that takes runs to it now.
  void Flush();
  // Closes the file or detaches the sink.  The dispatched lines go to it
  // first; a line not yet dispatched is discarded.
  void Close();

  bool IsOpen() const { return sink_ != nullptr; }
  // Whether the sink takes runs of lines.
  bool TakesRuns() const { return runs_; }
  // The line being built, as it would be written (CR LF, up to a NUL).
  std::string_view Line() const { return {buffer_.get() + lineStart_, end_ - lineStart_}; }
  // The characters written to the line being built (line feeds and NULs
  // count one each).
  std::uint16_t Length() const { return length_; }

 private:
  // Lines kept for a run, then the line being built: at most
  // 2 * kLineCapacity bytes, since a line feed takes two.
  std::unique_ptr<char[]> buffer_;
  std::size_t lineStart_ = 0;  // where the line being built starts
  std::size_t end_ = 0;        // where it ends
  std::uint16_t length_ = 0;   // its characters
  bool cut_ = false;           // a NUL was written to it
  bool runs_ = false;          // the sink takes runs
  CLineSink* sink_ = nullptr;
  std::unique_ptr<CFileLineSink> ownFile_;  // the file of Open
};

}  // namespace teskmfd
