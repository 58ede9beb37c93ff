#include "fiscal/fiscal_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/crc.h"

namespace teskmfd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

std::unique_ptr<FiscalState> FromBytes(const Bytes& b) {
  auto s = std::make_unique<FiscalState>();
  std::memcpy(s->Bytes(), b.data(), FiscalState::kSize);
  return s;
}

Bytes ToBytes(const FiscalState& s) { return Bytes(s.Bytes(), s.Bytes() + FiscalState::kSize); }

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

Financial Money(long long cents) { return Financial(cents * 100); }

// Reserved regions as (offset, length).
const std::pair<std::size_t, std::size_t> kReserved[] = {
    {86, 15}, {1884, 59}, {2071, 2}, {11046, 4}, {14197, 4}, {16280, 1975}};

// --- layout ------------------------------------------------------------------------

TEST(FiscalStateLayout, RecordRoundTripsThroughBytesWithFieldsAtTheirOffsets) {
  const Bytes image = RandomBytes(FiscalState::kSize, 7);
  auto s = FromBytes(image);

  // Typed fields read the little-endian bytes at their offsets.
  EXPECT_EQ(s->checksum, Le32(image, 0));
  EXPECT_EQ(s->mfIndex[10], Le16(image, 24));
  EXPECT_EQ(s->instanceType, Le16(image, 196));
  EXPECT_EQ(s->cro, Le16(image, 216));
  EXPECT_EQ(s->coo, Le32(image, 220));
  EXPECT_EQ(s->cfd, Le32(image, 236));
  EXPECT_EQ(static_cast<std::uint32_t>(s->lastZTime), Le32(image, 252));
  EXPECT_EQ(s->taxRates[15].rate, Le16(image, 1300 + 45));
  EXPECT_EQ(s->taxRates[15].isIss, image[1300 + 47]);
  EXPECT_EQ(s->paymentMethods[19].linkable, image[1348 + 19 * 17 + 16]);
  EXPECT_EQ(s->cdcPending, Le16(image, 2069));
  EXPECT_EQ(s->cupom.coo, Le32(image, 2073 + 350));
  EXPECT_EQ(s->cupom.cancelQueue.next, Le16(image, 2073 + 354 + 6602));
  EXPECT_EQ(s->cupom.linkedCooCount, Le16(image, 2073 + 6959));
  EXPECT_EQ(s->cnf.itemsPerTotalizer[29], Le16(image, 9034 + 418 + 58));
  EXPECT_EQ(s->dayNonFiscal.receiptTotal.bytes[0], image[9860 + 396]);
  EXPECT_EQ(s->docPayments[22].bytes[11], image[10544 + 22 * 12 + 11]);
  EXPECT_EQ(s->linkedPayments.entries[99].coo, Le32(image, 11055 + 99 * 31 + 2));
  EXPECT_EQ(s->linkedPayments.next, Le16(image, 11055 + 3102));
  EXPECT_EQ(s->linkedReprintText.crc, Le32(image, 14202));
  EXPECT_EQ(s->linkedReprint.payment.method, image[18255 + 3]);
  EXPECT_EQ(static_cast<std::uint32_t>(s->linkedReprint.endTime), Le32(image, 18255 + 183));
  EXPECT_EQ(s->linkedReprint.notReprinted, image[18255 + 1210]);
  EXPECT_EQ(s->validationControl.coo, Le32(image, 19466 + 1));
  EXPECT_EQ(s->validationControl.value.bytes[11], image[19482]);

  // Stored again unchanged, reserved regions included.
  EXPECT_EQ(ToBytes(*s), image);

  // A copy of the record is its bytes.
  auto copy = std::make_unique<FiscalState>(*s);
  EXPECT_EQ(ToBytes(*copy), image);
}

TEST(FiscalStateLayout, WritingFieldsChangesOnlyTheirBytes) {
  const Bytes image = RandomBytes(FiscalState::kSize, 11);
  auto s = FromBytes(image);
  s->coo = 0x01020304u;
  s->crz = 0xA1B2;
  s->dayTotals.partial[21] = Financial(-1);
  s->validationControl.attempts = 0x5A;

  Bytes expected = image;
  for (int i = 0; i < 4; ++i) expected[220 + i] = static_cast<std::uint8_t>(4 - i);
  expected[218] = 0xB2;
  expected[219] = 0xA1;
  std::memset(expected.data() + 9512 + 12 + 21 * 12, 0xFF, 12);
  expected[19466] = 0x5A;
  EXPECT_EQ(ToBytes(*s), expected);
}

// The operations that run on a restored record between two stores never touch
// the reserved regions.
TEST(FiscalStateLayout, ReservedRegionsSurviveEveryDayOperation) {
  const Bytes image = RandomBytes(FiscalState::kSize, 13);
  auto s = FromBytes(image);
  s->Init();
  s->SetNewDefaultConfigurations();
  s->AtualizaDataDoMovimento(1100000000u);
  s->CalculaTempoEmitindoDocFiscais(AbsoluteTimeRtc(1100000500u));
  (void)s->CheckCmos(false);
  s->checksum = s->MakeCRC();
  s->cupom.cancelQueue.Insert(3, Money(100), Financial(), Financial());
  s->linkedPayments.Insere(s->linkedPayments.entries[0]);
  const Bytes after = ToBytes(*s);
  for (auto [at, n] : kReserved) {
    EXPECT_TRUE(std::equal(after.begin() + at, after.begin() + at + n, image.begin() + at))
        << "reserved region at " << at;
  }
}

}  // namespace
}  // namespace teskmfd
