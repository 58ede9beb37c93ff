#include "command_line.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "temporaries.h"

namespace teskmfd {

namespace {

constexpr const char* kVersionText = "TeskMFD versao 1.4";

// ---- the run's files ----------------------------------------------------------------------
//
// The output is written as a temporary file beside it and renamed onto its
// name when the run ends with every write done (a device or a pipe is
// written directly); the log is held, locked, from the start of the replay
// to the end of the run.  The help text ends the run from within, so the
// files of the run are reachable from here.

struct RunFiles {
  FileLineSink* output = nullptr;
  std::string outputName;
  FileLogSink* log = nullptr;
};

RunFiles g_run;

// An interrupted run leaves no temporary behind.
tools::WatchedTemporary g_watch;

// Completes the run's files and gives the exit code: `code` when every
// write succeeded, else kExitWriteFailed with a message on standard error.
// A log that failed costs the output too: the run is not complete.
int FinishRun(int code) {
  bool failed = false;
  if (g_run.log != nullptr && !g_run.log->Close()) {
    std::fprintf(stderr, "Erro na gravacao do arquivo %s: %s.\n", g_run.log->Path().c_str(),
                 std::strerror(g_run.log->Error()));
    failed = true;
  }
  if (g_run.output != nullptr) {
    const bool replacing = g_run.output->Replacing();
    if (failed) {
      g_run.output->Discard();
      if (replacing) std::fprintf(stderr, "O arquivo %s nao foi alterado.\n", g_run.outputName.c_str());
    } else if (!g_run.output->Close()) {
      std::fprintf(stderr, "Erro na gravacao do arquivo %s: %s.%s\n", g_run.outputName.c_str(),
                   std::strerror(g_run.output->Error()),
                   replacing ? " O arquivo nao foi alterado." : "");
      failed = true;
    }
  }
  g_watch.Forget();
  g_run = RunFiles{};
  return failed ? kExitWriteFailed : code;
}

// ---- paths that are the same file -------------------------------------------------------

// The directory that holds a path's last component.
std::string DirectoryOf(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  return parent.empty() ? "." : parent.string();
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether two paths (links already followed) are one file: the same device
// and inode, or, while neither exists, the same name in the same directory.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool hasA = ::stat(a.c_str(), &sa) == 0;
  const bool hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA || hasB) return hasA && hasB && SameInode(sa, sb);
  struct stat da, db;
  const std::filesystem::path pa(a), pb(b);
  return pa.filename() == pb.filename() && ::stat(DirectoryOf(pa).c_str(), &da) == 0 &&
         ::stat(DirectoryOf(pb).c_str(), &db) == 0 && SameInode(da, db);
}

// Refuses, on the console, a run whose output would be the journal or the
// log, or write over a journal, or whose log would be the journal or write
// through a symbolic link.  True when refused: nothing was touched.
bool RefusedPaths(Replayer& printer, const std::string& outputName, const std::string& journalName,
                  const std::string& logName) {
  struct stat st;
  // A name that does not exist yet is compared where its links lead.
  const std::string output =
      ::stat(outputName.c_str(), &st) == 0 ? outputName : FileLineSink::Target(outputName);
  if (SameFile(output, journalName) && ::stat(journalName.c_str(), &st) == 0) {
    printer.Printf("Os arquivos %s e %s sao o mesmo arquivo: nada foi gravado.\r\n",
                   outputName.c_str(), journalName.c_str());
    return true;
  }
  // An output that holds a journal is one the command line swapped.
  if (::stat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      JournalStatus(JournalSource::File(output)) >= 2) {
    printer.Printf("O arquivo %s contem um conjunto de logs da MFD: nada foi gravado.\r\n",
                   outputName.c_str());
    return true;
  }
  if (::lstat(logName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    printer.Printf("O arquivo %s e um link simbolico: nada foi gravado.\r\n", logName.c_str());
    return true;
  }
  if (SameFile(logName, journalName) && ::stat(journalName.c_str(), &st) == 0) {
    printer.Printf("Os arquivos %s e %s sao o mesmo arquivo: nada foi gravado.\r\n",
                   journalName.c_str(), logName.c_str());
    return true;
  }
  if (SameFile(output, logName)) {
    printer.Printf("Os arquivos %s e %s sao o mesmo arquivo: nada foi gravado.\r\n",
                   outputName.c_str(), logName.c_str());
    return true;
  }
  return false;
}

// ---- the command line ---------------------------------------------------------------------

[[noreturn]] void SyntaxError(Replayer& printer) {
  printer.Printf("\r\nA sintaxe do comando esta incorreta\r\n");
  Help(printer);
}

// Decimal value of a numeric argument, saturating at INT_MAX (any such kind
// selects nothing).
int KindOf(const char* digits) {
  long long value = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

int TwoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// A DDMMAA argument at the given time of day; false for a bad date.
bool DateArgument(const char* text, int hours, int minutes, int seconds, DateTime& out) {
  int day = 0, month = 0, year = 0;
  if (!IsValidDate(text, day, month, year)) return false;
  out.day = day;
  out.month = month;
  out.year = year;
  out.hours = hours;
  out.minutes = minutes;
  out.seconds = seconds;
  return true;
}

// Decimal value of a numeric argument as an unsigned 32-bit number.
std::uint32_t Unsigned32(const char* digits) {
  std::uint32_t value = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  }
  return value;
}

// The replay of the journal `journalName` with the selection of `kind`
// (argv[4] to argv[6] its parameters), printing into the open output file.
int RunReplay(Replayer& printer, const std::string& journalName, int kind, char** argv, int argc) {
  if (printer.Open(JournalSource::File(journalName)) < 3) return 1;

  Selection selection;
  switch (kind) {
    case 0:
      selection = Selection::WholeJournal();
      break;
    case 1: {
      if (argc < 6) {
        printer.Printf("A sintaxe do comando esta incorreta!\r\n");
        Help(printer);
      }
      DateTime from, to;
      if (!DateArgument(argv[4], 0, 0, 0, from) || !DateArgument(argv[5], 23, 59, 59, to)) {
        printer.Printf("Data Invalida\r\n");
        return 1;
      }
      selection = Selection::Dates(from, to);
      break;
    }
    case 2:
      selection = Selection::CooRange(static_cast<std::uint8_t>(Unsigned32(argv[6]) & 0xFF),
                                      Unsigned32(argv[4]), Unsigned32(argv[5]));
      break;
    default:
      return 0;  // any other kind replays nothing
  }
  printer.Run(selection);
  return 0;
}

}  // namespace

void Help(Replayer& printer) {
  printer.Printf("\r\n");
  printer.Printf(" TESKMFD [arquivo txt] [arquivo mfd] [tipo] [param1] [param2] [usuario] \r\n\r\n");
  printer.Printf(" [arquivo txt] Nome do arquivo texto. \r\n");
  printer.Printf(" [arquivo mfd] Nome do arquivo MFD. \r\n");
  printer.Printf(" [tipo]        Intervalo \r\n");
  printer.Printf("               0 - Total \r\n");
  printer.Printf("               1 - Por Datas \r\n");
  printer.Printf("               2 - Por COO \r\n");
  printer.Printf(" [param1]      Data Inicial (DDMMAA) ou COO Inicial (max. 6 digitos) \r\n");
  printer.Printf(" [param2]      Data Final (DDMMAA) ou COO Final (max. 6 digitos) \r\n");
  printer.Printf(" [usuario]     Numero do usuario (obrigatorio apenas se o tipo for 2) \r\n");
  printer.Printf("  \r\n");
  std::exit(FinishRun(1));
}

bool IsNumeric(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

bool IsValidDate(const char* text, int& day, int& month, int& year) {
  if (!IsNumeric(text)) return false;
  // Never read past a short text.
  if (std::strlen(text) < 6) return false;
  day = TwoDigits(text);
  if (day < 0 || day > 31) return false;
  month = TwoDigits(text + 2);
  if (month < 0 || month > 12) return false;
  year = 2000 + TwoDigits(text + 4);
  return true;
}

int RunCommandLine(int argc, char** argv) {
  // The one printer of the run; its document is the console until the output
  // file is open, its log the file TeskMFD.log of the current directory.
  FileLogSink log;
  Replayer printer(nullptr, &log);

  if (argc < 2) {
    printer.Printf("\nA sintaxe do comando esta incorreta\n\n\n");
    Help(printer);
  }
  if (std::strcmp(argv[1], "/v") == 0 || std::strcmp(argv[1], "/V") == 0) {
    printer.Printf("\r\n%s\r\n", kVersionText);
    return 0;
  }
  if (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "-h") == 0) Help(printer);
  if (argc < 4) SyntaxError(printer);
  if (IsNumeric(argv[1]) || IsNumeric(argv[2])) SyntaxError(printer);

  const std::string outputName = argv[1];
  const std::string journalName = argv[2];
  if (RefusedPaths(printer, outputName, journalName, log.Path())) return 1;
  tools::HeldSignals held(outputName);
  FileLineSink output(outputName, FileLineSink::Mode::kReplace);
  if (!output.IsOpen()) {
    held.Release();
    printer.Printf("Nao foi possivel criar o arquivo %s.\r\n", outputName.c_str());
    return 1;
  }
  g_run = RunFiles{&output, outputName, &log};
  g_watch.Watch(output.TemporaryPath());
  held.Release();
  // From here on every message lands in the output file.
  printer.SetDocument(&output);

  if (!IsNumeric(argv[3])) SyntaxError(printer);
  const int kind = KindOf(argv[3]);
  if (kind == 2) {
    if (argc < 7) SyntaxError(printer);
    if (!IsNumeric(argv[4]) || !IsNumeric(argv[5]) || !IsNumeric(argv[6])) SyntaxError(printer);
  }

  const int exitCode = RunReplay(printer, journalName, kind, argv, argc);
  printer.Close();
  printer.SetDocument(nullptr);
  return FinishRun(exitCode);
}

}  // namespace teskmfd
