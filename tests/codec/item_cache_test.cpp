#include "journal/item_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/money.h"

namespace teskmfd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Cached(const CHashTable& t, unsigned index) {
  const std::uint8_t* p = nullptr;
  unsigned len = 0;
  if (!t.ItemGet(index, p, len)) return {};
  return Bytes(p, p + len);
}

// A distinct stream of `len` bytes numbered `n`.
Bytes Numbered(unsigned n, unsigned len) {
  Bytes s(len, static_cast<std::uint8_t>('a' + n % 26));
  s[0] = static_cast<std::uint8_t>(n);
  s[1] = static_cast<std::uint8_t>(n >> 8);
  return s;
}

unsigned Insert(CHashTable& t, const Bytes& s) {
  unsigned index = 12345;
  EXPECT_FALSE(t.ItemCheckAndInsert(s.data(), static_cast<unsigned>(s.size()), index));
  return index;
}

bool Finds(const CHashTable& t, const Bytes& s, unsigned& index) {
  CHashTable probe = t;  // a miss would insert; keep the table as it is
  return probe.ItemCheckAndInsert(s.data(), static_cast<unsigned>(s.size()), index);
}

TEST(ItemCacheTest, FirstItemTakesSlotZeroAndIsFoundAgain) {
  CHashTable t;
  const Bytes item = {'7', '8', '9', 0, 'A', 'R', 'R', 'O', 'Z', 0, 0x21, 0x64};
  EXPECT_EQ(Insert(t, item), 0u);
  unsigned index = 99;
  EXPECT_TRUE(t.ItemCheckAndInsert(item.data(), static_cast<unsigned>(item.size()), index));
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(Cached(t, 0), item);
  EXPECT_EQ(t.NextIndex(), 1u);  // a hit changes nothing
}

TEST(ItemCacheTest, StreamsWithTheSameSumShareABucket) {
  CHashTable t;
  const Bytes a = {'A', 'B', 0, 'X', 0, 1, 5};
  const Bytes b = {'B', 'A', 0, 'X', 0, 1, 5};
  const Bytes c = {'A', 'A', 0, 'Y', 0, 1, 5};  // same sum again
  ASSERT_EQ(CHashTable::HashKey(a.data(), 7), CHashTable::HashKey(b.data(), 7));
  ASSERT_EQ(CHashTable::HashKey(a.data(), 7), CHashTable::HashKey(c.data(), 7));
  EXPECT_EQ(Insert(t, a), 0u);
  EXPECT_EQ(Insert(t, b), 1u);
  EXPECT_EQ(Insert(t, c), 2u);
  unsigned i = 99;
  EXPECT_TRUE(Finds(t, a, i));
  EXPECT_EQ(i, 0u);
  EXPECT_TRUE(Finds(t, b, i));
  EXPECT_EQ(i, 1u);
  EXPECT_TRUE(Finds(t, c, i));
  EXPECT_EQ(i, 2u);
  // Dropping the chain's head keeps the rest reachable.
  t.ExcludeItem(0);
  EXPECT_FALSE(Finds(t, a, i));
  EXPECT_TRUE(Finds(t, b, i));
  EXPECT_EQ(i, 1u);
  EXPECT_TRUE(Finds(t, c, i));
  EXPECT_EQ(i, 2u);
}

TEST(ItemCacheTest, FullStoreWrapsToSlotZeroEvictingOldestFirst) {
  // Streams of 100 bytes take 102 with their link: 150 fill 15300 bytes.
  CHashTable t;
  std::vector<Bytes> streams;
  for (unsigned n = 0; n < 302; ++n) streams.push_back(Numbered(n, 100));

  struct Row {
    unsigned insertion;   // 1-based
    unsigned slot;        // where it goes
    unsigned start;       // its position in the store
    unsigned firstAlive;  // oldest stream still cached afterwards (0-based)
  };
  const Row rows[] = {
      {1, 0, 0, 0},          {150, 149, 149 * 102, 0}, {151, 0, 0, 1},
      {152, 1, 102, 2},      {200, 49, 49 * 102, 50},  {300, 149, 149 * 102, 150},
      {301, 0, 0, 151},      {302, 1, 102, 152},
  };
  unsigned inserted = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.insertion);
    while (inserted + 1 < row.insertion) Insert(t, streams[inserted++]);
    EXPECT_EQ(Insert(t, streams[inserted]), row.slot);
    EXPECT_EQ(t.SlotStart(row.slot), row.start);
    ++inserted;
    for (unsigned n = 0; n < inserted; ++n) {
      unsigned index = 0;
      const bool alive = Finds(t, streams[n], index);
      ASSERT_EQ(alive, n >= row.firstAlive) << n;
      if (alive) {
        ASSERT_EQ(index, n % 150) << n;
      }
    }
  }
}

