#include "print/text_file.h"

#include <cstring>

namespace teskmfd {

// ---- sinks ----------------------------------------------------------------------

bool CFileLineSink::Open(const char* name) {
  Close();
  // Binary mode: the CR LF line end is written by CTextFile itself, so
  // the file has the same bytes on every platform.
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

CTextFile::CTextFile() : buffer_(std::make_unique<char[]>(kRunBytes + 2 * kLineCapacity)) {}

// The sink may be gone already: nothing is handed to it here.
CTextFile::~CTextFile() = default;

bool CTextFile::Open(const char* name) {
  Close();
  auto file = std::make_unique<CFileLineSink>();
  if (!file->Open(name)) return false;
  ownFile_ = std::move(file);
  sink_ = ownFile_.get();
  runs_ = true;
  return true;
}

void CTextFile::Attach(CLineSink* sink) {
  Close();
  sink_ = sink;
  runs_ = sink != nullptr && sink->TakesRuns();
}

void CTextFile::Flush() {
  if (lineStart_ == 0) return;
  if (sink_ != nullptr) sink_->WriteLines(buffer_.get(), lineStart_);
  // The line being built moves to the front.
  std::memmove(buffer_.get(), buffer_.get() + lineStart_, end_ - lineStart_);
  end_ -= lineStart_;
  lineStart_ = 0;
}

void CTextFile::Close() {
  Flush();
  sink_ = nullptr;
  runs_ = false;
  ownFile_.reset();
  Clear();
}

}  // namespace teskmfd
