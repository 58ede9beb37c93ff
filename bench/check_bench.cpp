// The consistency check that follows every command, on the fiscal states the
// 120-day shop journal saved at its section starts, each also with a coupon
// open (the check stops earlier then).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "journal/logger_decompress.h"
#include "fiscal/fiscal_data.h"
#include "journal/mfd_interface.h"

namespace teskmfd {
namespace {

std::vector<std::unique_ptr<FiscalData>> LoadStates() {
  std::vector<std::unique_ptr<FiscalData>> states;
  auto journal = std::make_unique<MFDInterface>();
  if (journal->Cartridge().Init(kMFDDeviceFile, TESKMFD_BENCH_JOURNAL) == CartridgeStatus::NoDevice) return states;
  CMFDSector& reader = journal->Cartridge().Reader();
  if (reader.SetReadSection(kFirstSectionSector) == SectionMoveStatus::SectionFound) {
    do {
      unsigned long coo;
      AbsoluteTimeRtc time;
      unsigned char user;
      if (journal->GetSectionHeader(coo, time, user) != SectionReadStatus::Done) continue;
      auto state = std::make_unique<FiscalData>();
      if (journal->Retrieve(state->Record()) != SectionReadStatus::Done) continue;
      auto open = std::make_unique<FiscalData>(*state);
      open->couponOpen = 1;
      states.push_back(std::move(state));
      states.push_back(std::move(open));
    } while (reader.JumpNextSection() == SectionMoveStatus::SectionFound);
  }
  journal->Cartridge().Exit();
  return states;
}

const std::vector<std::unique_ptr<FiscalData>>& States() {
  static const auto states = LoadStates();
  return states;
}

void BM_CheckCmos(benchmark::State& bench) {
  const auto& states = States();
  if (states.empty()) {
    bench.SkipWithError("no states from the benchmark journal");
    return;
  }
  unsigned consistent = 0;
  for (auto _ : bench) {
    for (const auto& s : states) consistent += s->CheckCmos(false);
    benchmark::DoNotOptimize(consistent);
  }
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * states.size()));
  bench.counters["states"] = static_cast<double>(states.size());
}
BENCHMARK(BM_CheckCmos);

}  // namespace
}  // namespace teskmfd
