// The journal writer's script language: statements, strings and the
// whole-script rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "writer/journal_script.h"
#include "app/replay_run_support.h"
#include "writer/script_file.h"

namespace teskmfd {
namespace {

ScriptStatement ParseOk(const std::string& line) {
  ScriptStatement s;
  bool has = false;
  std::string error;
  EXPECT_TRUE(ParseScriptLine(line, 7, s, has, error)) << line << ": " << error;
  EXPECT_TRUE(has) << line;
  return s;
}

TEST(JournalScriptLine, Statements) {
  ScriptStatement s = ParseOk(
      "printer serial=\"BE0123\" brand=\"TESK\" model=\"MP 20\" type=\"ECF-IF\" firmware=\"010201\"");
  EXPECT_EQ(s.verb, ScriptVerb::kPrinter);
  EXPECT_EQ(s.line, 7u);
  EXPECT_EQ(s.serial, "BE0123");
  EXPECT_EQ(s.brand, "TESK");
  EXPECT_EQ(s.model, "MP 20");
  EXPECT_EQ(s.type, "ECF-IF");
  EXPECT_EQ(s.firmware, "010201");

  s = ParseOk("printer serial=\"X\"  # the rest takes its defaults");
  EXPECT_EQ(s.brand, "");
  EXPECT_EQ(s.firmware, "010303");

  s = ParseOk("  cartridge serial=\"MFD 0001\"");
  EXPECT_EQ(s.verb, ScriptVerb::kCartridge);
  EXPECT_EQ(s.serial, "MFD 0001");
  EXPECT_EQ(s.cells, 0u);  // as large as the script needs
  s = ParseOk("cartridge cells=134217728 serial=\"M\"");
  EXPECT_EQ(s.cells, 134217728u);
  EXPECT_EQ(s.serial, "M");
  EXPECT_EQ(ParseOk("cartridge serial=\"M\" cells=224").cells, 224u);

  s = ParseOk("clock 29/02/2004 23:59:58");
  EXPECT_EQ(s.verb, ScriptVerb::kClock);
  EXPECT_EQ(static_cast<std::uint32_t>(s.time), 1078099198u);

  s = ParseOk("advance 86400");
  EXPECT_EQ(s.verb, ScriptVerb::kAdvance);
  EXPECT_EQ(s.seconds, 86400u);
  s = ParseOk("step 0");
  EXPECT_EQ(s.verb, ScriptVerb::kStep);
  EXPECT_EQ(s.seconds, 0u);

  s = ParseOk("cmd 62 \"4abc\"");
  EXPECT_EQ(s.verb, ScriptVerb::kCommand);
  EXPECT_EQ(s.code, 62);
  EXPECT_EQ(s.params, "4abc");
  s = ParseOk("cmd 6");
  EXPECT_EQ(s.code, 6);
  EXPECT_EQ(s.params, "");
  s = ParseOk("cmd 0 \"\"   # an empty parameter string");
  EXPECT_EQ(s.params, "");
}

TEST(JournalScriptLine, StringsBecomeCp850Bytes) {
  struct Case {
    const char* text;  // the quoted part of a cmd line
    std::string bytes;
  } const cases[] = {
      {"\"ÇÃO açúcar\"", "\x80\xC7O a\x87\xA3" "car"},
      {"\"É é À Ô õ º ª\"", "\x90 \x82 \xB7 \xE2 \xE4 \xA7 \xA6"},
      {"\"a\\nb\"", "a\nb"},
      {"\"q\\\"q\"", "q\"q"},
      {"\"back\\\\slash\"", "back\\slash"},
      {"\"\\x00\\x1B\\xff\\xAB\"", std::string("\x00\x1B\xFF\xAB", 4)},
      {"\"# not a comment\"", "# not a comment"},
      {"\"\\xC3\\xA7 stays two bytes\"", "\xC3\xA7 stays two bytes"},
  };
  for (const Case& c : cases) {
    const ScriptStatement s = ParseOk(std::string("cmd 3 ") + c.text);
    EXPECT_EQ(s.params, c.bytes) << c.text;
  }
}

TEST(JournalScriptLine, BlankAndCommentLines) {
  for (const char* line : {"", "   ", "\t", "# comment", "   # indented comment", "\r"}) {
    ScriptStatement s;
    bool has = true;
    std::string error;
    EXPECT_TRUE(ParseScriptLine(line, 1, s, has, error)) << line;
    EXPECT_FALSE(has) << line;
  }
}

TEST(JournalScriptLine, MalformedLinesNameTheirLine) {
  const char* const bad[] = {
      "print serial=\"x\"",                          // unknown statement
      "printer",                                     // serial required
      "printer serial=x",                            // unquoted value
      "printer serial=\"x\" serial=\"y\"",           // key twice
      "printer serial=\"x\" colour=\"red\"",         // unknown key
      "printer serial=\"123456789012345678901\"",    // 21 characters
      "printer serial=\"x\" brand=\"1234567890123456\"",
      "printer serial=\"x\" type=\"12345678\"",
      "printer serial=\"x\" firmware=\"01030\"",
      "printer serial=\"x\" firmware=\"01030a\"",
      "cartridge serial=\"x\" brand=\"y\"",          // printer keys only on printer
      "printer serial=\"x\" cells=4096",            // a cartridge key
      "cartridge serial=\"x\" cells=4100",          // not whole sectors
      "cartridge serial=\"x\" cells=192",           // no room for a section
      "cartridge serial=\"x\" cells=4294967200",    // beyond what a dump describes
      "cartridge serial=\"x\" cells=\"4096\"",
      "cartridge serial=\"x\" cells=4096 cells=4096",
      "cartridge cells=4096",                       // serial required
      "clock 31/04/2005 10:00:00",                   // no such day
      "clock 01/01/2005 24:00:00",
      "clock 01/01/2005 10:00",
      "clock 1/1/2005 10:00:00",
      "clock 01/01/1969 10:00:00",
      "clock 01/01/2100 00:00:00",
      "clock 01/01/1970 00:00:00",                   // time 0 marks an unset time
      "clock 01/01/2005 10:00:00 extra",
      "advance",
      "advance -5",
      "advance 4294967296",
      "step 1.5",
      "cmd",
      "cmd 256",
      "cmd x",
      "cmd 62",                                      // 62 needs its sub-code
      "cmd 3 \"open",
      "cmd 3 \"bad \\q escape\"",
      "cmd 3 \"\\x4\"",
      "cmd 3 \"one\" \"two\"",
      "cmd 3 \"€ has no CP850 form\"",
      "cmd 3 \"\xC3\"",                              // broken UTF-8
      "cmd 3 \"\xC0\xA7\"",                          // overlong form
  };
  for (const char* line : bad) {
    ScriptStatement s;
    bool has = false;
    std::string error;
    EXPECT_FALSE(ParseScriptLine(line, 12, s, has, error)) << line;
    EXPECT_EQ(error.rfind("line 12: ", 0), 0u) << line << " -> " << error;
  }

  std::string tooLong = "cmd 3 \"" + std::string(1001, 'a') + "\"";
  ScriptStatement s;
  bool has = false;
  std::string error;
  EXPECT_FALSE(ParseScriptLine(tooLong, 1, s, has, error));
  tooLong = "cmd 3 \"" + std::string(1000, 'a') + "\"";
  EXPECT_TRUE(ParseScriptLine(tooLong, 1, s, has, error)) << error;
}

TEST(JournalScript, WholeScriptRules) {
  const std::string head =
      "printer serial=\"P\"\n"
      "cartridge serial=\"C\"\n"
      "clock 01/01/2005 10:00:00\n";
  std::vector<ScriptStatement> out;
  std::string error;
  ASSERT_TRUE(ParseScript("# a printer\n\n" + head + "cmd 19\nadvance 5\ncmd 19\n", out, error))
      << error;
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].line, 3u);
  EXPECT_EQ(out[5].line, 8u);

