// What teskmfd guarantees about its files: a command line whose output or
// log would be the journal (or whose output holds a journal, or whose log is
// a symbolic link) is refused before anything is touched; the output is
// replaced only by a run that wrote everything; a failed write of the output
// or of the log is told on standard error with exit code 2; two replays in
// one directory write their logs one after the other.  And mfdwrite leaves
// no partial dump under its output's name.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/replay_run_support.h"

namespace teskmfd::testing_replay {
namespace {

// ---- running a tool with limits -----------------------------------------------------------

struct Limits {
  rlim_t fileSize = RLIM_INFINITY;  // RLIMIT_FSIZE, with SIGXFSZ ignored
  bool unprivileged = false;        // as user nobody when run as root
};

// Starts a tool of the build in `dir` (relative to it: `cwd`), standard
// output and error into files of `dir` named after `tag`; returns its
// process id.
pid_t StartTool(const ScratchDir& dir, const std::string& tool, const std::vector<std::string>& args,
                const Limits& limits = {}, const std::string& cwd = ".", const std::string& tag = "") {
  const std::string out = dir / (".stdout" + tag), err = dir / (".stderr" + tag);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
  ::close(o);
  ::close(e);
  if (::chdir((dir / cwd).c_str()) != 0) ::_exit(126);
  if (limits.fileSize != RLIM_INFINITY) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit r{limits.fileSize, limits.fileSize};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(126);
  }
  if (limits.unprivileged && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
  }
  const std::string path = Tool(tool);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  ::_exit(127);
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

RunResult Finish(const ScratchDir& dir, pid_t pid, const std::string& tag = "") {
  int status = 0;
  RunResult r;
  if (::waitpid(pid, &status, 0) != pid) return r;
  r.exitCode = ExitCodeOf(status);
  r.console = ReadBytes(dir / (".stdout" + tag));
  r.errors = ReadBytes(dir / (".stderr" + tag));
  fs::remove(dir / (".stdout" + tag));
  fs::remove(dir / (".stderr" + tag));
  return r;
}

RunResult RunTool(const ScratchDir& dir, const std::string& tool, const std::vector<std::string>& args,
                  const Limits& limits = {}, const std::string& cwd = ".") {
  return Finish(dir, StartTool(dir, tool, args, limits, cwd));
}

// Everything under a directory: each entry's kind and bytes (a link's
// target), by path.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_symlink()) {
      entries[name] = "link " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      entries[name] = "directory";
    } else {
      entries[name] = "file " + ReadBytes(e.path().string());
    }
  }
  return entries;
}

// Names in a directory other than the expected ones: temporaries left behind.
std::vector<std::string> Leftovers(const std::string& dir, const std::vector<std::string>& expected) {
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) left.push_back(name);
  }
  return left;
}

const std::string kGeneric = FixtureJournal("a_generic.mfd");
const std::string kSales = FixtureJournal("b_sales.mfd");

// What a plain run of the tool writes for a journal: document and log.
struct Reference {
  std::string document;
  std::string log;
};

Reference ReferenceRun(const std::string& journal) {
  ScratchDir dir;
  const RunResult run = RunTool(dir, "teskmfd", {"ref.txt", journal, "0"});
  EXPECT_EQ(run.exitCode, 0) << journal;
  return {dir.Contents("ref.txt"), dir.Contents(kLogName)};
}

// ---- collisions ---------------------------------------------------------------------------