TEST(ItemCacheTest, SlotNumbersWrapAfter512) {
  CHashTable t;
  for (unsigned n = 0; n < 512; ++n) ASSERT_EQ(Insert(t, Numbered(n, 10)), n);
  EXPECT_EQ(t.NextIndex(), 0u);
  EXPECT_EQ(t.HighestIndex(), 511u);
  // The next stream goes to the start of the store as slot 0; being 30
  // bytes (32 with its link) it also covers slots 1 and 2 (12 bytes each).
  EXPECT_EQ(Insert(t, Numbered(1000, 30)), 0u);
  EXPECT_EQ(t.SlotStart(0), 0u);
  for (unsigned s : {1u, 2u}) EXPECT_TRUE(t.SlotEmpty(s)) << s;
  EXPECT_EQ(t.SlotStart(3), 36u);
  unsigned index = 0;
  EXPECT_FALSE(Finds(t, Numbered(0, 10), index));
  EXPECT_FALSE(Finds(t, Numbered(2, 10), index));
  EXPECT_TRUE(Finds(t, Numbered(3, 10), index));
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(t.NextIndex(), 1u);
  // The next one takes slot 1, where nothing is left to evict.
  EXPECT_EQ(Insert(t, Numbered(1001, 2)), 1u);
  EXPECT_EQ(t.SlotStart(1), 32u);
  EXPECT_TRUE(Finds(t, Numbered(3, 10), index));

  // A stream that covers every slot after its own leaves it the highest.
  EXPECT_EQ(Insert(t, Numbered(1002, 15000)), 2u);
  EXPECT_EQ(t.HighestIndex(), 2u);
  for (unsigned s = 3; s < 512; ++s) ASSERT_TRUE(t.SlotEmpty(s)) << s;
  EXPECT_TRUE(Finds(t, Numbered(1000, 30), index));
  EXPECT_EQ(index, 0u);
}

TEST(ItemCacheTest, RefusesWhatItCannotHold) {
  CHashTable t;
  const std::uint8_t* p = nullptr;
  unsigned len = 0;
  for (unsigned index : {0u, 511u, 512u, 16383u}) EXPECT_FALSE(t.ItemGet(index, p, len)) << index;
  Bytes huge(15359, 1);
  unsigned index = 0;
  EXPECT_FALSE(t.ItemInsert(huge.data(), 15359, index));
  EXPECT_FALSE(t.ItemCheckAndInsert(huge.data(), 15359, index));
  EXPECT_EQ(index, CHashTable::kNone);
  // The largest stream that fits fills the whole store, then is evicted by
  // the next one.
  huge.pop_back();
  EXPECT_EQ(Insert(t, huge), 0u);
  EXPECT_EQ(Insert(t, Numbered(1, 5)), 0u);
  EXPECT_FALSE(Finds(t, huge, index));
}

// Encoder and decoder caches fed the same sales: every cached index the
// decoder meets names the item the encoder meant.
TEST(ItemCacheTest, EncoderAndDecoderStayInStepThroughWrapArounds) {
  std::mt19937 rng(2024);
  std::vector<Bytes> pool;
  for (unsigned n = 0; n < 900; ++n) {
    Bytes s(4 + rng() % 250);
    for (auto& b : s) b = static_cast<std::uint8_t>(rng());
    pool.push_back(s);
    // Rearranged copies have the same byte sum: long chains.
    if (n % 3 == 0) {
      std::shuffle(s.begin(), s.end(), rng);
      pool.push_back(s);
    }
  }
  struct Record {
    bool cached;
    unsigned index;
    const Bytes* item;
  };
  std::vector<Record> journal;
  CHashTable enc;
  unsigned hits = 0;
  for (int k = 0; k < 20000; ++k) {
    // Recent items sell again often, old ones now and then.
    const std::size_t pick = rng() % 2 ? rng() % 40 : rng() % pool.size();
    const Bytes& item = pool[(k / 7 + pick) % pool.size()];
    unsigned index = 0;
    const bool cached = enc.ItemCheckAndInsert(item.data(), static_cast<unsigned>(item.size()), index);
    hits += cached;
    journal.push_back({cached, index, &item});
    if (k % 500 == 0) {
      // Every cached stream is reachable through its chain, under its slot.
      for (unsigned s = 0; s < CHashTable::kSlotCount; ++s) {
        if (enc.SlotEmpty(s)) continue;
        unsigned found = 0;
        ASSERT_TRUE(Finds(enc, Cached(enc, s), found)) << s;
        ASSERT_EQ(found, s);
      }
    }
  }
  ASSERT_GT(hits, 3000u);
  ASSERT_LT(hits, 19000u);

  auto replay = [&](std::size_t missing) {
    CHashTable dec;
    unsigned wrong = 0;
    for (std::size_t k = 0; k < journal.size(); ++k) {
      const Record& r = journal[k];
      if (r.cached) {
        wrong += Cached(dec, r.index) != *r.item;
      } else if (k != missing) {
        unsigned index = 0;
        EXPECT_FALSE(dec.ItemCheckAndInsert(r.item->data(), static_cast<unsigned>(r.item->size()), index));
        wrong += index != r.index;
      }
    }
    return wrong;
  };
  EXPECT_EQ(replay(journal.size()), 0u);
  // A decoder that misses one full item places everything after it one slot
  // off until the caches have turned over.
  std::size_t firstFull = 0;
  while (journal[firstFull + 5000].cached) ++firstFull;
  EXPECT_GT(replay(firstFull + 5000), 0u);
}

