// Texts of the mfd tool: dates and COO ranges on its command line, the
// encodings of its output, its sinks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "output_file.h"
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

// Document lines into an output, converted, in large writes.
class StreamLineSink final : public LineSink {
 public:
  StreamLineSink(tools::OutputFile& output, Encoding encoding);
  StreamLineSink(const StreamLineSink&) = delete;
  StreamLineSink& operator=(const StreamLineSink&) = delete;

  void Write(std::string_view line) override;
  // Converted byte by byte: many lines in one Write are converted alike.
  bool TakesRuns() const override { return true; }
  // Hands what is buffered to the output (which its owner then commits).
  void Flush();

 private:
  tools::OutputFile& output_;
  Encoding encoding_;
  std::string buffer_;
};

// A replay's log into an output made when the log starts and completed by
// Close: a file written whole or not at all, or standard error.  Converted
// as the documents.
class StreamLogSink final : public LogSink {
 public:
  // "-" is standard error.
  StreamLogSink(std::string path, Encoding encoding);
  StreamLogSink(const StreamLogSink&) = delete;
  StreamLogSink& operator=(const StreamLogSink&) = delete;

  void Start(std::string_view title) override;
  void Append(std::string_view event) override;
  // Completes the log; false with Message() when it could not be created or
  // written (a log file then keeps what it held).  A log that never started
  // is no file.
  bool Close();
  // Leaves a log file as it was.
  void Discard() { output_.Discard(); }
  const std::string& Message() const { return output_.Message(); }

 private:
  void Put(std::string_view text);

  std::string path_;
  Encoding encoding_;
  tools::OutputFile output_;
};

// Counts the lines and throws them away.
class CountingLineSink final : public LineSink {
 public:
  void Write(std::string_view) override { ++lines; }
  std::uint64_t lines = 0;
};

}  // namespace teskmfd::mfd
