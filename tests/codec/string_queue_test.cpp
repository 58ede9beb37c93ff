#include "codec/string_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/bit_mem.h"
#include "codec/lzw.h"
#include "common/journal_status.h"

namespace teskmfd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Size field: 2-bit selector, then 2, 6, 8 or 16 bits.
constexpr unsigned kSizeBits[4] = {2, 6, 8, 16};
unsigned SizeSelector(unsigned v) { return v < 4 ? 0 : v < 64 ? 1 : v < 256 ? 2 : 3; }

// Stand-in for the journal writer's size field.
struct SizeWriter {
  bool StoreSize(BitMem& bits, unsigned value) {
    unsigned char sel = static_cast<unsigned char>(SizeSelector(value));
    unsigned char v[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    return bits.BitIO(&sel, 2, true) && bits.BitIO(v, kSizeBits[sel], true);
  }
};

// Stand-in for the journal's item reader: bits of one item, status 7 past
// its end, and the size field.
struct ItemReader {
  BitMem mem;
  std::uint32_t bits;
  unsigned calls = 0;
  unsigned failAtCall = ~0u;  // give DefectiveSector at this read
  ItemReader(Bytes& data, std::uint32_t count) : bits(count) {
    if (data.empty()) data.push_back(0);  // a cursor over no buffer would allocate one
    mem.Open(static_cast<unsigned>(data.size()), data.data());
  }

  // Past its end the item reads as a package read past its end does.
  LoggerStatus BitIO(std::uint8_t* data, unsigned n) {
    if (calls++ == failAtCall) return LoggerStatus::DefectiveSector;
    if (mem.usedBits + n > bits) return LoggerStatus::PastPackageEnd;
    mem.BitIO(data, n, false);
    return LoggerStatus::Done;
  }
  LoggerStatus GetSize(unsigned& value) {
    value = 0;
    std::uint8_t sel = 0;
    if (const LoggerStatus st = BitIO(&sel, 2); st != LoggerStatus::Done) return st;
    std::uint8_t v[2] = {0, 0};
    if (const LoggerStatus st = BitIO(v, kSizeBits[sel]); st != LoggerStatus::Done) return st;
    value = v[0] | (v[1] << 8u);
    return LoggerStatus::Done;
  }
};

// One coded item as the writer leaves it.
struct Item {
  Bytes bytes;
  std::uint32_t bits = 0;
};

std::string BitString(const Item& item) {
  std::string s;
  for (std::uint32_t i = 0; i < item.bits; ++i) s += (item.bytes[i / 8] >> (i % 8)) & 1 ? '1' : '0';
  return s;
}

// Bits of a value, least significant first.
std::string Field(unsigned value, unsigned width) {
  std::string s;
  for (unsigned i = 0; i < width; ++i) s += (value >> i) & 1 ? '1' : '0';
  return s;
}
std::string Size(unsigned value) {
  const unsigned sel = SizeSelector(value);
  return Field(sel, 2) + Field(value, kSizeBits[sel]);
}
std::string Octets(const Bytes& b) {
  std::string s;
  for (auto x : b) s += Field(x, 8);
  return s;
}

struct Encoder {
  CLZW lzw;
  CStrQueue queues[STR_QUEUE_COUNT];
  SizeWriter writer;

  Item Text(const Bytes& text, STR_QUEUES q) {
    Item item;
    item.bytes.assign(1047, 0);
    BitMem bits;
    bits.Open(1047, item.bytes.data());
    EXPECT_TRUE(StoreString(writer, bits, lzw, queues[q], text.data(), static_cast<unsigned>(text.size())));
    item.bits = bits.usedBits;
    item.bytes.resize((item.bits + 7) / 8);
    return item;
  }
  Item Payment(const Bytes& text) {
    Item item;
    item.bytes.assign(1047, 0);
    BitMem bits;
    bits.Open(1047, item.bytes.data());
    EXPECT_TRUE(StoreLZWString(writer, bits, lzw, text.data(), static_cast<unsigned>(text.size())));
    item.bits = bits.usedBits;
    item.bytes.resize((item.bits + 7) / 8);
    return item;
  }
};

struct Decoder {
  CLZW lzw;
  CStrQueue queues[STR_QUEUE_COUNT];

