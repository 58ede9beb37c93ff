// Every output file of the tools is written whole or not at all: teskmfd's,
// mfd replay's (with its log, one journal or a batch into a folder), mfd
// documents', mfd export's and mfd write's dump.  A write that fails
// part-way is told and leaves the earlier file as it was and no temporary; a
// run stopped by SIGTERM leaves no temporary either; a symbolic link as the
// output stays a link to the replaced file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/replay_run_support.h"

namespace teskmfd::testing_replay {
namespace {

std::string Built(const std::string& name) { return std::string(TESKMFD_BINARY_DIR) + "/examples/" + name; }

struct ToolOutput {
  const char* what;
  std::string tool;
  std::vector<std::string> args;  // OUT for the output, IN for the input
  std::string output;             // the output's name where a case may not choose it
  bool script;                    // the input is a journal script, not a journal
  int writeFailed;                // the exit code of a write that failed
  std::string message;            // what standard error says then, before ": REASON"
};

// The outputs; the input is copied into the scratch directory as j.mfd (a
// script as j.script).
const std::vector<ToolOutput>& Outputs() {
  static const std::vector<ToolOutput> outputs = {
      {"teskmfd", "teskmfd", {"OUT", "IN", "0"}, "", false, 2, "Erro na gravacao do arquivo OUT"},
      {"mfd replay -o, --log", "mfd", {"replay", "IN", "-o", "OUT", "--log", "j.log", "-q"}, "", false, 1,
       "cannot write OUT"},
      {"mfd replay --output-dir", "mfd", {"replay", "IN", "--output-dir", ".", "-q"}, "j.txt", false, 1,
       "cannot write ./j.txt"},
      {"mfd documents -o", "mfd", {"documents", "IN", "--format", "json", "-o", "OUT", "-q"}, "", false, 1,
       "cannot write OUT"},
      {"mfd export -o", "mfd", {"export", "IN", "-o", "OUT", "-q"}, "", false, 1, "cannot write OUT"},
      {"mfd write", "mfd", {"write", "IN", "OUT"}, "", true, 1, "cannot write OUT"},
  };
  return outputs;
}

std::string Replaced(std::string text, const std::string& out, const std::string& in) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"OUT", out}, {"IN", in}}) {
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  }
  return text;
}

// The command line of `o` writing `out` (when it may choose) from `in`.
std::vector<std::string> CommandLine(const ToolOutput& o, const std::string& out, const std::string& in) {
  std::vector<std::string> line = {Tool(o.tool)};
  for (const std::string& a : o.args) line.push_back(Replaced(a, out, in));
  return line;
}

// The input in `dir`: j.mfd or j.script, a copy of `from`.
std::string PutInput(const ScratchDir& dir, const ToolOutput& o, const std::string& from) {
  const std::string name = o.script ? "j.script" : "j.mfd";
  WriteBytes(dir / name, ReadBytes(from));
  return name;
}

// The names in `dir` that begin with a dot: temporaries.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.') names.push_back(name);
  }
  return names;
}

const std::string kEarlier = "the earlier file\n";

// The output's name: as the tool chooses it, else out.txt.
std::string OutputOf(const ToolOutput& o) { return o.output.empty() ? "out.txt" : o.output; }

// Calls `body` for each output, in a scratch directory of its own that
// holds its input: the shop example, or a week's script.
void ForEachOutput(const std::function<void(const ToolOutput& o, const ScratchDir& dir,
                                            const std::string& in, const std::string& out)>& body) {
  for (const ToolOutput& o : Outputs()) {
    SCOPED_TRACE(o.what);
    ScratchDir dir;
    const std::string in = PutInput(dir, o, o.script ? E2eScript("sales_week.script") : Built("shop.mfd"));
    body(o, dir, in, OutputOf(o));
  }
}

TEST(ToolOutputs, AWriteThatFailsPartWayLeavesTheEarlierFileAndNoTemporary) {
  ForEachOutput([](const ToolOutput& o, const ScratchDir& dir, const std::string& in, const std::string& out) {
    WriteBytes(dir / out, kEarlier);
    // A file size limit of 16 KiB, under every output of these inputs.
    std::vector<std::string> line = {"sh", "-c", "trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\""};
    for (const std::string& a : CommandLine(o, out, in)) line.push_back(a);
    const RunResult run = test_support::RunCommand(line, dir.Path());
    EXPECT_EQ(run.exitCode, o.writeFailed) << run.errors;
    EXPECT_NE(run.errors.find(Replaced(o.message, out, in) + (o.script ? "" : ": File too large")),
              std::string::npos)
        << run.errors;
    EXPECT_TRUE(dir.Contents(out) == kEarlier) << "the earlier file was not kept";
    EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{});

    // Without the limit the same run replaces it.
    const RunResult whole = test_support::RunCommand(CommandLine(o, out, in), dir.Path());
    EXPECT_EQ(whole.exitCode, 0) << whole.errors;
    EXPECT_GT(dir.Contents(out).size(), 16u * 1024);
    EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{});
  });
}

