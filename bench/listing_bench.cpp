// mfdinspect's listing of the commands (mfdinspect commands FILE): the
// 120-day bench journal listed into /dev/null by the tool's own code, beside
// the form it replaced (a printf per field and per command byte) as the
// reference.  Throughput in megabytes of listing.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "teskmfd/teskmfd.h"
#include "listing.h"

namespace teskmfd {
namespace {

// The reference: every field and every byte through std::fprintf.
class PrintfListing final : public SectionVisitor {
 public:
  explicit PrintfListing(std::FILE* to) : to_(to) {}
  void Section(const SectionInfo& s) override {
    std::fprintf(to_, "section sector=%u coo=%lu time=%u user=%u state=%u crc=",
                 static_cast<unsigned>(s.sector), static_cast<unsigned long>(s.coo),
                 static_cast<unsigned>(s.time), s.user, s.stateStatus);
    if (s.stateStatus == 0) {
      std::fprintf(to_, "%08x\n", static_cast<unsigned>(s.stateCrc));
    } else {
      std::fprintf(to_, "-\n");
    }
  }
  void Command(const CommandInfo& c) override {
    std::fprintf(to_, "cmd code=%u len=%u start=%u end=%u data=", c.code, c.length,
                 static_cast<unsigned>(c.startTime), static_cast<unsigned>(c.endTime));
    for (std::size_t i = 0; i < c.size; ++i)
      std::fprintf(to_, "%02x", static_cast<unsigned>(c.bytes[i]));
    std::fprintf(to_, "\n");
  }
  void SectionEnd(unsigned status) override { std::fprintf(to_, "end status=%u\n", status); }

 private:
  std::FILE* to_;
};

void BM_ListCommands(benchmark::State& bench, bool reference) {
  std::FILE* devNull = std::fopen("/dev/null", "wb");
  if (devNull == nullptr) {
    bench.SkipWithError("no /dev/null");
    return;
  }
  const JournalSource journal = JournalSource::File(TESKMFD_BENCH_JOURNAL);
  bool listed = true;
  for (auto _ : bench) {
    if (reference) {
      PrintfListing listing(devNull);
      listed = WalkSections(journal, listing) && listed;
    } else {
      listed = tools::ListCommands(journal, devNull, {}) == tools::ListingEnd::kListed && listed;
    }
    std::fflush(devNull);
  }
  // The listing's size, counted once.
  long bytes = 0;
  if (std::FILE* counted = std::tmpfile()) {
    PrintfListing listing(counted);
    WalkSections(journal, listing);
    bytes = std::ftell(counted);
    std::fclose(counted);
  }
  std::fclose(devNull);
  if (!listed || bytes <= 0) bench.SkipWithError("the bench journal does not list");
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * bytes);
  bench.counters["listing_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK_CAPTURE(BM_ListCommands, buffered, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListCommands, printf_reference, true)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace teskmfd
