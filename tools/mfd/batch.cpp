#include "batch.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <set>
#include <system_error>
#include <thread>

#include "journal.h"
#include "options.h"

namespace teskmfd::mfd {

unsigned ThreadsFor(unsigned jobs, std::size_t items) {
  unsigned threads = jobs != 0 ? jobs : std::max(1u, std::thread::hardware_concurrency());
  if (items < threads) threads = static_cast<unsigned>(std::max<std::size_t>(items, 1));
  return threads;
}

void ForEach(std::size_t items, unsigned threads, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < items; i = next++) job(i);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

bool OutputPaths(const std::vector<std::string>& journals, const std::string& dir,
                 const std::string& suffix, std::vector<std::string>& paths, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    error = "cannot make the folder " + dir + (ec ? ": " + ec.message() : "");
    return false;
  }
  paths.clear();
  std::set<std::string> taken;
  for (const std::string& journal : journals) {
    const std::string path = (std::filesystem::path(dir) / (JournalStem(journal) + suffix)).string();
    if (!taken.insert(path).second) {
      error = "two journals named " + JournalStem(journal) + " would both write " + path;
      return false;
    }
    paths.push_back(path);
  }
  return true;
}

std::string Table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  std::vector<bool> numeric;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (width.size() <= c) {
        width.push_back(0);
        numeric.push_back(true);
      }
      width[c] = std::max(width[c], rows[r][c].size());
      if (r > 0 && !rows[r][c].empty() &&
          rows[r][c].find_first_not_of("0123456789.-") != std::string::npos)
        numeric[c] = false;
    }
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += "  ";
      const std::string pad(width[c] - row[c].size(), ' ');
      line += numeric[c] ? pad + row[c] : row[c] + (c + 1 < row.size() ? pad : "");
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

int ReportJournal(const RunReport& report, const std::string& journal, const JournalRun& run) {
  const auto say = [&](const std::string& text) {
    std::fprintf(stderr, "%s: %s: %s\n", report.command, journal.c_str(), text.c_str());
  };
  if (!run.error.empty()) {
    say(run.error);
    return run.exitCode;
  }
  if (!run.note.empty()) say(run.note);
  if (!report.quiet) say(run.summary);
  return report.strict && !run.damage.empty() ? kExitDamage : kExitOk;
}

int ReportBatch(const RunReport& report, const std::vector<std::string>& journals,
                const std::vector<std::string>& outputs, const std::vector<JournalRun>& runs) {
  int exitCode = kExitOk;
  std::vector<std::vector<std::string>> rows(1);
  rows[0].push_back("JOURNAL");
  rows[0].insert(rows[0].end(), report.columns.begin(), report.columns.end());
  rows[0].push_back("RESULT");
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const JournalRun& run = runs[i];
    const std::string& journal = journals[i];
    std::vector<std::string> row = {journal};
    if (!run.error.empty()) {
      std::fprintf(stderr, "%s: %s: %s\n", report.command, journal.c_str(), run.error.c_str());
      exitCode = kExitFailure;
      row.resize(1 + report.columns.size());
      row.push_back(std::string(report.failed) + ": " + run.error);
      rows.push_back(std::move(row));
      continue;
    }
    if (!run.note.empty())
      std::fprintf(stderr, "%s: %s: %s\n", report.command, journal.c_str(), run.note.c_str());
    const bool damaged = !run.damage.empty();
    if (damaged && report.strict && exitCode == kExitOk) exitCode = kExitDamage;
    row.insert(row.end(), run.counts.begin(), run.counts.end());
    row.push_back(damaged ? DamageSummary(run.damage) : outputs[i]);
    rows.push_back(std::move(row));
  }
  if (!report.quiet) std::fputs(Table(rows).c_str(), stdout);
  if (std::fflush(stdout) != 0) return kExitFailure;
  return exitCode;
}

}  // namespace teskmfd::mfd
