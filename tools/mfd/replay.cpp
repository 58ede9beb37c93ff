#include "replay.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <tuple>

#include "batch.h"
#include "journal.h"

namespace teskmfd::mfd {

namespace {

std::string UserList(const std::vector<unsigned>& users) {
  std::string text;
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (i > 0) text += i + 1 == users.size() ? " and " : ", ";
    text += std::to_string(users[i]);
  }
  return text;
}

std::string DateText(const DateTime& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day, d.month, d.year);
  return text;
}

// Resolves the user of a COO selection; false with the outcome's error.
bool FindUser(const JournalSource& source, Selection& selection, ReplayOutcome& outcome) {
  const std::vector<unsigned> users = JournalUsers(source);
  if (users.size() <= 1) {
    selection.user = static_cast<std::uint8_t>(users.empty() ? 0 : users.front());
    return true;
  }
  const std::vector<unsigned> holders =
      UsersHolding(source, users, selection.cooFrom, selection.cooTo);
  const std::string range = CooRangeText(selection.cooFrom, selection.cooTo);
  if (holders.size() == 1) {
    selection.user = static_cast<std::uint8_t>(holders.front());
    return true;
  }
  if (holders.empty()) {
    outcome.error = "no document of this journal has a COO in " + range + " (its users: " +
                    UserList(users) + ")";
  } else {
    outcome.error = "COO " + range + " is held by users " + UserList(holders) +
                    ": choose one with --user";
  }
  return false;
}

}  // namespace

bool RequestOf(const ReplayOptions& options, ReplayRequest& request, std::string& error) {
  request.encoding = options.encoding;
  request.output = options.output;
  request.log = options.log;
  if (!options.coo.empty()) {
    std::uint32_t first = 0, last = 0;
    if (!ParseCooRange(options.coo, first, last, error)) return false;
    request.selection =
        Selection::CooRange(static_cast<std::uint8_t>(std::max(options.user, 0)), first, last);
    request.findUser = options.user < 0;
    return true;
  }
  if (options.from.empty() && options.to.empty()) {
    request.selection = Selection::WholeJournal();
    return true;
  }
  DateTime from{1, 1, 1970, 0, 0, 0};
  DateTime to{31, 12, 2099, 23, 59, 59};
  if (!options.from.empty() && !ParseDate(options.from, from, error)) return false;
  if (!options.to.empty()) {
    if (!ParseDate(options.to, to, error)) return false;
    to.hours = 23;
    to.minutes = 59;
    to.seconds = 59;
  }
  if (std::make_tuple(from.year, from.month, from.day) > std::make_tuple(to.year, to.month, to.day)) {
    error = "--from " + options.from + " is after --to " + options.to;
    return false;
  }
  request.selection = Selection::Dates(from, to);
  return true;
}

std::vector<unsigned> JournalUsers(const JournalSource& source) {
  std::set<unsigned> users;
  ListSections(source, [&](const SectionSummary& s) { users.insert(s.user); });
  return {users.begin(), users.end()};
}

std::vector<unsigned> UsersHolding(const JournalSource& source, const std::vector<unsigned>& users,
                                   std::uint32_t first, std::uint32_t last) {
  std::vector<unsigned> holders;
  for (const unsigned user : users) {
    CountingLineSink lines;
    const ReplayResult r = Replay(
        source, Selection::CooRange(static_cast<std::uint8_t>(user), first, last), lines, nullptr);
    if (lines.lines > 0 || r.documentsPrinted > 0) holders.push_back(user);
  }
  return holders;
}

ReplayOutcome ReplayJournal(const std::string& journal, const ReplayRequest& request) {
  ReplayOutcome outcome;
  outcome.exitCode = kExitFailure;
  outcome.error = UnreadableReason(journal);
  if (!outcome.error.empty()) return outcome;

  for (const std::string* path : {&request.output, &request.log}) {
    std::error_code ec;
    if (*path != "-" && !path->empty() && std::filesystem::equivalent(*path, journal, ec)) {
      outcome.error = "the output " + *path + " is the journal itself";
      return outcome;
    }
  }
  const JournalSource source = JournalSource::File(journal);
  // The printer's messages of a journal that does not open are not
  // documents: they go nowhere, and the error says why.
  CountingLineSink nowhere;
  std::unique_ptr<StreamLogSink> log;
  if (!request.log.empty()) log = std::make_unique<StreamLogSink>(request.log, request.encoding);
  Replayer replayer(&nowhere, log.get());
  const unsigned status = replayer.Open(source);
  if (status < 3) {
    outcome.error = NotAJournalReason(source, status);
    return outcome;
  }
  Selection selection = request.selection;
  if (request.findUser && !FindUser(source, selection, outcome)) return outcome;

  std::FILE* file = stdout;
  if (request.output != "-") {
    file = std::fopen(request.output.c_str(), "wb");
    if (file == nullptr) {
      outcome.error = "cannot create " + request.output + ": " + std::strerror(errno);
      return outcome;
    }
  }
  StreamLineSink document(file, request.encoding);
  replayer.SetDocument(&document);
  outcome.result = replayer.Run(selection);
  replayer.SetDocument(&nowhere);
  replayer.Close();
  if (!document.Close()) {
    outcome.error = "cannot write " + (request.output == "-" ? "the standard output" : request.output);
    return outcome;
  }
  if (log && !log->Close()) {
    outcome.error = "cannot write the log " + request.log;
    return outcome;
  }
  outcome.error.clear();
  outcome.exitCode = kExitOk;

  if (outcome.result.documentsPrinted == 0) {
    if (selection.kind == Selection::Kind::kCooRange) {
      outcome.note = "no document of user " + std::to_string(selection.user) + " has a COO in " +
                     CooRangeText(selection.cooFrom, selection.cooTo);
      const std::vector<unsigned> users = JournalUsers(source);
      if (!users.empty()) outcome.note += " (the journal's users: " + UserList(users) + ")";
    } else if (selection.kind == Selection::Kind::kDates) {
      outcome.note = "no document begins from " + DateText(selection.from) + " to " +
                     DateText(selection.to);
    }
  }
  return outcome;
}