  // Text of a command (1022 bytes of room from byte 2), into an exact-size
  // buffer so the sanitizer build sees any write past it.
  LoggerStatus Text(Item item, STR_QUEUES q, Bytes& text, unsigned room = 1022) {
    ItemReader reader(item.bytes, item.bits);
    std::vector<std::uint8_t> out(room);
    unsigned len = 0;
    const LoggerStatus st = GetString(reader, lzw, queues[q], out.data(), room, len);
    text.assign(out.begin(), out.begin() + (st == LoggerStatus::Done ? len : 0));
    return st;
  }
  LoggerStatus Payment(Item item, Bytes& text) {
    ItemReader reader(item.bytes, item.bits);
    unsigned bits = 0, rleLen = 0;
    if (const LoggerStatus st = reader.GetSize(bits); st != LoggerStatus::Done) return st;
    if (const LoggerStatus st = reader.GetSize(rleLen); st != LoggerStatus::Done) return st;
    std::vector<std::uint8_t> out(1008);  // from byte 16 of a command
    unsigned len = 0;
    const LoggerStatus st = GetLZWString(reader, lzw, out.data(), 1008, rleLen, bits, len);
    text.assign(out.begin(), out.begin() + (st == LoggerStatus::Done ? len : 0));
    return st;
  }
};

Bytes QueueText(const CStrQueue& q, unsigned i) {
  const std::uint8_t* p = nullptr;
  unsigned len = 0;
  if (!q.Get(i, p, len)) return {};
  return Bytes(p, p + len);
}

TEST(StrQueueTest, InsertDropsOldestUntilTheTextFits) {
  CStrQueue q;
  EXPECT_EQ(q.Insert(Bytes(500, 'a').data(), 500), 0);
  EXPECT_EQ(q.Insert(Bytes(400, 'b').data(), 400), 1);
  EXPECT_EQ(q.Used(), 904u);
  // 300 + 2 more do not fit in 1024: the 500-byte text goes, the others move
  // down one index.
  EXPECT_EQ(q.Insert(Bytes(300, 'c').data(), 300), 1);
  EXPECT_EQ(q.Count(), 2u);
  EXPECT_EQ(q.Used(), 704u);
  EXPECT_EQ(QueueText(q, 0), Bytes(400, 'b'));
  EXPECT_EQ(QueueText(q, 1), Bytes(300, 'c'));
  EXPECT_EQ(QueueText(q, 2), Bytes());

  EXPECT_EQ(q.Insert(Bytes(1023, 'x').data(), 1023), -1);
  EXPECT_EQ(q.Count(), 2u);  // a refused text changes nothing
  // The longest text fills the queue alone.
  EXPECT_EQ(q.Insert(Bytes(1022, 'y').data(), 1022), 0);
  EXPECT_EQ(q.Used(), 1024u);
  EXPECT_EQ(q.Insert(nullptr, 0), 0);
  EXPECT_EQ(q.Count(), 1u);
  EXPECT_EQ(QueueText(q, 0), Bytes());
  q.Remove();
  q.Remove();  // on an empty queue: nothing
  EXPECT_EQ(q.Count(), 0u);
  EXPECT_EQ(q.Used(), 0u);
}

TEST(StrQueueTest, KnownCodings) {
  // Texts in order on one queue, each with the exact bits written.
  const Bytes aToJ = FromString("ABCDEFGHIJ");
  const Bytes aToIk = FromString("ABCDEFGHIK");
  const Bytes abab = FromString("ABABABA");
  struct Step {
    const char* what;
    Bytes text;
    std::string bits;
  };
  const Step steps[] = {
      // New text: its run-length code is itself; the LZW code of "ABABABA"
      // on a fresh dictionary is 45 bits.
      {"first text is new", abab,
       "0" + Size(45) + Size(7) + Octets({0x41, 0x84, 0x0C, 0x2C, 0x08, 0x10}).substr(0, 45)},
      {"same text again", abab, "1" "1" + Size(0)},
      // A to J is new (the LZW dictionary carries over from the first text).
      {"another new text", aToJ, ""},
      {"one letter changed", aToIk, "1" "0" + Size(1) + Size(4) + Octets({0xFE, 0x08, 0x00, 0x01})},
      {"first copy again", aToJ, "1" "1" + Size(1)},
      {"changed copy again", aToIk, "1" "1" + Size(2)},
  };
  Encoder enc;
  Decoder dec;
  unsigned expectedCount = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const Item item = enc.Text(s.text, STR_QUEUE_REL_GER);
    if (!s.bits.empty()) {
      EXPECT_EQ(BitString(item), s.bits);
    } else {
      EXPECT_EQ(BitString(item).substr(0, 1), "0");
    }
    expectedCount += s.bits.substr(0, 2) != "11";
    EXPECT_EQ(enc.queues[STR_QUEUE_REL_GER].Count(), expectedCount);
    Bytes text;
    ASSERT_EQ(dec.Text(item, STR_QUEUE_REL_GER, text), LoggerStatus::Done);
    EXPECT_EQ(text, s.text);
    EXPECT_EQ(dec.queues[STR_QUEUE_REL_GER].Count(), expectedCount);
  }
}

