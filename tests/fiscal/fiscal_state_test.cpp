#include "fiscal/fiscal_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/crc.h"
#include "fiscalmem/fiscal_memory.h"
#include "journal/fiscal_command.h"
#include "support/test_support.h"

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


// --- initialisation and clearing ------------------------------------------------------------

std::string Text(const char* p, std::size_t n) { return std::string(p, n); }

TEST(FiscalStateClear, FreshRecordHasTheDefaults) {
  auto s = std::make_unique<FiscalState>();
  std::memset(s->Bytes(), 0x5C, FiscalState::kSize);
  s->Clear();
  EXPECT_EQ(Text(s->currencySymbol, 2), " R");
  EXPECT_EQ(s->lineSpacing, 18);
  EXPECT_EQ(s->couponSpacing, 4);
  EXPECT_EQ(Text(s->reportNames[0], 17), "Relat\xA2rio Geral  ");
  EXPECT_EQ(Text(s->paymentMethods[0].name, 16), "Dinheiro        ");
  EXPECT_EQ(s->ecfNumber, 1);
  EXPECT_EQ(s->storeNumber, 1);
  EXPECT_EQ(Text(s->firmwareVersion, 6), "010303");
  EXPECT_EQ(s->instanceType, kInstancePrinter);
  EXPECT_EQ(s->taxRates[15].isIss, 1);
  EXPECT_EQ(std::string(s->cliche), "CLICH\xD2 linha 1\nCLICH\xD2 linha 2\nCLICH\xD2 linha 3\n");
  EXPECT_EQ(s->partialCutBeforeAdditional, 1);
  EXPECT_EQ(s->viulEnabled, 1);
  EXPECT_EQ(s->coo, 0u);
  EXPECT_TRUE(std::all_of(s->reserved16280, s->reserved16280 + 1975, [](auto b) { return b == 0; }));
  EXPECT_EQ(s->checksum, s->MakeCS());
  EXPECT_TRUE(s->CheckCS());
  EXPECT_TRUE(s->CheckCmos(false));
  EXPECT_EQ(TotalizadoresFiscais::ptrFData(), s.get());
}

TEST(FiscalStateClear, InitKeepsWhatIsSet) {
  struct Case {
    const char* currencyIn;
    const char* currencyOut;
  } const cases[] = {{"\0\0", " R"}, {"\0X", " R"}, {"US", "US"}, {"U\x01", "U "}};
  for (const Case& c : cases) {
    auto s = std::make_unique<FiscalState>();
    std::memcpy(s->currencySymbol, c.currencyIn, 2);
    s->ecfNumber = 7;
    s->instanceType = kInstanceSilentReplay;
    std::memcpy(s->firmwareVersion, "010001", 6);
    s->Init();
    EXPECT_EQ(Text(s->currencySymbol, 2), std::string(c.currencyOut, 2));
    EXPECT_EQ(s->ecfNumber, 7);
    EXPECT_EQ(s->storeNumber, 1);
    EXPECT_EQ(Text(s->firmwareVersion, 6), "010001");  // written only inside the printer
    EXPECT_EQ(s->instanceType, kInstancePrinter);
  }
}

TEST(FiscalStateClear, ClearParcialZeroesConfigurationAndDayArea) {
  auto s = FromBytes(RandomBytes(FiscalState::kSize, 21));
  std::memcpy(s->firmwareVersion, "010001", 6);
  s->instanceType = kInstancePrintingReplay;
  const Bytes before = ToBytes(*s);
  s->ClearParcial();
  const Bytes after = ToBytes(*s);
  EXPECT_EQ(s->movementDate, 0u);
  EXPECT_EQ(s->taxRateCount, 0);
  EXPECT_EQ(s->taxRates[15].isIss, 0);  // older firmware: no default ISS rate
  EXPECT_EQ(s->pendingDescription[15], 0);
  EXPECT_EQ(s->pendingDescription[16], static_cast<char>(before[10833 + 16]));
  EXPECT_EQ(Text(s->firmwareVersion, 6), "010001");
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 196, before.begin()));
  EXPECT_TRUE(std::equal(after.begin() + 198, after.begin() + 248, before.begin() + 198));
  EXPECT_TRUE(std::equal(after.begin() + 252, after.begin() + 257, before.begin() + 252));
  EXPECT_TRUE(std::equal(after.begin() + 10849, after.begin() + 16250, before.begin() + 10849));
  EXPECT_EQ(s->fullCutEnabled, 0);
  EXPECT_EQ(s->partialCutBeforeAdditional, 1);

  FiscalState::considerOnLineStatus() = 1;
  std::memcpy(s->firmwareVersion, "010002", 6);
  s->ClearParcial();
  EXPECT_EQ(s->taxRates[15].isIss, 1);
  EXPECT_EQ(FiscalState::considerOnLineStatus(), 0);
}

