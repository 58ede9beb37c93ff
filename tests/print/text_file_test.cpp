#include "print/printer_emulation.h"
#include "print/text_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace teskmfd {
namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/teskmfd_textfile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/out.txt";
  }
  void TearDown() override {
    file_.Close();
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteText(const std::string& text) {
    for (char c : text) file_.Write(c);
  }

  std::string dir_;
  std::string path_;
  CTextFile file_;
};

TEST_F(TextFileTest, LinesAreWrittenWithCrLfOnlyWhenDispatched) {
  file_.Write('x');  // dropped: not open yet
  EXPECT_EQ(file_.Length(), 0);
  ASSERT_TRUE(file_.Open(path_.c_str()));
  EXPECT_TRUE(file_.IsOpen());
  file_.Dispatch();  // empty line: nothing
  WriteText("first\n");
  file_.Dispatch();
  WriteText("a\nb\n");  // every line feed of a line becomes CR LF
  file_.Dispatch();
  WriteText("\xE9\xC3\n");  // other bytes pass unchanged
  file_.Dispatch();
  WriteText("dropped\n");
  file_.Clear();
  WriteText("partial");  // never dispatched: lost at Close
  file_.Close();
  EXPECT_FALSE(file_.IsOpen());
  EXPECT_EQ(Contents(), "first\r\na\r\nb\r\n\xE9\xC3\r\n");
}

TEST_F(TextFileTest, OpenTruncatesAndReopenStartsWithEmptyLine) {
  ASSERT_TRUE(file_.Open(path_.c_str()));
  WriteText("old line\n");
  file_.Dispatch();
  WriteText("pending");
  file_.Close();
  ASSERT_TRUE(file_.Open(path_.c_str()));
  EXPECT_EQ(file_.Length(), 0);
  WriteText("new\n");
  file_.Dispatch();
  file_.Close();
  EXPECT_EQ(Contents(), "new\r\n");
}

TEST_F(TextFileTest, OpenFailsWhenFileCannotBeCreated) {
  const std::string missing = dir_ + "/no such dir/out.txt";
  EXPECT_FALSE(file_.Open(missing.c_str()));
  EXPECT_FALSE(file_.IsOpen());
  file_.Write('x');
  EXPECT_EQ(file_.Length(), 0);
}

TEST_F(TextFileTest, OverlongLineStopsAtBufferCapacity) {
  ASSERT_TRUE(file_.Open(path_.c_str()));
  WriteText(std::string(2000, 'x'));
  EXPECT_EQ(file_.Length(), CTextFile::kLineCapacity - 1);
  EXPECT_EQ(file_.Line(), std::string(CTextFile::kLineCapacity - 1, 'x'));
  file_.Dispatch();
  file_.Close();
  EXPECT_EQ(Contents(), std::string(CTextFile::kLineCapacity - 1, 'x'));
}

}  // namespace
}  // namespace teskmfd
