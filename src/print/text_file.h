// Output text file: the file that receives the reproduced documents.
//
// The printer emulation builds each printed line here, one character at a
// time, and hands it over with Dispatch() when the line ends.  Characters
// arrive already converted to Windows-1252 and are written unchanged, except
// that every line feed is written as CR LF (the file's line end).  There is
// one instance, `textFile`; while it is not open, Write() ignores characters.
// When the process ends through exit() with the file open, the C run-time
// flushes and closes the stream; the line not yet dispatched is lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace teskmfd {

class CTextFile {
 public:
  static constexpr std::size_t kLineCapacity = 1024;

  CTextFile() = default;
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;

  // Creates or truncates the file.  Writes nothing.  Returns whether it is open.
  bool Open(const char* name);
  // Appends one character (line feeds included) to the line being built.
  // Ignored while the file is not open, and once the line holds 1023
  // characters (the printer never builds lines near that long).
  void Write(char c);
  // Writes the line being built (up to its first NUL, each LF as CR LF) and
  // empties it.
  void Dispatch();
  // Empties the line being built without writing it.
  void Clear();
  // Closes the file.  A line not yet dispatched is discarded.
  void Close();

  bool IsOpen() const { return m_bOpen; }
  const char* Line() const { return m_szLine; }
  std::uint16_t Length() const { return m_nLength; }

 private:
  char m_szLine[kLineCapacity] = {};
  std::uint16_t m_nLength = 0;
  std::FILE* m_pFile = nullptr;
  bool m_bOpen = false;
};

// The one output file of the tool.
extern CTextFile textFile;

}  // namespace teskmfd