TEST(ToolOutputs, AFullDeviceIsWrittenDirectlyAndItsFailureTold) {
  ForEachOutput([](const ToolOutput& o, const ScratchDir& dir, const std::string& in, const std::string&) {
    if (!o.output.empty()) return;  // a batch names its outputs itself
    const RunResult run = test_support::RunCommand(CommandLine(o, "/dev/full", in), dir.Path());
    EXPECT_EQ(run.exitCode, o.writeFailed) << run.errors;
    EXPECT_NE(run.errors.find(Replaced(o.message, "/dev/full", in)), std::string::npos) << run.errors;
    EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{});
  });
}

TEST(ToolOutputs, ASymbolicLinkAsTheOutputStaysALink) {
  ForEachOutput([](const ToolOutput& o, const ScratchDir& dir, const std::string& in, const std::string& out) {
    const RunResult plain = test_support::RunCommand(CommandLine(o, out, in), dir.Path());
    ASSERT_EQ(plain.exitCode, 0) << plain.errors;
    const std::string expected = dir.Contents(out);
    ASSERT_FALSE(expected.empty());
    fs::remove(dir / out);

    fs::create_directory(dir / "sub");
    WriteBytes(dir / "sub/real.txt", kEarlier);
    ::chmod((dir / "sub/real.txt").c_str(), 0640);
    fs::create_symlink("sub/real.txt", dir / out);
    const RunResult linked = test_support::RunCommand(CommandLine(o, out, in), dir.Path());
    EXPECT_EQ(linked.exitCode, 0) << linked.errors;
    EXPECT_TRUE(fs::is_symlink(dir / out));
    EXPECT_EQ(fs::read_symlink(dir / out), "sub/real.txt");
    EXPECT_TRUE(dir.Contents("sub/real.txt") == expected);
    EXPECT_EQ(fs::status(dir / "sub/real.txt").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(dir / "sub"), std::vector<std::string>{});
  });
}

// SIGTERM while the temporary is being written: the process ends by the
// signal, the temporary is gone and the earlier file is as it was.  A run
// that ended before the signal came has written its whole output instead;
// each output is tried until one run was caught.
TEST(ToolOutputs, ARunStoppedBySigtermLeavesNoTemporary) {
  const std::string journal = Built("shop_days2.mfd"), script = Built("shop_days2.mfdscript");
  if (!fs::exists(journal) || !fs::exists(script)) GTEST_SKIP() << "the long examples were not built";
  for (const ToolOutput& o : Outputs()) {
    SCOPED_TRACE(o.what);
    const std::string out = OutputOf(o);
    const std::string prefix = "." + out + ".";
    int caught = 0;
    for (int round = 0; round < 8 && caught == 0; ++round) {
      ScratchDir dir;
      const std::string in = PutInput(dir, o, o.script ? script : journal);
      WriteBytes(dir / out, kEarlier);
      const int pid = test_support::StartCommand(CommandLine(o, out, in), dir.Path());
      ASSERT_GT(pid, 0);
      // Waits for the output's temporary, then stops the run.
      bool seen = false;
      int status = 0;
      bool ended = false;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!seen && !ended && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : Temporaries(dir.Path()))
          if (name.rfind(prefix, 0) == 0) seen = true;
        if (!seen) ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!seen && !ended) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      int code = 0;
      if (ended) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else {
        ::kill(pid, SIGTERM);
        code = test_support::WaitCommand(pid);
      }
      if (code == 128 + SIGTERM) {
        ++caught;
        EXPECT_TRUE(dir.Contents(out) == kEarlier) << "round " << round << ": the earlier file was not kept";
      } else {
        EXPECT_EQ(code, 0) << "round " << round;
        EXPECT_GT(dir.Contents(out).size(), kEarlier.size()) << "round " << round;
      }
      EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{}) << "round " << round;
    }
    EXPECT_GT(caught, 0) << "no run was stopped while it wrote";
  }
}

}  // namespace
}  // namespace teskmfd::testing_replay
