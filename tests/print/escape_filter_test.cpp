#include "print/escape_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teskmfd {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr unsigned char ESC = 27, GS = 29;

struct Outcome {
  bool accepted;
  bool inRoot;
};

Outcome Filter(const Bytes& text) {
  CmdFilter f;
  const bool ok = f.CheckInvalidSequence(text.data(), static_cast<unsigned>(text.size()));
  return {ok, f.InRoot()};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

TEST(CmdFilter, SequencesTable) {
  struct Case {
    const char* what;
    Bytes text;
    bool accepted;
    bool inRoot;  // state after the call
  };
  const Case cases[] = {
      {"empty text", {}, true, true},
      {"plain text with line feeds", Text("TOTAL\nOBRIGADO\r\n"), true, true},
      {"control bytes 2, 3, 5", {2, 'a', 3, 5}, true, true},
      {"ESC E text ESC F", Cat({{ESC, 'E'}, Text("negrito"), {ESC, 'F'}}), true, true},
      {"ESC W 1", {ESC, 'W', 1}, true, true},
      {"ESC W without its parameter", {ESC, 'W'}, false, false},
      {"ESC $ two parameters", {ESC, '$', 1, 2, 'x'}, true, true},
      {"ESC $ one parameter short", {ESC, '$', 1}, false, false},
      {"parameter byte may be ESC", {ESC, 'W', ESC, 'a'}, true, true},
      {"text ends right after ESC", Cat({Text("abc"), {ESC}}), false, false},
      {"ESC with a byte from 128 takes nothing more", {ESC, 0x80, 'a'}, true, true},
      {"ESC x refused at once, back in Root", {ESC, 'x'}, false, true},
      {"ESC x refused even with text after", {ESC, 'x', 'a', 'b'}, false, true},
      {"ESC y refused inside its parameter", {ESC, 'y', 1}, false, false},
      {"ESC * refused at its first parameter byte", {ESC, '*', 33, 1, 0, 1, 2, 3}, false, false},
      {"ESC * alone is only unfinished", {ESC, '*'}, false, false},
      {"ESC K refused", Cat({Text("ok"), {ESC, 'K', 1, 0, 0xFF}}), false, false},
      {"ESC ^ refused", {ESC, '^', 1, 0, 0xFF, 0xFF}, false, false},
      {"ESC | takes no parameter", {ESC, '|', 'A', 'B'}, true, true},
      {"ESC | then ESC x: the byte after | is ordinary", {ESC, '|', ESC, 'x'}, false, true},
      {"ESC | at the very end is still pending", {ESC, '|'}, false, false},
      {"GS F 0xFF 0 n refused at n", {GS, 'F', 0xFF, '0', 5}, false, true},
      {"GS F 0xFF 0 alone is unfinished", {GS, 'F', 0xFF, '0'}, false, false},
      {"GS F 0xFF 1 refused at the byte after 1", {GS, 'F', 0xFF, '1', 'a', 0}, false, false},
      {"GS F 0xFF 1 refused even at NUL", {GS, 'F', 0xFF, '1', 0}, false, false},
      {"GS F 0xFF 2 length 3 and four bytes", {GS, 'F', 0xFF, '2', 3, 9, 'a', 'b', 'c'}, true, true},
      {"GS F 0xFF 2 one byte short", {GS, 'F', 0xFF, '2', 3, 9, 'a', 'b'}, false, false},
      {"GS F 0xFF 2 then text", {GS, 'F', 0xFF, '2', 1, 9, 'a', 'z'}, true, true},
      {"GS F other than 0xFF", {GS, 'F', 0x10, '0', 5}, true, true},
      {"GS F 0xFF other than 0 1 2", {GS, 'F', 0xFF, '3', 5}, true, true},
      {"GS k type 0 runs to NUL", Cat({{GS, 'k', 0}, Text("789123"), {0}, Text("x")}), true, true},
      {"GS k type 0x16 runs to NUL", {GS, 'k', 0x16, '1', 0}, true, true},
      {"GS k waiting for NUL at the end", Cat({{GS, 'k', 4}, Text("12345")}), false, false},
      {"GS k 0x41 length byte, one byte, data", {GS, 'k', 0x41, 2, 7, 'a', 'b'}, true, true},
      {"GS k 0x83 one data byte short", {GS, 'k', 0x83, 2, 7, 'a'}, false, false},
      {"GS k 0x80 four bytes, 16-bit length, data",
       {GS, 'k', 0x80, 1, 2, 3, 4, 2, 0, 'a', 'b'}, true, true},
      {"GS k 0x80 length low byte first", {GS, 'k', 0x80, 1, 2, 3, 4, 1, 1, 'a', 'b'}, false, false},
      {"GS k 0x84 two bytes", {GS, 'k', 0x84, 1, 2}, true, true},
      {"GS k 0x84 one byte short", {GS, 'k', 0x84, 1}, false, false},
      {"GS k unknown type ends it", {GS, 'k', 0x30, 'a'}, true, true},
      {"GS H one byte", {GS, 'H', 2}, true, true},
      {"GS w without its byte", {GS, 'w'}, false, false},
      {"other GS takes one byte", {GS, '!', ESC, 'W', 1}, true, true},
      {"text ends right after GS", {GS}, false, false},
      {"forbidden GS hidden in a bar code's data is data",
       {GS, 'k', 0x41, 4, 0, GS, 'F', 0xFF, '0'}, true, true},
  };
  for (const Case& c : cases) {
    const Outcome o = Filter(c.text);
    EXPECT_EQ(o.accepted, c.accepted) << c.what;
    EXPECT_EQ(o.inRoot, c.inRoot) << c.what;
  }
}

// The parameter count of every ESC byte below 128, listed independently of
// the filter's table: the text ESC b followed by p parameter bytes is accepted
// exactly when p is the byte's count.
TEST(CmdFilter, EscParameterCountForEveryByte) {
  const std::string one = "!-3ACDJQRSWabdlqrtvz";  // 'y' is refused outright
  const std::string two = "$cf";
  const std::string graphics = "*K^";
  for (int b = 0; b < 128; ++b) {
    if (b == 'x' || b == 'y' || b == '|' || graphics.find(static_cast<char>(b)) != std::string::npos) {
      continue;
    }
    const int params = one.find(static_cast<char>(b)) != std::string::npos   ? 1
                       : two.find(static_cast<char>(b)) != std::string::npos ? 2
                                                                             : 0;
    for (int p = 0; p <= 2; ++p) {
      Bytes text = {ESC, static_cast<unsigned char>(b)};
      text.insert(text.end(), static_cast<std::size_t>(p), 'a');  // 'a' is plain text
      const bool expected = p >= params;
      EXPECT_EQ(Filter(text).accepted, expected) << "ESC " << b << " with " << p << " bytes";
    }
  }
}

// A counted sequence whose count starts at 0 runs through 65536 bytes.
TEST(CmdFilter, ZeroLengthCountRunsThroughFullSixteenBits) {
  Bytes text = {GS, 'k', 0x41, 0, 7};
  text.insert(text.end(), 65535, 'a');
  EXPECT_FALSE(Filter(text).accepted);
  text.push_back('a');
  EXPECT_TRUE(Filter(text).accepted);

  Bytes pdf = {GS, 'k', 0x80, 1, 2, 3, 4, 0, 0};
  pdf.insert(pdf.end(), 65535, 'a');
  EXPECT_FALSE(Filter(pdf).accepted);
  pdf.push_back('a');
  EXPECT_TRUE(Filter(pdf).accepted);
}

TEST(CmdFilter, StateCarriesAcrossCalls) {
  CmdFilter f;
  const unsigned char first[] = {'a', ESC};
  EXPECT_FALSE(f.CheckInvalidSequence(first, 2));
  EXPECT_FALSE(f.InRoot());
  const unsigned char second[] = {'W', 1, 'b'};
  EXPECT_TRUE(f.CheckInvalidSequence(second, 3));
  EXPECT_TRUE(f.InRoot());
}

TEST(CmdFilter, HandlerResults) {
  struct Case {
    std::vector<unsigned char> prefix;  // bytes fed before
    unsigned char byte;
    std::uint16_t result;
  };
  const Case cases[] = {
      {{}, 'a', CmdFilter::kPlain},
      {{}, 2, CmdFilter::kControl2},
      {{}, 3, CmdFilter::kControl3},
      {{}, 5, CmdFilter::kControl5},
      {{}, ESC, CmdFilter::kInEsc},
      {{}, GS, CmdFilter::kInGs},
      {{ESC}, 'W', CmdFilter::kInEsc},
      {{ESC}, 'x', CmdFilter::kForbiddenEsc},
      {{ESC}, 'y', CmdFilter::kForbiddenEsc},
      {{ESC, '*'}, 0, CmdFilter::kForbiddenEsc},
      {{ESC, '|'}, 3, CmdFilter::kControl3},
      {{GS}, 'F', CmdFilter::kInGs},
      {{GS, 'F', 0xFF, '0'}, 1, CmdFilter::kForbiddenGs},
      {{GS, 'F', 0xFF, '1'}, 1, CmdFilter::kForbiddenGs},
  };
  for (const Case& c : cases) {
    CmdFilter f;
    for (unsigned char b : c.prefix) (f.*f.state)(b);
    EXPECT_EQ((f.*f.state)(c.byte), c.result) << "byte " << int(c.byte) << " after " << c.prefix.size();
  }
}

// Graphics data is skipped by its count: after it the filter is back in Root
// and later text is read normally (each byte of it is still refused).
TEST(CmdFilter, GraphicsCountsReturnToRoot) {
  struct Case {
    Bytes head;
    std::size_t dataBytes;
  };
  const Case cases[] = {
      {{ESC, '*', 33, 2, 0}, 6},   // 24-bit: 3 bytes per column
      {{ESC, '^', 3, 0}, 6},       // 9-pin: 2 bytes per column
      {{ESC, 'K', 3, 0}, 3},       // 8-pin: 1 byte per column
      {{ESC, '*', 33, 0, 1}, 768},  // high byte of the column count
  };
  for (const Case& c : cases) {
    CmdFilter f;
    for (unsigned char b : c.head) (f.*f.state)(b);
    for (std::size_t i = 0; i < c.dataBytes; ++i) {
      ASSERT_FALSE(f.InRoot()) << i;
      EXPECT_EQ((f.*f.state)('z'), CmdFilter::kForbiddenEsc);
    }
    EXPECT_TRUE(f.InRoot()) << c.dataBytes;
  }
}

// The state after GS and after GS k for every byte value, with the classes
// listed here from the printer's command set.
TEST(CmdFilter, GsAndBarCodeTypeForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    CmdFilter f;
    (f.*f.state)(GS);
    (f.*f.state)(static_cast<unsigned char>(b));
    CmdFilter::Handler expected = &CmdFilter::Root;
    if (b == 'F') expected = &CmdFilter::GsFiscal1;
    if (b == 'k') expected = &CmdFilter::GsPDF1;
    if (b == 'H' || b == 'f' || b == 'h' || b == 'w') expected = &CmdFilter::GsBCComum;
    EXPECT_TRUE(f.state == expected) << "GS " << b;
  }
  for (int t = 0; t < 256; ++t) {
    CmdFilter f;
    for (unsigned char b : {GS, static_cast<unsigned char>('k'), static_cast<unsigned char>(t)}) (f.*f.state)(b);
    CmdFilter::Handler expected = &CmdFilter::Root;
    if (t <= 6 || (t >= 0x15 && t <= 0x17)) expected = &CmdFilter::GsBarCodeWaitForNULL;
    if ((t >= 0x41 && t <= 0x49) || (t >= 0x81 && t <= 0x83)) expected = &CmdFilter::GsFiscalBarcode;
    if (t == 0x80) expected = &CmdFilter::GsPDF2;
    if (t == 0x84) expected = &CmdFilter::GS3;
    EXPECT_TRUE(f.state == expected) << "GS k " << t;
    EXPECT_EQ(f.count, 4) << "GS k " << t;
  }
}

}  // namespace
}  // namespace teskmfd
