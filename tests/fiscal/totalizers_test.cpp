#include "fiscal/totalizers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fiscal/fiscal_state.h"

namespace teskmfd {
namespace {

// Amounts in cents, rates in hundredths of a percent.
Financial Money(long long cents) { return Financial(cents * 100); }
long long Cents(const Financial& f) {
  char buf[64];
  const std::string digits = f.ToStr(buf, '0', 1);
  long long raw = std::stoll(digits);
  return f.Signal() ? raw / 100 : -(raw / 100);
}

struct Rate {
  unsigned rate;
  bool iss;
};

std::unique_ptr<FiscalState> Config(const std::vector<Rate>& rates, bool issBlocked = false) {
  auto fd = std::make_unique<FiscalState>();
  fd->taxRateCount = static_cast<std::uint8_t>(rates.size());
  for (std::size_t i = 0; i < rates.size(); ++i) {
    fd->taxRates[i].rate = static_cast<std::uint16_t>(rates[i].rate);
    fd->taxRates[i].isIss = rates[i].iss ? 1 : 0;
  }
  fd->issDiscountBlocked = issBlocked ? 1 : 0;
  return fd;
}

// Totals of a document whose items went to the given slots.
TotalizadoresFiscais Sold(const std::vector<std::pair<unsigned, long long>>& items) {
  TotalizadoresFiscais t{};
  for (auto [slot, cents] : items) {
    t.partial[slot] += Money(cents);
    t.gross += Money(cents);
  }
  return t;
}

std::vector<long long> Partials(const TotalizadoresFiscais& t) {
  std::vector<long long> v;
  for (const Financial& p : t.partial) v.push_back(Cents(p));
  return v;
}

Financial SumOfPartials(const TotalizadoresFiscais& t) {
  Financial s;
  for (const Financial& p : t.partial) s += p;
  return s;
}

void Discount(TotalizadoresFiscais& t, const FiscalState& fd, long long cents) {
  const Financial amount = Money(cents), rate;
  t -= TFOperand{fd, amount, rate, false};
}
void Surcharge(TotalizadoresFiscais& t, const FiscalState& fd, long long cents) {
  const Financial amount = Money(cents), rate;
  t += TFOperand{fd, amount, rate, false};
}

// --- apportioning over the tax slots -------------------------------------------------------

TEST(Apportioning, DiscountSplitsByRatioAndResidueGoesToTheLargestSlot) {
  auto fd = Config({{1800, false}, {700, false}});
  TotalizadoresFiscais t = Sold({{0, 1000}, {1, 2000}});
  Discount(t, *fd, 1000);
  // Shares 3,33 and 6,66 (ratio 0,3333); the residue -0,01 goes to the 20,00 slot.
  EXPECT_EQ(Cents(t.partial[0]), 667);
  EXPECT_EQ(Cents(t.partial[1]), 1333);
  EXPECT_EQ(Cents(t.discountIcms), 1000);
  EXPECT_EQ(Cents(t.discountIss), 0);
  EXPECT_EQ(Cents(t.gross), 3000);
  EXPECT_EQ(SumOfPartials(t), t.TotalLiquido());
}

TEST(Apportioning, SmallSurchargeOnALargeBaseIsScaledBeforeSplitting) {
  // A single partial of 100 000,00 takes a surcharge of 0,01 whole.
  auto fd = Config({{1800, false}});
  TotalizadoresFiscais t = Sold({{0, 10000000}});
  Surcharge(t, *fd, 1);
  EXPECT_EQ(Cents(t.partial[0]), 10000001);
  EXPECT_EQ(Cents(t.surchargeIcms), 1);
  EXPECT_EQ(Cents(t.gross), 10000001);

  // 10,00 over three partials of 10 000,00: the ratio 0,0003 is scaled to
  // 0,0333, so each slot gets 3,33 and only 0,01 is left as residue (an
  // unscaled ratio would give 3,00 each and a residue of 1,00).  Equal partials
  // give the residue to the highest rate.
  auto fd3 = Config({{700, false}, {1800, false}, {1200, false}});
  TotalizadoresFiscais t3 = Sold({{0, 1000000}, {1, 1000000}, {2, 1000000}});
  Surcharge(t3, *fd3, 1000);
  EXPECT_EQ(Partials(t3)[0], 1000333);
  EXPECT_EQ(Partials(t3)[1], 1000334);
  EXPECT_EQ(Partials(t3)[2], 1000333);
  EXPECT_EQ(Cents(t3.surchargeIcms), 1000);
  EXPECT_EQ(SumOfPartials(t3), t3.TotalLiquido());
}

TEST(Apportioning, GivenRateIsUsedInPlaceOfTheComputedRatio) {
  auto fd = Config({{1800, false}, {700, false}});
  TotalizadoresFiscais t = Sold({{0, 1000}, {1, 2000}});
  // 10 % of 30,00 is 3,00: shares 1,00 and 2,00 exactly.
  const Financial amount = Money(300), rate = Financial(1000L);
  t += TFOperand{*fd, amount, rate, true};
  EXPECT_EQ(Cents(t.partial[0]), 1100);
  EXPECT_EQ(Cents(t.partial[1]), 2200);
  EXPECT_EQ(Cents(t.surchargeIcms), 300);

  // A rate that does not match the amount: parts follow the rate, the
  // residue makes up the difference on the largest slot.
  TotalizadoresFiscais u = Sold({{0, 1000}, {1, 2000}});
  const Financial amount2 = Money(600), rate2 = Financial(1000L);
  u += TFOperand{*fd, amount2, rate2, true};
  EXPECT_EQ(Cents(u.partial[0]), 1100);
  EXPECT_EQ(Cents(u.partial[1]), 2500);
  EXPECT_EQ(SumOfPartials(u), u.TotalLiquido());
}

struct ResidueCase {
  const char* name;
  std::vector<Rate> rates;
  std::vector<std::pair<unsigned, long long>> sold;
  bool surcharge;
  long long cents;
  unsigned expectedSlot;  // the slot that ends 0,01 off the others
  long long expectedValue;
};

TEST(Apportioning, ResidueSlotTieRules) {
  const ResidueCase cases[] = {
      {"higher rate wins, later", {{700, false}, {1800, false}}, {{0, 1000}, {1, 1000}}, false, 1,
       1, 999},
      {"higher rate wins, earlier", {{1800, false}, {700, false}}, {{0, 1000}, {1, 1000}}, false, 1,
       0, 999},
      {"ICMS over ISS at equal rate, ISS first", {{1200, true}, {1200, false}},
       {{0, 1000}, {1, 1000}}, false, 1, 1, 999},
      {"ICMS over ISS at equal rate, ICMS first", {{1200, false}, {1200, true}},
       {{0, 1000}, {1, 1000}}, false, 1, 0, 999},
      {"later of two equal ICMS slots", {{1200, false}, {1200, false}}, {{0, 1000}, {1, 1000}},
       false, 1, 1, 999},
      {"taxed slot beats an equal non-taxed one", {{1200, false}}, {{16, 1000}, {0, 1000}}, false, 1,
       0, 999},
      {"non-taxed slot wins when strictly larger", {{1200, false}}, {{16, 2000}, {0, 1000}}, false,
       1, 16, 1999},
      {"non-taxed order puts F before N", {{1200, false}}, {{18, 1000}, {16, 1000}}, false, 1, 16,
       999},
      {"non-taxed order puts SF before N", {{1200, false}}, {{18, 1000}, {19, 1000}}, false, 1, 19,
       999},
      {"surcharge residue to the larger slot", {{1200, false}, {700, false}},
       {{0, 1000}, {1, 1000}, {21, 1001}}, true, 1, 21, 1002},
  };
  for (const ResidueCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto fd = Config(c.rates);
    TotalizadoresFiscais t = Sold(c.sold);
    const std::vector<long long> before = Partials(t);
    if (c.surcharge)
      Surcharge(t, *fd, c.cents);
    else
      Discount(t, *fd, c.cents);
    const std::vector<long long> after = Partials(t);
    for (unsigned s = 0; s < kTaxSlots; ++s) {
      if (s == c.expectedSlot)
        EXPECT_EQ(after[s], c.expectedValue) << "slot " << s;
      else
        EXPECT_EQ(after[s], before[s]) << "slot " << s;
    }
    EXPECT_EQ(SumOfPartials(t), t.TotalLiquido());
  }
}

TEST(Apportioning, BlockedIssDiscountLeavesServiceSlotsAlone) {
  // 0: ICMS 18 % 100,00; 1: ISS 5 % 50,00; SF 30,00; F 20,00.  The base is the
  // 120,00 of ICMS, so 12,00 is a ratio of 0,1000.
  auto fd = Config({{1800, false}, {500, true}}, true);
  for (bool rateGiven : {false, true}) {
    SCOPED_TRACE(rateGiven ? "with a rate" : "without a rate");
    TotalizadoresFiscais t = Sold({{0, 10000}, {1, 5000}, {kSlotSF, 3000}, {kSlotF, 2000}});
    // A given rate is ignored while ISS partials exist.
    const Financial amount = Money(1200), rate = Financial(5000L);
    t -= TFOperand{*fd, amount, rate, rateGiven};
    EXPECT_EQ(Cents(t.partial[0]), 9000);
    EXPECT_EQ(Cents(t.partial[1]), 5000);
    EXPECT_EQ(Cents(t.partial[kSlotSF]), 3000);
    EXPECT_EQ(Cents(t.partial[kSlotF]), 1800);
    EXPECT_EQ(Cents(t.discountIcms), 1200);
    EXPECT_EQ(Cents(t.discountIss), 0);
    EXPECT_EQ(SumOfPartials(t), t.TotalLiquido());
  }

  // The residue of a blocked discount never lands on an ISS slot, even a
  // larger one.
  TotalizadoresFiscais t = Sold({{0, 3000}, {1, 1000}, {kSlotSN, 9000}});
  Discount(t, *fd, 1);
  EXPECT_EQ(Cents(t.partial[0]), 2999);
  EXPECT_EQ(Cents(t.partial[1]), 1000);
  EXPECT_EQ(Cents(t.partial[kSlotSN]), 9000);
}

TEST(Apportioning, IssSlotsCollectTheirOwnAdjustments) {
  auto fd = Config({{1800, false}, {500, true}});
  TotalizadoresFiscais t = Sold({{0, 1000}, {1, 1000}, {kSlotSI, 2000}});
  Surcharge(t, *fd, 400);
  EXPECT_EQ(Cents(t.surchargeIcms), 100);
  EXPECT_EQ(Cents(t.surchargeIss), 300);
  Discount(t, *fd, 440);
  EXPECT_EQ(Cents(t.discountIcms), 110);
  EXPECT_EQ(Cents(t.discountIss), 330);
  EXPECT_EQ(SumOfPartials(t), t.TotalLiquido());
}

TEST(Apportioning, DiscountOnEmptyTotalsChangesNothing) {
  auto fd = Config({{1800, false}});
  TotalizadoresFiscais t{};
  const TotalizadoresFiscais before = t;
  Discount(t, *fd, 500);
  EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
}

TEST(Apportioning, NegativeResidueEmptiesSmallerSlotsInTurn) {
  auto fd = Config({{1800, false}, {700, false}});
  TotalizadoresFiscais t = Sold({{0, 300}, {1, 400}});
  Financial residue = -Money(500);
  const Financial amount = Money(500), rate;
  t.RateiaResiduos(TFOperand{*fd, amount, rate, false}, residue, false);
  EXPECT_EQ(Cents(t.partial[1]), 0);
  EXPECT_EQ(Cents(t.partial[0]), 200);
  EXPECT_EQ(Cents(t.discountIcms), 500);
  EXPECT_FALSE(residue());
}

TEST(Apportioning, PartialsAlwaysAddUpToTheNetTotal) {
  std::mt19937 gen(2024);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(gen() % n); };
  for (int round = 0; round < 300; ++round) {
    std::vector<Rate> rates;
    const unsigned count = 1 + pick(16);
    for (unsigned i = 0; i < count; ++i) rates.push_back({100 + pick(2500), pick(3) == 0});
    auto fd = Config(rates, pick(2) == 0);
    TotalizadoresFiscais t{};
    for (int op = 0; op < 40; ++op) {
      const unsigned kind = pick(4);
      if (kind <= 1) {
        const unsigned slot = pick(2) ? pick(count) : kSlotF + pick(6);
        const Financial v = Money(1 + pick(pick(2) ? 100 : 10000000));
        t.partial[slot] += v;
        t.gross += v;
      } else {
        const bool surcharge = kind == 2;
        const bool blocked = fd->issDiscountBlocked && !surcharge;
        const Financial base = blocked ? t.TotalLiquido() - t.TotalISSLiquido(*fd) : t.TotalLiquido();
        if (base <= Money(1)) continue;
        const bool rateGiven = pick(2) == 0;
        Financial rate, amount;
        if (rateGiven) {
          rate = Financial(static_cast<long>(1 + pick(9999)));
          amount = base * rate;
          if (!amount) continue;
        } else {
          amount = Money(1 + pick(static_cast<unsigned>(Cents(base) - 1)));
        }
        const Financial grossBefore = t.gross;
        if (surcharge)
          t += TFOperand{*fd, amount, rate, rateGiven};
        else
          t -= TFOperand{*fd, amount, rate, rateGiven};
        if (surcharge) {
          EXPECT_EQ(t.gross, grossBefore + amount);
        }
        if (blocked) {
          EXPECT_FALSE(t.discountIss());
        }
      }
      ASSERT_EQ(SumOfPartials(t), t.TotalLiquido()) << "round " << round << " op " << op;
      for (unsigned s = 0; s < kTaxSlots; ++s) ASSERT_TRUE(t.partial[s].Signal());
    }
  }
}

TEST(Totalizers, AddAndSubtractLeaveCancellationsAlone) {
  auto fd = Config({{1800, false}});
  TotalizadoresFiscais day = Sold({{0, 500}});
  day.cancelIcms = Money(7);
  TotalizadoresFiscais doc = Sold({{0, 1000}, {kSlotI, 200}});
  Discount(doc, *fd, 100);
  doc.cancelIss = Money(3);
  day += doc;
  EXPECT_EQ(Cents(day.gross), 1700);
  EXPECT_EQ(day.partial[kSlotI], doc.partial[kSlotI]);
  EXPECT_EQ(Cents(day.discountIcms), 100);
  EXPECT_EQ(Cents(day.cancelIcms), 7);
  EXPECT_EQ(Cents(day.cancelIss), 0);
  day -= doc;
  EXPECT_EQ(Cents(day.gross), 500);
  EXPECT_EQ(Cents(day.partial[0]), 500);
  EXPECT_EQ(Cents(day.partial[kSlotI]), 0);
  EXPECT_FALSE(day.discountIcms());

  TotalizadoresFiscais t = Sold({{0, 1000}, {1, 300}, {kSlotSF, 200}, {kSlotF, 50}});
  t.discountIss = Money(25);
  auto iss = Config({{1800, false}, {500, true}});
  EXPECT_EQ(Cents(t.TotalISSLiquido(*iss)), 500);
  EXPECT_EQ(Cents(t.TotalLiquido()), 1525);
}

// --- non-fiscal apportioning -----------------------------------------------------------------

TEST(NonFiscalApportioning, ResidueGoesToTheLaterOfEqualTotals) {
  TotalizadoresNF t{};
  t.total[0] = t.total[3] = t.total[7] = Money(1000);
  const Financial amount = Money(1000);
  t -= TNFOperand{amount};
  EXPECT_EQ(Cents(t.total[0]), 667);
  EXPECT_EQ(Cents(t.total[3]), 667);
  EXPECT_EQ(Cents(t.total[7]), 666);
  EXPECT_EQ(Cents(t.discountNf), 1000);
  EXPECT_EQ(Cents(t.TotalLiquido()), 2000);

  TotalizadoresNF u{};
  u.total[2] = Money(10000000);
  u.total[5] = Money(5000000);
  const Financial small = Money(1);
  u += TNFOperand{small};
  EXPECT_EQ(Cents(u.total[2]), 10000001);
  EXPECT_EQ(Cents(u.total[5]), 5000000);
  EXPECT_EQ(Cents(u.surchargeNf), 1);
  EXPECT_EQ(Cents(u.TotalLiquido()), 15000001);
}

TEST(NonFiscalApportioning, EmptyTotalsTakeNothing) {
  TotalizadoresNF t{};
  const TotalizadoresNF before = t;
  const Financial amount = Money(300);
  t -= TNFOperand{amount};
  t += TNFOperand{amount};
  EXPECT_EQ(std::memcmp(&t, &before, sizeof t), 0);
}

TEST(NonFiscalApportioning, AddAndSubtractSkipTheReceiptTotal) {
  TotalizadoresNF a{}, b{};
  b.total[27] = Money(10);
  b.withdrawals = Money(20);
  b.supplies = Money(30);
  b.cancelNf = Money(40);
  b.discountNf = Money(50);
  b.surchargeNf = Money(60);
  b.receiptTotal = Money(70);
  a += b;
  EXPECT_EQ(Cents(a.total[27]), 10);
  EXPECT_EQ(Cents(a.cancelNf), 40);
  EXPECT_EQ(Cents(a.surchargeNf), 60);
  EXPECT_FALSE(a.receiptTotal());
  EXPECT_EQ(Cents(a.TotalLiquido()), 60);
  a -= b;
  a.receiptTotal = Financial();
  const TotalizadoresNF zero{};
  EXPECT_EQ(std::memcmp(&a, &zero, sizeof a), 0);
}

// --- item cancellation queue ---------------------------------------------------------------

TEST(ItemQueue, HoldsTheLastThreeHundredItems) {
  auto q = std::make_unique<FilaParaCancelamentoTotalDeItem>();
  q->Init();
  for (unsigned i = 1; i <= 650; ++i)
    q->Insert(static_cast<unsigned char>(i % 22), Money(i), Money(i % 7), Money(i % 5));
  EXPECT_EQ(q->next, 50);
  EXPECT_EQ(q->oldest, 51);

  struct Lookup {
    unsigned item, position;
  } const lookups[] = {{351, 50}, {650, 49}, {500, 199}, {600, 299}, {601, 0}};
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.item);
    unsigned char slot = 0;
    Financial value, discount, surcharge;
    EXPECT_EQ(q->Search(650, l.item, slot, value, discount, surcharge), l.position);
    EXPECT_EQ(slot, l.item % 22);
    EXPECT_EQ(Cents(value), l.item);
    EXPECT_EQ(Cents(discount), l.item % 7);
    EXPECT_EQ(Cents(surcharge), l.item % 5);
    EXPECT_TRUE(q->Check(650, l.item));
  }

  unsigned char slot = 0;
  Financial value, discount, surcharge;
  const unsigned pos = q->Search(650, 400, slot, value, discount, surcharge);
  q->Clear(pos);
  EXPECT_FALSE(q->Check(650, 400));
  EXPECT_TRUE(q->Check(650, 401));
  q->Search(650, 400, slot, value, discount, surcharge);
  EXPECT_EQ(slot, FilaParaCancelamentoTotalDeItem::kCancelled);
}

