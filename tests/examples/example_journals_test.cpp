// End-to-end checks of the example journals (examples/*.mfdscript).
//
// The build plays each script with mfdwrite into <build>/examples/<name>.mfd
// and the printer's live print <name>.live.txt.  These tests run the built
// teskmfd and mfdinspect on the journal and compare the replay with the
// live print, byte for byte:
//   - the whole journal (kind 0) prints the live print;
//   - the second day selected by date (kind 1) and by the COO numbers of its
//     documents (kind 2) prints exactly that day's documents of the live
//     print;
//   - every replay ends normally (its log holds the title and one end
//     message), and the journal lists without a damage status.
//
// The live print is cut into documents where the cliche's first line begins
// a line.  A document is dated and numbered by its header line, the first one
// that starts with a date and a time and ends with "COO:nnnnnn".  A text the
// printer prints without a cliche (the additional coupon, programming
// confirmations) stays with the document before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/journal_status.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Example {
  const char* name;
  const char* firstLine;  // the cliche's first line
  const char* day;        // the day whose selections are checked, DD/MM/YYYY
  const char* user;       // the user number of that day
};

constexpr Example kExamples[] = {
    {"shop", "MERCADINHO BOA VISTA LTDA", "04/01/2005", "1"},
    {"bus", "VIACAO AGRESTE LTDA", "11/01/2005", "1"},
    // Two days written by shop_days.py (Windows-1252 output: Ç is 0xC7).
    {"shop_days2", "SUPERMERCADO BOA PRA\xC7" "A LTDA", "04/01/2005", "1"},
};

// Names the example in test output.
void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

const std::string kBuild = TESKMFD_BINARY_DIR;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a command line in `dir`; returns its exit code, with what it wrote to
// the console (standard error included) in `console`.
int RunIn(const fs::path& dir, const std::vector<std::string>& args, std::string& console) {
  const teskmfd::test_support::ToolRun run =
      teskmfd::test_support::RunCommand(args, dir.string(), teskmfd::test_support::Errors::kMerged);
  console = run.console;
  return run.exitCode;
}

// Where two texts first differ, line by line.
std::string Difference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  if (at == expected.size() && at == actual.size()) return "no difference";
  const std::size_t start = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
  const auto lineAt = [from](const std::string& s) {
    if (from >= s.size()) return std::string("<end of text>");
    return s.substr(from, s.find_first_of("\r\n", from) - from);
  };
  std::ostringstream out;
  out << "first difference at byte " << at << ", line "
      << 1 + std::count(expected.begin(), expected.begin() + static_cast<long>(from), '\n')
      << "\n  live:   " << lineAt(expected) << "\n  replay: " << lineAt(actual)
      << "\n  (live " << expected.size() << " bytes, replay " << actual.size() << " bytes)";
  return out.str();
}

// A replay log with the title and one end message, nothing else.
bool EndsNormally(const std::string& log) {
  const std::string title = "Recupera\xE7\xE3o dos dados da MFD\r\n\r\n";
  if (log.compare(0, title.size(), title) != 0) return false;
  std::string rest = log.substr(title.size());
  bool ended = false;
  for (const char* end : {"Fim da emiss\xE3o dos documentos selecionados.",
                          "Fim dos dados contidos na regi\xE3o selecionada da MFD."}) {
    const std::string message = end;
    if (rest.compare(0, message.size(), message) == 0) {
      rest.erase(0, message.size());
      ended = true;
      break;
    }
  }
  return ended && !rest.empty() && rest.find_first_not_of("\r\n") == std::string::npos;
}

struct Document {
  std::string text;
  std::string date;  // DD/MM/YYYY of the header line, empty without one
  unsigned long coo = 0;
};