TEST(ToolFiles, CollidingPathsAreRefusedTouchingNothing) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> setUp;
    std::vector<std::string> args;
    std::string console;
  };
  auto link = [](const ScratchDir& d, const char* target, const char* name) {
    fs::create_symlink(target, d / name);
  };
  const std::string sameFiles = " sao o mesmo arquivo: nada foi gravado.\n";
  const Case cases[] = {
      {"output = journal", [](const ScratchDir&) {}, {"j.mfd", "j.mfd", "0"},
       "Os arquivos j.mfd e j.mfd" + sameFiles},
      {"output = journal, other spelling", [](const ScratchDir&) {}, {"./j.mfd", "j.mfd", "2", "1", "9", "1"},
       "Os arquivos ./j.mfd e j.mfd" + sameFiles},
      {"arguments swapped, earlier output", [](const ScratchDir& d) { WriteBytes(d / "out.txt", "old\r\n"); },
       {"j.mfd", "out.txt", "0"},
       "O arquivo j.mfd contem um conjunto de logs da MFD: nada foi gravado.\n"},
      {"arguments swapped, no earlier output", [](const ScratchDir&) {}, {"j.mfd", "out.txt", "1", "010105", "310105"},
       "O arquivo j.mfd contem um conjunto de logs da MFD: nada foi gravado.\n"},
      {"output a symbolic link to the journal", [&](const ScratchDir& d) { link(d, "j.mfd", "l.txt"); },
       {"l.txt", "j.mfd", "0"}, "Os arquivos l.txt e j.mfd" + sameFiles},
      {"journal a symbolic link to the output", [&](const ScratchDir& d) { link(d, "j.mfd", "l.mfd"); },
       {"j.mfd", "l.mfd", "0"}, "Os arquivos j.mfd e l.mfd" + sameFiles},
      {"output in a linked directory", [&](const ScratchDir& d) { link(d, ".", "here"); },
       {"here/j.mfd", "j.mfd", "0"}, "Os arquivos here/j.mfd e j.mfd" + sameFiles},
      {"output a hard link to the journal", [](const ScratchDir& d) { fs::create_hard_link(d / "j.mfd", d / "h.txt"); },
       {"h.txt", "j.mfd", "0"}, "Os arquivos h.txt e j.mfd" + sameFiles},
      {"journal named TeskMFD.log", [](const ScratchDir& d) { fs::rename(d / "j.mfd", d / kLogName); },
       {"out.txt", kLogName, "0"}, "Os arquivos TeskMFD.log e TeskMFD.log" + sameFiles},
      {"TeskMFD.log a hard link to the journal",
       [](const ScratchDir& d) { fs::create_hard_link(d / "j.mfd", d / kLogName); }, {"out.txt", "j.mfd", "0"},
       "Os arquivos j.mfd e TeskMFD.log" + sameFiles},
      {"TeskMFD.log a symbolic link to the journal", [&](const ScratchDir& d) { link(d, "j.mfd", kLogName); },
       {"out.txt", "j.mfd", "0"}, "O arquivo TeskMFD.log e um link simbolico: nada foi gravado.\n"},
      {"TeskMFD.log a symbolic link to another file",
       [&](const ScratchDir& d) {
         WriteBytes(d / "other.txt", "someone else's\n");
         link(d, "other.txt", kLogName);
       },
       {"out.txt", "j.mfd", "0"}, "O arquivo TeskMFD.log e um link simbolico: nada foi gravado.\n"},
      {"TeskMFD.log a dangling symbolic link", [&](const ScratchDir& d) { link(d, "nowhere.txt", kLogName); },
       {"out.txt", "j.mfd", "0"}, "O arquivo TeskMFD.log e um link simbolico: nada foi gravado.\n"},
      {"output = TeskMFD.log, neither there yet", [](const ScratchDir&) {}, {"TeskMFD.log", "j.mfd", "0"},
       "Os arquivos TeskMFD.log e TeskMFD.log" + sameFiles},
      {"output = an earlier TeskMFD.log", [](const ScratchDir& d) { WriteBytes(d / kLogName, "earlier log\r\n"); },
       {"./TeskMFD.log", "j.mfd", "0"}, "Os arquivos ./TeskMFD.log e TeskMFD.log" + sameFiles},
      {"output a dangling link to TeskMFD.log", [&](const ScratchDir& d) { link(d, kLogName, "o.txt"); },
       {"o.txt", "j.mfd", "0"}, "Os arquivos o.txt e TeskMFD.log" + sameFiles},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / "j.mfd", ReadBytes(kGeneric));
    c.setUp(dir);
    const auto before = Snapshot(dir.Path());
    const RunResult run = RunTool(dir, "teskmfd", c.args);
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_EQ(run.console, c.console) << c.what;
    EXPECT_EQ(run.errors, "") << c.what;
    // The journal, every other file and the directory itself as they were.
    EXPECT_EQ(Snapshot(dir.Path()), before) << c.what;
  }
}

// ---- the output replaced when complete ----------------------------------------------------