TEST(ItemQueue, AdjustmentReplacesValueAndOneOfTheAdjustments) {
  FilaParaCancelamentoTotalDeItem q{};
  q.Insert(2, Money(1000), Money(100), Money(50));
  q.Insert(3, Money(2000), Money(0), Money(0));
  q.InsertAD(0, 'A', Money(1200), Money(250));
  q.InsertAD(1, 'D', Money(1800), Money(200));
  unsigned char slot;
  Financial v, d, s;
  q.Search(2, 1, slot, v, d, s);
  EXPECT_EQ(Cents(v), 1200);
  EXPECT_EQ(Cents(d), 100);
  EXPECT_EQ(Cents(s), 250);
  q.Search(2, 2, slot, v, d, s);
  EXPECT_EQ(Cents(v), 1800);
  EXPECT_EQ(Cents(d), 200);
  EXPECT_EQ(Cents(s), 0);
  // Item number 0 is taken as item 1.
  EXPECT_EQ(q.Search(2, 0, slot, v, d, s), 0u);
  EXPECT_EQ(slot, 2);
}

TEST(ItemQueue, DamagedIndexStaysInsideTheQueue) {
  FilaParaCancelamentoTotalDeItem q{};
  q.next = 0xFFFF;
  q.Insert(1, Money(5), Money(0), Money(0));
  EXPECT_EQ(q.entries[0xFFFF % 300].slot, 1);
  EXPECT_LT(q.next, 300);
  q.Clear(300);     // ignored
  q.InsertAD(5000, 'A', Money(1), Money(1));  // ignored
  EXPECT_EQ(q.next, (0xFFFF % 300 + 1) % 300);
}

