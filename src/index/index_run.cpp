#include "index/index_run.h"

#include "commands/printer_context.h"
#include "fiscal/fiscal_context.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"

namespace teskmfd {

IndexRun IndexJournal(const DumpSource& source, const ReplaySelection& selection,
                      IndexedDocumentSink& sink, const IndexRunOptions& options) {
  PrinterContext printer;
  PrinterContext::Scope scope(printer);
  CNullLineSink nowhere;
  textFile().Attach(&nowhere);

  IndexRun run;
  DocumentIndexer indexer(sink, options.items);
  {
    ReplayEntry entry(options.log);
    run.status = entry.Open(source);
    run.usable = entry.Usable();
    if (run.usable) {
      entry.Manager().SetObserver(&indexer);
      printer.Fiscal().frameObserver = &indexer;
      entry.Run(selection);
      printer.Fiscal().frameObserver = nullptr;
      entry.Manager().SetObserver(nullptr);
      run.outcome = entry.Manager().LastOutcome();
    }
  }
  indexer.Finish();
  run.documentsPrinted = printer.Fiscal().documentsPrinted;
  if (run.usable && options.atEnd) options.atEnd(indexer.LastState());
  textFile().Close();
  return run;
}

}  // namespace teskmfd