  struct Case {
    std::string script;
    const char* firstError;
  } const cases[] = {
      {"", "line 1: "},
      {"# only comments\n", "line 1: "},
      {"clock 01/01/2005 10:00:00\n" + head, "line 1: "},
      {head + "printer serial=\"Q\"\n", "line 4: "},
      {head + "cartridge serial=\"D\"\n", "line 4: "},
      {"printer serial=\"P\"\nclock 01/01/2005 10:00:00\ncmd 19\n", "line 3: "},
      {"printer serial=\"P\"\ncartridge serial=\"C\"\ncmd 19\n", "line 3: "},
      {"printer serial=\"P\"\nadvance 3\n", "line 2: "},
      {head + "cmd 19\nbogus\ncmd 19\n", "line 5: "},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(ParseScript(c.script, out, error)) << c.script;
    EXPECT_EQ(error.rfind(c.firstError, 0), 0u) << c.script << " -> " << error;
  }
}

// The same script read from its file a statement at a time.
std::vector<ScriptStatement> ReadScriptFile(const std::string& text, std::string& error) {
  testing_replay::ScratchDir dir;
  testing_replay::WriteBytes(dir / "s.script", text);
  ScriptFile file;
  EXPECT_TRUE(file.Open((dir / "s.script").c_str()));
  std::vector<ScriptStatement> out;
  ScriptStatement s;
  while (file.Next(s, error)) out.push_back(s);
  return out;
}

TEST(JournalScript, ReadFromItsFileAsParsedWhole) {
  const std::string head = "printer serial=\"P\"\ncartridge serial=\"C\" cells=4096\nclock 01/01/2005 10:00:00\n";
  const std::string scripts[] = {
      "# a printer\r\n\n" + head + "cmd 19\nadvance 5\ncmd 3 \"a\\nb\"\n",
      head + "cmd 19",  // no line feed at the end
      "",
      "# only comments\n",
      "clock 01/01/2005 10:00:00\n" + head,
      head + "cmd 19\nbogus\ncmd 19\n",
      head + "printer serial=\"Q\"\n",
  };
  for (const std::string& script : scripts) {
    std::vector<ScriptStatement> whole;
    std::string wholeError, fileError;
    const bool ok = ParseScript(script, whole, wholeError);
    const std::vector<ScriptStatement> read = ReadScriptFile(script, fileError);
    EXPECT_EQ(fileError, ok ? "" : wholeError) << script;
    if (!ok) continue;
    ASSERT_EQ(read.size(), whole.size()) << script;
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].line, whole[i].line);
      EXPECT_EQ(read[i].verb, whole[i].verb);
      EXPECT_EQ(read[i].params, whole[i].params);
      EXPECT_EQ(read[i].cells, whole[i].cells);
    }
  }
}

}  // namespace
}  // namespace teskmfd
