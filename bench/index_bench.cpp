// The document index of the 120-day shop journal (bench/CMakeLists.txt)
// beside its replay: IndexDocuments replays the same way with its print
// going nowhere and makes a record of every document, with or without the
// items; ExportCotepe writes the Ato COTEPE/ICMS 17/04 file from it.
// BM_ReplayWholeJournal (replay_bench.cpp) is the reference.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "teskmfd/teskmfd.h"

namespace teskmfd {
namespace {

class Count final : public DocumentVisitor {
 public:
  void Document(const DocumentRecord& d) override {
    ++documents;
    items += d.items.size();
  }
  std::uint64_t documents = 0;
  std::uint64_t items = 0;
};

void IndexJournal(benchmark::State& bench, bool items) {
  Count count;
  IndexOptions options;
  options.items = items;
  for (auto _ : bench) {
    count = Count();
    const ReplayResult r =
        IndexDocuments(JournalSource::File(TESKMFD_BENCH_JOURNAL), Selection::WholeJournal(),
                       count, options);
    if (r.end == ReplayEnd::kUnusableJournal || count.documents == 0) {
      bench.SkipWithError("the build did not write the benchmark journal");
      return;
    }
  }
  bench.counters["documents"] = static_cast<double>(count.documents);
  bench.counters["items"] = static_cast<double>(count.items);
}

void BM_IndexWholeJournal(benchmark::State& bench) { IndexJournal(bench, false); }
BENCHMARK(BM_IndexWholeJournal)->Unit(benchmark::kMillisecond);

void BM_IndexWholeJournalWithItems(benchmark::State& bench) { IndexJournal(bench, true); }
BENCHMARK(BM_IndexWholeJournalWithItems)->Unit(benchmark::kMillisecond);

class CountBytes final : public LineSink {
 public:
  void Write(std::string_view line) override { bytes += line.size(); }
  std::uint64_t bytes = 0;
};

void BM_ExportCotepeWholeJournal(benchmark::State& bench) {
  CountBytes file;
  for (auto _ : bench) {
    file = CountBytes();
    const ReplayResult r =
        ExportCotepe(JournalSource::File(TESKMFD_BENCH_JOURNAL), Selection::WholeJournal(), file);
    if (r.end == ReplayEnd::kUnusableJournal || file.bytes == 0) {
      bench.SkipWithError("the build did not write the benchmark journal");
      return;
    }
  }
  bench.counters["file_MB"] = static_cast<double>(file.bytes) / 1e6;
}
BENCHMARK(BM_ExportCotepeWholeJournal)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace teskmfd
