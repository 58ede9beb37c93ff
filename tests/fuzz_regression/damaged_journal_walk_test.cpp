// The whole-journal walk over damaged copies of the fixture journals: bit
// flips, truncations, swapped, copied and overwritten sectors and cells, at
// seeded random places.  Every walk must end, give only documented statuses
// and commands that fit their buffer (the sanitizer build also checks every
// access), and list every section the damage did not touch exactly as the
// intact journal lists it.  Some of the damaged journals are also replayed
// whole, as the tool replays them; and copies of the shop journal damaged in
// one sector are replayed by the tool, which must print every document of
// every other section as it prints the intact journal's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/replay_run_support.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/journal_walk.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

using fuzzing::JournalListing;
using fuzzing::SectionListing;
using Bytes = std::vector<std::uint8_t>;

using test_support::ReadFile;

JournalListing Walk(const Bytes& cells) {
  MFDInterface journal;
  journal.Cartridge().InitWithDevice(kMFDDeviceFile, fuzzing::JournalDevice(cells.data(), cells.size()));
  JournalListing listing = fuzzing::WalkJournal(journal);
  journal.Cartridge().Exit();
  return listing;
}

struct Span {
  std::uint32_t first, last;  // sectors of the section
};

struct Journal {
  std::string name;
  Bytes cells;
  JournalListing intact;
  std::vector<Span> spans;  // per intact section
  std::uint32_t lastWritten = 0;
};

Bytes FixtureCells(const std::string& name) {
  const Bytes dump = ReadFile(std::string(TESKMFD_TEST_DATA) + "/journals/" + name + ".mfd");
  if (dump.size() <= kFiscalMemoryImageSize) return {};
  return Bytes(dump.begin() + kFiscalMemoryImageSize, dump.end());
}

// The fixtures' sections one after another in one journal: a journal of
// several sections whose every section is a fixture's.
Bytes SeveralSections() {
  return fuzzing::JoinedJournals({FixtureCells("a_generic"), FixtureCells("b_sales"),
                                  FixtureCells("a2_journal_end"), FixtureCells("b_sales"),
                                  FixtureCells("a_generic")});
}

Journal Load(const std::string& name, Bytes cells = {}) {
  Journal j;
  j.name = name;
  j.cells = !cells.empty() ? std::move(cells) : name == "several" ? SeveralSections() : FixtureCells(name);
  for (std::uint32_t s = 0; (s + 1) * kSectorBytes <= j.cells.size(); ++s)
    if ((j.cells[s * kSectorBytes] & kFreeMark) == 0) j.lastWritten = s;
  j.intact = Walk(j.cells);
  const auto& sections = j.intact.sections;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const std::uint32_t next = i + 1 < sections.size() ? sections[i + 1].sector : j.lastWritten + 1;
    j.spans.push_back({sections[i].sector, next - 1});
  }
  return j;
}

// One damaged copy and the sectors its damage reaches.
struct Damage {
  Bytes cells;
  std::vector<std::uint32_t> sectors;  // touched sectors; a cut touches all from its sector on
  std::uint32_t cutFrom = UINT32_MAX;
  std::string what;
};