// --- payments open to linked receipts ---------------------------------------------------------

FpUsed Payment(unsigned uses, unsigned method, std::uint32_t coo, long long cents) {
  FpUsed p{};
  p.uses = static_cast<std::uint8_t>(uses);
  p.method = static_cast<std::uint8_t>(method);
  p.coo = coo;
  p.amount = Money(cents);
  p.referenceAmount = Money(cents * 2);
  return p;
}

TEST(LinkedPayments, RingKeepsNinetyNineEntries) {
  auto ring = std::make_unique<CNFVinculado>();
  *ring = CNFVinculado{};
  for (std::uint32_t coo = 1; coo <= 150; ++coo) {
    FpUsed p = Payment(2, 1, coo, 100);
    ring->Insere(p);
    EXPECT_EQ(p.initialUses, 2);
  }
  EXPECT_EQ(ring->next, 50);
  EXPECT_EQ(ring->oldest, 51);
  FpUsed gone = Payment(0, 1, 51, 100);
  EXPECT_EQ(ring->Search(gone), -1);  // its slot, at `next`, has left the ring
  FpUsed first = Payment(0, 1, 52, 100);
  EXPECT_EQ(ring->Search(first), 51);
  FpUsed last = Payment(0, 1, 150, 100);
  EXPECT_EQ(ring->Search(last), 49);
  EXPECT_EQ(last.uses, 2);
  EXPECT_EQ(Cents(last.referenceAmount), 200);
}