TEST(FiscalStateClear, EndOfDayResetKeepsCountersAndConfiguration) {
  for (bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked by Z" : "not blocked");
    auto s = FromBytes(RandomBytes(FiscalState::kSize, 31));
    s->blockedByZ = blocked;
    FiscalState::pass()[100] = 9;
    const Bytes before = ToBytes(*s);
    s->ClearAfterRZ(AbsoluteTimeRtc(1200000000u));
    const Bytes after = ToBytes(*s);

    EXPECT_EQ(static_cast<std::uint32_t>(s->operationStart), blocked ? 0u : 1200000000u);
    EXPECT_TRUE(std::all_of(after.begin() + 1943, after.begin() + 10828, [](auto b) { return b == 0; }));
    EXPECT_EQ(s->movementDate, 0u);
    EXPECT_EQ(s->linkedPayments.next, 0);
    EXPECT_EQ(s->linkedReprint.notReprinted, 0);
    EXPECT_EQ(s->firstCooOfDay, 0u);
    EXPECT_FALSE(s->gtAtFirstCoo());
    EXPECT_EQ(FiscalState::pass()[100], 0);
    EXPECT_TRUE(s->CheckCRC());
    // Identity, counters, grand total, configuration and the cliché stay.
    EXPECT_TRUE(std::equal(after.begin() + 4, after.begin() + 248, before.begin() + 4));
    EXPECT_TRUE(std::equal(after.begin() + 252, after.begin() + 1943, before.begin() + 252));
    EXPECT_TRUE(std::equal(after.begin() + 10828, after.begin() + 11034, before.begin() + 10828));
    EXPECT_TRUE(std::equal(after.begin() + 14159, after.begin() + 16252, before.begin() + 14159));
    EXPECT_TRUE(std::equal(after.begin() + 16272, after.begin() + 18255, before.begin() + 16272));
    EXPECT_TRUE(std::equal(after.begin() + 19466, after.end(), before.begin() + 19466));
  }
}

TEST(FiscalStateClear, NewCnpjKeepsIdentityAndRestartCounters) {
  auto s = FromBytes(RandomBytes(FiscalState::kSize, 41));
  s->inIntervention = 1;
  const Bytes before = ToBytes(*s);
  std::memset(memoriaFiscal().workArea, 0x77, sizeof memoriaFiscal().workArea);
  for (auto& m : FiscalState::perdaMemoriaTrabalho()) m = 0;
  s->ClearAfterCnpj();

  EXPECT_TRUE(std::all_of(std::begin(memoriaFiscal().workArea), std::end(memoriaFiscal().workArea),
                          [](auto b) { return b == 0; }));
  EXPECT_EQ(s->cro, Le16(before, 216));
  EXPECT_EQ(s->crz, Le16(before, 218));
  EXPECT_EQ(static_cast<std::uint32_t>(s->lastRecordedTime), Le32(before, 244));
  EXPECT_EQ(s->inIntervention, 1);
  const Bytes after = ToBytes(*s);
  EXPECT_TRUE(std::equal(after.begin() + 4, after.begin() + 196, before.begin() + 4));
  EXPECT_EQ(s->coo, 0u);
  EXPECT_FALSE(s->grandTotal());
  EXPECT_EQ(s->taxRateCount, 0);
  EXPECT_EQ(s->couponSpacing, 4);
  EXPECT_EQ(s->lineSpacing, 0);
  EXPECT_EQ(s->taxRates[15].isIss, 1);
  EXPECT_EQ(Text(s->paymentMethods[0].name, 16), "Dinheiro        ");
  EXPECT_EQ(s->viulEnabled, 1);
  EXPECT_EQ(FiscalState::perdaMemoriaTrabalho()[3], 123456u);
  EXPECT_EQ(FiscalState::perdaMemoriaTrabalhoData()[0], 123456u);
  EXPECT_TRUE(std::all_of(after.begin() + 16280, after.begin() + 18255, [](auto b) { return b == 0; }));
  EXPECT_EQ(s->checksum, s->MakeCS());
}

