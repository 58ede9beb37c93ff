// End to end: COO selections above 16 bits.  The printer here has already
// issued 123450 documents: its counter is set in its memory before the Z
// reduction that starts the journal section the selected documents lie in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/replay_run_support.h"
#include "fiscal/fiscal_data.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"
#include "writer/journal_script.h"
#include "writer/printer_session.h"

namespace teskmfd::testing_replay {
namespace {

// Statements of script lines, without the whole-script rules (the second
// part of the script continues the first).
std::vector<ScriptStatement> Parse(const std::string& lines) {
  std::vector<ScriptStatement> statements;
  std::size_t start = 0;
  unsigned line = 0;
  while (start < lines.size()) {
    const std::size_t end = lines.find('\n', start);
    ScriptStatement s;
    bool has = false;
    std::string error;
    EXPECT_TRUE(ParseScriptLine(lines.substr(start, end - start), ++line, s, has, error)) << error;
    if (has) statements.push_back(s);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return statements;
}

const char kSetup[] =
    "printer serial=\"BE091410100011250001\" brand=\"TESK\" model=\"MP-2100 TH FI\" "
    "type=\"ECF-IF\"\n"
    "cartridge serial=\"MFD0000000000000001\"\n"
    "clock 03/01/2005 08:00:00\n"
    "cmd 4 \"11.222.333/0001-81  111.222.333.444                         PERNAMBUCOCSP"
    "2995611699\"\n";

// COO 123451 the Z reduction; from 123452 on, X readings and coupons.
std::string Documents() {
  std::string item = "7891234567895";
  item += std::string("ARROZ TIPO 1 5KG") + std::string(13, ' ');
  item += "F 0001000012990000";
  std::string s = "cmd 5\nclock 04/01/2005 09:00:00\ncmd 180\n";
  for (int i = 0; i < 5; ++i) {
    s += "advance 600\ncmd 6\n";
    s += "advance 600\ncmd 0 \"\"\ncmd 9 \"" + item +
         "\"\ncmd 32 \"D0000\"\ncmd 72 \"0100000000002000\"\ncmd 34\n";
  }
  return s;
}

TEST(HighCoo, SelectionAboveSixteenBits) {
  ScratchDir dir;
  CMemoryLineSink live;
  {
    textFile().Attach(&live);
    PrinterSession printer;
    printer.PlayAll(Parse(kSetup));
    printer.State().coo = 123450;
    printer.PlayAll(Parse(Documents()));
    textFile().Close();
    EXPECT_TRUE(printer.Troubles().empty());
    ASSERT_TRUE(printer.Save((dir / "high.mfd").c_str()));
  }
  const std::vector<PrintedDocument> docs = SplitDocuments(live.text);
  ASSERT_EQ(docs.size(), 12u);
  ASSERT_EQ(docs[1].coo, 123451);
  ASSERT_EQ(docs.back().coo, 123461);

  struct Case {
    std::string from, to;
    std::vector<long> coos;
    const std::string& end;
  } const cases[] = {
      {"123456", "123460", {123456, 123457, 123458, 123459, 123460}, kLogEndOfSelection},
      {"123452", "123452", {123452}, kLogEndOfSelection},
      {"123459", "123999", {123459, 123460, 123461}, kLogEndOfData},
      // The low 16 bits of 123456 are 57920: no such document.
      {"57920", "57925", {}, kLogEndOfSelection},
  };
  for (const Case& c : cases) {
    const RunResult run = dir.Run("teskmfd", {"out.txt", "high.mfd", "2", c.from, c.to, "1"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(dir.Contents("out.txt"), DocumentsWithCoo(docs, c.coos)) << c.from;
    EXPECT_EQ(LogEvents(dir.Contents(kLogName)), std::vector<std::string>{c.end}) << c.from;
  }
}

}  // namespace
}  // namespace teskmfd::testing_replay