// Command layout: code at 2, description at 51, tax slot 252, price 253.
struct Item {
  std::string code, description;
  std::uint8_t taxSlot;
  long long priceRaw;
};

std::vector<std::uint8_t> CommandOf(const Item& item) {
  std::vector<std::uint8_t> cmd(1024, 0);
  std::memcpy(&cmd[2], item.code.data(), item.code.size());
  std::memcpy(&cmd[51], item.description.data(), item.description.size());
  cmd[252] = item.taxSlot;
  const Financial price(item.priceRaw);
  std::memcpy(&cmd[253], price.bytes, 12);
  return cmd;
}

long long PriceOf(const std::vector<std::uint8_t>& cmd) {
  Financial f;
  std::memcpy(f.bytes, &cmd[253], 12);
  long long v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | f.bytes[i];
  return v;
}

TEST(ItemStreamTest, UnitPriceTakesTheFewestBytes) {
  struct Case {
    long long raw;
    Bytes priceBytes;  // after the tax byte
    long long back;
  };
  const Case cases[] = {
      {123450, {0x39, 0x30}, 123450},  // 12,345: 12345 thousandths
      {0, {0x00}, 0},
      {2550, {0xFF}, 2550},
      {2560, {0x00, 0x01}, 2560},
      {655350, {0xFF, 0xFF}, 655350},
      {655360, {0x00, 0x00, 0x01}, 655360},
      {167772150, {0xFF, 0xFF, 0xFF}, 167772150},
      {167772160, {0x00, 0x00, 0x00, 0x01}, 167772160},
      {123456, {0x39, 0x30}, 123450},  // the fourth decimal does not survive
      {(10LL << 32) + 70, {0x07}, 70},  // only the low 32 bits of thousandths
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.raw);
    const auto cmd = CommandOf({"12", "X", 3, tc.raw});
    std::uint8_t stream[CLoggerRegItem::kMaxCommandStream];
    unsigned len = 0;
    CLoggerRegItem::MakeStreamFromCommand(cmd.data(), stream, len);
    Bytes expected = {'1', '2', 0, 'X', 0, static_cast<std::uint8_t>(3 | (tc.priceBytes.size() << 5))};
    expected.insert(expected.end(), tc.priceBytes.begin(), tc.priceBytes.end());
    EXPECT_EQ(Bytes(stream, stream + len), expected);

    std::vector<std::uint8_t> back(1024, 0);
    ASSERT_TRUE(CLoggerRegItem::MakeCommandFromStream(back.data(), stream, len));
    EXPECT_EQ(PriceOf(back), tc.back);
    EXPECT_EQ(back[252], 3);
  }
}

TEST(ItemStreamTest, CommandAndStreamRoundTrip) {
  const Item items[] = {
      {"7891234567895", "ARROZ TIPO 1 5KG", 2, 123400},
      {"", "", 0, 100},
      {std::string(48, '9'), std::string(200, 'D'), 21, 42949672950LL},
      {"ABC-1", "CAFE", 31, 50},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.code);
    const auto cmd = CommandOf(item);
    std::uint8_t stream[CLoggerRegItem::kMaxCommandStream];
    unsigned len = 0;
    CLoggerRegItem::MakeStreamFromCommand(cmd.data(), stream, len);
    EXPECT_LE(len, CLoggerRegItem::kMaxCommandStream);
    std::vector<std::uint8_t> back(1024, 0);
    ASSERT_TRUE(CLoggerRegItem::MakeCommandFromStream(back.data(), stream, len));
    EXPECT_TRUE(std::equal(cmd.begin() + 2, cmd.begin() + 265, back.begin() + 2));
    EXPECT_TRUE(std::all_of(back.begin() + 265, back.end(), [](auto b) { return b == 0; }));
  }
  // The same through command records.
  {
    FiscalCommand sold{}, replayed{};
    const auto bytes = CommandOf(items[0]);
    std::memcpy(sold.buffer, bytes.data(), 1024);
    std::uint8_t stream[CLoggerRegItem::kMaxCommandStream];
    unsigned len = 0;
    CLoggerRegItem::MakeStreamFromCommand(sold, stream, len);
    ASSERT_TRUE(CLoggerRegItem::MakeCommandFromStream(replayed, stream, len));
    EXPECT_EQ(std::memcmp(sold.buffer + 2, replayed.buffer + 2, 263), 0);
  }
  // The tax byte's top bits are replaced by the price byte count.
  auto cmd = CommandOf({"1", "A", 0xE5, 1230});
  std::uint8_t stream[CLoggerRegItem::kMaxCommandStream];
  unsigned len = 0;
  CLoggerRegItem::MakeStreamFromCommand(cmd.data(), stream, len);
  EXPECT_EQ(stream[4], 0x25);
}