TEST(LinkedPayments, SearchMatchesCooMethodAndAmountWithUsesLeft) {
  CNFVinculado ring{};
  FpUsed a = Payment(0, 1, 10, 500), b = Payment(1, 1, 10, 500), c = Payment(3, 2, 10, 500);
  ring.Insere(a);
  ring.Insere(b);
  ring.Insere(c);
  FpUsed key = Payment(0, 1, 10, 500);
  EXPECT_EQ(ring.Search(key), 1);  // entry 0 has no uses left
  EXPECT_EQ(key.uses, 1);
  FpUsed otherAmount = Payment(0, 1, 10, 501);
  EXPECT_EQ(ring.Search(otherAmount), -1);
  FpUsed otherCoo = Payment(0, 1, 11, 500);
  EXPECT_EQ(ring.Search(otherCoo), -1);

  LeU16 pending = 4;
  ring.Clear(1, pending);
  EXPECT_EQ(ring.entries[1].uses, 0);
  EXPECT_EQ(pending, 3);
  ring.Clear(1, pending);  // no uses left: nothing changes
  EXPECT_EQ(pending, 3);
  ring.Clear(-1, pending);
  ring.Clear(100, pending);
  EXPECT_EQ(pending, 3);
  FpUsed again = Payment(0, 1, 10, 500);
  EXPECT_EQ(ring.Search(again), -1);  // never an entry whose uses is 0

  ring.CancelFP(Payment(0, 2, 10, 0));
  EXPECT_EQ(ring.entries[2].uses, 0);
}