TEST(StrQueueTest, DifferenceIsChosenOnlyWhenShorter) {
  struct Case {
    const char* what;
    std::vector<std::string> earlier;
    std::string text;
    std::string head;  // leading bits of the coded text
  };
  const Case cases[] = {
      // Nothing of the same length: new.
      {"other lengths only", {"ABCDEFGHIJ", "ABC"}, "ABCDEFGHIJK", "0"},
      // Difference with nothing in common codes as long as the text itself
      // (no runs either way): new wins a tie.
      {"tie goes to the new form", {"ABCDEFGHIJ"}, "ACEGIKMOQS", "0"},
      // The closer of two equal-length texts is taken, even if older.
      {"closest entry", {"ABCDEFGHIJ", "XYZWVUTSRA", "QWERTYUIOP"}, "XYZWVUTSRB",
       "10" + Size(1) + Size(4) + Octets({0xFE, 0x08, 0x00, 0x01})},
      // Equally short differences: the oldest is taken.
      {"first of equals", {"QWERTYUIOP", "ABCDEFGHIX", "ABCDEFGHIY"}, "ABCDEFGHIJ",
       "10" + Size(1) + Size(4) + Octets({0xFE, 0x08, 0x00, 0xF2})},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    Encoder enc;
    Decoder dec;
    for (const std::string& e : tc.earlier) {
      Bytes t;
      ASSERT_EQ(dec.Text(enc.Text(FromString(e), STR_QUEUE_USA_CNFV), STR_QUEUE_USA_CNFV, t),
                LoggerStatus::Done);
    }
    const Item item = enc.Text(FromString(tc.text), STR_QUEUE_USA_CNFV);
    EXPECT_EQ(BitString(item).substr(0, tc.head.size()), tc.head);
    Bytes t;
    ASSERT_EQ(dec.Text(item, STR_QUEUE_USA_CNFV, t), LoggerStatus::Done);
    EXPECT_EQ(t, FromString(tc.text));
  }
}

TEST(StrQueueTest, SubtractAndAddWrapModulo256) {
  const std::uint8_t a[] = {0x00, 0x10, 0xFF, 0x80};
  const std::uint8_t b[] = {0x01, 0x10, 0x01, 0x81};
  std::uint8_t d[4], back[4];
  CStrCompression::SubString(d, a, b, 4);
  EXPECT_EQ(Bytes(d, d + 4), (Bytes{0xFF, 0x00, 0xFE, 0xFF}));
  CStrCompression::AddString(back, d, b, 4);
  EXPECT_EQ(Bytes(back, back + 4), Bytes(a, a + 4));
}

