// Output text file: the document that receives the reproduced lines.
//
// The printer emulation builds each printed line here, one character at a
// time, and hands it over with Dispatch() when the line ends.  Characters
// arrive already converted to Windows-1252 and are written unchanged, except
// that every line feed is written as CR LF (the file's line end).
//
// Where the finished lines go is a line sink: a file the document opens
// itself (Open), or a sink of the caller's (Attach): a file, a string in
// memory, a function, or nowhere.  While no sink is attached, Write()
// ignores characters.  A line not yet dispatched when the sink goes (Close,
// or the process ending) is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace teskmfd {

// Receives the dispatched lines of a document.
class CLineSink {
 public:
  virtual ~CLineSink() = default;
  // One dispatched line as the document holds it: Windows-1252 bytes, each
  // line feed already written as CR LF.  Never empty.
  virtual void WriteLine(const char* bytes, std::size_t n) = 0;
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

 private:
  std::FILE* file_ = nullptr;
};

// Every line appended to `text`.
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

  CTextFile() = default;
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  // Creates or truncates the file and sends the lines there.  Writes
  // nothing.  Returns whether it is open.
  bool Open(const char* name);
  // Sends the lines to `sink` (null: nowhere, characters are ignored), which
  // must outlive its use.  An open file is closed first; the line being
  // built is emptied.
  void Attach(CLineSink* sink);
  // Appends one character (line feeds included) to the line being built.
  // Ignored while no sink is attached, and once the line holds 1023
  // characters (the printer never builds lines near that long).
  void Write(char c);
  // Hands the line being built (up to its first NUL, each LF as CR LF) to
  // the sink and empties it.
  void Dispatch();
  // Empties the line being built without writing it.
  void Clear();
  // Closes the file or detaches the sink.  A line not yet dispatched is
  // discarded.
  void Close();

  bool IsOpen() const { return sink_ != nullptr; }
  const char* Line() const { return m_szLine; }
  std::uint16_t Length() const { return m_nLength; }

 private:
  char m_szLine[kLineCapacity] = {};
  std::uint16_t m_nLength = 0;
  CLineSink* sink_ = nullptr;
  std::unique_ptr<CFileLineSink> ownFile_;  // the file of Open
};

}  // namespace teskmfd