TEST(LinkedPayments, ClearByCooCountsOnlyLinkableMethods) {
  auto fd = std::make_unique<FiscalState>();
  fd->paymentMethods[1].linkable = 1;
  fd->paymentMethods[2].linkable = 0;
  CNFVinculado ring{};
  FpUsed p1 = Payment(3, 1, 20, 100), p2 = Payment(2, 2, 20, 100), p3 = Payment(4, 1, 21, 100);
  ring.Insere(p1);
  ring.Insere(p2);
  ring.Insere(p3);
  LeU16 pending = 10;
  ring.Clear(20, pending, *fd);
  EXPECT_EQ(pending, 7);
  EXPECT_EQ(ring.entries[0].uses, 0);
  EXPECT_EQ(ring.entries[1].uses, 0);
  EXPECT_EQ(ring.entries[2].uses, 4);
}

TEST(LinkedPayments, IndicesOutOfRangeRestartTheRing) {
  CNFVinculado ring{};
  ring.oldest = 7;
  ring.next = 100;
  FpUsed p = Payment(1, 0, 5, 100);
  ring.Insere(p);
  EXPECT_EQ(ring.oldest, 0);
  EXPECT_EQ(ring.next, 1);
  EXPECT_EQ(ring.entries[0].coo, 5u);
  ring.next = 250;
  FpUsed key = Payment(0, 0, 5, 100);
  EXPECT_EQ(ring.Search(key), -1);  // restarted empty
  EXPECT_EQ(ring.next, 0);
}

