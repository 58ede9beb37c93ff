// mfd replay over many journals at once: 200 small journals (the shop
// example, 106 documents each) replayed through the tool's own batch path,
// each into its file in an output folder, on 1, 2, 4 and 8 threads.  Wall
// time; "vs_jobs_1" is the time of one thread over this one's, measured in
// the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "options.h"

namespace teskmfd {
namespace {

namespace fs = std::filesystem;

constexpr int kJournals = 200;

// 200 names for the one example journal, in a folder removed at exit.
struct Batch {
  Batch() {
    fs::create_directories(dir / "in");
    for (int i = 0; i < kJournals; ++i) {
      const fs::path name = dir / "in" / ("journal" + std::to_string(i) + ".mfd");
      fs::create_symlink(TESKMFD_BENCH_SMALL_JOURNAL, name);
      journals.push_back(name.string());
    }
  }
  ~Batch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir = fs::temp_directory_path() / ("teskmfd_bench_batch_" + std::to_string(::getpid()));
  std::vector<std::string> journals;
};

Batch& TheBatch() {
  static Batch batch;
  return batch;
}

std::map<unsigned, double>& SecondsPerRun() {
  static std::map<unsigned, double> seconds;
  return seconds;
}

void BM_BatchReplay(benchmark::State& bench) {
  if (!fs::exists(TESKMFD_BENCH_SMALL_JOURNAL)) {
    bench.SkipWithError("the build did not write the shop example");
    return;
  }
  mfd::ReplayOptions options;
  options.journals = TheBatch().journals;
  options.outputDir = (TheBatch().dir / "out").string();
  options.jobs = static_cast<unsigned>(bench.range(0));
  options.quiet = true;
  if (mfd::RunReplay(options) != mfd::kExitOk ||
      fs::file_size(fs::path(options.outputDir) / "journal0.txt") == 0) {
    bench.SkipWithError("the batch did not replay");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : bench) mfd::RunReplay(options);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(bench.iterations());
  SecondsPerRun()[options.jobs] = seconds;
  bench.counters["journals_per_s"] = kJournals / seconds;
  if (SecondsPerRun().count(1) != 0) bench.counters["vs_jobs_1"] = SecondsPerRun()[1] / seconds;
}
BENCHMARK(BM_BatchReplay)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace teskmfd
