// The decoder's building blocks beside the forms they replaced, which the
// code keeps as test references: the sliced CRCs and the byte-at-a-time
// ones (with a copy of the same bytes as a floor), the checksum of a
// section's state brought up to date against computed again, the word reader
// of the sectors against the slot-by-slot one, and the single-pass
// consistency check against the rule-by-rule one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "fiscal/fiscal_data.h"
#include "storage/cartridge.h"
#include "common/crc.h"

namespace teskmfd {
namespace {

// A fiscal state's covered bytes (the CRC-32 of every section start) and a
// sector's bytes under its CRC-16.
constexpr unsigned kStateBytes = FiscalState::kSize - FiscalState::kChecksumFrom;
constexpr unsigned kSectorCrcBytes = kSectorBytes - 2;

const std::vector<std::uint8_t>& RandomBytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b(1 << 20);
    std::mt19937 rng(1);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  }();
  return bytes;
}

template <std::uint32_t (*Crc)(const void*, unsigned)>
void Crc32Of(benchmark::State& bench) {
  const unsigned n = static_cast<unsigned>(bench.range(0));
  const auto& bytes = RandomBytes();
  std::uint32_t crc = 0;
  for (auto _ : bench) {
    crc ^= Crc(bytes.data(), n);
    benchmark::DoNotOptimize(crc);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * n));
}

template <std::uint16_t (*Crc)(const void*, unsigned)>
void Crc16Of(benchmark::State& bench) {
  const unsigned n = static_cast<unsigned>(bench.range(0));
  const auto& bytes = RandomBytes();
  std::uint16_t crc = 0;
  for (auto _ : bench) {
    crc = static_cast<std::uint16_t>(crc ^ Crc(bytes.data(), n));
    benchmark::DoNotOptimize(crc);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * n));
}

void BM_Crc32Sliced(benchmark::State& bench) { Crc32Of<&CCRC::CalcCRC32>(bench); }
void BM_Crc32Bytewise(benchmark::State& bench) { Crc32Of<&CCRC::CalcCRC32Bytewise>(bench); }
void BM_Crc16Sliced(benchmark::State& bench) { Crc16Of<&CCRC::CalcCRC16>(bench); }
void BM_Crc16Bytewise(benchmark::State& bench) { Crc16Of<&CCRC::CalcCRC16Bytewise>(bench); }
void BM_WordSum16(benchmark::State& bench) { Crc16Of<&CCRC::CalcCS16>(bench); }
BENCHMARK(BM_Crc32Sliced)->Arg(kStateBytes)->Arg(kSectorCrcBytes);
BENCHMARK(BM_Crc32Bytewise)->Arg(kStateBytes)->Arg(kSectorCrcBytes);
BENCHMARK(BM_Crc16Sliced)->Arg(kSectorCrcBytes)->Arg(kStateBytes);
BENCHMARK(BM_Crc16Bytewise)->Arg(kSectorCrcBytes)->Arg(kStateBytes);
BENCHMARK(BM_WordSum16)->Arg(kStateBytes);

void BM_CopyFloor(benchmark::State& bench) {
  const unsigned n = static_cast<unsigned>(bench.range(0));
  const auto& bytes = RandomBytes();
  std::vector<std::uint8_t> to(n);
  for (auto _ : bench) {
    std::memcpy(to.data(), bytes.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * n));
}
BENCHMARK(BM_CopyFloor)->Arg(kStateBytes)->Arg(kSectorCrcBytes);