TEST(ToolFiles, OutputIsReplacedWhenTheRunEnds) {
  const Reference sales = ReferenceRun(kSales);
  ASSERT_FALSE(sales.document.empty());
  ScratchDir dir;
  WriteBytes(dir / "j.mfd", ReadBytes(kSales));

  // An earlier output keeps its permission bits and gets the new contents.
  WriteBytes(dir / "out.txt", "earlier\r\n");
  ::chmod((dir / "out.txt").c_str(), 0640);
  RunResult run = RunTool(dir, "teskmfd", {"out.txt", "j.mfd", "0"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(dir.Contents("out.txt"), sales.document);
  struct stat st;
  ASSERT_EQ(::stat((dir / "out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A symbolic link stays a link; the file it names gets the output.
  fs::create_symlink("real.txt", dir / "link.txt");
  run = RunTool(dir, "teskmfd", {"link.txt", "j.mfd", "0"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(dir.Contents("real.txt"), sales.document);

  // Messages written after the output was created are in it, with exit 1.
  run = RunTool(dir, "teskmfd", {"out.txt", "j.mfd", "1", "320105", "010105"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(dir.Contents("out.txt"), "Data Invalida\r\n");
  run = RunTool(dir, "teskmfd", {"out.txt", "missing.mfd", "0"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(dir.Contents("out.txt").find("Arquivo nao contem um conjunto de logs"), std::string::npos);

  EXPECT_EQ(Leftovers(dir.Path(), {"j.mfd", "out.txt", "link.txt", "real.txt", kLogName}),
            std::vector<std::string>{});

  // A pipe is written directly.
  run = dir.Run("teskmfd", {"/dev/stdout", "j.mfd", "0"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.console, sales.document);
}

// An output that may not be written is not replaced behind its back (run as
// user nobody when the tests run as root).
TEST(ToolFiles, OutputThatMayNotBeWrittenIsNotReplaced) {
  ScratchDir dir;
  ::chmod(dir.Path().c_str(), 0777);
  WriteBytes(dir / "j.mfd", ReadBytes(kSales));
  ::chmod((dir / "j.mfd").c_str(), 0644);
  WriteBytes(dir / "out.txt", "kept\r\n");
  ::chmod((dir / "out.txt").c_str(), 0444);
  Limits unprivileged;
  unprivileged.unprivileged = true;
  const RunResult run = RunTool(dir, "teskmfd", {"out.txt", "j.mfd", "0"}, unprivileged);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.console, "Nao foi possivel criar o arquivo out.txt.\n");
  EXPECT_EQ(dir.Contents("out.txt"), "kept\r\n");
  EXPECT_EQ(Leftovers(dir.Path(), {"j.mfd", "out.txt"}), std::vector<std::string>{});
}

// A journal that is not a regular file is unusable, and a FIFO without a
// writer does not make the tool wait.
TEST(ToolFiles, JournalThatIsNotARegularFileIsUnusable) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.mfd").c_str(), 0600), 0);
  fs::create_directory(dir / "dir.mfd");
  for (const std::string journal : {"fifo.mfd", "dir.mfd", "/dev/zero"}) {
    const pid_t pid = StartTool(dir, "teskmfd", {"out.txt", journal, "0"});
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 200 && done == 0; ++i) {
      done = ::waitpid(pid, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (done == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << journal << ": the tool waits";
      continue;
    }
    EXPECT_EQ(ExitCodeOf(status), 1) << journal;
    EXPECT_EQ(dir.Contents("out.txt"),
              "Erro na abertura do arquivo MFD.\r\n\r\nArquivo nao contem um conjunto de logs v\xE1lidos p\r\n"
              "ara emiss\xE3o.\r\n")
        << journal;
    EXPECT_FALSE(dir.Exists(kLogName)) << journal;
  }
}

// ---- write failures -----------------------------------------------------------------------

TEST(ToolFiles, WriteFailuresAreToldAndLeaveTheEarlierOutput) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> setUp;
    std::vector<std::string> args;
    Limits limits;
    std::string cwd;
    int exitCode;
    std::string errors;
    std::string output;  // the output file afterwards ("-": none)
  };
  const std::string earlier = "earlier\r\n";
  auto earlierOutput = [&](const ScratchDir& d) { WriteBytes(d / "out.txt", earlier); };
  auto logDirectory = [](const ScratchDir& d) { fs::create_directory(d / kLogName); };
  auto earlierAndLogDirectory = [&](const ScratchDir& d) {
    earlierOutput(d);
    logDirectory(d);
  };
  // A directory that takes no new file (for user nobody when run as root),
  // the output in one that does.
  auto readOnlyHere = [](const ScratchDir& d) {
    ::chmod(d.Path().c_str(), 0755);
    ::chmod((d / "j.mfd").c_str(), 0644);
    fs::create_directory(d / "ro");
    fs::create_directory(d / "w");
    ::chmod((d / "ro").c_str(), 0555);
    ::chmod((d / "w").c_str(), 0777);
  };
  Limits small;
  small.fileSize = 1000;  // under the document (2429 bytes), over the log
  Limits tiny;
  tiny.fileSize = 100;  // under the log's first event, over the message
  Limits unprivileged;
  unprivileged.unprivileged = true;
  const std::string unchanged = " O arquivo nao foi alterado.\n";
  const Case cases[] = {
      {"/dev/full", [](const ScratchDir&) {}, {"/dev/full", "j.mfd", "0"}, {}, ".", 2,
       "Erro na gravacao do arquivo /dev/full: No space left on device.\n", "-"},
      {"output over the file size limit", earlierOutput, {"out.txt", "j.mfd", "0"}, small, ".", 2,
       "Erro na gravacao do arquivo out.txt: File too large." + unchanged, earlier},
      {"new output over the file size limit", [](const ScratchDir&) {}, {"out.txt", "j.mfd", "0"}, small, ".", 2,
       "Erro na gravacao do arquivo out.txt: File too large." + unchanged, "-"},
      // The limit is also the standard error file's: between this message
      // (83 bytes) and the unusable journal's text (100 bytes).
      {"unusable journal's message over the limit", earlierOutput, {"out.txt", "missing.mfd", "0"},
       Limits{90, false}, ".", 2, "Erro na gravacao do arquivo out.txt: File too large." + unchanged, earlier},
      {"log over the file size limit", earlierOutput, {"out.txt", "j.mfd", "0"}, tiny, ".", 2,
       "Erro na gravacao do arquivo TeskMFD.log: File too large.\nO arquivo out.txt nao foi alterado.\n", earlier},
      {"TeskMFD.log a directory", earlierAndLogDirectory, {"out.txt", "j.mfd", "0"}, {}, ".", 2,
       "Erro na gravacao do arquivo TeskMFD.log: Is a directory.\nO arquivo out.txt nao foi alterado.\n", earlier},
      {"TeskMFD.log a directory, no replay", logDirectory, {"out.txt", "j.mfd", "3"}, {}, ".", 0, "", ""},
      {"log directory not writable", readOnlyHere, {"../w/out.txt", "../j.mfd", "0"}, unprivileged, "ro", 2,
       "Erro na gravacao do arquivo TeskMFD.log: Permission denied.\nO arquivo ../w/out.txt nao foi alterado.\n",
       "-"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    WriteBytes(dir / "j.mfd", ReadBytes(kSales));
    c.setUp(dir);
    const RunResult run = RunTool(dir, "teskmfd", c.args, c.limits, c.cwd);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(run.errors, c.errors) << c.what;
    EXPECT_EQ(run.console, "") << c.what;
    const std::string output = c.cwd == "ro" ? "w/out.txt" : "out.txt";
    if (c.output == "-") {
      EXPECT_FALSE(dir.Exists(output)) << c.what;
    } else {
      EXPECT_EQ(dir.Contents(output), c.output) << c.what;
    }
    // No temporary is left beside the output.
    const std::string outDir = c.cwd == "ro" ? dir / "w" : dir.Path();
    EXPECT_EQ(Leftovers(outDir, {"j.mfd", "out.txt", kLogName, "ro", "w"}), std::vector<std::string>{})
        << c.what;
    if (c.cwd == "ro") ::chmod((dir / "ro").c_str(), 0755);
  }
}

// ---- the log's lock -----------------------------------------------------------------------

TEST(ToolFiles, ReplayWaitsForTheLogOfAnotherReplay) {
  const Reference sales = ReferenceRun(kSales);
  ScratchDir dir;
  WriteBytes(dir / "j.mfd", ReadBytes(kSales));
  // Another replay's log, held (the tool started below must not inherit it).
  const int held = ::open((dir / kLogName).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(::write(held, "held\r\n", 6), 6);

  const pid_t pid = StartTool(dir, "teskmfd", {"out.txt", "j.mfd", "0"});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the replay did not wait for the log";
  EXPECT_EQ(dir.Contents(kLogName), "held\r\n");
  EXPECT_FALSE(dir.Exists("out.txt"));

  ::close(held);
  const RunResult run = Finish(dir, pid);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(dir.Contents(kLogName), sales.log);
  EXPECT_EQ(dir.Contents("out.txt"), sales.document);
}

TEST(ToolFiles, TwoReplaysInOneDirectoryWriteWholeLogs) {
  const std::string large = std::string(TESKMFD_TEST_DATA) + "/damage/g_large_s3488_type2_crcok.mfd";
  const std::string shop = std::string(TESKMFD_TEST_DATA) + "/damage/shop_s9_erased.mfd";
  const Reference a = ReferenceRun(large), b = ReferenceRun(shop);
  ASSERT_NE(a.log, b.log);
  ScratchDir dir;
  for (int round = 0; round < 10; ++round) {
    const pid_t first = StartTool(dir, "teskmfd", {"a.txt", large, "0"}, {}, ".", "a");
    const pid_t second = StartTool(dir, "teskmfd", {"b.txt", shop, "0"}, {}, ".", "b");
    EXPECT_EQ(Finish(dir, second, "b").exitCode, 0);
    EXPECT_EQ(Finish(dir, first, "a").exitCode, 0);
    // One whole log, of whichever replay wrote last.
    const std::string log = dir.Contents(kLogName);
    EXPECT_TRUE(log == a.log || log == b.log) << "round " << round << ":\n" << log;
    EXPECT_EQ(dir.Contents("a.txt"), a.document);
    EXPECT_EQ(dir.Contents("b.txt"), b.document);
  }
}

// ---- mfdwrite -----------------------------------------------------------------------------

TEST(ToolFiles, MfdwriteLeavesNoPartialDump) {
  const std::string script = E2eScript("sales_week.script");
  ScratchDir dir;
  WriteBytes(dir / "out.mfd", "earlier dump");
  WriteBytes(dir / "live.txt", "earlier print");
  // The dump outgrows the file size limit while it streams.
  Limits limit;
  limit.fileSize = 524288 + 2048;
  const RunResult failed = RunTool(dir, "mfdwrite", {script, "out.mfd", "--print", "live.txt"}, limit);
  EXPECT_EQ(failed.exitCode, 2);
  EXPECT_EQ(failed.errors, "mfdwrite: cannot write out.mfd\n");
  EXPECT_EQ(dir.Contents("out.mfd"), "earlier dump");
  EXPECT_EQ(dir.Contents("live.txt"), "earlier print");
  EXPECT_EQ(Leftovers(dir.Path(), {"out.mfd", "live.txt"}), std::vector<std::string>{});

  // Complete, the dump and the print replace the earlier ones.
  const RunResult played = RunTool(dir, "mfdwrite", {script, "out.mfd", "--print", "live.txt"});
  EXPECT_EQ(played.exitCode, 0) << played.errors;
  EXPECT_GT(dir.Contents("out.mfd").size(), 524288u);
  EXPECT_NE(dir.Contents("live.txt"), "earlier print");
  EXPECT_EQ(Leftovers(dir.Path(), {"out.mfd", "live.txt"}), std::vector<std::string>{});
}

TEST(ToolFiles, InterruptedMfdwriteLeavesNoDumpUnderItsName) {
  const std::string script = std::string(TESKMFD_BINARY_DIR) + "/examples/shop_days2.mfdscript";
  if (!fs::exists(script)) GTEST_SKIP() << "the long example script was not built";
  for (const int signal : {SIGTERM, SIGKILL}) {
    ScratchDir dir;
    const pid_t pid = StartTool(dir, "mfdwrite", {script, "out.mfd"});
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (!WIFSIGNALED(status)) {
      // Done before the signal: then the dump is whole.
      EXPECT_GT(dir.Contents("out.mfd").size(), 524288u) << signal;
      continue;
    }
    EXPECT_FALSE(dir.Exists("out.mfd")) << signal;
    // A handled signal also takes the temporary away.
    if (signal == SIGTERM) {
      EXPECT_EQ(Leftovers(dir.Path(), {".stdout", ".stderr"}), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace teskmfd::testing_replay
