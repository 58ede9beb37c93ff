// The consistency check after every command, in its single-pass form, must
// refuse exactly where the rule-by-rule form refuses.  Debug builds run both
// after every command and abort on a disagreement; these replays take both
// through every command of the example journals, the fixture journals and
// damaged copies of the shop example (a damaged section replays commands
// that no printer wrote, which is where refusals come from).
//
// TESKMFD_EXTRA_JOURNALS may name a directory whose *.mfd files are replayed
// the same way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/replay_run_support.h"
#include "common/le_int.h"
#include "common/crc.h"

namespace teskmfd::testing_replay {
namespace {

constexpr std::size_t kImage = 524288;
constexpr std::size_t kSector = 256;

struct Journal {
  std::string name;
  std::string bytes;
};

unsigned char* SectorOf(std::string& dump, std::size_t sector) {
  return reinterpret_cast<unsigned char*>(dump.data()) + kImage + sector * kSector;
}

void FixCrc(unsigned char* s) { StoreLe16(s + kSector - 2, CCRC::CalcCRC16(s, kSector - 2)); }

// The shop example with one sector damaged: a type byte changed (with the
// sector's CRC left bad or made to match), an erased sector, and bytes of
// data changed under a matching CRC at random places.
std::vector<Journal> DamagedShops(const std::string& shop) {
  std::vector<Journal> out;
  auto withType = [&](std::size_t sector, unsigned char type, bool fixCrc) {
    std::string d = shop;
    unsigned char* s = SectorOf(d, sector);
    s[0] = static_cast<unsigned char>((s[0] & 0x80) | type);
    if (fixCrc) FixCrc(s);
    out.push_back({"shop sector " + std::to_string(sector) + " type " + std::to_string(type) +
                       (fixCrc ? " crc fixed" : " crc bad"),
                   d});
  };
  withType(6, 2, false);
  withType(6, 2, true);
  withType(10, 0, true);
  withType(20, 2, true);
  withType(16, 5, true);
  {
    std::string d = shop;
    std::memset(SectorOf(d, 9), 0xFF, kSector);
    out.push_back({"shop sector 9 erased", d});
  }
  const std::size_t sectors = (shop.size() - kImage) / kSector;
  std::mt19937 rng(2024);
  for (int i = 0; i < 40; ++i) {
    std::string d = shop;
    const std::size_t sector = 6 + rng() % (sectors - 6);
    unsigned char* s = SectorOf(d, sector);
    // A byte of data (never the type byte, never the CRC) changed.
    const std::size_t at = 1 + rng() % (kSector - 3);
    s[at] = static_cast<unsigned char>(s[at] ^ (1u + rng() % 255));
    FixCrc(s);
    out.push_back({"shop sector " + std::to_string(sector) + " byte " + std::to_string(at), d});
  }
  return out;
}

std::vector<Journal> Journals() {
  std::vector<Journal> all;
  const std::string shop = ReadBytes(std::string(TESKMFD_BINARY_DIR) + "/examples/shop.mfd");
  EXPECT_GT(shop.size(), kImage) << "the build makes the example journals";
  all.push_back({"shop", shop});
  all.push_back({"bus", ReadBytes(std::string(TESKMFD_BINARY_DIR) + "/examples/bus.mfd")});
  for (const char* name : {"a2_journal_end.mfd", "a_generic.mfd", "b_sales.mfd"})
    all.push_back({name, ReadBytes(FixtureJournal(name))});
  if (shop.size() > kImage)
    for (Journal& j : DamagedShops(shop)) all.push_back(std::move(j));
  if (const char* extra = std::getenv("TESKMFD_EXTRA_JOURNALS")) {
    for (const auto& entry : fs::directory_iterator(extra))
      if (entry.path().extension() == ".mfd")
        all.push_back({entry.path().filename().string(), ReadBytes(entry.path().string())});
  }
  return all;
}

TEST(ConsistencyCheckReplay, SinglePassAndRulesAgreeAfterEveryCommand) {
#ifdef NDEBUG
  GTEST_SKIP() << "the two forms of the check run side by side in debug builds only";
#endif
  ScratchDir dir;
  for (const Journal& j : Journals()) {
    SCOPED_TRACE(j.name);
    WriteBytes(dir / "journal.mfd", j.bytes);
    // The whole journal, and every COO of user 1 (the search by COO starts
    // elsewhere after some damages).
    for (const std::vector<std::string>& selection :
         {std::vector<std::string>{"0"}, std::vector<std::string>{"2", "1", "999999", "1"}}) {
      std::vector<std::string> args = {"out.txt", "journal.mfd"};
      args.insert(args.end(), selection.begin(), selection.end());
      const RunResult run = dir.Run("teskmfd", args);
      EXPECT_EQ(run.exitCode, 0) << run.errors;
      EXPECT_EQ(run.errors.find("CheckCmos"), std::string::npos) << run.errors;
    }
  }
}

}  // namespace
}  // namespace teskmfd::testing_replay
