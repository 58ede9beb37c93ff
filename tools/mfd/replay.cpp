#include "replay.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "batch.h"
#include "journal.h"

namespace teskmfd::mfd {

bool RequestOf(const ReplayOptions& options, ReplayRequest& request, std::string& error) {
  request.encoding = options.encoding;
  request.output = options.output;
  request.log = options.log;
  return SelectionOf(options, request, error);
}

ReplayOutcome ReplayJournal(const std::string& journal, const ReplayRequest& request) {
  ReplayOutcome outcome;
  outcome.exitCode = kExitFailure;
  outcome.error = UnreadableReason(journal);
  if (!outcome.error.empty()) return outcome;

  for (const std::string* path : {&request.output, &request.log}) {
    outcome.error = OutputIsJournal(*path, journal);
    if (!outcome.error.empty()) return outcome;
  }
  outcome.error = LogIsOutput(request.output, request.log);
  if (!outcome.error.empty()) return outcome;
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
  Selection selection;
  if (!ResolveSelection(source, request, selection, outcome.error)) return outcome;

  // Written whole or not at all, the log as the output; a log that fails
  // costs the output too, as with teskmfd.
  tools::OutputFile output;
  if (!output.Open(request.output)) {
    outcome.error = output.Message();
    return outcome;
  }
  StreamLineSink document(output, request.encoding);
  replayer.SetDocument(&document);
  outcome.result = replayer.Run(selection);
  replayer.SetDocument(&nowhere);
  replayer.Close();
  document.Flush();
  if (log && !log->Close()) {
    outcome.error = log->Message();
    return outcome;  // the output goes with `output`
  }
  if (!output.Commit()) {
    outcome.error = output.Message();
    return outcome;
  }
  outcome.error.clear();
  outcome.exitCode = kExitOk;

  if (outcome.result.documentsPrinted == 0) outcome.note = NothingSelectedNote(source, selection);
  return outcome;
}

namespace {

std::string SummaryOf(const ReplayOutcome& o) {
  const ReplayResult& r = o.result;
  return std::to_string(r.documentsPrinted) + " document" + (r.documentsPrinted == 1 ? "" : "s") +
         " printed, " + std::to_string(r.sectionsReplayed) + " section" +
         (r.sectionsReplayed == 1 ? "" : "s") + " read, " + DamageSummary(r.damage);
}

JournalRun RunOf(const ReplayOutcome& o) {
  const ReplayResult& r = o.result;
  return {o.exitCode,
          o.error,
          o.note,
          SummaryOf(o),
          {std::to_string(r.documentsPrinted), std::to_string(r.sectionsReplayed),
           std::to_string(r.damage.size())},
          r.damage};
}

}  // namespace

int RunReplay(const ReplayOptions& options) {
  ReplayRequest request;
  std::string error;
  if (!RequestOf(options, request, error)) {
    std::fprintf(stderr, "mfd replay: %s\n", error.c_str());
    return kExitFailure;
  }
  RunReport report;
  report.command = "mfd replay";
  report.columns = {"DOCUMENTS", "SECTIONS", "DAMAGE"};
  report.failed = "not replayed";
  report.quiet = options.quiet;
  report.strict = options.strict;
  const bool batch = options.journals.size() > 1 || !options.outputDir.empty();
  if (!batch) {
    const std::string& journal = options.journals.front();
    return ReportJournal(report, journal, RunOf(ReplayJournal(journal, request)));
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
  std::vector<JournalRun> runs(options.journals.size());
  ForEach(options.journals.size(), ThreadsFor(options.jobs, options.journals.size()),
          [&](std::size_t i) {
            ReplayRequest r = request;
            r.output = outputs[i];
            r.log = logs[i];
            runs[i] = RunOf(ReplayJournal(options.journals[i], r));
          });
  return ReportBatch(report, options.journals, outputs, runs);
}

}  // namespace teskmfd::mfd
