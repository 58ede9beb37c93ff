// mfd sectors, commands and write: the listings of mfdinspect and the dump
// of mfdwrite, the same bytes; --explain; the versions and help of the
// tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mfd/mfd_support.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::testing_mfd {
namespace {

class MfdInspect : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(MfdInspect, ListingsAreMfdinspectsAndTheFixtures) {
  for (const char* name : {"a_generic", "a2_journal_end", "b_sales"}) {
    const std::string base = std::string(TESKMFD_TEST_DATA) + "/journals/" + name;
    for (const char* verb : {"sectors", "commands"}) {
      SCOPED_TRACE(std::string(name) + " " + verb);
      const std::string expected = ReadBytes(base + "." + verb);
      ASSERT_FALSE(expected.empty());
      const RunResult mfd = dir_.Run("mfd", {verb, base + ".mfd"});
      EXPECT_EQ(mfd.exitCode, 0) << mfd.errors;
      EXPECT_TRUE(mfd.console == expected);
      const RunResult inspect = dir_.Run("mfdinspect", {verb, base + ".mfd"});
      EXPECT_EQ(inspect.exitCode, 0);
      EXPECT_TRUE(inspect.console == expected);
    }
  }
  for (const char* example : {"shop", "bus"})
    for (const char* verb : {"sectors", "commands"})
      EXPECT_TRUE(dir_.Run("mfd", {verb, Example(example)}).console ==
                  dir_.Run("mfdinspect", {verb, Example(example)}).console)
          << example << " " << verb;
}

TEST_F(MfdInspect, ExplainedListingsNameTypesAndPrintDates) {
  const RunResult sectors = dir_.Run("mfd", {"sectors", "--explain", Example("shop")});
  EXPECT_EQ(sectors.exitCode, 0);
  const std::vector<std::string> lines = Lines(sectors.console);
  const std::vector<std::string> plain = Lines(dir_.Run("mfd", {"sectors", Example("shop")}).console);
  ASSERT_EQ(lines.size(), plain.size());
  const char* const kNames[] = {"serial number", "cartridge information", "never written",
                                "section start", "continuation",          "erased",
                                "defective"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const unsigned type = static_cast<unsigned>(plain[i].back() - '0');
    ASSERT_LT(type, 7u);
    EXPECT_EQ(lines[i], plain[i] + " " + kNames[type]);
  }
  EXPECT_EQ(lines[6], "sector 6 type 3 section start");

  const RunResult commands = dir_.Run("mfd", {"commands", "--explain", Example("shop")});
  EXPECT_EQ(commands.exitCode, 0);
  EXPECT_EQ(commands.console.rfind("section sector=6 coo=0 time=03/01/2005 07:30:00 user=0 state=0 "
                                   "crc=35436c07\n",
                                   0),
            0u)
      << commands.console.substr(0, 200);
  EXPECT_NE(commands.console.find("section sector=20 coo=36 time=03/01/2005 20:33:07 user=1"),
            std::string::npos);
  // A record without an end time keeps '-'; the data as the plain listing.
  const std::vector<std::string> explained = Lines(commands.console);
  const std::vector<std::string> listed =
      Lines(dir_.Run("mfd", {"commands", Example("shop")}).console);
  ASSERT_EQ(explained.size(), listed.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::size_t data = listed[i].find(" data=");
    if (data == std::string::npos) continue;
    EXPECT_EQ(explained[i].substr(explained[i].find(" data=")), listed[i].substr(data));
    if (listed[i].find(" end=0 ") != std::string::npos) {
      EXPECT_NE(explained[i].find(" end=- "), std::string::npos) << explained[i];
    }
  }
}

TEST_F(MfdInspect, AFileThatIsNotAJournalIsSaid) {
  WriteBytes(dir_ / "notes.txt", "Lista de compras\n");
  for (const char* verb : {"sectors", "commands"}) {
    SCOPED_TRACE(verb);
    const RunResult run = dir_.Run("mfd", {verb, "notes.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("notes.txt: not a journal: 17 bytes"), std::string::npos) << run.errors;
    // The listing is printed all the same, as mfdinspect prints it.
    EXPECT_TRUE(run.console == dir_.Run("mfdinspect", {verb, "notes.txt"}).console);
    const RunResult missing = dir_.Run("mfd", {verb, "missing.mfd"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("missing.mfd: cannot open"), std::string::npos);
  }
}

TEST_F(MfdInspect, WriteIsMfdwrite) {
  const std::string script = std::string(TESKMFD_TEST_DATA) + "/../../examples/shop.mfdscript";
  const RunResult mfd = dir_.Run("mfd", {"write", script, "mfd.mfd", "--print", "mfd.txt",
                                         "--erased-tail", "64"});
  EXPECT_EQ(mfd.exitCode, 0) << mfd.errors;
  const RunResult tool = dir_.Run("mfdwrite", {script, "tool.mfd", "--print", "tool.txt",
                                               "--erased-tail", "64"});
  EXPECT_EQ(tool.exitCode, 0);
  EXPECT_FALSE(dir_.Contents("mfd.mfd").empty());
  EXPECT_TRUE(dir_.Contents("mfd.mfd") == dir_.Contents("tool.mfd"));
  EXPECT_TRUE(dir_.Contents("mfd.txt") == dir_.Contents("tool.txt"));

  // A malformed script: 1 (mfdwrite: 2), nothing written, the line named.
  WriteBytes(dir_ / "bad.mfdscript", "printer model=X\nfrobnicate\n");
  const RunResult bad = dir_.Run("mfd", {"write", "bad.mfdscript", "bad.mfd"});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_FALSE(dir_.Exists("bad.mfd"));
  EXPECT_EQ(bad.errors, dir_.Run("mfdwrite", {"bad.mfdscript", "bad.mfd"}).errors);
  EXPECT_NE(bad.errors.find("bad.mfdscript: "), std::string::npos);

  // An output over the script is refused before anything is written.
  WriteBytes(dir_ / "own.mfdscript", ReadBytes(script));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"own.mfdscript", "own.mfdscript"},
        std::vector<std::string>{"own.mfdscript", "own.mfd", "--print", "./own.mfdscript"}}) {
    std::vector<std::string> withWrite = {"write"};
    withWrite.insert(withWrite.end(), args.begin(), args.end());
    const RunResult over = dir_.Run("mfd", withWrite);
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_NE(over.errors.find("is the script itself"), std::string::npos) << over.errors;
    EXPECT_EQ(dir_.Run("mfdwrite", args).exitCode, 2);
    EXPECT_TRUE(dir_.Contents("own.mfdscript") == ReadBytes(script));
  }
}

TEST_F(MfdInspect, EveryToolHasOneVersionAndEverySubcommandItsHelp) {
  const std::string version = Version();
  ASSERT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_EQ(dir_.Run("mfd", {"--version"}).console, "mfd (teskmfd) " + version + "\n");
  EXPECT_EQ(dir_.Run("mfdinspect", {"--version"}).console, "mfdinspect " + version + "\n");
  EXPECT_EQ(dir_.Run("mfdwrite", {"--version"}).console, "mfdwrite " + version + "\n");
  // teskmfd's own version text stays as it is.
  EXPECT_EQ(dir_.Run("teskmfd", {"/v"}).console, "\nTeskMFD versao 1.4\n");

  for (const char* sub : {"replay", "documents", "check", "sectors", "commands", "write"}) {
    SCOPED_TRACE(sub);
    for (const char* flag : {"--help", "-h"}) {
      const RunResult help = dir_.Run("mfd", {sub, flag});
      EXPECT_EQ(help.exitCode, 0);
      EXPECT_NE(help.console.find(std::string("Usage: mfd ") + sub), std::string::npos);
      EXPECT_NE(help.console.find("Exit codes: 0 "), std::string::npos);
    }
  }
  const RunResult help = dir_.Run("mfd", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.console.find("Exit codes: 0 done; 1 "), std::string::npos);
  for (const char* tool : {"mfdinspect", "mfdwrite"})
    for (const char* flag : {"--help", "-h"}) {
      const RunResult run = dir_.Run(tool, {flag});
      EXPECT_EQ(run.exitCode, 0) << tool;
      EXPECT_EQ(run.console.rfind("usage:", 0), 0u) << tool;
    }
}

}  // namespace
}  // namespace teskmfd::testing_mfd
