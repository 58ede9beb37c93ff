// Texts of the mfd tool: dates and COO ranges on its command line, the
// encodings of its output, its sinks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "teskmfd/teskmfd.h"

namespace teskmfd::mfd {

enum class Encoding : std::uint8_t { kCp1252, kUtf8 };

// A date written DD/MM/YYYY or YYYY-MM-DD, a real day from 1970 to 2099, at
// 00:00:00.  False with `error` saying why.
bool ParseDate(std::string_view text, DateTime& date, std::string& error);

// FIRST or FIRST-LAST, COO numbers of up to six digits, FIRST <= LAST.
bool ParseCooRange(std::string_view text, std::uint32_t& first, std::uint32_t& last,
                   std::string& error);

// Windows-1252 text as UTF-8.  The five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 controls of the same value.
void AppendUtf8(std::string& out, std::string_view cp1252);
std::string Utf8(std::string_view cp1252);

// Appends `text` in `encoding` (cp1252 bytes as they are).
void AppendEncoded(std::string& out, std::string_view cp1252, Encoding encoding);

// "000123", as the printer prints a COO.
std::string Coo(std::uint32_t coo);
// "000012-000020", or "000012" when first is last.
std::string CooRangeText(std::uint32_t first, std::uint32_t last);

// Document lines into a stream, converted, in large writes.
class StreamLineSink final : public LineSink {
 public:
  StreamLineSink(std::FILE* file, Encoding encoding);
  ~StreamLineSink() override;
  StreamLineSink(const StreamLineSink&) = delete;
  StreamLineSink& operator=(const StreamLineSink&) = delete;

  void Write(std::string_view line) override;
  // Converted byte by byte: many lines in one Write are converted alike.
  bool TakesRuns() const override { return true; }
  // Writes what is buffered; false when anything could not be written.
  bool Flush();
  // Flush, then closes the stream unless it is stdout or stderr.
  bool Close();

 private:
  std::FILE* file_;
  Encoding encoding_;
  std::string buffer_;
  bool failed_ = false;
};

// A replay's log into a stream kept open for the replay: a file created when
// the log starts, or standard error.  Converted as the documents.
class StreamLogSink final : public LogSink {
 public:
  // "-" is standard error.
  StreamLogSink(std::string path, Encoding encoding);
  ~StreamLogSink() override;
  StreamLogSink(const StreamLogSink&) = delete;
  StreamLogSink& operator=(const StreamLogSink&) = delete;

  void Start(std::string_view title) override;
  void Append(std::string_view event) override;
  // False when the log file could not be created or written.
  bool Close();

 private:
  void Put(std::string_view text);

  std::string path_;
  Encoding encoding_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// Counts the lines and throws them away.
class CountingLineSink final : public LineSink {
 public:
  void Write(std::string_view) override { ++lines; }
  std::uint64_t lines = 0;
};

}  // namespace teskmfd::mfd
