#include "fiscal/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "fiscal/print_capture.h"
#include "print/printer_emulation.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

using test_support::Rep;

// ---- Center and CenterExpand ---------------------------------------------------

struct CenterCase {
  const char* name;
  std::string text;
  char fill;
  unsigned width;
  std::string output;  // the output file, the unfinished line included
};
std::ostream& operator<<(std::ostream& os, const CenterCase& c) { return os << c.name; }

class CenterCases : public PrintCapture, public ::testing::WithParamInterface<CenterCase> {};

TEST_P(CenterCases, Center) {
  Center(GetParam().text.c_str(), GetParam().fill, GetParam().width);
  EXPECT_EQ(Raw(), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, CenterCases,
    ::testing::Values(
        CenterCase{"empty_text_is_a_rule", "", '-', 48, Rep('-', 48) + "\r\n"},
        CenterCase{"odd_fill_goes_right", "ABC", '*', 10, "***ABC****\r\n"},
        CenterCase{"even_fill_split", "AB", '.', 6, "..AB..\r\n"},
        CenterCase{"text_as_wide_as_the_line", Rep('X', 20), ' ', 20, Rep('X', 20) + "\r\n"},
        CenterCase{"full_paper_width", Rep('X', 47), '=', 48, Rep('X', 47) + "=\r\n"},
        CenterCase{"text_longer_than_width_unchanged", Rep('X', 21), '-', 20, Rep('X', 21)},
        // Printed unchanged: the emulation wraps it; Center adds no line feed.
        CenterCase{"fifty_characters_in_48", Rep('A', 50), '-', 48,
                   Rep('A', 48) + "\r\nAA"},
        CenterCase{"width_above_paper_unchanged", "ABC", '-', 49, "ABC"},
        // Length counts CP850 bytes; output is Windows-1252.
        CenterCase{"cp850_text", "N\xC7O", '-', 9, "---N\xC3O---\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class CenterExpandCases : public PrintCapture,
                          public ::testing::WithParamInterface<CenterCase> {};

TEST_P(CenterExpandCases, CenterExpand) {
  CenterExpand(GetParam().text.c_str(), GetParam().fill, GetParam().width);
  EXPECT_EQ(Raw(), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, CenterExpandCases,
    ::testing::Values(
        CenterCase{"title_in_double_width", "LEITURA X", ' ', 48,
                   Rep(' ', 7) + "LEITURA X" + Rep(' ', 8) + "\r\n"},
        CenterCase{"rule_in_double_width", "", '*', 48, Rep('*', 24) + "\r\n"},
        CenterCase{"24_characters_fit", Rep('T', 24), ' ', 48, Rep('T', 24) + "\r\n"},
        CenterCase{"25_characters_fall_back_to_normal_width", Rep('T', 25), '-', 48,
                   Rep('-', 11) + Rep('T', 25) + Rep('-', 12) + "\r\n"},
        CenterCase{"narrow_width_halved", "AB", '.', 20, "....AB....\r\n"},
        CenterCase{"narrow_width_fallback", Rep('T', 11), '.', 20,
                   "....TTTTTTTTTTT.....\r\n"},
        CenterCase{"width_above_paper_unchanged", "ABC", '*', 50, "ABC"}),
    [](const auto& info) { return std::string(info.param.name); });

using PrintHelpers = PrintCapture;

// The centred line goes out in double width: after ten normal-width columns
// only 19 of its 24 characters fit on the paper.
TEST_F(PrintHelpers, CenterExpandPrintsInDoubleWidth) {
  printf("0123456789");
  CenterExpand("AB", ' ', 48);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"0123456789" + Rep(' ', 11) + "AB" + Rep(' ', 6),
                                               Rep(' ', 5)}));
}

TEST_F(PrintHelpers, WarningBoxWithAndWithoutSecondLine) {
  PrintWarning("Primeira", "Segunda");
  PrintWarning("Primeira", "");
  PrintWarning("Primeira", nullptr);
  const std::string stars = Rep('*', 24);
  const std::string aviso = Rep(' ', 9) + "Aviso" + Rep(' ', 10);
  const std::string first = Rep(' ', 8) + "Primeira" + Rep(' ', 8);
  const std::string second = Rep(' ', 8) + "Segunda" + Rep(' ', 9);
  EXPECT_EQ(Lines(), (std::vector<std::string>{stars, aviso, first, second, stars,  //
                                               stars, aviso, first, stars,          //
                                               stars, aviso, first, stars}));
}

TEST_F(PrintHelpers, SpacesAndPointsOfAnyCount) {
  printf("[");
  Space(0);
  Space(3);
  Points(0);
  Points(70);  // more than one internal chunk, wraps at 48 columns
  printf("]\n");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"[   " + Rep('.', 44), Rep('.', 26) + "]"}));
}

// ---- checks and cleaning -------------------------------------------------------

struct CheckCase {
  std::string bytes;
  unsigned n;
  bool ascii, num, naoNum;
};

