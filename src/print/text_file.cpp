#include "print/text_file.h"

namespace teskmfd {

// ---- sinks ----------------------------------------------------------------------

bool CFileLineSink::Open(const char* name) {
  Close();
  // Binary mode: the CR LF line end is produced by CTextFile::Dispatch
  // itself, so the file has the same bytes on every platform.
  file_ = std::fopen(name, "wb");
  return file_ != nullptr;
}

void CFileLineSink::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void CFileLineSink::WriteLine(const char* bytes, std::size_t n) {
  if (file_ != nullptr) std::fwrite(bytes, 1, n, file_);
}

// ---- the document -------------------------------------------------------------------

bool CTextFile::Open(const char* name) {
  Close();
  auto file = std::make_unique<CFileLineSink>();
  if (!file->Open(name)) return false;
  ownFile_ = std::move(file);
  sink_ = ownFile_.get();
  return true;
}

void CTextFile::Attach(CLineSink* sink) {
  Close();
  sink_ = sink;
}

void CTextFile::Write(char c) {
  if (sink_ == nullptr) return;
  if (m_nLength + 1u >= kLineCapacity) return;
  m_szLine[m_nLength++] = c;
  m_szLine[m_nLength] = '\0';
}

void CTextFile::Dispatch() {
  if (sink_ != nullptr) {
    // At most every byte a line feed: twice the line.
    char out[2 * kLineCapacity];
    std::size_t n = 0;
    for (const char* p = m_szLine; *p != '\0'; ++p) {
      if (*p == '\n') out[n++] = '\r';
      out[n++] = *p;
    }
    if (n != 0) sink_->WriteLine(out, n);
  }
  Clear();
}

void CTextFile::Clear() {
  m_nLength = 0;
  m_szLine[0] = '\0';
}

void CTextFile::Close() {
  sink_ = nullptr;
  ownFile_.reset();
  Clear();
}

}  // namespace teskmfd