// --- checksum -------------------------------------------------------------------------------------

TEST(FiscalStateChecksum, CoversBytesFromInstanceTypeToTheEnd) {
  auto s = FromBytes(RandomBytes(FiscalState::kSize, 51));
  const Bytes b = ToBytes(*s);
  EXPECT_EQ(s->MakeCRC(), CCRC::CalcCRC32(b.data() + 196, 19287));
  EXPECT_EQ(s->MakeCS(), CCRC::CalcCS16(b.data() + 196, 19287));

  struct Case {
    const char* name;
    bool crc;
  } const kinds[] = {{"CRC-32", true}, {"word sum", false}};
  for (const Case& k : kinds) {
    SCOPED_TRACE(k.name);
    s->checksum = k.crc ? s->MakeCRC() : s->MakeCS();
    EXPECT_TRUE(s->CheckCS());
    EXPECT_EQ(s->CheckCRC(), k.crc);
    s->Bytes()[195] ^= 0x40;  // before the covered bytes
    EXPECT_TRUE(s->CheckCS());
    for (std::size_t at : {std::size_t{196}, FiscalState::kSize - 2, FiscalState::kSize - 1}) {
      s->Bytes()[at] ^= 0x01;
      // The word sum covers 19287 bytes as 9643 words: the odd last byte is
      // guarded by the CRC-32 only.
      const bool sumSeesIt = at != FiscalState::kSize - 1;
      EXPECT_EQ(s->CheckCS(), !k.crc && !sumSeesIt) << at;
      EXPECT_FALSE(s->CheckCRC()) << at;
      s->Bytes()[at] ^= 0x01;
    }
  }
}

TEST(FiscalStateChecksum, JournalPrintBookkeeping) {
  auto& g = FiscalState::gPG();
  g.Clear();
  g.SetCooIni(120);  // CRC of a cleared record does not match: recomputed
  EXPECT_EQ(g.cooIni, 120u);
  EXPECT_EQ(g.cooFim, 120u);
  EXPECT_EQ(g.crc, g.MakeCRC());
  g.SetCooFim(135);
  EXPECT_EQ(g.cooIni, 120u);
  EXPECT_EQ(g.cooFim, 135u);
  EXPECT_EQ(g.crc, g.MakeCRC());
  g.SetCooIni(140);  // CRC matched: set, not recomputed
  EXPECT_EQ(g.cooFim, 140u);
  EXPECT_NE(g.crc, g.MakeCRC());
  g.Clear();
  EXPECT_EQ(g.crc, 0u);
  EXPECT_EQ(g.cooFim, 0u);
}

// --- consistency check -------------------------------------------------------------------------------

// A closed day: a coupon of 10,00 at 18 % and 5,00 exempt paid with 20,00 cash
// (5,00 change), a non-fiscal receipt of 3,00 paid by card, and a withdrawal of
// 50,00 that takes no payment.  The last document was the coupon.
std::unique_ptr<FiscalState> ConsistentDay() {
  auto s = std::make_unique<FiscalState>();
  s->Clear();
  s->taxRateCount = 1;
  s->taxRates[0].rate = 1800;
  for (TotalizadoresFiscais* t : {&s->dayTotals, &s->cupom.totals}) {
    t->partial[0] = Money(1000);
    t->partial[kSlotI] = Money(500);
    t->gross = Money(1500);
  }
  s->dayNonFiscal.total[2] = Money(300);
  s->dayNonFiscal.withdrawals = Money(5000);
  s->dayPayments[0] = Money(2000);
  s->dayPayments[1] = Money(300);
  s->dayPaymentsTotal() = Money(2300);
  s->dayChangeTotal() = Money(500);
  s->docPayments[0] = Money(2000);
  s->amountPaid() = Money(2000);
  s->change() = Money(500);
  s->couponTotal() = Money(1500);
  s->grandTotal = Money(1800);
  return s;
}