// Texts that look like receipt lines: a few layouts with changing numbers.
Bytes RandomLine(std::mt19937& rng) {
  static const char* layouts[] = {"TOTAL R$          %06u,%02u", "ITEM %03u  QTD %u  UN",
                                  "OBRIGADO PELA PREFERENCIA %u", "CARTAO ****%04u PARC %02u",
                                  "%u"};
  char buf[200];
  const unsigned k = rng() % 5;
  std::snprintf(buf, sizeof buf, layouts[k], static_cast<unsigned>(rng() % 10000), static_cast<unsigned>(rng() % 100));
  Bytes t = FromString(buf);
  if (rng() % 6 == 0) t.insert(t.end(), rng() % 600, static_cast<std::uint8_t>(rng() % 3 ? ' ' : 0xFE));
  if (rng() % 10 == 0)
    for (unsigned i = rng() % 300; i > 0; --i) t.push_back(static_cast<std::uint8_t>(rng()));
  if (t.size() > 1021) t.resize(1021);
  return t;
}

struct Logged {
  bool payment;
  STR_QUEUES queue;
  Bytes text;
  Item item;
};

std::vector<Logged> LogSection(unsigned count, unsigned seed, unsigned* forms) {
  std::mt19937 rng(seed);
  Encoder enc;
  std::vector<Logged> log;
  std::vector<Bytes> recent;
  for (unsigned k = 0; k < count; ++k) {
    Logged l;
    l.payment = rng() % 8 == 0;
    l.queue = static_cast<STR_QUEUES>(rng() % 3);
    const unsigned pick = rng() % 4;
    if (pick == 0 && !recent.empty()) {
      l.text = recent[rng() % recent.size()];  // an old line again
    } else if (pick == 1 && !recent.empty()) {
      l.text = recent[rng() % recent.size()];  // an old line, a few bytes changed
      for (unsigned i = rng() % 3 + 1; i > 0 && !l.text.empty(); --i)
        l.text[rng() % l.text.size()] = static_cast<std::uint8_t>(rng());
    } else {
      l.text = RandomLine(rng);
    }
    recent.push_back(l.text);
    if (recent.size() > 30) recent.erase(recent.begin());
    l.item = l.payment ? enc.Payment(l.text) : enc.Text(l.text, l.queue);
    if (forms && !l.payment) {
      const std::string b = BitString(l.item);
      ++forms[b[0] == '0' ? 0 : b[1] == '1' ? 1 : 2];
    }
    log.push_back(l);
  }
  return log;
}

LoggerStatus Replay(Decoder& dec, const Logged& l, Bytes& text) {
  return l.payment ? dec.Payment(l.item, text) : dec.Text(l.item, l.queue, text);
}

TEST(StrQueueTest, LongSectionRoundTripsThroughEvictions) {
  unsigned forms[3] = {0, 0, 0};  // new, identical, difference
  const std::vector<Logged> log = LogSection(6000, 31, forms);
  for (unsigned f : forms) EXPECT_GT(f, 300u);

  Decoder dec;
  unsigned evictions = 0;
  unsigned lastCount[3] = {0, 0, 0};
  for (std::size_t k = 0; k < log.size(); ++k) {
    Bytes text;
    ASSERT_EQ(Replay(dec, log[k], text), LoggerStatus::Done) << k;
    ASSERT_EQ(text, log[k].text) << k;
    const unsigned q = log[k].queue;
    if (!log[k].payment) {
      evictions += dec.queues[q].Count() < lastCount[q];
      lastCount[q] = dec.queues[q].Count();
    }
  }
  EXPECT_GT(evictions, 100u);
}

