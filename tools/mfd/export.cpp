// mfd export: the printer's data as the electronic file of Ato COTEPE/ICMS
// 17/04 (the library's ExportCotepe), for a selection, written whole or not
// at all.
#include <cstdio>
#include <string>
#include <vector>

#include "batch.h"
#include "journal.h"
#include "options.h"
#include "output_file.h"
#include "selection.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::mfd {

namespace {

// The file's records (ASCII lines with their CR LF) into an output, in
// large writes, counted.
class RecordSink final : public LineSink {
 public:
  explicit RecordSink(tools::OutputFile& file) : file_(file) { buffer_.reserve(kBlock + 512); }

  void Write(std::string_view record) override {
    ++records;
    buffer_.append(record);
    if (buffer_.size() >= kBlock) Flush();
  }

  // Hands what is buffered to the output.
  void Flush() {
    file_.Write(buffer_);
    buffer_.clear();
  }

  std::uint64_t records = 0;

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  tools::OutputFile& file_;
  std::string buffer_;
};

struct Outcome {
  int exitCode = kExitOk;
  std::string error;  // why no file was written (exit code 1)
  std::string note;   // what the selection found, when it found no document
  ReplayResult result;
  std::uint64_t records = 0;
};

// Exports one journal into `output` ("-": standard output).  The file is
// made only once the journal is found usable and the selection resolved.
Outcome ExportJournal(const std::string& journal, const SelectionRequest& request,
                      const std::string& output) {
  Outcome outcome;
  outcome.exitCode = kExitFailure;
  Selection selection;
  if (!SelectedJournal(journal, output, request, selection, outcome.error)) return outcome;
  const JournalSource source = JournalSource::File(journal);

  tools::OutputFile file;
  if (!file.Open(output)) {
    outcome.error = file.Message();
    return outcome;
  }
  RecordSink records(file);
  outcome.result = ExportCotepe(source, selection, records);
  outcome.records = records.records;
  if (outcome.result.end == ReplayEnd::kUnusableJournal) {
    outcome.error = NotAJournalReason(source, outcome.result.cartridgeStatus);
    return outcome;  // the temporary goes with `file`
  }
  records.Flush();
  if (!file.Commit()) {
    outcome.error = file.Message();
    return outcome;
  }
  outcome.error.clear();
  outcome.exitCode = kExitOk;
  if (outcome.result.documentsPrinted == 0) outcome.note = NothingSelectedNote(source, selection);
  return outcome;
}

std::string Counted(std::uint64_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string SummaryOf(const Outcome& o) {
  return Counted(o.records, "record") + ", " + Counted(o.result.documentsPrinted, "document") +
         ", " + Counted(o.result.sectionsReplayed, "section") + " read, " +
         DamageSummary(o.result.damage);
}

}  // namespace

int RunExport(const ExportOptions& options) {
  SelectionRequest request;
  std::string error;
  if (!SelectionOf(options, request, error)) {
    std::fprintf(stderr, "mfd export: %s\n", error.c_str());
    return kExitFailure;
  }
  const bool batch = options.journals.size() > 1 || !options.outputDir.empty();
  if (!batch) {
    const std::string& journal = options.journals.front();
    const Outcome o = ExportJournal(journal, request, options.output);
    if (!o.error.empty()) {
      std::fprintf(stderr, "mfd export: %s: %s\n", journal.c_str(), o.error.c_str());
      return o.exitCode;
    }
    if (!o.note.empty())
      std::fprintf(stderr, "mfd export: %s: %s\n", journal.c_str(), o.note.c_str());
    if (!options.quiet)
      std::fprintf(stderr, "mfd export: %s: %s\n", journal.c_str(), SummaryOf(o).c_str());
    return options.strict && !o.result.damage.empty() ? kExitDamage : kExitOk;
  }

  if (options.outputDir.empty()) {
    std::fprintf(stderr, "mfd export: several journals need --output-dir\n");
    return kExitFailure;
  }
  std::vector<std::string> outputs;
  if (!OutputPaths(options.journals, options.outputDir, ".cotepe.txt", outputs, error)) {
    std::fprintf(stderr, "mfd export: %s\n", error.c_str());
    return kExitFailure;
  }
  std::vector<Outcome> outcomes(options.journals.size());
  ForEach(outcomes.size(), ThreadsFor(options.jobs, outcomes.size()), [&](std::size_t i) {
    outcomes[i] = ExportJournal(options.journals[i], request, outputs[i]);
  });

  int exitCode = kExitOk;
  std::vector<std::vector<std::string>> rows = {
      {"JOURNAL", "RECORDS", "DOCUMENTS", "SECTIONS", "DAMAGE", "RESULT"}};
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const Outcome& o = outcomes[i];
    const std::string& journal = options.journals[i];
    if (!o.error.empty()) {
      std::fprintf(stderr, "mfd export: %s: %s\n", journal.c_str(), o.error.c_str());
      exitCode = kExitFailure;
      rows.push_back({journal, "", "", "", "", "not exported: " + o.error});
      continue;
    }
    if (!o.note.empty())
      std::fprintf(stderr, "mfd export: %s: %s\n", journal.c_str(), o.note.c_str());
    const bool damaged = !o.result.damage.empty();
    if (damaged && options.strict && exitCode == kExitOk) exitCode = kExitDamage;
    rows.push_back({journal, std::to_string(o.records), std::to_string(o.result.documentsPrinted),
                    std::to_string(o.result.sectionsReplayed),
                    std::to_string(o.result.damage.size()),
                    damaged ? DamageSummary(o.result.damage) : outputs[i]});
  }
  if (!options.quiet) std::fputs(Table(rows).c_str(), stdout);
  if (std::fflush(stdout) != 0) return kExitFailure;
  return exitCode;
}

}  // namespace teskmfd::mfd