TEST(TextChecks, AsciiDigitsAndNonDigits) {
  const std::vector<CheckCase> cases = {
      {"0123456789", 10, true, true, false},
      {"12a4", 4, true, false, false},
      {"12a4", 2, true, true, false},          // only n bytes are looked at
      {"abc DEF", 7, true, false, true},
      {"ab\x1F", 3, false, false, true},       // control byte
      {"ab\x1F", 2, true, false, true},
      {"\x82\xC7\xFF", 3, true, false, true},  // CP850 letters are printable
      {std::string("1\0" "2", 3), 3, false, false, false},
      {"", 0, true, true, true},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + " n=" + std::to_string(c.n));
    EXPECT_EQ(CheckAscii(c.bytes.data(), c.n), c.ascii);
    EXPECT_EQ(CheckAsciiNum(c.bytes.data(), c.n), c.num);
    EXPECT_EQ(CheckAsciiNaoNum(c.bytes.data(), c.n), c.naoNum);
  }
}

TEST(TextChecks, CleanRightSpacesWithinTheFirstNCharacters) {
  struct Case {
    std::string before;
    unsigned n;
    std::string after;  // all bytes of the buffer
  };
  const std::vector<Case> cases = {
      {"AB  ", 0, std::string("AB\0\0", 4)},
      {"AB C", 0, "AB C"},
      {"    ", 0, std::string(4, '\0')},
      {"AB    ", 3, std::string("AB\0   ", 6)},  // spaces after n stay
      {"AB  CD  ", 4, std::string("AB\0\0CD  ", 8)},
      {"AB  ", 2, "AB  "},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    std::string buf = c.before;
    CleanRightSpaces(buf.data(), c.n);
    EXPECT_EQ(buf, c.after) << testing::PrintToString(c.before) << " n=" << c.n;
  }
}

TEST(TextChecks, AsciiFilterReplacesControlBytesOnly) {
  std::string s("\x01" "A\x1F\x82\n" "b\x7F" "c", 8);
  AsciiFilter(s.data(), 7);
  EXPECT_EQ(s, std::string(" A \x82 b\x7F" "c", 8));
  std::string t("\x01\x01", 2);
  AsciiFilter(t.data(), 1);
  EXPECT_EQ(t, std::string(" \x01", 2));
}

// ---- numbers and digits ----------------------------------------------------------

TEST(NumberText, WritersPutTheAskedDigits) {
  char out[8];
  auto Text = [&](unsigned n) { return std::string(out, n); };

  std::memset(out, '#', sizeof out);
  Byte2Ascii(out, 7);
  EXPECT_EQ(Text(3), "07#");
  Byte2Ascii(out, 99);
  EXPECT_EQ(Text(3), "99#");

  std::memset(out, '#', sizeof out);
  Card322Ascii(out, 123);
  EXPECT_EQ(Text(7), "000123#");
  Card322Ascii(out, 1234567);  // six least significant digits
  EXPECT_EQ(Text(7), "234567#");

  struct Case {
    unsigned v;
    unsigned char n;
    std::string text;  // with the NUL and the byte after it
  };
  const std::vector<Case> cases = {
      {65535, 5, std::string("65535\0#", 7)},
      {42, 3, std::string("042\0#", 5)},
      {12345, 2, std::string("45\0#", 4)},
      {9, 1, std::string("9\0#", 3)},
      {777, 0, std::string("\0#", 2)},
  };
  for (const Case& c : cases) {
    std::memset(out, '#', sizeof out);
    Card162Ascii(out, c.v, c.n);
    EXPECT_EQ(Text(c.n + 2u), c.text) << c.v << " n=" << int(c.n);
  }
}

TEST(NumberText, ReadersTakeTheGivenDigits) {
  EXPECT_EQ(Ascii2Byte("42"), 42);
  EXPECT_EQ(Ascii2Byte("09x"), 9);
  EXPECT_EQ(Ascii2Card16("65535", 5), 65535);
  EXPECT_EQ(Ascii2Card16("00123", 5), 123);
  EXPECT_EQ(Ascii2Card16("12345", 2), 12);
  EXPECT_EQ(Ascii2Card16("9", 0), 0);
  EXPECT_EQ(Ascii2Card32("999999", 6), 999999u);
  EXPECT_EQ(Ascii2Card32("0000010", 6), 1u);
}

TEST(NumberText, SixDigitRoundTrip) {
  char out[6];
  for (std::uint32_t v = 0; v < 1000000; v += 997) {
    Card322Ascii(out, v);
    ASSERT_TRUE(CheckAsciiNum(out, 6));
    ASSERT_EQ(Ascii2Card32(out, 6), v);
  }
  Card322Ascii(out, 999999);
  EXPECT_EQ(Ascii2Card32(out, 6), 999999u);
}

TEST(NumberText, Bcd) {
  EXPECT_EQ(Byte2Bcd(0), 0x00);
  EXPECT_EQ(Byte2Bcd(9), 0x09);
  EXPECT_EQ(Byte2Bcd(10), 0x10);
  EXPECT_EQ(Byte2Bcd(59), 0x59);
  EXPECT_EQ(Byte2Bcd(99), 0x99);
  EXPECT_EQ(Ascii2Bcd("31"), 0x31);
  EXPECT_EQ(Ascii2Bcd("07"), 0x07);
  for (unsigned v = 0; v < 100; ++v) {
    char digits[2];
    Byte2Ascii(digits, static_cast<unsigned char>(v));
    EXPECT_EQ(Ascii2Bcd(digits), Byte2Bcd(static_cast<unsigned char>(v))) << v;
  }
}

}  // namespace
}  // namespace teskmfd