// --- payment method table ----------------------------------------------------------------------

TEST(PaymentMethods, InsertFindsOrFillsTheFirstFreeEntry) {
  auto fd = std::make_unique<FiscalState>();
  fd->Clear();  // entry 0 is "Dinheiro"
  const std::string cartao = "Cartao          ", cheque = "Cheque          ";
  EXPECT_EQ(fd->FPInsert(cartao.c_str(), '1'), 1);
  EXPECT_EQ(fd->paymentMethods[1].linkable, 1);
  EXPECT_EQ(fd->FPInsert(cheque.c_str(), '0'), 2);
  EXPECT_EQ(fd->paymentMethods[2].linkable, 0);
  EXPECT_EQ(fd->FPInsert(cartao.c_str(), '0'), 1);  // existing: flag unchanged
  EXPECT_EQ(fd->paymentMethods[1].linkable, 1);
  EXPECT_EQ(fd->FPCheck(cheque.c_str()), 2);
  EXPECT_EQ(fd->FPCheck("Dinheiro        "), 0);
  EXPECT_EQ(fd->FPCheck("Vale            "), -1);
  EXPECT_FALSE(fd->FPFull());

  // The scan stops at the first free entry.
  std::memcpy(fd->paymentMethods[5].name, "Vale            ", 16);
  EXPECT_EQ(fd->FPCheck("Vale            "), -1);
  fd->paymentMethods[5] = PaymentMethod{};

  for (int i = 3; i < 20; ++i) {
    const std::string name = "Metodo " + std::to_string(100 + i) + "      ";
    EXPECT_EQ(fd->FPInsert(name.c_str(), '0'), i) << name;
  }
  EXPECT_TRUE(fd->FPFull());
  EXPECT_EQ(fd->FPInsert("Outro           ", '1'), -1);
}

