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

JournalRun RunOf(const Outcome& o) {
  const ReplayResult& r = o.result;
  return {o.exitCode,
          o.error,
          o.note,
          SummaryOf(o),
          {std::to_string(o.records), std::to_string(r.documentsPrinted),
           std::to_string(r.sectionsReplayed), std::to_string(r.damage.size())},
          r.damage};
}

}  // namespace

int RunExport(const ExportOptions& options) {
  SelectionRequest request;
  std::string error;
  if (!SelectionOf(options, request, error)) {
    std::fprintf(stderr, "mfd export: %s\n", error.c_str());
    return kExitFailure;
  }
  RunReport report;
  report.command = "mfd export";
  report.columns = {"RECORDS", "DOCUMENTS", "SECTIONS", "DAMAGE"};
  report.failed = "not exported";
  report.quiet = options.quiet;
  report.strict = options.strict;
  const bool batch = options.journals.size() > 1 || !options.outputDir.empty();
  if (!batch) {
    const std::string& journal = options.journals.front();
    return ReportJournal(report, journal, RunOf(ExportJournal(journal, request, options.output)));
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
  std::vector<JournalRun> runs(options.journals.size());
  ForEach(runs.size(), ThreadsFor(options.jobs, runs.size()), [&](std::size_t i) {
    runs[i] = RunOf(ExportJournal(options.journals[i], request, outputs[i]));
  });
  return ReportBatch(report, options.journals, outputs, runs);
}

}  // namespace teskmfd::mfd