bool Digits(const std::string& s, std::size_t from, std::size_t n) {
  for (std::size_t i = from; i < from + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// "DD/MM/YYYY hh:mm:ss ... COO:nnnnnn" with its CR (getline drops the LF).
bool IsHeaderLine(const std::string& line) {
  const std::size_t n = line.size();
  return n >= 30 && Digits(line, 0, 2) && line[2] == '/' && Digits(line, 3, 2) && line[5] == '/' &&
         Digits(line, 6, 4) && line[10] == ' ' && Digits(line, 11, 2) && line[13] == ':' &&
         Digits(line, 14, 2) && line[16] == ':' && Digits(line, 17, 2) &&
         line.compare(n - 11, 4, "COO:") == 0 && Digits(line, n - 7, 6) && line[n - 1] == '\r';
}

std::vector<Document> Documents(const std::string& print, const std::string& firstLine) {
  const std::string marker = firstLine + "\r\n";
  std::vector<std::size_t> starts;
  for (std::size_t at = print.find(marker); at != std::string::npos; at = print.find(marker, at + 1)) {
    if (at == 0 || print[at - 1] == '\n') starts.push_back(at);
  }
  std::vector<Document> documents;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : print.size();
    Document d;
    d.text = print.substr(starts[i], end - starts[i]);
    std::istringstream lines(d.text);
    std::string line;
    while (std::getline(lines, line)) {
      if (IsHeaderLine(line)) {
        d.date = line.substr(0, 10);
        d.coo = std::stoul(line.substr(line.size() - 7, 6));
        break;
      }
    }
    documents.push_back(std::move(d));
  }
  return documents;
}

class ExampleJournal : public testing::TestWithParam<Example> {
 protected:
  void SetUp() override {
    const Example& e = GetParam();
    journal_ = kBuild + "/examples/" + e.name + ".mfd";
    live_ = Contents(kBuild + "/examples/" + e.name + ".live.txt");
    ASSERT_TRUE(fs::exists(journal_)) << journal_;
    ASSERT_FALSE(live_.empty()) << "no live print of " << e.name;
    // One scratch directory per test: the replay writes its log into the
    // current directory.
    std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '.');
    dir_ = fs::path(kBuild) / "examples" / "replay" / test;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  // Replays the journal with a selection; the replay's text, or a failure
  // when the replay does not run and end normally.
  std::string Replay(const std::vector<std::string>& selection) {
    std::vector<std::string> args = {kBuild + "/teskmfd", "replay.txt", journal_};
    args.insert(args.end(), selection.begin(), selection.end());
    std::string console;
    EXPECT_EQ(RunIn(dir_, args, console), 0) << console;
    // Title, then the end of the selection or of the data; nothing between.
    const std::string log = Contents(dir_ / "TeskMFD.log");
    EXPECT_TRUE(EndsNormally(log)) << "TeskMFD.log:\n" << log;
    return Contents(dir_ / "replay.txt");
  }

  // The documents of the live print dated on the example's day, and the
  // first and last COO among them.
  std::string DayOfLivePrint(unsigned long& firstCoo, unsigned long& lastCoo) const {
    std::string day;
    firstCoo = ~0ul;
    lastCoo = 0;
    for (const Document& d : Documents(live_, GetParam().firstLine)) {
      if (d.date != GetParam().day) continue;
      day += d.text;
      firstCoo = std::min(firstCoo, d.coo);
      lastCoo = std::max(lastCoo, d.coo);
    }
    return day;
  }

  std::string journal_;
  std::string live_;
  fs::path dir_;
};

TEST_P(ExampleJournal, ScriptRanEveryCommand) {
  // The build step keeps mfdwrite's exit code and messages.
  const std::string messages = Contents(kBuild + "/examples/" + GetParam().name + ".mfdwrite.txt");
  EXPECT_EQ(messages, "exit 0\n");
}

TEST_P(ExampleJournal, WholeReplayIsTheLivePrint) {
  const std::string printed = Replay({"0"});
  EXPECT_TRUE(printed == live_) << Difference(live_, printed);
}

TEST_P(ExampleJournal, DateSelectionPrintsThatDay) {
  unsigned long first, last;
  const std::string day = DayOfLivePrint(first, last);
  ASSERT_FALSE(day.empty()) << "the live print holds no document of " << GetParam().day;
  ASSERT_LT(day.size(), live_.size());
  const std::string d = GetParam().day;
  const std::string date = d.substr(0, 2) + d.substr(3, 2) + d.substr(8, 2);
  const std::string printed = Replay({"1", date, date});
  EXPECT_TRUE(printed == day) << Difference(day, printed);
}

TEST_P(ExampleJournal, CooSelectionPrintsThatDay) {
  unsigned long first, last;
  const std::string day = DayOfLivePrint(first, last);
  ASSERT_FALSE(day.empty()) << "the live print holds no document of " << GetParam().day;
  const std::string printed =
      Replay({"2", std::to_string(first), std::to_string(last), GetParam().user});
  EXPECT_TRUE(printed == day) << "COO " << first << " to " << last << ": "
                              << Difference(day, printed);
}

TEST_P(ExampleJournal, ListingShowsNoDamage) {
  std::string listing;
  ASSERT_EQ(RunIn(dir_, {kBuild + "/mfdinspect", "commands", journal_}, listing), 0) << listing;
  // A sound section restores its state and ends at its end marker, with the
  // command that ends it or, the last one, at the end of the written data.
  using teskmfd::LoggerStatus;
  using teskmfd::SectionReadStatus;
  auto number = [](auto status) { return std::to_string(Wire(status)); };
  std::istringstream lines(listing);
  std::string line, last;
  unsigned sections = 0, commands = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("section ", 0) == 0) {
      ++sections;
      EXPECT_NE(line.find(" state=" + number(SectionReadStatus::Done) + " "), std::string::npos)
          << line;
    } else if (line.rfind("cmd ", 0) == 0) {
      ++commands;
    } else if (line.rfind("end status=", 0) == 0) {
      const std::string status = line.substr(11);
      EXPECT_TRUE(status == number(LoggerStatus::EndOfData) ||
                  status == number(LoggerStatus::EndMarker) ||
                  status == number(LoggerStatus::SectionEnded))
          << line;
    }
    last = line;
  }
  EXPECT_GT(sections, 1u);
  EXPECT_GT(commands, 0u);
  EXPECT_EQ(last, "journal end");
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleJournal, testing::ValuesIn(kExamples),
                         [](const testing::TestParamInfo<Example>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
