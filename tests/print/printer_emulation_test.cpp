#include "print/printer_emulation.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "print/text_file.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

const std::string ESC = "\x1B";
const std::string GS = "\x1D";
const std::string SO = "\x0E";
const std::string SI_OFF = "\x15";  // one-line double width off
const std::string NUL(1, '\0');

std::string Byte(unsigned char b) { return std::string(1, static_cast<char>(b)); }
using test_support::Rep;
// Line-count cap: the next n lines print, later ones are dropped.
std::string Cap(unsigned char n) { return GS + "F" + "\xFF" + "0" + Byte(n); }
// Repeat line: `text` inserted after every n lines.
std::string Repeat(unsigned char n, const std::string& text) {
  return GS + "F" + "\xFF" + "1" + Byte(n) + text + NUL;
}

// Prints one chunk as one printf call; NUL bytes travel as %c arguments.
int Print(const std::string& chunk) {
  std::vector<std::string> parts(1);
  for (char c : chunk) {
    if (c == '\0') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  switch (parts.size()) {
    case 1: return printf("%s", parts[0].c_str());
    case 2: return printf("%s%c%s", parts[0].c_str(), 0, parts[1].c_str());
    case 3:
      return printf("%s%c%s%c%s", parts[0].c_str(), 0, parts[1].c_str(), 0, parts[2].c_str());
    default: ADD_FAILURE() << "too many NUL bytes in one chunk"; return -1;
  }
}

class PrinterEmulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPrinterEmulation();
    textFile().Attach(&out_);
  }
  void TearDown() override {
    textFile().Close();
    ResetPrinterEmulation();
  }
  // Detaches the document and returns what was written into it.
  std::string Output() {
    textFile().Close();
    return out_.text;
  }

  CMemoryLineSink out_;
};

struct PrintCase {
  const char* name;
  std::vector<std::string> calls;  // one printf call each
  std::string file;                // the whole output file
};

std::ostream& operator<<(std::ostream& os, const PrintCase& c) { return os << c.name; }

class PrintCases : public PrinterEmulationTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintCases, WritesExpectedFile) {
  for (const std::string& call : GetParam().calls) Print(call);
  EXPECT_EQ(Output(), GetParam().file);
}

const std::string A48 = Rep('A', 48);

