// The printer emulation and its formatting, beside the forms they replaced.
//
// BM_PrintCalls: the texts of the printf calls the replay of the first 2000
// documents of the 120-day bench journal makes (recorded once, call by call),
// printed again through an emulation whose document goes to a sink that takes
// runs and keeps nothing; throughput in megabytes of document text.  The
// reference (/bytewise) interprets every byte on its own, as the emulation
// did before it took runs of printable bytes and held the calls' texts.
//
// BM_Format: the formats the documents use most, formatted by FormatCommon
// and by std::vsnprintf (the reference), in bytes of formatted text.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "commands/printer_context.h"
#include "print/print_format.h"
#include "print/printer_emulation.h"
#include "replay/replay_entry.h"
#include "storage/dump_source.h"

namespace teskmfd {
namespace {

// Keeps nothing, a run at a time; counts the bytes.
class CountingSink final : public CLineSink {
 public:
  void WriteLine(const char*, std::size_t n) override { bytes += n; }
  bool TakesRuns() const override { return true; }
  void WriteLines(const char*, std::size_t n) override { bytes += n; }
  std::uint64_t bytes = 0;
};

struct RecordedCalls {
  PrintRecording calls;
  std::uint64_t textBytes = 0;  // the document they print

  RecordedCalls() {
    PrinterContext printer;
    PrinterContext::Scope scope(printer);
    CountingSink sink;
    textFile().Attach(&sink);
    PrinterEmulation::Current().Record(calls);
    const DumpSource source = DumpSource::File(TESKMFD_BENCH_JOURNAL);
    ReplayEntry entry;
    entry.Open(source);
    if (entry.Usable()) {
      ReplaySelection selection;
      selection.kind = ReplaySelection::kCoo;
      selection.user = 1;
      selection.cooFrom = 1;
      selection.cooTo = 2000;
      entry.Run(selection);
    }
    PrinterEmulation::Current().EndRecord();
    textFile().Close();
    textBytes = sink.bytes;
  }
};

const RecordedCalls& Recorded() {
  static const RecordedCalls recorded;
  return recorded;
}

void BM_PrintCalls(benchmark::State& bench, bool bytewise) {
  const RecordedCalls& recorded = Recorded();
  if (recorded.calls.Empty() || recorded.textBytes == 0) {
    bench.SkipWithError("no calls recorded from the bench journal");
    return;
  }
  auto emulation = std::make_unique<PrinterEmulation>();
  emulation->SetBytewise(bytewise);
  CountingSink sink;
  emulation->TextFile().Attach(&sink);
  for (auto _ : bench) {
    emulation->Replay(recorded.calls);
    emulation->TextFile().Flush();
  }
  emulation->TextFile().Close();
  if (sink.bytes != bench.iterations() * recorded.textBytes)
    bench.SkipWithError("the calls printed another text");
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * recorded.textBytes));
  bench.counters["text_MB"] = static_cast<double>(recorded.textBytes) / 1e6;
}
BENCHMARK_CAPTURE(BM_PrintCalls, runs, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrintCalls, bytewise, true)->Unit(benchmark::kMillisecond);

// ---- formatting ------------------------------------------------------------------------

char formatted[PrinterEmulation::kBufferSize + 1];

std::size_t ByCommon(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::size_t n = 0;
  if (!FormatCommon(formatted, PrinterEmulation::kBufferSize, n, format, args)) n = 0;
  va_end(args);
  return n;
}

std::size_t ByLibrary(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(formatted, sizeof formatted, format, args);
  va_end(args);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

// An item line, the header's counter line, the footer's version line.
template <std::size_t (*Format)(const char*, ...)>
std::size_t DocumentFormats(unsigned i) {
  std::size_t n = 0;
  n += Format("%.3d ", static_cast<int>(i % 1000));
  n += Format("%s\n", "7891234567895 ARROZ TIPO 1 5KG");
  n += Format(" X %s", "      12,90");
  n += Format("T%s   ", "18,00%");
  n += Format("\x1B" "3%c", 18);
  n += Format("%s%c  CCF:%06lu      \x1B" "ECOO:%06lu\x1B" "F\n", "17/02/2005 20:12:19", ' ',
              static_cast<unsigned long>(i), static_cast<unsigned long>(i + 7));
  n += Format("ECF:%03u LJ:%04u                  VERS\xC7O:%c%c.%c%c.%c%c\n", 1u, 1u, '0', '1',
              '0', '3', '0', '3');
  return n;
}

template <std::size_t (*Format)(const char*, ...)>
void BM_Format(benchmark::State& bench) {
  std::size_t bytes = 0;
  unsigned i = 0;
  for (auto _ : bench) {
    bytes += DocumentFormats<Format>(++i);
    benchmark::DoNotOptimize(formatted);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK_TEMPLATE(BM_Format, ByCommon);
BENCHMARK_TEMPLATE(BM_Format, ByLibrary);

}  // namespace
}  // namespace teskmfd
