// Test fixture that catches what the fiscal logic prints.
//
// Sends the document of the test's printer into memory, so that
// teskmfd::printf runs its full line handling, and gives back the printed
// lines (Windows-1252, CR LF removed) with the line still being built, if
// any, as a last element.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/printer_emulation.h"
#include "print/text_file.h"

namespace teskmfd {

class PrintCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPrinterEmulation();
    Restart();
  }
  void TearDown() override {
    textFile().Close();
    ResetPrinterEmulation();
  }

  // The whole output so far, exactly as the document holds it, followed by
  // the unfinished line.  Detaches the capture: call once, after printing
  // (Restart captures afresh).
  std::string Raw() {
    const std::string pending(textFile().Line());
    textFile().Close();
    return sink_.text + pending;
  }

  // The output split into lines at CR LF; an unfinished line comes last.
  std::vector<std::string> Lines() {
    const std::string raw = Raw();
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = raw.find("\r\n", from)) != std::string::npos; from = at + 2)
      lines.push_back(raw.substr(from, at - from));
    if (from < raw.size()) lines.push_back(raw.substr(from));
    return lines;
  }

  // Drops what was captured, with the line being built, and captures afresh.
  void Restart() {
    textFile().Attach(&sink_);
    sink_.text.clear();
  }

  CMemoryLineSink sink_;
};

}  // namespace teskmfd