TEST(FiscalStateCmos, ConsistentStatePasses) {
  auto s = ConsistentDay();
  EXPECT_TRUE(s->CheckCmos(false));
  // A discount moves value from the partials into the discount totalizer.
  s->dayTotals.partial[0] -= Money(100);
  s->dayTotals.discountIcms += Money(100);
  s->dayPayments[0] -= Money(100);
  s->dayPaymentsTotal() -= Money(100);
  EXPECT_TRUE(s->CheckCmos(false));
}

TEST(FiscalStateCmos, EachInconsistencyIsCaught) {
  const Financial over13 = fin13Dig + Financial(1);
  struct Case {
    const char* name;
    bool caughtWithDocumentOpen;
    void (*damage)(FiscalState&);
  };
  static const Financial kOver13 = over13;
  const Case cases[] = {
      {"grand total past 18 digits", true, [](FiscalState& s) { s.grandTotal = fin18Dig + Financial(1); }},
      {"day gross past 14 digits", true,
       [](FiscalState& s) { s.dayTotals.gross = fin14Dig + Financial(1); }},
      {"day partial past 13 digits", true, [](FiscalState& s) { s.dayTotals.partial[21] = kOver13; }},
      {"day ISS cancellation past 13 digits", true, [](FiscalState& s) { s.dayTotals.cancelIss = kOver13; }},
      {"day payment past 13 digits", true, [](FiscalState& s) { s.dayPayments[19] = kOver13; }},
      {"day supplies past 13 digits", true, [](FiscalState& s) { s.dayNonFiscal.supplies = kOver13; }},
      {"non-fiscal total past 13 digits", true, [](FiscalState& s) { s.dayNonFiscal.total[27] = kOver13; }},
      {"non-fiscal cancellation past 13 digits", true,
       [](FiscalState& s) { s.dayNonFiscal.cancelNf = kOver13; }},
      {"day partials off the net total", true,
       [](FiscalState& s) { s.dayTotals.partial[kSlotI] += Financial(100); }},
      {"coupon partials off the net total", true,
       [](FiscalState& s) { s.cupom.totals.discountIss += Financial(100); }},
      {"day payments off their total", false, [](FiscalState& s) { s.dayPaymentsTotal() += Financial(100); }},
      {"day sales off the payments", false, [](FiscalState& s) {
         s.dayChangeTotal() += Financial(100);
       }},
      {"day withdrawal paid for", false, [](FiscalState& s) {
         s.dayPayments[0] += Money(5000);
         s.dayPaymentsTotal() += Money(5000);
       }},
      {"document payments off the amount paid", false,
       [](FiscalState& s) { s.amountPaid() += Financial(100); }},
      {"document paid for more than its total", false,
       [](FiscalState& s) {
         s.docPayments[3] += Financial(100);
         s.amountPaid() += Financial(100);
       }},
      {"document total off its payments", false, [](FiscalState& s) { s.change() -= Financial(100); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = ConsistentDay();
    c.damage(*s);
    EXPECT_FALSE(s->CheckCmos(false));
    EXPECT_FALSE(s->CheckCmosByRules(false));
    EXPECT_TRUE(s->CheckCmos(true));
    // With a document in progress only the limits and the partial sums count.
    for (int open = 0; open < 2; ++open) {
      s->couponOpen = open == 0;
      s->cnfOpen = open == 1;
      EXPECT_EQ(s->CheckCmos(false), !c.caughtWithDocumentOpen);
      EXPECT_EQ(s->CheckCmosByRules(false), !c.caughtWithDocumentOpen);
    }
  }
}

// The single-pass check against the rule-by-rule one on states moved away
// from a consistent day by random changes: balanced moves (an amount taken
// from one totalizer and given to another it is checked against), values at
// and around the limits, values that wrap 96 bits, and the open-document
// flags.  Both answers must agree on every state, and both answers occur.
TEST(FiscalStateCmos, SinglePassAgreesWithTheRulesOnRandomStates) {
  std::mt19937_64 rng(5150);
  const auto base = ConsistentDay();
  std::vector<Financial*> fields;
  auto collect = [&fields](FiscalState& s) {
    fields.clear();
    auto fiscal = [&fields](TotalizadoresFiscais& t) {
      fields.push_back(&t.gross);
      for (Financial& p : t.partial) fields.push_back(&p);
      for (Financial* a : {&t.discountIcms, &t.discountIss, &t.surchargeIcms, &t.surchargeIss,
                           &t.cancelIcms, &t.cancelIss})
        fields.push_back(a);
    };
    auto nonFiscal = [&fields](TotalizadoresNF& t) {
      for (Financial& v : t.total) fields.push_back(&v);
      for (Financial* a : {&t.withdrawals, &t.supplies, &t.cancelNf, &t.discountNf, &t.surchargeNf,
                           &t.receiptTotal})
        fields.push_back(a);
    };
    fiscal(s.dayTotals);
    fiscal(s.cupom.totals);
    nonFiscal(s.dayNonFiscal);
    nonFiscal(s.cnf.totals);
    for (Financial& p : s.dayPayments) fields.push_back(&p);
    for (Financial& p : s.docPayments) fields.push_back(&p);
    fields.push_back(&s.grandTotal);
  };
  const Financial special[] = {fin13Dig, fin13Dig + Financial(1), fin14Dig, fin14Dig + Financial(1),
                               fin18Dig, fin18Dig + Financial(1), Financial(-1), Financial(0),
                               BigInt::FromParts(~0ull, 0x7FFFFFFFu), BigInt::FromParts(0, 0x80000000u)};
  unsigned passed = 0, refused = 0;
  for (int round = 0; round < 20000; ++round) {
    auto s = std::make_unique<FiscalState>(*base);
    collect(*s);
    const unsigned changes = 1 + static_cast<unsigned>(rng() % 3);
    for (unsigned k = 0; k < changes; ++k) {
      Financial& a = *fields[rng() % fields.size()];
      Financial& b = *fields[rng() % fields.size()];
      // Raw amounts up to 200,00, or up to about 2 * 10^14 (past the limits).
      const Financial amount = Financial(BigInt(static_cast<long long>(rng() % 2000000)) *
                                         BigInt(rng() % 4 == 0 ? 1000000000LL : 1LL));
      switch (rng() % 4) {
        case 0: a += amount; b += amount; break;  // moves that can keep a rule
        case 1: a += amount; b -= amount; break;
        case 2: a = special[rng() % std::size(special)]; break;
        default: a = amount; break;
      }
    }
    s->couponOpen = rng() % 4 == 0;
    s->cnfOpen = rng() % 4 == 0;
    const bool rules = s->CheckCmosByRules(false);
    ASSERT_EQ(s->CheckCmos(false), rules) << "round " << round;
    ++(rules ? passed : refused);
  }
  EXPECT_GT(passed, 100u);
  EXPECT_GT(refused, 100u);
}

TEST(FiscalStateCmos, LimitsAreInclusive) {
  auto s = ConsistentDay();
  s->grandTotal = fin18Dig;
  s->dayNonFiscal.discountNf = fin13Dig;
  EXPECT_TRUE(s->CheckOverflowEmTotalizadores());
  s->dayNonFiscal.surchargeNf = fin13Dig + Financial(1);
  EXPECT_FALSE(s->CheckOverflowEmTotalizadores());
}

// --- helpers -------------------------------------------------------------------------------------------

TEST(FiscalStateHelpers, CountersSkipTheirLastValue) {
  struct Case6 {
    std::uint32_t in, out;
  } const six[] = {{0, 1}, {5, 6}, {999997, 999998}, {999998, 0}};
  for (const Case6& c : six) {
    LeU32 v = c.in;
    FiscalState::IncrementCounter6(v);
    EXPECT_EQ(v, c.out) << c.in;
  }
  struct Case4 {
    std::uint16_t in, out;
  } const four[] = {{0, 1}, {9997, 9998}, {9998, 0}};
  for (const Case4& c : four) {
    LeU16 v = c.in;
    FiscalState::IncrementCounter4(v);
    EXPECT_EQ(v, c.out) << c.in;
  }
}

using test_support::Calendar;

TEST(FiscalStateHelpers, CheckValidData) {
  auto s = std::make_unique<FiscalState>();
  AbsoluteTimeRtc last;
  last = Calendar(15, 3, 2004, 10, 0, 0);
  s->lastRecordedTime = last;
  struct Case {
    CalendarRtc c;
    DateCheck expected;
  } const cases[] = {
      {Calendar(31, 4, 2004, 10, 0, 0), DateCheck::Invalid},
      {Calendar(29, 2, 2003, 10, 0, 0), DateCheck::Invalid},
      {Calendar(1, 13, 2004, 10, 0, 0), DateCheck::Invalid},
      {Calendar(16, 3, 2004, 24, 0, 0), DateCheck::Invalid},
      {Calendar(16, 3, 2004, 10, 60, 0), DateCheck::Invalid},
      {Calendar(0, 4, 2004, 10, 0, 0), DateCheck::Invalid},
      {Calendar(15, 3, 2004, 9, 59, 59), DateCheck::BeforeLastRecorded},
      {Calendar(15, 3, 2004, 10, 0, 0), DateCheck::Valid},
      {Calendar(29, 2, 2004, 12, 0, 0), DateCheck::BeforeLastRecorded},
      {Calendar(31, 12, 2099, 23, 59, 59), DateCheck::Valid},
  };
  for (const Case& c : cases) {
    char buf[20];
    EXPECT_EQ(s->CheckValidData(c.c), c.expected) << c.c.DateTime(buf);
  }
  s->lastRecordedTime = 0;
  // Time 0 is never valid.
  EXPECT_EQ(s->CheckValidData(Calendar(1, 1, 1970, 0, 0, 0)), DateCheck::Invalid);
  EXPECT_EQ(s->CheckValidData(Calendar(1, 1, 1970, 0, 0, 1)), DateCheck::Valid);
}

TEST(FiscalStateHelpers, VersionComparesAsText) {
  auto s = std::make_unique<FiscalState>();
  struct Case {
    const char* version;
    const char* against;
    bool expected;
  } const cases[] = {{"010101", "010002", true}, {"010001", "010002", false},
                     {"010002", "010002", true}, {"020000", "010302", true},
                     {"010302", "010303", false}};
  for (const Case& c : cases) {
    std::memcpy(s->firmwareVersion, c.version, 6);
    EXPECT_EQ(s->VersionHigherOrEqualThan(c.against), c.expected) << c.version << " " << c.against;
  }
}

TEST(FiscalStateHelpers, IssDiscountPermission) {
  auto s = std::make_unique<FiscalState>();
  s->taxRates[0].isIss = 0;
  s->taxRates[1].isIss = 1;
  struct Case {
    unsigned char slot;
    bool whenBlocked;
  } const cases[] = {{0, true}, {1, false}, {kSlotF, true}, {kSlotN, true},
                     {kSlotSF, false}, {kSlotSN, false}, {22, true}};
  for (const Case& c : cases) {
    s->issDiscountBlocked = 0;
    EXPECT_TRUE(s->CheckDescontoISS(c.slot));
    s->issDiscountBlocked = 1;
    EXPECT_EQ(s->CheckDescontoISS(c.slot), c.whenBlocked) << int(c.slot);
  }
}

TEST(FiscalStateHelpers, TicketTakesAtMostTwoTaxSituations) {
  auto s = std::make_unique<FiscalState>();
  CupomFiscal& c = s->cupom;
  EXPECT_TRUE(s->MaxSTbyCFBilhete(c, 3));
  c.totals.partial[3] = Money(100);
  EXPECT_TRUE(s->MaxSTbyCFBilhete(c, 3));
  EXPECT_TRUE(s->MaxSTbyCFBilhete(c, kSlotI));
  c.totals.partial[kSlotI] = Money(100);
  EXPECT_TRUE(s->MaxSTbyCFBilhete(c, kSlotI));
  EXPECT_TRUE(s->MaxSTbyCFBilhete(c, 3));
  EXPECT_FALSE(s->MaxSTbyCFBilhete(c, 0));
  EXPECT_FALSE(s->MaxSTbyCFBilhete(c, kSlotSN));
}

TEST(FiscalStateHelpers, DocumentAndOperatingTimes) {
  auto s = std::make_unique<FiscalState>();
  FiscalState::novaMFD() = 1;
  s->AtualizaDataDoMovimento(AbsoluteTimeRtc(1079345045u));  // 15/03/2004 10:04:05
  EXPECT_EQ(s->movementDate, 1079308800u);                     // 15/03/2004 00:00:00
  EXPECT_EQ(FiscalState::novaMFD(), 0);
  s->AtualizaDataDoMovimento(AbsoluteTimeRtc(1079500000u));
  EXPECT_EQ(s->movementDate, 1079308800u);

  s->fiscalDocTime = 100;
  s->documentOpenedAt = 1000;
  s->CalculaTempoEmitindoDocFiscais(AbsoluteTimeRtc(0));  // end not set: nothing
  EXPECT_EQ(s->fiscalDocTime, 100u);
  EXPECT_EQ(s->documentOpenedAt, 1000u);
  s->CalculaTempoEmitindoDocFiscais(AbsoluteTimeRtc(1045));
  EXPECT_EQ(s->fiscalDocTime, 145u);
  EXPECT_EQ(s->documentOpenedAt, 0u);
  s->CalculaTempoEmitindoDocFiscais(AbsoluteTimeRtc(2000));  // nothing open
  EXPECT_EQ(s->fiscalDocTime, 145u);
  s->documentOpenedAt = 3000;
  s->CalculaTempoEmitindoDocFiscais(AbsoluteTimeRtc(2000));  // clock went back
  EXPECT_EQ(s->fiscalDocTime, 145u);
  EXPECT_EQ(s->documentOpenedAt, 0u);

  EXPECT_EQ(s->TempoOperacional(AbsoluteTimeRtc(5000)), 0u);  // not set
  s->operationStart = 4000;
  EXPECT_EQ(s->TempoOperacional(AbsoluteTimeRtc(5000)), 1000u);
  EXPECT_EQ(s->TempoOperacional(AbsoluteTimeRtc(4000)), 0u);
  EXPECT_EQ(s->TempoOperacional(AbsoluteTimeRtc(3000)), 0u);

  // The same through the command record: its end and start times.
  auto cmd = std::make_unique<FiscalCommand>();
  *cmd = FiscalCommand{};
  s->documentOpenedAt = 6000;
  cmd->startTime = 6100;
  cmd->endTime = 6020;
  s->CalculaTempoEmitindoDocFiscais(*cmd);
  EXPECT_EQ(s->fiscalDocTime, 165u);
  EXPECT_EQ(s->TempoOperacional(*cmd), 2100u);

  EXPECT_FALSE(s->DocumentoAberto());
  for (std::uint8_t FiscalState::*flag :
       {&FiscalState::couponOpen, &FiscalState::cnfOpen, &FiscalState::ccdOpen, &FiscalState::reportOpen}) {
    s.get()->*flag = 1;
    EXPECT_TRUE(s->DocumentoAberto());
    s.get()->*flag = 0;
  }
  s->inIntervention = 1;
  EXPECT_FALSE(s->DocumentoAberto());

  EXPECT_EQ(s->SummerTimeMark(), ' ');
  s->summerTimeMark = 'V';
  EXPECT_EQ(s->SummerTimeMark(), 'V');
}

TEST(FiscalStateHelpers, ScratchAreaAccessorsStayInside) {
  PassArea& p = FiscalState::pass();
  p.Clear();
  p.SetFinancial(2, Money(12345));
  EXPECT_EQ(p.GetFinancial(2), Money(12345));
  EXPECT_EQ(p[2], Money(12345).bytes[0]);
  p.SetU16(1, 0x1234);
  EXPECT_EQ(p[1], 0x34);
  EXPECT_EQ(p.GetU16(1), 0x1234);
  p.SetFinancial(PassArea::kSize - 11, Money(1));  // would not fit: ignored
  EXPECT_FALSE(p.GetFinancial(PassArea::kSize - 11)());
  p.SetU32(PassArea::kSize - 4, 0xDEADBEEF);
  EXPECT_EQ(p.GetU32(PassArea::kSize - 4), 0xDEADBEEFu);
  p.Clear(PassArea::kSize - 2, 100);
  EXPECT_EQ(p.GetU32(PassArea::kSize - 4), 0xBEEFu);
  p.Clear();
}

}  // namespace
}  // namespace teskmfd