TEST(StrQueueTest, ADecoderThatMissesOneTextDiverges) {
  const std::vector<Logged> log = LogSection(600, 77, nullptr);
  for (std::size_t missing : {10u, 150u, 400u}) {
    SCOPED_TRACE(missing);
    // Miss a text that changed the models: a new text of a queue.
    std::size_t m = missing;
    while (log[m].payment || BitString(log[m].item)[0] != '0') ++m;
    Decoder dec;
    unsigned wrong = 0;
    for (std::size_t k = 0; k < log.size(); ++k) {
      if (k == m) continue;
      Bytes text;
      const LoggerStatus st = Replay(dec, log[k], text);
      if (st != LoggerStatus::Done || text != log[k].text) {
        ++wrong;
        break;  // a real decoder abandons the section here
      }
    }
    EXPECT_GT(wrong, 0u);
  }
}

TEST(StrQueueTest, EmptyTextRoundTrips) {
  Encoder enc;
  Decoder dec;
  for (int i = 0; i < 2; ++i) {
    const Item item = enc.Text({}, STR_QUEUE_FECHA_CF);
    Bytes text = {1};
    ASSERT_EQ(dec.Text(item, STR_QUEUE_FECHA_CF, text), LoggerStatus::Done);
    EXPECT_TRUE(text.empty());
    // Once as a new text, then as the identical form.
    EXPECT_EQ(BitString(item).substr(0, i == 0 ? 1 : 2), i == 0 ? "0" : "11");
  }
  EXPECT_EQ(dec.queues[STR_QUEUE_FECHA_CF].Count(), 1u);
}

