// The whole replay in this process: the 120-day shop journal the build
// writes (bench/CMakeLists.txt) replayed from its dump file, every document
// printed, the text going to /dev/null.  Throughput is in megabytes of output
// text.  The first run writes the text to a file and checks it against the
// live print.  Beside it, as a floor, writing the same text to /dev/null.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "teskmfd/teskmfd.h"

namespace teskmfd {
namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One whole replay of `journal` into `output`, through the library's public
// interface as the tools use it; false when the journal is not usable.
bool Replay(const char* journal, const char* output) {
  FileLineSink document(output);
  StringLogSink log;
  const ReplayResult r =
      teskmfd::Replay(JournalSource::File(journal), Selection::WholeJournal(), document, &log);
  return r.end != ReplayEnd::kUnusableJournal && r.end != ReplayEnd::kNotRun;
}

struct ReplayFiles {
  std::string text = "/tmp/teskmfd_bench_replay_" + std::to_string(::getpid()) + ".txt";
  std::string live = Contents(TESKMFD_BENCH_LIVE);
  ~ReplayFiles() { std::remove(text.c_str()); }
};

void BM_ReplayWholeJournal(benchmark::State& bench) {
  ReplayFiles files;
  if (files.live.empty()) {
    bench.SkipWithError("the build did not write the benchmark journal");
    return;
  }
  if (!Replay(TESKMFD_BENCH_JOURNAL, files.text.c_str()) || Contents(files.text) != files.live) {
    bench.SkipWithError("the replay is not the live print");
    return;
  }
  for (auto _ : bench) Replay(TESKMFD_BENCH_JOURNAL, "/dev/null");
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * files.live.size()));
  bench.counters["text_MB"] = static_cast<double>(files.live.size()) / 1e6;
}
BENCHMARK(BM_ReplayWholeJournal)->Unit(benchmark::kMillisecond);

// Floor: the same text written to /dev/null in blocks of 4 KiB.
void BM_WriteReplayTextFloor(benchmark::State& bench) {
  const std::string live = Contents(TESKMFD_BENCH_LIVE);
  std::FILE* sink = std::fopen("/dev/null", "wb");
  if (live.empty() || sink == nullptr) {
    bench.SkipWithError("no text or no /dev/null");
    if (sink) std::fclose(sink);
    return;
  }
  for (auto _ : bench) {
    for (std::size_t at = 0; at < live.size(); at += 4096)
      std::fwrite(live.data() + at, 1, std::min<std::size_t>(4096, live.size() - at), sink);
    std::fflush(sink);
  }
  std::fclose(sink);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * live.size()));
}
BENCHMARK(BM_WriteReplayTextFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace teskmfd