TEST(ItemStreamTest, MalformedStreamsLeaveTheCommandAlone) {
  auto make = [](std::initializer_list<Bytes> parts) {
    Bytes s;
    for (const Bytes& p : parts) s.insert(s.end(), p.begin(), p.end());
    return s;
  };
  const Bytes code48(48, '1'), code49(49, '1'), desc200(200, 'd'), desc201(201, 'd');
  struct Case {
    const char* name;
    Bytes stream;
    bool ok;
  };
  const Case cases[] = {
      {"well formed", make({{'1', 0, 'd', 0, 0x20, 5}}), true},
      {"no price bytes", make({{'1', 0, 'd', 0, 0x00}}), true},
      {"longest code and description", make({code48, {0}, desc200, {0, 0x20, 5}}), true},
      {"empty", {}, false},
      {"no NUL", make({{'1', '2', '3'}}), false},
      {"no description NUL", make({{'1', 0, 'd', 'd'}}), false},
      {"no tax byte", make({{'1', 0, 'd', 0}}), false},
      {"price byte missing", make({{'1', 0, 'd', 0, 0x40, 5}}), false},
      {"byte after the price", make({{'1', 0, 'd', 0, 0x20, 5, 6}}), false},
      {"code of 49", make({code49, {0}, {'d', 0, 0x20, 5}}), false},
      {"description of 201", make({{'1', 0}, desc201, {0, 0x20, 5}}), false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::vector<std::uint8_t> cmd(1024, 0);
    cmd[1] = 176;
    const auto before = cmd;
    const bool ok = CLoggerRegItem::MakeCommandFromStream(cmd.data(), tc.stream.data(),
                                                          static_cast<unsigned>(tc.stream.size()));
    EXPECT_EQ(ok, tc.ok);
    if (!ok) {
      EXPECT_EQ(cmd, before);
    }
  }
}

// Field readers that hand out fixed fields, or fail at one of them.
struct FakeFields {
  std::string code, description;
  Bytes taxAndPrice;
  int failAt = -1;  // 0 code, 1 description, 2 tax byte and price
  LoggerStatus failStatus = LoggerStatus::EndOfData;

  LoggerStatus GetCodigo(std::uint8_t* out, unsigned& len) {
    if (failAt == 0) return failStatus;
    std::memcpy(out, code.data(), code.size());
    out[code.size()] = 0;
    len = static_cast<unsigned>(code.size());
    return LoggerStatus::Done;
  }
  LoggerStatus GetDescricao(std::uint8_t* out, unsigned& len) {
    if (failAt == 1) return failStatus;
    std::memcpy(out, description.data(), description.size());
    len = static_cast<unsigned>(description.size());
    return LoggerStatus::Done;
  }
  LoggerStatus GetSTUnitario(std::uint8_t* out, unsigned& len) {
    if (failAt == 2) return failStatus;
    std::memcpy(out, taxAndPrice.data(), taxAndPrice.size());
    len = static_cast<unsigned>(taxAndPrice.size());
    return LoggerStatus::Done;
  }
};

TEST(ItemStreamTest, ReadsTheThreeFieldsIntoAStream) {
  FakeFields fields{"789", "ARROZ", {0x42, 0x39, 0x30}};
  std::uint8_t stream[kItemStreamRoom];
  unsigned len = 0;
  ASSERT_EQ(GetStreamCommand(fields, stream, len), LoggerStatus::Done);
  const Bytes expected = {'7', '8', '9', 0, 'A', 'R', 'R', 'O', 'Z', 0, 0x42, 0x39, 0x30};
  EXPECT_EQ(Bytes(stream, stream + len), expected);

  for (int failAt : {0, 1, 2}) {
    for (LoggerStatus status : {LoggerStatus::EndOfData, LoggerStatus::DefectiveSector,
                                LoggerStatus::PastPackageEnd, LoggerStatus::BadDescription}) {
      FakeFields broken = fields;
      broken.failAt = failAt;
      broken.failStatus = status;
      len = 77;
      EXPECT_EQ(GetStreamCommand(broken, stream, len), LoggerStatus::InvalidRecord)
          << failAt << " " << status;
    }
  }
}

}  // namespace
}  // namespace teskmfd