// --- reprint buffers and validation ---------------------------------------------------------------

TEST(LinkedReprint, TextAreaTakesWhatFitsAndReportsTheRest) {
  auto d = std::make_unique<DadosParaReimpressaoDoVinculado>();
  *d = DadosParaReimpressaoDoVinculado{};
  DadosParaReimpressaoDoVinculado::sizeTextIns() = 0;
  const std::string chunk(400, 'x');
  EXPECT_EQ(d->InsereTexto(chunk.c_str(), 400), 0u);
  EXPECT_EQ(d->InsereTexto(chunk.c_str(), 400), 0u);
  EXPECT_EQ(d->InsereTexto(chunk.c_str(), 400), 179u);
  EXPECT_EQ(DadosParaReimpressaoDoVinculado::sizeTextIns(), 1021u);
  EXPECT_EQ(d->InsereTexto("y", 1), 1u);
  EXPECT_EQ(d->reserved, 0);  // nothing past the text area

  auto plus = std::make_unique<DadosParaReimpressaoDoVinculadoPlus>();
  *plus = DadosParaReimpressaoDoVinculadoPlus{};
  DadosParaReimpressaoDoVinculadoPlus::sizeTextInsPlus() = 0;
  EXPECT_FALSE(plus->CheckCRC());
  const std::string big(2000, 'z');
  EXPECT_EQ(plus->InsereTexto(big.c_str(), 2000), 0u);
  EXPECT_TRUE(plus->CheckCRC());
  EXPECT_EQ(plus->SizeFree(), 44u);
  EXPECT_EQ(plus->InsereTexto(big.c_str(), 100), 56u);
  EXPECT_EQ(plus->SizeFree(), 0u);
  EXPECT_TRUE(plus->CheckCRC());
  plus->text[10] = 'q';
  EXPECT_FALSE(plus->CheckCRC());
}