// The checksum a section's start stores: updated for the first 61 bytes it
// covers, against computed over the whole state.
void BM_StateChecksumUpdated(benchmark::State& bench) {
  const auto& bytes = RandomBytes();
  std::vector<std::uint8_t> after(bytes.begin(), bytes.begin() + 61);
  after[0] ^= 1;
  after[60] = ' ';
  const std::uint32_t crc = CCRC::CalcCRC32(bytes.data(), kStateBytes);
  std::uint32_t out = 0;
  for (auto _ : bench) {
    out ^= CCRC::UpdateCRC32(crc, kStateBytes, 0, bytes.data(), after.data(), 61);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_StateChecksumUpdated);

// --- sector reads -------------------------------------------------------------------

// Reads the whole benchmark journal as the decoder does: records in pieces
// of 1 to 24 bytes, a resync after each record, on to the next section at a
// section start.  Returns the bytes delivered.
template <SectorReadStatus (CMFDSector::*ReadFn)(unsigned char*, unsigned, unsigned&)>
std::uint64_t ReadJournal(CMFDSector& reader, std::uint32_t seed) {
  using enum SectorReadStatus;
  constexpr SectionMoveStatus kFound = SectionMoveStatus::SectionFound;
  std::uint64_t delivered = 0;
  std::uint32_t x = seed;
  unsigned char buffer[32];
  if (reader.SetReadSection(kFirstSectionSector) != SectionMoveStatus::SectionFound) return 0;
  for (;;) {
    // A record of 1 to 4 pieces.
    x = x * 1103515245u + 12345u;
    const unsigned pieces = 1 + (x >> 16) % 4;
    SectorReadStatus st = Done;
    for (unsigned p = 0; p < pieces && st == Done; ++p) {
      x = x * 1103515245u + 12345u;
      unsigned count = 0;
      st = (reader.*ReadFn)(buffer, 1 + (x >> 16) % 24, count);
      delivered += count;
    }
    if (st == Done) st = reader.ResyncRead();
    // A read that met a section start stands in it; damage leaves the section.
    if (st == SectionStart)
      st = reader.SetReadSection(reader.GetSectorNumber()) == kFound ? Done : EndOfData;
    if (st == DefectiveSector) st = reader.JumpNextSection() == kFound ? Done : EndOfData;
    if (st == EndOfData) return delivered;
  }
}

template <SectorReadStatus (CMFDSector::*ReadFn)(unsigned char*, unsigned, unsigned&)>
void SectorReads(benchmark::State& bench) {
  MFD cartridge;
  if (cartridge.Init(kMFDDeviceFile, TESKMFD_BENCH_JOURNAL) == CartridgeStatus::NoDevice) {
    bench.SkipWithError("no benchmark journal");
    return;
  }
  std::uint64_t delivered = 0;
  for (auto _ : bench) {
    delivered = ReadJournal<ReadFn>(cartridge.Reader(), 7);
    benchmark::DoNotOptimize(delivered);
  }
  cartridge.Exit();
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * delivered));
  bench.counters["read_MB"] = static_cast<double>(delivered) / 1e6;
}

void BM_SectorReadWords(benchmark::State& bench) { SectorReads<&CMFDSector::Read>(bench); }
void BM_SectorReadSlotBySlot(benchmark::State& bench) { SectorReads<&CMFDSector::ReadSlotBySlot>(bench); }
BENCHMARK(BM_SectorReadWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectorReadSlotBySlot)->Unit(benchmark::kMillisecond);

// --- consistency check --------------------------------------------------------------

// A closed day with sales in several tax slots and payments, and the same
// with a coupon open.
std::vector<std::unique_ptr<FiscalData>> CheckStates() {
  std::vector<std::unique_ptr<FiscalData>> states;
  for (int open = 0; open < 2; ++open) {
    auto s = std::make_unique<FiscalData>();
    for (unsigned slot = 0; slot < kTaxSlots; slot += 3) {
      s->dayTotals.partial[slot] = Financial(1000000LL * (slot + 1));
      s->dayTotals.gross += s->dayTotals.partial[slot];
    }
    s->dayPayments[0] = s->dayTotals.gross;
    s->dayPayments[20] = s->dayTotals.gross;
    s->couponOpen = static_cast<std::uint8_t>(open);
    states.push_back(std::move(s));
  }
  return states;
}

template <bool (FiscalState::*Check)(bool) const>
void Checks(benchmark::State& bench) {
  const auto states = CheckStates();
  unsigned consistent = 0;
  for (auto _ : bench) {
    for (const auto& s : states) consistent += ((*s).*Check)(false);
    benchmark::DoNotOptimize(consistent);
  }
  if (consistent == 0) bench.SkipWithError("the states are not consistent");
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * states.size()));
}

void BM_CheckSinglePass(benchmark::State& bench) { Checks<&FiscalState::CheckCmos>(bench); }
void BM_CheckByRules(benchmark::State& bench) { Checks<&FiscalState::CheckCmosByRules>(bench); }
BENCHMARK(BM_CheckSinglePass);
BENCHMARK(BM_CheckByRules);

}  // namespace
}  // namespace teskmfd
