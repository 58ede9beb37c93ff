// Throughput of the section decoder over a journal of several megabytes
// written through the journal writer: every section's state restored and
// every command decoded, as the replay walks them.  The same journal is
// decoded from the in-memory device and from its dump file (the replay's
// device), beside a copy of the same bytes as a floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "../tests/codec/journal_support.h"
#include "commands/printer_context.h"

namespace teskmfd {
namespace {

using testing_journal::MakeCommand;
using testing_journal::MemoryJournal;
using testing_journal::ShopDay;

constexpr std::uint32_t kSectors = 16384;  // 4 MiB of cells

struct WrittenJournal {
  MemoryJournal journal{kSectors};
  std::uint64_t bytes = 0;     // journal bytes from sector 6 to the last written one
  std::uint64_t commands = 0;
  unsigned sections = 0;
  std::string dumpPath;        // the journal saved as a dump file

  WrittenJournal() {
    // The printer that writes the journal; decoding needs none.
    PrinterContext printer;
    PrinterContext::Scope scope(printer);
    auto state = std::make_unique<FiscalData>();
    state->coo = 1;
    FiscalCommand opening = MakeCommand(4, {}, 1104573600);
    journal.journal().Store(state->Journal(), opening, false);
    ShopDay day(journal.journal(), *state, 2024);
    // Sections of 300 documents, until nine tenths of the device are written.
    while (journal.cartridge().Writer().GetSectorNumber() < kSectors * 9 / 10)
      if (!day.Documents(100, 300)) break;
    bytes = static_cast<std::uint64_t>(journal.cartridge().Writer().GetSectorNumber() + 1 -
                                       kFirstSectionSector) *
            kSectorBytes;
    for (const auto& s : day.Codes()) commands += s.size();
    sections = static_cast<unsigned>(day.Codes().size());
    dumpPath = "/tmp/teskmfd_bench_journal_" + std::to_string(::getpid()) + ".mfd";
    if (!journal.memory().Save(dumpPath.c_str())) dumpPath.clear();
  }
  ~WrittenJournal() {
    if (!dumpPath.empty()) std::remove(dumpPath.c_str());
  }
};

WrittenJournal& Journal() {
  static WrittenJournal written;
  return written;
}

// Walks the whole journal; returns the commands decoded.
std::uint64_t DecodeAll(MFDInterface& journal, FiscalData& state, FiscalCommand& command) {
  std::uint64_t decoded = 0;
  CMFDSector& reader = journal.Cartridge().Reader();
  if (reader.SetReadSection(kFirstSectionSector) != SectionMoveStatus::SectionFound) return 0;
  for (;;) {
    unsigned long coo;
    AbsoluteTimeRtc time;
    unsigned char user;
    if (journal.GetSectionHeader(coo, time, user) != SectionReadStatus::Done) break;
    auto decoder =
        std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &state.lastRecordedTime);
    const SectionReadStatus restored = journal.Retrieve(state.Record(), decoder.get());
    LoggerStatus ended = LoggerStatus::Done;
    if (restored == SectionReadStatus::Done) {
      for (;;) {
        ended = decoder->Retrieve(command);
        if (ended == LoggerStatus::Done || ended == LoggerStatus::SectionEnded) ++decoded;
        if (ended != LoggerStatus::Done) break;
      }
    }
    if (ended == LoggerStatus::SectionEnded) continue;
    if (restored == SectionReadStatus::EndOfData || ended == LoggerStatus::EndOfData ||
        reader.JumpNextSection() != SectionMoveStatus::SectionFound)
      break;
  }
  return decoded;
}

void Counters(benchmark::State& bench, const WrittenJournal& written, std::uint64_t decoded) {
  if (decoded != written.commands) bench.SkipWithError("not every command was decoded");
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * written.bytes));
  bench.counters["journal_MB"] = static_cast<double>(written.bytes) / 1e6;
  bench.counters["sections"] = written.sections;
  bench.counters["commands"] = static_cast<double>(written.commands);
  bench.counters["commands/s"] =
      benchmark::Counter(static_cast<double>(written.commands), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DecodeJournal(benchmark::State& bench) {
  WrittenJournal& written = Journal();
  auto state = std::make_unique<FiscalData>();
  auto command = std::make_unique<FiscalCommand>();
  std::uint64_t decoded = 0;
  for (auto _ : bench) {
    decoded = DecodeAll(written.journal.journal(), *state, *command);
    benchmark::DoNotOptimize(decoded);
  }
  Counters(bench, written, decoded);
}
BENCHMARK(BM_DecodeJournal)->Unit(benchmark::kMillisecond);

// The same journal from its dump file, opened as the replay opens it.
void BM_DecodeJournalFile(benchmark::State& bench) {
  WrittenJournal& written = Journal();
  if (written.dumpPath.empty()) {
    bench.SkipWithError("the journal could not be saved");
    return;
  }
  auto journal = std::make_unique<MFDInterface>();
  // The journal has no cartridge areas, so any status but "no device" will do.
  if (journal->Cartridge().Init(kMFDDeviceFile, written.dumpPath.c_str()) == CartridgeStatus::NoDevice) {
    bench.SkipWithError("the dump file does not open");
    return;
  }
  auto state = std::make_unique<FiscalData>();
  auto command = std::make_unique<FiscalCommand>();
  std::uint64_t decoded = 0;
  for (auto _ : bench) {
    decoded = DecodeAll(*journal, *state, *command);
    benchmark::DoNotOptimize(decoded);
  }
  journal->Cartridge().Exit();
  Counters(bench, written, decoded);
}
BENCHMARK(BM_DecodeJournalFile)->Unit(benchmark::kMillisecond);

// Floor: copying the journal's bytes once.
void BM_CopyJournalBytes(benchmark::State& bench) {
  WrittenJournal& written = Journal();
  const std::uint8_t* from = written.journal.memory().CellBytes() + kFirstSectionSector * kSectorBytes;
  std::vector<std::uint8_t> to(written.bytes);
  for (auto _ : bench) {
    std::memcpy(to.data(), from, to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * written.bytes));
}
BENCHMARK(BM_CopyJournalBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace teskmfd