TEST(LinkedReprint, OldTextInsertionAppendsWholeTerminatedTexts) {
  DadosParaReimpressaoDoVinculado d{};
  DadosParaReimpressaoDoVinculado::sizeTextIns() = 0;
  d.InsereTextoAntigo("abc\0def", 7);
  d.InsereTextoAntigo("ghijk", 3);
  EXPECT_STREQ(d.text, "abcghi");
  const std::string big(1015, 'w');
  d.InsereTextoAntigo(big.c_str(), 1015);  // 6 + 1015 > 1020: not stored
  EXPECT_STREQ(d.text, "abcghi");
  d.InsereTextoAntigo(big.c_str(), 1014);  // exactly 1020 and a NUL
  EXPECT_EQ(DadosParaReimpressaoDoVinculado::sizeTextIns(), 1020u);
  EXPECT_EQ(d.text[1020], 0);
  DadosParaReimpressaoDoVinculado::sizeTextIns() = 0;
}

TEST(LinkedReprint, PreviousInstalmentMatchesTheStoredPayment) {
  DadosParaReimpressaoDoVinculado d{};
  // The header is the opening command's buffer, with the payment from byte 2.
  std::uint8_t buffer[175] = {0x1B, 179};
  FpUsed p = Payment(2, 3, 1234, 5000);
  std::memcpy(buffer + 2, &p, sizeof p);
  std::memcpy(static_cast<void*>(&d), buffer, sizeof buffer);
  EXPECT_EQ(d.payment.method, 3);
  EXPECT_TRUE(d.DRVEhDaParcelaAnterior(p));
  FpUsed q = p;
  q.uses = 9;  // uses are not compared
  EXPECT_TRUE(d.DRVEhDaParcelaAnterior(q));
  const FpUsed differ[] = {Payment(2, 4, 1234, 5000), Payment(2, 3, 1235, 5000),
                           Payment(2, 3, 1234, 5001)};
  for (const FpUsed& x : differ) EXPECT_FALSE(d.DRVEhDaParcelaAnterior(x));
  q.referenceAmount = Money(1);
  EXPECT_FALSE(d.DRVEhDaParcelaAnterior(q));
}

TEST(Validation, RefreshedCooIsValidForFiveAttempts) {
  ValidationControl v{};
  EXPECT_FALSE(v.Check(0));  // nothing stored
  v.Refresh(77, Money(100));
  EXPECT_TRUE(v.Check(77));
  EXPECT_FALSE(v.Check(78));
  v.attempts = 4;
  EXPECT_TRUE(v.Check(77));
  v.attempts = 5;
  EXPECT_FALSE(v.Check(77));
  v.Refresh(78, Money(5));
  EXPECT_EQ(v.attempts, 0);
  EXPECT_EQ(Cents(v.value), 5);
  v.Refresh(0, Money(5));
  EXPECT_FALSE(v.Check(0));
}

}  // namespace
}  // namespace teskmfd