Damage Damaged(const Journal& j, std::mt19937& rng) {
  Damage d;
  d.cells = j.cells;
  const std::uint32_t hi = std::min<std::uint32_t>(j.lastWritten + 1,
                                                   static_cast<std::uint32_t>(j.cells.size() / kSectorBytes) - 1);
  auto sector = [&] { return kFirstSectionSector + rng() % (hi - kFirstSectionSector + 1); };
  auto at = [&](std::uint32_t s) { return d.cells.data() + static_cast<std::size_t>(s) * kSectorBytes; };
  switch (rng() % 8) {
    case 0:
    case 1: {  // one to eight flipped bits in one sector
      const std::uint32_t s = sector();
      const unsigned flips = 1 + (rng() % 2 ? 0 : rng() % 8);
      for (unsigned k = 0; k < flips; ++k) {
        const unsigned bit = rng() % (kSectorBytes * 8);
        at(s)[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      }
      d.sectors = {s};
      d.what = std::to_string(flips) + " flipped bits in sector " + std::to_string(s);
      break;
    }
    case 2: {  // truncated dump
      const std::size_t cut = kFirstSectionSector * kSectorBytes +
                              rng() % (d.cells.size() - kFirstSectionSector * kSectorBytes + 1);
      d.cells.resize(cut);
      d.cutFrom = static_cast<std::uint32_t>(cut / kSectorBytes);
      d.what = "cut at byte " + std::to_string(cut);
      break;
    }
    case 3: {  // two sectors swapped
      const std::uint32_t a = sector(), b = sector();
      std::swap_ranges(at(a), at(a) + kSectorBytes, at(b));
      d.sectors = {a, b};
      d.what = "sectors " + std::to_string(a) + " and " + std::to_string(b) + " swapped";
      break;
    }
    case 4: {  // a sector copied over another
      const std::uint32_t a = sector(), b = sector();
      std::copy(at(a), at(a) + kSectorBytes, at(b));
      d.sectors = {b};
      d.what = "sector " + std::to_string(a) + " copied over " + std::to_string(b);
      break;
    }
    default: {  // one cell erased, zeroed or filled with noise
      const std::uint32_t s = sector();
      const unsigned cell = rng() % kCellsPerSector;
      const unsigned how = rng() % 3;
      std::uint8_t* c = at(s) + cell * kCellSize;
      for (unsigned k = 0; k < kCellSize; ++k)
        c[k] = how == 0 ? 0xFF : how == 1 ? 0x00 : static_cast<std::uint8_t>(rng());
      d.sectors = {s};
      d.what = std::string(how == 0 ? "erased" : how == 1 ? "zeroed" : "noisy") + " cell " +
               std::to_string(cell) + " of sector " + std::to_string(s);
      break;
    }
  }
  // Half the time the damaged sectors that had a good CRC get a good one
  // again (as if written so), so that the damage reaches the decoders
  // instead of making the sector defective.
  if (rng() % 2) {
    for (std::uint32_t s : d.sectors) {
      const std::uint8_t* was = j.cells.data() + static_cast<std::size_t>(s) * kSectorBytes;
      if (CCRC::CalcCRC16(was, kSectorBytes - 2) != LoadLe16(was + kSectorBytes - 2)) continue;
      StoreLe16(at(s) + kSectorBytes - 2, CCRC::CalcCRC16(at(s), kSectorBytes - 2));
    }
    d.what += ", CRC made good";
  }
  return d;
}

// The decoding of a section reads its own sectors and the next one, whose
// type may depend on the one after it.
bool Untouched(const Span& span, const Damage& d) {
  if (span.last + 2 >= d.cutFrom) return false;
  for (std::uint32_t s : d.sectors)
    if (s >= span.first && s <= span.last + 2) return false;
  return true;
}

TEST(DamagedJournalWalk, FixturesReadWhole) {
  std::vector<SectionListing> fixtureSections;
  for (const char* name : {"a_generic", "b_sales", "a2_journal_end", "b_sales", "a_generic"}) {
    const Journal j = Load(name);
    ASSERT_FALSE(j.cells.empty()) << name;
    EXPECT_EQ(j.intact.problem, "") << name;
    ASSERT_EQ(j.intact.sections.size(), 1u) << name;
    EXPECT_EQ(j.intact.sections[0].stateStatus, SectionReadStatus::Done) << name;
    fixtureSections.push_back(j.intact.sections[0]);
  }
  // The journal of several sections lists each fixture's section as the
  // fixture does; all but the last end with their end marker.
  const Journal several = Load("several");
  EXPECT_EQ(several.intact.problem, "");
  ASSERT_EQ(several.intact.sections.size(), fixtureSections.size());
  for (std::size_t i = 0; i < fixtureSections.size(); ++i) {
    SectionListing want = fixtureSections[i];
    want.sector = several.spans[i].first;
    if (i + 1 < fixtureSections.size()) want.endStatus = LoggerStatus::EndMarker;
    EXPECT_EQ(several.intact.sections[i], want) << "section " << i;
  }
}

TEST(DamagedJournalWalk, DamageStaysInTheSectionsItTouches) {
  constexpr int kVariants = 1500;  // per journal
  unsigned seed = 1;
  for (const char* name : {"several", "a_generic", "a2_journal_end", "b_sales"}) {
    const Journal j = Load(name);
    ASSERT_FALSE(j.spans.empty()) << name;
    for (int v = 0; v < kVariants; ++v, ++seed) {
      std::mt19937 rng(seed);
      const Damage d = Damaged(j, rng);
      const JournalListing damaged = Walk(d.cells);
      const std::string what = std::string(name) + ", seed " + std::to_string(seed) + ": " + d.what;
      ASSERT_EQ(damaged.problem, "") << what;
      if (d.cutFrom <= kFirstSectionSector) continue;
      for (std::size_t i = 0; i < j.spans.size(); ++i) {
        if (!Untouched(j.spans[i], d)) continue;
        const SectionListing& want = j.intact.sections[i];
        const bool listed = std::any_of(damaged.sections.begin(), damaged.sections.end(),
                                        [&](const SectionListing& s) { return s == want; });
        EXPECT_TRUE(listed) << what << ": the untouched section at sector " << want.sector
                            << " is not listed as in the intact journal";
      }
    }
  }
}

TEST(DamagedJournalWalk, DamagedJournalsReplayWhole) {
  constexpr int kVariants = 150;
  const Journal j = Load("several");
  ASSERT_FALSE(j.spans.empty());
  Bytes intact{0};  // mode byte: sectors as they are
  intact.insert(intact.end(), j.cells.begin(), j.cells.end());
  EXPECT_EQ(fuzzing::FuzzReplay(intact.data(), intact.size()), "");
  for (unsigned seed = 50000; seed < 50000 + kVariants; ++seed) {
    std::mt19937 rng(seed);
    const Damage d = Damaged(j, rng);
    Bytes input{0};
    input.insert(input.end(), d.cells.begin(), d.cells.end());
    EXPECT_EQ(fuzzing::FuzzReplay(input.data(), input.size()), "") << "seed " << seed << ": " << d.what;
  }
}

// ---- documents of the shop journal damaged in one sector --------------------

using test_support::Documents;

// Replays the journal `cells` behind the shop journal's fiscal memory whole
// with the tool; its print.
std::string ReplayWithTool(const testing_replay::ScratchDir& dir, const std::string& image,
                           const Bytes& cells) {
  std::string dump = image;
  dump.append(reinterpret_cast<const char*>(cells.data()), cells.size());
  testing_replay::WriteBytes(dir / "j.mfd", dump);
  EXPECT_EQ(dir.Run("teskmfd", {"out.txt", "j.mfd", "0"}).exitCode, 0);
  return dir.Contents("out.txt");
}

TEST(DamagedJournalWalk, OneDamagedSectorLosesNoDocumentOfAnotherSection) {
  // Flipped bits, a sector copied over, an erased, zeroed or noisy cell, in
  // one sector of the shop journal (five sections, 103 documents), half of
  // them under a CRC made good.  What each section prints comes from the
  // intact journal cut at each section start.  A subset of the variants the
  // seeds give (each is a run of the tool); the damage kinds of two or more
  // sectors are left to the walk above.
  constexpr int kVariants = 160;
  const std::string shop = testing_replay::ReadBytes(std::string(TESKMFD_TEST_DATA) + "/damage/shop_intact.mfd");
  ASSERT_GT(shop.size(), kFiscalMemoryImageSize);
  const std::string image = shop.substr(0, kFiscalMemoryImageSize);
  const Journal j = Load("shop", Bytes(shop.begin() + kFiscalMemoryImageSize, shop.end()));
  ASSERT_EQ(j.spans.size(), 5u);

  testing_replay::ScratchDir dir;
  std::vector<std::vector<std::string>> sectionDocs;
  std::string before;
  for (std::size_t k = 1; k <= j.spans.size(); ++k) {
    Bytes cut = j.cells;
    if (k < j.spans.size())
      std::fill(cut.begin() + static_cast<std::ptrdiff_t>(j.spans[k].first * kSectorBytes), cut.end(), 0xFF);
    const std::string print = ReplayWithTool(dir, image, cut);
    ASSERT_EQ(print.compare(0, before.size(), before), 0) << "cut at section " << k;
    sectionDocs.push_back(Documents(print.substr(before.size())));
    before = print;
  }

  int variants = 0;
  for (unsigned seed = 70000; variants < kVariants; ++seed) {
    std::mt19937 rng(seed);
    const Damage d = Damaged(j, rng);
    if (d.sectors.size() != 1 || d.cutFrom != UINT32_MAX) continue;
    ++variants;
    const std::string print = ReplayWithTool(dir, image, d.cells);
    for (std::size_t k = 0; k < j.spans.size(); ++k) {
      if (d.sectors[0] >= j.spans[k].first && d.sectors[0] <= j.spans[k].last) continue;
      for (const std::string& doc : sectionDocs[k]) {
        EXPECT_NE(print.find(doc), std::string::npos)
            << "seed " << seed << ": " << d.what << ": a document of section " << k << " is lost:\n"
            << doc.substr(0, 400);
      }
    }
  }
}

}  // namespace
}  // namespace teskmfd
