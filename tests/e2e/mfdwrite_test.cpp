// The journal writer tool: its arguments, its reports and exit codes, and
// the journal it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/replay_run_support.h"

namespace teskmfd::testing_replay {
namespace {

const char kHead[] =
    "printer serial=\"BE091410100011250001\" brand=\"TESK\" model=\"MP-2100 TH FI\" "
    "type=\"ECF-IF\"\n"
    "cartridge serial=\"MFD0000000000000001\"\n"
    "clock 03/01/2005 08:00:00\n";
const char kCnpj[] =
    "cmd 4 \"11.222.333/0001-81  111.222.333.444                         PERNAMBUCOCSP"
    "2995611699\"\n";

TEST(MfdWrite, MalformedScriptLeavesNothingBehind) {
  struct Case {
    std::string script;
    std::string message;  // what standard error names
  } const cases[] = {
      {std::string(kHead) + kCnpj + "cmd 0 \"unterminated\n", "s.script: line 5: "},
      {std::string(kHead) + "clock 30/02/2005 10:00:00\n", "s.script: line 4: "},
      {"cmd 6\n" + std::string(kHead), "s.script: line 1: "},
      {"", "s.script: line 1: "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / "s.script", c.script);
    const RunResult run = dir.Run("mfdwrite", {"s.script", "out.mfd", "--print", "live.txt"});
    EXPECT_EQ(run.exitCode, 2) << c.script;
    EXPECT_EQ(run.errors.rfind(c.message, 0), 0u) << run.errors;
    EXPECT_FALSE(dir.Exists("out.mfd")) << c.script;
    EXPECT_FALSE(dir.Exists("live.txt")) << c.script;
  }
}

TEST(MfdWrite, BadArguments) {
  ScratchDir dir;
  WriteBytes(dir / "s.script", std::string(kHead) + kCnpj);
  const std::vector<std::string> cases[] = {
      {},
      {"s.script"},
      {"s.script", "out.mfd", "--print"},
      {"s.script", "out.mfd", "--live", "live.txt"},
      {"missing.script", "out.mfd"},
      {"s.script", "no/such/dir/out.mfd"},
  };
  for (const auto& args : cases) {
    const RunResult run = dir.Run("mfdwrite", args);
    EXPECT_EQ(run.exitCode, 2) << args.size();
    EXPECT_FALSE(run.errors.empty()) << args.size();
    EXPECT_FALSE(dir.Exists("out.mfd")) << args.size();
  }
}

TEST(MfdWrite, RefusedCommandsAreReportedAndNotLogged) {
  ScratchDir dir;
  // Before the CNPJ/IE programming a coupon is refused (the fiscal memory
  // holds no user yet); a coupon item without an open coupon is refused too.
  WriteBytes(dir / "s.script",
             std::string(kHead) + "cmd 0 \"\"\n" + kCnpj +
                 "cmd 9 \"7891234567895ARROZ TIPO 1 5KG" + std::string(13, ' ') +
                 "F 0001000012990000\"\ncmd 6\n");
  const RunResult run = dir.Run("mfdwrite", {"s.script", "out.mfd", "--print", "live.txt"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors,
            "s.script: line 4: command 0 refused (status 65)\n"
            "s.script: line 6: command 9 refused (status 8)\n");

  // The journal holds the accepted commands only: the replay prints the
  // CNPJ/IE programming and the X reading, as the printer did.
  ASSERT_TRUE(dir.Exists("out.mfd"));
  const std::string live = dir.Contents("live.txt");
  EXPECT_NE(live.find("LEITURA X"), std::string::npos);
  EXPECT_EQ(live.find("CCF:"), std::string::npos);  // no coupon header
  const RunResult replay = dir.Run("teskmfd", {"out.txt", "out.mfd", "0"});
  EXPECT_EQ(replay.exitCode, 0);
  EXPECT_EQ(dir.Contents("out.txt"), live);
  EXPECT_EQ(LogEvents(dir.Contents(kLogName)), std::vector<std::string>{kLogEndOfData});
}

TEST(MfdWrite, WithoutPrintNothingReachesTheConsole) {
  ScratchDir dir;
  WriteBytes(dir / "s.script", std::string(kHead) + kCnpj + "cmd 6\n");
  const RunResult run = dir.Run("mfdwrite", {"s.script", "out.mfd"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.errors, "");

  // The same journal as with the live print.
  const RunResult printed = dir.Run("mfdwrite", {"s.script", "printed.mfd", "--print", "l.txt"});
  EXPECT_EQ(printed.exitCode, 0);
  EXPECT_EQ(dir.Contents("out.mfd"), dir.Contents("printed.mfd"));
}

TEST(MfdWrite, NewPrinterJournal) {
  // A script without commands powers nothing up: a fiscal memory image only.
  // With one command, the cartridge areas and the first section exist, and
  // the first section holds the new printer's state (user 0, COO 0).
  ScratchDir dir;
  WriteBytes(dir / "empty.script", kHead);
  EXPECT_EQ(dir.Run("mfdwrite", {"empty.script", "empty.mfd"}).exitCode, 0);
  const std::string empty = dir.Contents("empty.mfd");
  EXPECT_EQ(empty, std::string(524288, '\xFF'));

  WriteBytes(dir / "one.script", std::string(kHead) + kCnpj);
  ASSERT_EQ(dir.Run("mfdwrite", {"one.script", "one.mfd"}).exitCode, 0);
  const RunResult sectors = dir.Run("mfdinspect", {"sectors", "one.mfd"});
  EXPECT_EQ(sectors.console.rfind(
                "sector 0 type 0\nsector 1 type 0\nsector 2 type 0\n"
                "sector 3 type 1\nsector 4 type 1\nsector 5 type 1\nsector 6 type 3\n",
                0),
            0u)
      << sectors.console;
  const RunResult commands = dir.Run("mfdinspect", {"commands", "one.mfd"});
  EXPECT_EQ(commands.console.rfind("section sector=6 coo=0 time=1104739200 user=0 state=0 ", 0),
            0u)
      << commands.console;
  EXPECT_NE(commands.console.find("section sector=8 coo=0 time=1104739200 user=1 state=0 "),
            std::string::npos)
      << commands.console;
}

TEST(MfdWrite, CommandsLastTheirStep) {
  // With a two-second step each command ends two seconds after it starts:
  // the footer prints the end, the journal keeps both times, and the next
  // command starts where the last one ended.
  ScratchDir dir;
  WriteBytes(dir / "s.script", std::string(kHead) + kCnpj + "step 2\ncmd 6\ncmd 6\n");
  ASSERT_EQ(dir.Run("mfdwrite", {"s.script", "out.mfd", "--print", "live.txt"}).exitCode, 0);
  const std::string live = dir.Contents("live.txt");
  // The CNPJ/IE programming took the default second (08:00:00 to 08:00:01);
  // the X readings run from 08:00:01 to 08:00:03 and from 08:00:03 to 08:00:05.
  for (const char* line : {"03/01/2005 08:00:01", "FAB:BE091410100011250001    03/01/2005 08:00:03",
                           "03/01/2005 08:00:03", "FAB:BE091410100011250001    03/01/2005 08:00:05"}) {
    EXPECT_NE(live.find(line), std::string::npos) << line << "\n" << live;
  }
  const RunResult commands = dir.Run("mfdinspect", {"commands", "out.mfd"});
  // 1104739201 is 03/01/2005 08:00:01.
  EXPECT_NE(commands.console.find("cmd code=6 len=2 start=1104739201 end=1104739203 "),
            std::string::npos)
      << commands.console;
  EXPECT_NE(commands.console.find("cmd code=6 len=2 start=1104739203 end=1104739205 "),
            std::string::npos)
      << commands.console;
  ASSERT_EQ(dir.Run("teskmfd", {"out.txt", "out.mfd", "0"}).exitCode, 0);
  EXPECT_EQ(dir.Contents("out.txt"), live);
}

TEST(MfdWrite, HelpPrintsTheUsage) {
  ScratchDir dir;
  for (const char* option : {"--help", "-h"}) {
    const RunResult run = dir.Run("mfdwrite", {option});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.console.rfind("usage: mfdwrite SCRIPT OUT.mfd [--print LIVE.txt] [--erased-tail CELLS]\n", 0), 0u)
        << run.console;
    EXPECT_NE(run.console.find("docs/journal-script.md"), std::string::npos);
    EXPECT_EQ(run.errors, "");
  }
}

TEST(MfdWrite, FullCartridgeEndsTheScriptWithThePrintersRefusal) {
  // A cartridge of 4800 cells is full (status 6, under 4096 free cells)
  // after some twenty sectors of coupons: the printer refuses the next
  // command that needs the journal with status 47, and the script stops
  // there.  The journal holds every command before that line.
  ScratchDir dir;
  std::string script = kHead;
  script.replace(script.find("\"\nclock"), 2, "\" cells=4800\n");
  script += kCnpj;
  script += "cmd 7 \"18000\"\n";
  for (int i = 0; i < 400; ++i) {
    script +=
        "cmd 0\n"
        "cmd 9 \"7891234500036OLEO DE SOJA 900ML           0100020000000068900000000\"\n"
        "cmd 9 \"7891234500043CAFE TORRADO MOIDO 500G      0100010000000099000000000\"\n"
        "cmd 32 \"A0000\"\ncmd 72 \"0100000000005000\"\ncmd 34 \"OBRIGADO\"\n";
  }
  WriteBytes(dir / "s.script", script);
  const RunResult run = dir.Run("mfdwrite", {"s.script", "out.mfd", "--print", "live.txt"});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  // One message, naming the line of the refused command.
  const std::string prefix = "s.script: line ";
  const std::string suffix =
      " refused (status 47): the journal cartridge is full; the journal ends before this line\n";
  ASSERT_EQ(run.errors.rfind(prefix, 0), 0u) << run.errors;
  ASSERT_GT(run.errors.size(), suffix.size());
  EXPECT_EQ(run.errors.substr(run.errors.size() - suffix.size()), suffix) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  const unsigned line = static_cast<unsigned>(std::stoul(run.errors.substr(prefix.size())));
  EXPECT_GT(line, 10u);
  EXPECT_LT(line, 7u + 6u * 400u);

  // The dump ends with the last sector written, inside the cartridge; the
  // replay prints what the printer printed before the refusal.
  const std::string dump = dir.Contents("out.mfd");
  EXPECT_EQ((dump.size() - 524288) % 256, 0u);
  // Under 4096 cells left after it: the full cartridge.
  const std::size_t cells = (dump.size() - 524288) / 8;
  EXPECT_GT(cells + 4096u, 4800u);
  EXPECT_LE(cells, 4800u);
  const std::string live = dir.Contents("live.txt");
  EXPECT_NE(live.find("CUPOM FISCAL"), std::string::npos);
  ASSERT_EQ(dir.Run("teskmfd", {"out.txt", "out.mfd", "0"}).exitCode, 0);
  EXPECT_EQ(dir.Contents("out.txt"), live);
  EXPECT_EQ(LogEvents(dir.Contents(kLogName)), std::vector<std::string>{kLogEndOfData});

  // With the rest of the cartridge as an erased tail, the dump is the whole
  // cartridge; a tail larger than what is left stops at its end.
  for (const char* tail : {"1000", "4096"}) {
    ASSERT_EQ(dir.Run("mfdwrite", {"s.script", "whole.mfd", "--erased-tail", tail}).exitCode, 1);
    const std::string whole = dir.Contents("whole.mfd");
    const std::size_t expected =
        std::string(tail) == "1000" ? dump.size() + 1000u * 8u : 524288u + 4800u * 8u;
    ASSERT_EQ(whole.size(), expected) << tail;
    EXPECT_EQ(whole.substr(0, dump.size()), dump);
    EXPECT_EQ(whole.find_first_not_of('\xFF', dump.size()), std::string::npos);
  }
}

// A little-endian number of the fiscal memory image, which the dump keeps
// complemented.
std::uint32_t MemoryNumber(const std::string& dump, std::size_t offset, unsigned bytes) {
  std::uint32_t v = 0;
  for (unsigned i = bytes; i-- > 0;)
    v = (v << 8) | static_cast<std::uint8_t>(255 - static_cast<std::uint8_t>(dump[offset + i]));
  return v;
}

TEST(MfdWrite, SetUpCellsCarryTheMomentsOfTheirLines) {
  // The firmware version cell is stamped with the first command's start; the
  // journal serial cell with the clock when the cartridge line comes after a
  // clock line (the cartridge was installed then), else with the first
  // command's start too.
  constexpr std::size_t kSerialCell = 723, kVersionCell = 523264, kTimeInCell = 5;
  const std::string printer =
      "printer serial=\"BE091410100011250001\" brand=\"TESK\" model=\"MP-2100 TH FI\" "
      "type=\"ECF-IF\"\n";
  const std::string cartridge = "cartridge serial=\"MFD0000000000000001\"\n";
  struct Case {
    std::string head;
    std::uint32_t serialTime;
  } const cases[] = {
      // 1104735600 is 03/01/2005 07:00:00, 1104739200 is 08:00:00.
      {printer + "clock 03/01/2005 07:00:00\n" + cartridge + "advance 3600\n", 1104735600u},
      {printer + cartridge + "clock 03/01/2005 08:00:00\n", 1104739200u},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / "s.script", c.head + kCnpj);
    ASSERT_EQ(dir.Run("mfdwrite", {"s.script", "out.mfd"}).exitCode, 0);
    const std::string dump = dir.Contents("out.mfd");
    EXPECT_EQ(MemoryNumber(dump, kSerialCell + kTimeInCell, 4), c.serialTime) << c.head;
    EXPECT_EQ(MemoryNumber(dump, kVersionCell + kTimeInCell, 4), 1104739200u) << c.head;
  }
}

TEST(MfdWrite, JournalPrintsWriteTheirReadingCells) {
  // A print by COO and a print by days, in technical intervention: each is
  // followed by the print itself (internal command 187, in the journal),
  // which writes a journal-reading cell of the fiscal memory with the COO
  // range printed; the replay counts both prints.
  ScratchDir dir;
  WriteBytes(dir / "s.script", std::string(kHead) + kCnpj +
                                   "cmd 6\nadvance 100\ncmd 181\n"
                                   "cmd 99 \"C000001000002000\"\n"
                                   "advance 100\ncmd 99 \"D030105030105\"\n"
                                   "cmd 182\ncmd 6\n");
  ASSERT_EQ(dir.Run("mfdwrite", {"s.script", "out.mfd", "--print", "live.txt"}).exitCode, 0);
  const std::string dump = dir.Contents("out.mfd");
  constexpr std::size_t kReadingCells = 500224, kCellSize = 23;
  struct Cell {
    std::uint32_t time, firstCoo, lastCoo, counter;
  } const cells[] = {
      // The request runs from 08:01:42 for a second, then the print: COO 1
      // (the X reading) to 2 (the intervention's report) both times.
      {1104739304u, 1, 2, 1},
      {1104739405u, 1, 2, 2},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t at = kReadingCells + i * kCellSize;
    EXPECT_EQ(MemoryNumber(dump, at + 4, 1), 96u) << i;  // the journal-reading kind
    EXPECT_EQ(MemoryNumber(dump, at + 5, 4), cells[i].time) << i;
    EXPECT_EQ(MemoryNumber(dump, at + 10, 4), cells[i].firstCoo) << i;
    EXPECT_EQ(MemoryNumber(dump, at + 14, 4), cells[i].lastCoo) << i;
    EXPECT_EQ(MemoryNumber(dump, at + 20, 2), cells[i].counter) << i;
  }
  EXPECT_EQ(MemoryNumber(dump, kReadingCells + 2 * kCellSize, 4), 0u);  // the next cell is empty
  const RunResult commands = dir.Run("mfdinspect", {"commands", "out.mfd"});
  EXPECT_NE(commands.console.find("cmd code=187 len=37 start=1104739304 end=0 data=1bbb43303030303031303030303032"),
            std::string::npos)
      << commands.console;
  EXPECT_NE(commands.console.find("cmd code=187 len=37 start=1104739405 end=0 data=1bbb44303030303031303030303032"),
            std::string::npos)
      << commands.console;

  // The X reading after the prints counts them, live and in the replay.  The
  // requests' own notes are not in the journal: the replay prints all the
  // rest.
  std::string live = dir.Contents("live.txt");
  EXPECT_NE(live.find("Contador de Fita Detalhe:                 000002"), std::string::npos);
  for (const std::string& note :
       {std::string("Impress\xE3o da Fita Detalhe\r\nComandada do COO 000001 at\xE9 COO 000002\r\n"),
        std::string("Impress\xE3o da Fita Detalhe\r\nComandada de 03/01/2005 at\xE9 03/01/2005\r\n")}) {
    const std::size_t at = live.find(note);
    ASSERT_NE(at, std::string::npos) << note;
    live.erase(at, note.size());
  }
  ASSERT_EQ(dir.Run("teskmfd", {"out.txt", "out.mfd", "0"}).exitCode, 0);
  EXPECT_EQ(dir.Contents("out.txt"), live);
}

TEST(MfdWrite, ScriptEndingAfterProgrammingKeepsItsLastCommands) {
  // Tax rate programming waits in the writer's open package until a later
  // document closes it; a script that ends right after it must still leave
  // it in the journal, so the replay prints what the printer printed.
  ScratchDir dir;
  WriteBytes(dir / "s.script", std::string(kHead) + kCnpj + "cmd 7 \"18000\"\ncmd 7 \"07000\"\n");
  ASSERT_EQ(dir.Run("mfdwrite", {"s.script", "out.mfd", "--print", "live.txt"}).exitCode, 0);
  const std::string live = dir.Contents("live.txt");
  EXPECT_NE(live.find("07,00%"), std::string::npos) << live;
  const RunResult commands = dir.Run("mfdinspect", {"commands", "out.mfd"});
  EXPECT_NE(commands.console.find("data=1b073037303030"), std::string::npos) << commands.console;
  ASSERT_EQ(dir.Run("teskmfd", {"out.txt", "out.mfd", "0"}).exitCode, 0);
  EXPECT_EQ(dir.Contents("out.txt"), live);
}

}  // namespace
}  // namespace teskmfd::testing_replay
