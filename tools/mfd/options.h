// What each mfd subcommand is given on its command line, as cli.cpp defines
// it.  A new subcommand adds its options here, its definition to cli.cpp
// and its Run function beside the others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text.h"

namespace teskmfd::mfd {

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a usage error, or an input or output that cannot be used
inline constexpr int kExitDamage = 3;   // done, but damage was met (or commands refused)

// Many journals at once.
struct BatchOptions {
  std::vector<std::string> journals;
  std::string outputDir;  // empty: one journal, its output to -o
  unsigned jobs = 0;      // 0: one per processor
  bool quiet = false;     // no summary
};

// What part of a journal: the whole, the documents of some days, or those
// of a COO range.
struct SelectionOptions {
  std::string from, to;  // dates, DD/MM/YYYY or YYYY-MM-DD
  std::string coo;       // FIRST[-LAST]
  int user = -1;         // -1: the user that holds the COO range
};

struct ReplayOptions : BatchOptions, SelectionOptions {
  std::string output = "-";
  Encoding encoding = Encoding::kCp1252;
  std::string log;       // empty: no log; "-": standard error
  bool strict = false;
};

struct DocumentsOptions : BatchOptions, SelectionOptions {
  std::string format = "table";  // table, csv, json
  bool items = false;
  std::string output = "-";
  bool strict = false;
};

struct ExportOptions : BatchOptions, SelectionOptions {
  std::string output = "-";
  bool strict = false;
};

struct CheckOptions : BatchOptions {
  std::string format = "text";  // text, json
};

struct ListOptions {
  std::string journal;
  bool explain = false;
};

struct WriteOptions {
  std::string script, dump, live;
  std::uint64_t erasedTail = 0;
};

int RunReplay(const ReplayOptions& options);
int RunDocuments(const DocumentsOptions& options);
int RunExport(const ExportOptions& options);
int RunCheck(const CheckOptions& options);
int RunSectors(const ListOptions& options);
int RunCommands(const ListOptions& options);
int RunWrite(const WriteOptions& options);

// The whole tool: parses the command line (cli.cpp) and runs the subcommand.
int Main(int argc, char** argv);

}  // namespace teskmfd::mfd
