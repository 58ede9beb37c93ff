// Test fixture that catches what the fiscal logic prints.
//
// Opens the output text file in a fresh temporary folder, so that
// teskmfd::printf runs its full line handling, and gives back the printed
// lines (Windows-1252, CR LF removed) with the line still being built, if
// any, as a last element.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "print/printer_emulation.h"
#include "print/text_file.h"

namespace teskmfd {

class PrintCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPrinterEmulation();
    char pattern[] = "/tmp/teskmfd_print_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/out.txt";
    ASSERT_TRUE(textFile.Open(path_.c_str()));
  }
  void TearDown() override {
    textFile.Close();
    ResetPrinterEmulation();
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }

  // The whole output so far, exactly as the file holds it, followed by the
  // unfinished line.  Closes the file: call once, after printing.
  std::string Raw() {
    const std::string pending(textFile.Line(), textFile.Length());
    textFile.Close();
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) +
           pending;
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

  std::string dir_;
  std::string path_;
};

}  // namespace teskmfd