namespace {

std::string SummaryOf(const ReplayOutcome& o) {
  const ReplayResult& r = o.result;
  return std::to_string(r.documentsPrinted) + " document" + (r.documentsPrinted == 1 ? "" : "s") +
         " printed, " + std::to_string(r.sectionsReplayed) + " section" +
         (r.sectionsReplayed == 1 ? "" : "s") + " read, " + DamageSummary(r.damage);
}

}  // namespace

int RunReplay(const ReplayOptions& options) {
  ReplayRequest request;
  std::string error;
  if (!RequestOf(options, request, error)) {
    std::fprintf(stderr, "mfd replay: %s\n", error.c_str());
    return kExitFailure;
  }
  const bool batch = options.journals.size() > 1 || !options.outputDir.empty();
  if (!batch) {
    const std::string& journal = options.journals.front();
    const ReplayOutcome o = ReplayJournal(journal, request);
    if (!o.error.empty()) {
      std::fprintf(stderr, "mfd replay: %s: %s\n", journal.c_str(), o.error.c_str());
      return o.exitCode;
    }
    if (!o.note.empty()) std::fprintf(stderr, "mfd replay: %s: %s\n", journal.c_str(), o.note.c_str());
    if (!options.quiet) std::fprintf(stderr, "mfd replay: %s: %s\n", journal.c_str(), SummaryOf(o).c_str());
    return options.strict && !o.result.damage.empty() ? kExitDamage : kExitOk;
  }

  if (options.outputDir.empty()) {
    std::fprintf(stderr, "mfd replay: several journals need --output-dir\n");
    return kExitFailure;
  }
  std::vector<std::string> outputs, logs;
  if (!OutputPaths(options.journals, options.outputDir, ".txt", outputs, error) ||
      !OutputPaths(options.journals, options.outputDir, ".log", logs, error)) {
    std::fprintf(stderr, "mfd replay: %s\n", error.c_str());
    return kExitFailure;
  }
  std::vector<ReplayOutcome> outcomes(options.journals.size());
  ForEach(options.journals.size(), ThreadsFor(options.jobs, options.journals.size()),
          [&](std::size_t i) {
            ReplayRequest r = request;
            r.output = outputs[i];
            r.log = logs[i];
            outcomes[i] = ReplayJournal(options.journals[i], r);
          });

  int exitCode = kExitOk;
  std::vector<std::vector<std::string>> rows = {
      {"JOURNAL", "DOCUMENTS", "SECTIONS", "DAMAGE", "RESULT"}};
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const ReplayOutcome& o = outcomes[i];
    const std::string& journal = options.journals[i];
    if (!o.error.empty()) {
      std::fprintf(stderr, "mfd replay: %s: %s\n", journal.c_str(), o.error.c_str());
      exitCode = kExitFailure;
      rows.push_back({journal, "", "", "", "not replayed: " + o.error});
      continue;
    }
    if (!o.note.empty()) std::fprintf(stderr, "mfd replay: %s: %s\n", journal.c_str(), o.note.c_str());
    const bool damaged = !o.result.damage.empty();
    if (damaged && options.strict && exitCode == kExitOk) exitCode = kExitDamage;
    rows.push_back({journal, std::to_string(o.result.documentsPrinted),
                    std::to_string(o.result.sectionsReplayed),
                    std::to_string(o.result.damage.size()),
                    damaged ? DamageSummary(o.result.damage) : outputs[i]});
  }
  if (!options.quiet) std::fputs(Table(rows).c_str(), stdout);
  if (std::fflush(stdout) != 0) return kExitFailure;
  return exitCode;
}

}  // namespace teskmfd::mfd
