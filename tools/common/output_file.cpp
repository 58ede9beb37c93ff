#include "output_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace teskmfd::tools {

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Failed(const char* what, int error) {
  if (!message_.empty()) return;
  message_ = std::string(what) + " " + name_;
  if (error == EISDIR) {
    message_ += ": it is a folder";
  } else if (error > 0) {
    message_ += ": ";
    message_ += std::strerror(error);
  }
}

bool OutputFile::Open(const std::string& path, std::string name) {
  Discard();
  message_.clear();
  if (path == "-") {
    OpenStream(stdout, "the standard output");
    return true;
  }
  name_ = name.empty() ? path : std::move(name);
  HeldSignals held(path);
  file_ = std::make_unique<FileLineSink>(path, FileLineSink::Mode::kReplace);
  if (!file_->IsOpen()) {
    Failed("cannot create", file_->Error());
    file_.reset();
    return false;
  }
  watch_.Watch(file_->TemporaryPath());
  return true;
}

void OutputFile::OpenStream(std::FILE* stream, std::string name) {
  Discard();
  message_.clear();
  name_ = std::move(name);
  stream_ = stream;
  streamError_ = -1;
}

void OutputFile::Write(std::string_view bytes) {
  if (file_ != nullptr) {
    file_->Write(bytes);
  } else if (stream_ != nullptr && streamError_ < 0 &&
             std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    streamError_ = errno;
  }
}

bool OutputFile::Commit() {
  bool written = true;
  if (file_ != nullptr) {
    written = file_->Close();
    if (!written) Failed("cannot write", file_->Error());
    file_.reset();
  } else if (stream_ != nullptr) {
    if (std::fflush(stream_) != 0 && streamError_ < 0) streamError_ = errno;
    written = streamError_ < 0;
    if (!written) Failed("cannot write", streamError_);
    stream_ = nullptr;
  }
  watch_.Forget();
  return written && message_.empty();
}

void OutputFile::Discard() {
  if (file_ != nullptr) file_->Discard();
  file_.reset();
  stream_ = nullptr;
  watch_.Forget();
}

}  // namespace teskmfd::tools