INSTANTIATE_TEST_SUITE_P(
    Lines, PrintCases,
    ::testing::Values(
        PrintCase{"wrap_after_48", {Rep('A', 50) + "\n"}, A48 + "\r\nAA\r\n"},
        PrintCase{"line_feed_at_wrap_point_absorbed", {A48 + "\nB\n"}, A48 + "\r\nB\r\n"},
        PrintCase{"wrap_across_calls", {Rep('A', 30), Rep('A', 20), "\n"}, A48 + "\r\nAA\r\n"},
        PrintCase{"empty_lines", {"\n\n"}, "\r\n\r\n"},
        PrintCase{"carriage_return_dropped", {"ab\r\ncd\r\n"}, "ab\r\ncd\r\n"},
        PrintCase{"other_controls_dropped",
                  {std::string("a") + Byte(1) + "\x07\t" + NUL + "b\n"}, "ab\r\n"},
        PrintCase{"unterminated_line_lost", {"done\nhalf"}, "done\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    DoubleWidth, PrintCases,
    ::testing::Values(
        PrintCase{"24_characters_per_line", {SO + Rep('A', 30) + "\n"},
                  Rep('A', 24) + "\r\n" + Rep('A', 6) + "\r\n"},
        PrintCase{"wrapped_line_is_single_width", {SO + Rep('A', 24) + Rep('B', 48) + "\n"},
                  Rep('A', 24) + "\r\n" + Rep('B', 48) + "\r\n"},
        PrintCase{"ends_at_line_feed", {SO + "AB\n" + Rep('B', 48) + "\n"},
                  "AB\r\n" + Rep('B', 48) + "\r\n"},
        PrintCase{"switched_off_mid_line", {SO + Rep('A', 10) + SI_OFF + Rep('B', 38) + "\n"},
                  Rep('A', 10) + Rep('B', 28) + "\r\n" + Rep('B', 10) + "\r\n"},
        PrintCase{"esc_W_changes_no_columns", {ESC + "W" + Byte(1) + A48 + "\n"}, A48 + "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Escapes, PrintCases,
    ::testing::Values(
        PrintCase{"attributes_leave_text",
                  {ESC + "E" + "word" + ESC + "F" + ESC + "4" + "x" + ESC + "5" + ESC + "@" + "\n"},
                  "wordx\r\n"},
        PrintCase{"no_parameter", {ESC + "2" + "ab" + ESC + "M" + ESC + "i" + "c\n"}, "abc\r\n"},
        PrintCase{"one_parameter_consumed",
                  {ESC + "aX" + ESC + "-Y" + ESC + "3Z" + ESC + "JQ" + ESC + "dR" + "ok\n"},
                  "ok\r\n"},
        PrintCase{"esc_K_takes_two_parameters", {ESC + "KXY" + "ok\n"}, "ok\r\n"},
        PrintCase{"parameters_split_across_calls", {"ab" + ESC, "K", "X", "Ycd", "\n"}, "abcd\r\n"},
        PrintCase{"parameter_in_next_call", {ESC + "a", "Zok\n"}, "ok\r\n"},
        PrintCase{"unknown_command_byte_waits", {ESC + "ZZ" + "Eok\n"}, "ok\r\n"},
        PrintCase{"parameter_may_be_a_line_feed", {ESC + "J\nok\n"}, "ok\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Conversion, PrintCases,
    ::testing::Values(
        PrintCase{"ascii_unchanged", {"Az09 {|}~_@[\\]^\n"}, "Az09 {|}~_@[\\]^\r\n"},
        PrintCase{"portuguese_letters",
                  {"\xA0\x82\xA1\xA2\xA3\x83\x88\x93\xC6\xE4\x87\n"},
                  "\xE1\xE9\xED\xF3\xFA\xE2\xEA\xF4\xE3\xF5\xE7\r\n"},
        PrintCase{"portuguese_capitals",
                  {"\xB5\x90\xD6\xE0\xE9\xB6\xD2\xE2\xC7\xE5\x80\n"},
                  "\xC1\xC9\xCD\xD3\xDA\xC2\xCA\xD4\xC3\xD5\xC7\r\n"},
        PrintCase{"signs", {"\xF8\xA6\xA7\x9C\xF5\n"}, "\xB0\xAA\xBA\xA3\xA7\r\n"},
        PrintCase{"missing_characters_become_spaces", {"a`\x7F\x8F\x9F\xFF" "b\n"},
                  "a     b\r\n"},
        PrintCase{"box_and_block_drawing", {"\xB0\xDB\xF2\xFE\xB3\xBA\xDA\xC5\xBF\xC4\xCD\xD5\n"},
                  "____\xA6\xA6+++--i\r\n"},
        PrintCase{"converted_characters_take_one_column", {Rep('\x82', 49) + "\n"},
                  Rep('\xE9', 48) + "\r\n\xE9\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    LineCount, PrintCases,
    ::testing::Values(
        PrintCase{"cap_two_of_three", {Cap(2), "l1\n", "l2\n", "l3\n"}, "l1\r\nl2\r\n"},
        PrintCase{"cap_switched_off", {Cap(2), "l1\nl2\nl3\n", Cap(0), "l4\n"},
                  "l1\r\nl2\r\nl4\r\n"},
        PrintCase{"same_cap_does_not_restart",
                  {Cap(2), "a\nb\nc\n", Cap(2), "d\n", Cap(3), "e\nf\ng\nh\n"},
                  "a\r\nb\r\ne\r\nf\r\ng\r\n"},
        PrintCase{"cap_counts_wrapped_lines", {Cap(2), Rep('A', 50) + "\nc\n"},
                  A48 + "\r\nAA\r\n"},
        PrintCase{"repeat_every_two", {Repeat(2, "REP\n"), "a\n", "b\n", "c\n", "d\n", "e\n"},
                  "a\r\nb\r\nREP\r\nc\r\nd\r\nREP\r\ne\r\n"},
        PrintCase{"repeat_line_converted", {Repeat(1, "N\xC7O \x90 FISCAL\n"), "x\n"},
                  "x\r\nN\xC3O \xC9 FISCAL\r\n"},
        PrintCase{"repeat_line_cut_at_49_then_text_after_nul",
                  {Repeat(1, Rep('R', 60) + "\n") + "y\n", "x\n"},
                  "y\r\n" + Rep('R', 49) + "x\r\n" + Rep('R', 49)},
        PrintCase{"repeat_switched_off", {Repeat(1, "R\n"), "a\n", Cap(0), "b\n"},
                  "a\r\nR\r\nb\r\n"},
        PrintCase{"definition_inside_a_call_is_not_held",
                  {"a\n" + Repeat(1, "R\n") + "b\n"}, "a\r\nb\r\nR\r\n"},
        PrintCase{"repeat_count_is_a_line_feed_byte",
                  {Repeat(10, "R\n"), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"},
                  "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\nR\r\n11\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrinterEmulationTest, RepeatDefinitionIsHeldUntilTheCallAfterItsNul) {
  EXPECT_EQ(printf("abc"), 3);
  EXPECT_EQ(printf("\n"), 1);
  EXPECT_EQ(printf("\x1D" "F\xFF" "1%c", 2), 0);
  EXPECT_EQ(printf("REP\n"), 0);
  EXPECT_EQ(printf("%c", 0), 0);
  EXPECT_EQ(textFile().Length(), 0);
  // Marker, count, text and NUL are interpreted with this call's own bytes.
  EXPECT_EQ(printf("a\n"), 5 + 4 + 1 + 2);
  EXPECT_EQ(printf("b\n"), 2);
  EXPECT_EQ(Output(), "abc\r\na\r\nb\r\nREP\r\n");
}

TEST_F(PrinterEmulationTest, ResetReturnsToInitialState) {
  Print(Cap(1) + "kept\n" + SO + Rep('A', 5) + ESC);  // leaves cap, double width, ESC pending
  ResetPrinterEmulation();
  Print("E" + A48 + "\nnext\n");
  EXPECT_EQ(Output(), "kept\r\nE" + Rep('A', 47) + "\r\nA\r\nnext\r\n");
}

TEST(PrinterEmulationConsole, BeforeOpenTextGoesToStandardOutputUnwrapped) {
  ResetPrinterEmulation();
  ASSERT_FALSE(textFile().IsOpen());
  ::testing::internal::CaptureStdout();
  printf("a\x82\r\n%s", Rep('B', 60).c_str());
  printf("\x1B" "E" "\x0E" "c\n");
  std::fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "a\xE9\n" + Rep('B', 60) + "c\n");
  ResetPrinterEmulation();
}

// Two printers interleaved on one thread: each keeps its own line, column,
// double width and line-count control; printf reaches the installed one.
TEST(PrinterEmulationScope, EachEmulationKeepsItsOwnState) {
  PrinterEmulation a;
  PrinterEmulation b;
  CMemoryLineSink outA;
  CMemoryLineSink outB;
  a.TextFile().Attach(&outA);
  b.TextFile().Attach(&outB);
  {
    PrinterEmulation::Scope scope(a);
    Print(Cap(2) + SO + Rep('A', 20));  // a: cap of 2 lines, double width, 40 columns used
  }
  {
    PrinterEmulation::Scope scope(b);
    Print(Rep('B', 30) + "\n1\n2\n3\n");
    EXPECT_EQ(&textFile(), &b.TextFile());
  }
  {
    PrinterEmulation::Scope scope(a);
    Print(Rep('A', 5) + "\nx\ny\n");  // wraps at 48 columns; the third line is capped
  }
  EXPECT_EQ(outA.text, Rep('A', 24) + "\r\n" + Rep('A', 1) + "\r\n");
  EXPECT_EQ(outB.text, Rep('B', 30) + "\r\n1\r\n2\r\n3\r\n");
}

// Each dispatched line reaches a callback sink once, as the file would hold
// it; a null sink swallows the print.
TEST(PrinterEmulationScope, SinksReceiveWholeLines) {
  PrinterEmulation e;
  PrinterEmulation::Scope scope(e);
  std::vector<std::string> got;
  CCallbackLineSink call([&](std::string_view line) { got.emplace_back(line); });
  textFile().Attach(&call);
  Print("ab\n" + Rep('C', 50) + "\npending");
  EXPECT_EQ(got, (std::vector<std::string>{"ab\r\n", Rep('C', 48) + "\r\n", "CC\r\n"}));
  CNullLineSink nowhere;
  textFile().Attach(&nowhere);  // the pending line goes with the old sink
  Print("gone\n");
  EXPECT_EQ(got.size(), 3u);
}

// ---- the byte-at-a-time reference --------------------------------------------------

// A sink that takes runs of lines, as a file does.
class RunSink final : public CLineSink {
 public:
  void WriteLine(const char* bytes, std::size_t n) override { text.append(bytes, n); }
  bool TakesRuns() const override { return true; }
  void WriteLines(const char* bytes, std::size_t n) override {
    text.append(bytes, n);
    ++runs;
  }
  std::string text;
  unsigned runs = 0;
};

// printf on an emulation that is not installed: nothing flushes its document
// until it is closed.
int PrintOn(PrinterEmulation& e, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = e.Print(format, args);
  va_end(args);
  return n;
}

// Random print: text, converted bytes, line feeds, double width, ESC
// sequences with their parameters, the cap and repeat-line controls (a
// repeat definition may open a call and its text arrive in later ones; a GS
// sequence may end a call unfinished), other control bytes and long runs
// that wrap.
std::string RandomChunk(std::mt19937& rng) {
  auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
  auto printable = [&](unsigned n) {
    std::string t;
    for (unsigned i = 0; i < n; ++i) t += static_cast<char>(0x20 + pick(0x5F));
    return t;
  };
  static const char kEscCommands[] = {15, '2', 'M', 'V', 'i', 'm', 'w', '-', '3', 'J',
                                      'K', 'W', 'a', 'd', '4', '5', 'E', 'F', '@', 'Z'};
  std::string chunk;
  if (pick(8) == 0) chunk += Repeat(static_cast<unsigned char>(pick(4)), printable(pick(60)) + "\n");
  for (unsigned tokens = 1 + pick(6); tokens > 0; --tokens) {
    switch (pick(12)) {
      case 0: case 1: case 2: chunk += printable(pick(60)); break;
      case 3: for (unsigned i = 1 + pick(5); i > 0; --i) chunk += static_cast<char>(0x80 + pick(0x80)); break;
      case 4: chunk += "\n"; break;
      case 5: chunk += pick(2) ? SO : SI_OFF; break;
      case 6:
        chunk += ESC + std::string(1, kEscCommands[pick(sizeof kEscCommands)]);
        for (unsigned i = pick(3); i > 0; --i) chunk += static_cast<char>(pick(256));
        break;
      case 7: chunk += Cap(static_cast<unsigned char>(pick(3) ? 0 : 1 + pick(4))); break;
      case 8: chunk += GS + "F" + "\xFF" + "1" + Byte(static_cast<unsigned char>(1 + pick(3))) + printable(pick(10)); break;
      case 9: chunk += pick(2) ? NUL : (GS + "F\xFF" + (pick(2) ? "0" : "1")).substr(0, 1 + pick(4)); break;
      case 10: chunk += static_cast<char>(1 + pick(0x1F)); break;
      default: chunk += Rep(static_cast<char>('A' + pick(26)), 40 + pick(60)); break;
    }
  }
  return chunk;
}

// The chunk printed in one of the ways the fiscal logic prints: as the
// format, through "%s" (NULs as %c) or "%s\n", a byte at a time with "%c" (or, when
// `each`, PrintEachByte), or among conversions.  Returns what each call
// returned (nothing from PrintEachByte).
std::vector<int> PrintChunk(PrinterEmulation& e, const std::string& chunk, unsigned way,
                            bool each) {
  std::vector<int> returned;
  const bool plain = chunk.find_first_of(std::string("%") + NUL) == std::string::npos;
  if (way == 0 && plain) {
    returned.push_back(PrintOn(e, chunk.c_str()));
  } else if (way == 1 && each) {
    e.PrintEachByte(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size());
  } else if (way == 1) {
    for (char c : chunk) returned.push_back(PrintOn(e, "%c", c));
  } else if (way == 2) {
    returned.push_back(PrintOn(e, "%.3d %s|%-6.2s%c%06lu", static_cast<int>(chunk.size()),
                               chunk.c_str(), chunk.c_str(), 'x', static_cast<unsigned long>(way)));
  } else if (way == 5 && chunk.find('\0') == std::string::npos) {
    returned.push_back(PrintOn(e, "%s\n", chunk.c_str()));
  } else if (way == 3) {
    returned.push_back(PrintOn(e, "%02x%s", static_cast<unsigned>(chunk.size()), chunk.c_str()));
  } else {
    std::size_t from = 0;
    for (std::size_t nul; (nul = chunk.find('\0', from)) != std::string::npos; from = nul + 1)
      returned.push_back(PrintOn(e, "%s%c", chunk.substr(from, nul - from).c_str(), 0));
    returned.push_back(PrintOn(e, "%s", chunk.substr(from).c_str()));
  }
  return returned;
}

TEST(PrinterEmulationReference, RandomPrintIsTheByteAtATimeForms) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    PrinterEmulation fast;
    PrinterEmulation reference;
    reference.SetBytewise(true);
    RunSink fastOut;
    CMemoryLineSink referenceOut;
    fast.TextFile().Attach(&fastOut);
    reference.TextFile().Attach(&referenceOut);
    std::mt19937 rng(seed);
    // The first ones long enough for the document's run buffer to fill
    // several times.
    const int calls = seed <= 5 ? 6000 : 500;
    for (int call = 0; call < calls; ++call) {
      const std::string chunk = RandomChunk(rng);
      const unsigned way = static_cast<unsigned>(rng() % 6);
      const std::vector<int> returned = PrintChunk(fast, chunk, way, true);
      const std::vector<int> expected = PrintChunk(reference, chunk, way, false);
      if (way != 1) {
        ASSERT_EQ(returned, expected) << "seed " << seed << ", call " << call;
      }
    }
    EXPECT_EQ(fast.TextFile().Line(), reference.TextFile().Line()) << "seed " << seed;
    fast.TextFile().Close();
    reference.TextFile().Close();
    ASSERT_EQ(fastOut.text, referenceOut.text) << "seed " << seed;
    if (seed == 1) {
      EXPECT_GT(fastOut.runs, 1u);
    }
  }
}

}  // namespace
}  // namespace teskmfd
