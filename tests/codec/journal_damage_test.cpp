// Damaged journals decode to statuses, never to a crash or a read outside a
// buffer (run under the sanitizer build): random flipped bits, erased and
// overwritten bytes, with and without sector CRCs made to match again.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "codec/journal_support.h"
#include "common/crc.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

// A written journal to damage copies of.
class Original {
 public:
  Original() : journal_(160), state_(std::make_unique<FiscalData>()) {
    state_->coo = 1;
    FiscalCommand opening = MakeCommand(4, {}, 1104573600);
    EXPECT_EQ(journal_.journal().Store(state_->Journal(), opening, false), SectionStoreStatus::Stored);
    ShopDay day(journal_.journal(), *state_, 4242);
    EXPECT_TRUE(day.Documents(80, 16));
    sectors_ = journal_.cartridge().Writer().GetSectorNumber() + 1;
  }
  const CFlashMemory& memory() { return journal_.memory(); }
  std::uint32_t sectors() const { return sectors_; }

 private:
  MemoryJournal journal_;
  std::unique_ptr<FiscalData> state_;
  std::uint32_t sectors_ = 0;
};

class Random {
 public:
  explicit Random(std::uint32_t seed) : x_(seed) {}
  std::uint32_t operator()(std::uint32_t n) {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 17;
    x_ ^= x_ << 5;
    return x_ % n;
  }

 private:
  std::uint32_t x_;
};

TEST(JournalDamage, RandomDamageGivesStatusesOnly) {
  Original original;
  ASSERT_GT(original.sectors(), 20u);
  Random rnd(12345);
  unsigned damagedEnds = 0;
  for (unsigned round = 0; round < 250; ++round) {
    auto device = std::make_unique<CFlashMemory>(original.memory());
    std::uint8_t* cells = device->CellBytes();
    const unsigned hits = 1 + rnd(6);
    for (unsigned h = 0; h < hits; ++h) {
      const std::uint32_t sector = kFirstSectionSector + rnd(original.sectors() - kFirstSectionSector);
      std::uint8_t* s = cells + static_cast<std::size_t>(sector) * kSectorBytes;
      const unsigned at = rnd(kSectorBytes - 2);
      switch (rnd(4)) {
        case 0: s[at] ^= static_cast<std::uint8_t>(1u << rnd(8)); break;
        case 1: s[at] = 0xFF; break;
        case 2: std::memset(s + at, rnd(256), std::min(kSectorBytes - 2 - at, 1 + rnd(40))); break;
        default: s[at] = static_cast<std::uint8_t>(rnd(256)); break;
      }
      // Half the time the damage is read as data: the sector's CRC matches.
      if (rnd(2)) StoreLe16(s + kSectorBytes - 2, CCRC::CalcCRC16(s, kSectorBytes - 2));
    }
    auto journal = std::make_unique<MFDInterface>();
    journal->Cartridge().InitWithDevice(kMFDDeviceFile, std::move(device));
    const std::vector<DecodedSection> sections = DecodeJournal(*journal);
    for (const DecodedSection& s : sections) {
      // Every status is one of its list; a restored section ends with a
      // status other than Done.
      EXPECT_STRNE(ToString(s.restored), "") << round << " restored " << s.restored;
      bool damaged = s.restored != SectionReadStatus::EndOfData;
      if (s.restored == SectionReadStatus::Done) {
        EXPECT_STRNE(ToString(s.ended), "") << round << " ended " << s.ended;
        EXPECT_NE(s.ended, LoggerStatus::Done) << round;
        damaged = s.ended != LoggerStatus::EndOfData && s.ended != LoggerStatus::EndMarker &&
                  s.ended != LoggerStatus::SectionEnded;
      }
      if (damaged) ++damagedEnds;
      for (const FiscalCommand& c : s.commands) EXPECT_LE(c.length, kCommandBufferSize);
    }
    // The searches probe damaged sections too.
    journal->Search(round * 3, static_cast<unsigned char>(round % 3));
    journal->Search(AbsoluteTimeRtc(1104573600 + round * 97));
    journal->Cartridge().Exit();
  }
  EXPECT_GT(damagedEnds, 20u) << "the damage reached the decoder";
}

}  // namespace
}  // namespace teskmfd