// Builds an item from a bit string.
Item Bits(const std::string& s) {
  Item item;
  item.bits = static_cast<std::uint32_t>(s.size());
  item.bytes.assign((s.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == '1') item.bytes[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  return item;
}

TEST(StrQueueTest, DamagedTextsFail) {
  // A decoder whose queue 0 holds "ABCDEFGHIJ" (index 0).
  auto primed = [] {
    Decoder dec;
    Encoder enc;
    Bytes t;
    EXPECT_EQ(dec.Text(enc.Text(FromString("ABCDEFGHIJ"), STR_QUEUE_REL_GER), STR_QUEUE_REL_GER, t),
              LoggerStatus::Done);
    return dec;
  };
  struct Case {
    const char* what;
    std::string bits;
    LoggerStatus status;
    unsigned room;
  };
  constexpr LoggerStatus kRead = LoggerStatus::Done;
  constexpr LoggerStatus kBadText = LoggerStatus::BadText;
  constexpr LoggerStatus kCut = LoggerStatus::PastPackageEnd;  // the item reader's end
  const Bytes plainAbc = {'A', 'B', 'C'};
  const Case cases[] = {
      {"identical: no such text", "11" + Size(1), kBadText, 1022},
      {"identical: does not fit the room", "11" + Size(0), kBadText, 9},
      {"identical: index 65535", "11" + Size(65535), kBadText, 1022},
      {"difference: no such text", "10" + Size(3) + Size(1) + Octets({0}), kBadText, 1022},
      {"difference: code too long", "10" + Size(0) + Size(2049), kBadText, 1022},
      {"difference: shorter than the text", "10" + Size(0) + Size(3) + Octets({0xFE, 0x07, 0x00}), kBadText, 1022},
      {"difference: longer than the text", "10" + Size(0) + Size(3) + Octets({0xFE, 0x0A, 0x00}), kBadText, 1022},
      {"difference: does not fit the room", "10" + Size(0) + Size(3) + Octets({0xFE, 0x09, 0x00}), kBadText, 9},
      {"difference: codes cut short", "10" + Size(0) + Size(4) + Octets({0xFE, 0x09}), kCut, 1022},
      // Index 65535: the codes are the text itself.
      {"plain codes", "10" + Size(65535) + Size(3) + Octets(plainAbc), kRead, 1022},
      {"plain codes too long for the room", "10" + Size(65535) + Size(3) + Octets({0xFE, 0x0A, 'x'}), kBadText, 10},
      {"plain codes filling the room", "10" + Size(65535) + Size(3) + Octets({0xFE, 0x09, 'x'}), kRead, 10},
      // New text whose LZW code gives 1 byte, not the 2 announced.
      {"new: wrong length", "0" + Size(18) + Size(2) + Field(0x41, 9) + Field(256, 9), kBadText, 1022},
      {"new: no end code", "0" + Size(9) + Size(1) + Field(0x41, 9), kBadText, 1022},
      {"new: bits missing", "0" + Size(18) + Size(1) + Field(0x41, 9), kCut, 1022},
      {"new: expands past the room", "0" + Size(36) + Size(3) + Field(0xFE, 9) + Field(0x20, 9) + Field('x', 9) + Field(256, 9), kBadText, 20},
      // 0xFE 0x00 0xFE 0x03 x: 1023 bytes x, more than a queue holds.
      {"new: text too long for a queue",
       "0" + Size(54) + Size(5) + Field(0xFE, 9) + Field(0x00, 9) + Field(0xFE, 9) + Field(0x03, 9) +
           Field('x', 9) + Field(256, 9),
       kBadText, 1024},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    Decoder dec = primed();
    Bytes text;
    EXPECT_EQ(dec.Text(Bits(tc.bits), STR_QUEUE_REL_GER, text, tc.room), tc.status);
  }
}

TEST(StrQueueTest, TruncatedAndRandomItemsFailInsideTheirBuffers) {
  const std::vector<Logged> log = LogSection(300, 5, nullptr);
  // Decoder states before items 0, 100 and 200; every shorter copy of the
  // next few items fails with the reader's end status, or as a bad text.
  Decoder dec;
  std::size_t k = 0;
  for (std::size_t at : {0u, 100u, 200u}) {
    for (; k < at; ++k) {
      Bytes t;
      ASSERT_EQ(Replay(dec, log[k], t), LoggerStatus::Done);
    }
    for (std::size_t j = at; j < at + 5; ++j) {
      for (std::uint32_t bits = 0; bits < log[j].item.bits; ++bits) {
        Decoder d = dec;
        Logged cut = log[j];
        cut.item.bits = bits;
        cut.item.bytes.resize((bits + 7) / 8);
        Bytes t;
        const LoggerStatus st = Replay(d, cut, t);
        ASSERT_TRUE(st == LoggerStatus::PastPackageEnd || st == LoggerStatus::BadText)
            << j << " " << bits << " " << st;
      }
    }
  }
  // A failing journal read passes through unchanged at every read.
  while (log[k].payment) {
    Bytes t;
    ASSERT_EQ(Replay(dec, log[k++], t), LoggerStatus::Done);
  }
  for (unsigned call = 0; call < 6; ++call) {
    Decoder d = dec;
    Item item = log[k].item;
    ItemReader reader(item.bytes, item.bits);
    reader.failAtCall = call;
    std::uint8_t out[1022];
    unsigned len = 0;
    const LoggerStatus st = GetString(reader, d.lzw, d.queues[log[k].queue], out, 1022, len);
    if (reader.calls > call) {
      EXPECT_EQ(st, LoggerStatus::DefectiveSector) << call;
    }
  }
  // Random bits: some status or some text, within the room.
  std::mt19937 rng(8);
  for (int round = 0; round < 4000; ++round) {
    Item item;
    item.bytes.resize(1 + rng() % 300);
    for (auto& b : item.bytes) b = static_cast<std::uint8_t>(rng());
    item.bits = static_cast<std::uint32_t>(item.bytes.size() * 8);
    Decoder d = dec;
    Bytes t;
    const unsigned room = 1 + rng() % 1022;
    const LoggerStatus st = d.Text(item, static_cast<STR_QUEUES>(round % 3), t, room);
    ASSERT_TRUE(st == LoggerStatus::Done || st == LoggerStatus::PastPackageEnd ||
                st == LoggerStatus::BadText)
        << st;
    ASSERT_LE(t.size(), room);
  }
}

}  // namespace
}  // namespace teskmfd
