// Runs the built teskmfd executable in a scratch directory and checks what it
// prints, what it writes and how it exits.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kJournal = std::string(TESKMFD_TEST_DATA) + "/journals/a_generic.mfd";

// Usage text as it reaches the console (carriage returns dropped).
const std::string kConsoleUsage =
    "\n"
    " TESKMFD [arquivo txt] [arquivo mfd] [tipo] [param1] [param2] [usuario] \n\n"
    " [arquivo txt] Nome do arquivo texto. \n"
    " [arquivo mfd] Nome do arquivo MFD. \n"
    " [tipo]        Intervalo \n"
    "               0 - Total \n"
    "               1 - Por Datas \n"
    "               2 - Por COO \n"
    " [param1]      Data Inicial (DDMMAA) ou COO Inicial (max. 6 digitos) \n"
    " [param2]      Data Final (DDMMAA) ou COO Final (max. 6 digitos) \n"
    " [usuario]     Numero do usuario (obrigatorio apenas se o tipo for 2) \n"
    "  \n";
const std::string kConsoleSyntax = "\nA sintaxe do comando esta incorreta\n";

// Syntax error and usage text as written into the output file: CR LF line
// ends, lines wrapped at 48 columns.
const std::string kFileSyntaxAndUsage =
    "\r\n"
    "A sintaxe do comando esta incorreta\r\n"
    "\r\n"
    " TESKMFD [arquivo txt] [arquivo mfd] [tipo] [par\r\n"
    "am1] [param2] [usuario] \r\n"
    "\r\n"
    " [arquivo txt] Nome do arquivo texto. \r\n"
    " [arquivo mfd] Nome do arquivo MFD. \r\n"
    " [tipo]        Intervalo \r\n"
    "               0 - Total \r\n"
    "               1 - Por Datas \r\n"
    "               2 - Por COO \r\n"
    " [param1]      Data Inicial (DDMMAA) ou COO Inic\r\n"
    "ial (max. 6 digitos) \r\n"
    " [param2]      Data Final (DDMMAA) ou COO Final \r\n"
    "(max. 6 digitos) \r\n"
    " [usuario]     Numero do usuario (obrigatorio ap\r\n"
    "enas se o tipo for 2) \r\n"
    "  \r\n";

using RunResult = teskmfd::test_support::ToolRun;

class TeskmfdBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/teskmfd_cli_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> line = {teskmfd::test_support::Tool("teskmfd")};
    line.insert(line.end(), args.begin(), args.end());
    return teskmfd::test_support::RunCommand(line, dir_);
  }

  std::string Contents(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& name) const { return fs::exists(dir_ + "/" + name); }
  // Names of everything the run left in the scratch directory.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::string dir_;
};

TEST_F(TeskmfdBinary, VersionOnConsoleInFirstPositionOnly) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"/v"}, {"/V"}, {"/v", "out.txt", kJournal, "0"}}) {
    const RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, 0) << args.size();
    EXPECT_EQ(run.console, "\nTeskMFD versao 1.4\n");
  }
  EXPECT_TRUE(Entries().empty());

  // Elsewhere "/v" is an ordinary argument: here a journal name.
  const RunResult run = Run({"out.txt", "/v"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.console, kConsoleSyntax + kConsoleUsage);
}

TEST_F(TeskmfdBinary, UsageOnConsoleExitsOne) {
  struct Case {
    std::vector<std::string> args;
    std::string console;
  } const cases[] = {
      {{}, "\nA sintaxe do comando esta incorreta\n\n\n" + kConsoleUsage},
      {{"/?"}, kConsoleUsage},
      {{"-h", "out.txt", kJournal, "0"}, kConsoleUsage},
      {{"out.txt"}, kConsoleSyntax + kConsoleUsage},
      {{"out.txt", kJournal}, kConsoleSyntax + kConsoleUsage},
      {{"123", kJournal, "0"}, kConsoleSyntax + kConsoleUsage},    // all-digit output name
      {{"out.txt", "456", "0"}, kConsoleSyntax + kConsoleUsage},   // all-digit journal name
      {{"", kJournal, "0"}, kConsoleSyntax + kConsoleUsage},       // empty counts as digits
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.args.size();
    EXPECT_EQ(run.console, c.console) << c.args.size();
  }
  // Nothing is created before the arguments pass.
  EXPECT_TRUE(Entries().empty());
}

TEST_F(TeskmfdBinary, OutputFileThatCannotBeCreated) {
  const RunResult run = Run({"missing/out.txt", kJournal, "0"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.console, "Nao foi possivel criar o arquivo missing/out.txt.\n");
  EXPECT_TRUE(Entries().empty());
}

TEST_F(TeskmfdBinary, SyntaxErrorsAfterOpeningGoIntoTheOutputFile) {
  const std::vector<std::string> cases[] = {
      {"out.txt", kJournal, "x"},                        // kind not numeric
      {"out.txt", kJournal, "0 "},
      {"out.txt", kJournal, "2", "1", "5"},              // kind 2 needs six arguments
      {"out.txt", kJournal, "2", "1", "a", "1"},         // COO not numeric
      {"out.txt", kJournal, "2", "1", "5", "u"},         // user not numeric
  };
  for (const auto& args : cases) {
    const RunResult run = Run(args);
    EXPECT_EQ(run.exitCode, 1) << args[2] << " " << args.size();
    EXPECT_EQ(run.console, "") << args[2] << " " << args.size();
    EXPECT_EQ(Contents("out.txt"), kFileSyntaxAndUsage) << args[2] << " " << args.size();
    fs::remove(dir_ + "/out.txt");
  }
}

TEST_F(TeskmfdBinary, KindWithoutReplayCreatesOutputAndExitsZero) {
  // Kinds outside 0..2 select nothing, whatever their size.
  for (const std::string kind : {"3", "9", "99999999999999999999999999"}) {
    const RunResult run = Run({"out.txt", kJournal, kind, "x", "y"});
    EXPECT_EQ(run.exitCode, 0) << kind;
    EXPECT_EQ(run.console, "") << kind;
    EXPECT_TRUE(Exists("out.txt")) << kind;
    EXPECT_EQ(Contents("out.txt"), "") << kind;
    fs::remove(dir_ + "/out.txt");
  }
}

TEST_F(TeskmfdBinary, LongArgumentsDoNotCrash) {
  const std::string longName(10000, 'n');
  RunResult run = Run({longName, kJournal, "0"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.console.rfind("Nao foi possivel criar o arquivo nnnn", 0), 0u);

  const std::string longText(20000, 'x');
  run = Run({longText});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.console, kConsoleSyntax + kConsoleUsage);

  run = Run({"out.txt", kJournal, longText});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contents("out.txt"), kFileSyntaxAndUsage);

  run = Run({"out.txt", kJournal, "2", std::string(5000, '1'), std::string(5000, '2'), longText});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Contents("out.txt"), kFileSyntaxAndUsage);
}

}  // namespace
