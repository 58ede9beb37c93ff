// Field writers and readers of command records: sizes of every form, values
// read back through the journal's bit reader, and damaged fields.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "codec/journal_support.h"
#include "journal/logger_compress.h"
#include "journal/logger_decompress.h"

namespace teskmfd {
namespace {

using testing_journal::MemoryJournal;

// Fields written into one record buffer, then stored as a record at the start
// of a section and read back through a decoder's item reader.
class FieldRecord {
 public:
  FieldRecord() { bits_.Open(kRecordBufferBytes, nullptr); }
  ~FieldRecord() { bits_.Close(); }

  CLoggerCompress& writer() { return journal_.writer(); }
  BitMem& bits() { return bits_; }
  unsigned used() const { return bits_.usedBits; }

  // Stores the record and opens the decoder's reader at its first bit.
  CLoggerDecompress& Read() {
    CMFDSector& w = journal_.cartridge().Writer();
    EXPECT_TRUE(w.StartWriteSection(false));
    unsigned written = 0;
    EXPECT_EQ(w.Write(bits_.buffer, bits_.GetOutputSize(), written), SectorWriteStatus::Written);
    EXPECT_EQ(journal_.cartridge().Reader().SetReadSection(kFirstSectionSector), SectionMoveStatus::SectionFound);
    decoder_ = std::make_unique<CLoggerDecompress>(&journal_.cartridge(), nullptr);
    EXPECT_TRUE(decoder_->StartBitRead(0));
    return *decoder_;
  }

  // The bits written, read back from the buffer.
  std::uint32_t BitsAt(unsigned from, unsigned count) const {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned k = from + i;
      v |= static_cast<std::uint32_t>((bits_.buffer[k / 8] >> (k % 8)) & 1u) << i;
    }
    return v;
  }

 private:
  MemoryJournal journal_;
  BitMem bits_;
  std::unique_ptr<CLoggerDecompress> decoder_;
};

// ---- Selector fields ---------------------------------------------------------

TEST(JournalFields, CommandSizeTakesTheSmallestFormAndReadsBack) {
  struct Case {
    unsigned size, bits, readBack;
  } cases[] = {{0, 2, 2},    {2, 2, 2},    {3, 8, 3},     {63, 8, 63},
               {64, 10, 64}, {255, 10, 255}, {256, 12, 256}, {1023, 12, 1023}};
  for (const Case& c : cases) {
    FieldRecord r;
    ASSERT_TRUE(r.writer().StoreCommandSize(r.bits(), c.size));
    EXPECT_EQ(r.used(), c.bits) << c.size;
    FiscalCommand command{};
    EXPECT_EQ(r.Read().GetCommandSize(command), LoggerStatus::Done);
    EXPECT_EQ(command.length, c.readBack) << c.size;
  }
}

TEST(JournalFields, SizeFieldTakesTheSmallestFormAndReadsBack) {
  struct Case {
    unsigned value, bits;
  } cases[] = {{0, 4},   {3, 4},    {4, 8},    {63, 8},
               {64, 10}, {255, 10}, {256, 18}, {65535, 18}};
  for (const Case& c : cases) {
    FieldRecord r;
    ASSERT_TRUE(r.writer().StoreSize(r.bits(), c.value));
    EXPECT_EQ(r.used(), c.bits) << c.value;
    unsigned v = 12345;
    EXPECT_EQ(r.Read().GetSize(v), LoggerStatus::Done);
    EXPECT_EQ(v, c.value);
  }
}

TEST(JournalFields, TimeDifferenceFormsIncludingTheAlways32BitForm) {
  struct Case {
    std::uint32_t seconds;
    bool rz;
    unsigned bits;
  } cases[] = {{0, false, 8},     {63, false, 8},     {64, false, 13},    {2047, false, 13},
               {2048, false, 18}, {65535, false, 18}, {65536, false, 34}, {86400, false, 34},
               {0xFFFFFFFFu, false, 34}, {0, true, 34}, {5, true, 34}};
  for (const Case& c : cases) {
    FieldRecord r;
    ASSERT_TRUE(c.rz ? r.writer().StoreCommandRelativeTimeRZ(r.bits(), c.seconds)
                     : r.writer().StoreCommandRelativeTime(r.bits(), c.seconds));
    EXPECT_EQ(r.used(), c.bits) << c.seconds;
    RelativeTimeRtc t = 777;
    EXPECT_EQ(r.Read().GetCommandRelativeTime(t), LoggerStatus::Done);
    EXPECT_EQ(static_cast<std::uint32_t>(t), c.seconds);
  }
}

TEST(JournalFields, MoneyIsStoredInThousandthsAndReadBackCutToHundredths) {
  struct Case {
    long long raw;
    unsigned bits;
    long long readBack;
  } cases[] = {
      {123400, 27, 123400},  // 12,34: d = 12340, k = 1
      {500, 15, 500},        // 0,05 comes back exactly
      {50, 15, 0},           // 0,005 is lost
      {12345, 15, 12300},    // 1,2345 comes back as 1,23
      {40950, 15, 40900},    // d = 4095 still fits k = 0
      {40960, 27, 40900},    // d = 4096 needs k = 1
      {0, 15, 0},
      {99999999999999999LL, 3 + 60, 99999999999999900LL},
  };
  for (const Case& c : cases) {
    FieldRecord r;
    ASSERT_TRUE(r.writer().StoreFinancial(r.bits(), Financial(c.raw)));
    EXPECT_EQ(r.used(), c.bits) << c.raw;
    Financial v(7);
    EXPECT_EQ(r.Read().GetFinancial(v), LoggerStatus::Done);
    EXPECT_TRUE(v == Financial(c.readBack)) << c.raw;
  }
}

TEST(JournalFields, LargestGrandTotalRoundTrips) {
  // 9 999 999 999 999 999,99: 64 bits of thousandths, six groups.
  FieldRecord r;
  Financial big = fin18Dig;
  ASSERT_TRUE(r.writer().StoreFinancial(r.bits(), big));
  EXPECT_EQ(r.BitsAt(0, 3), 5u);
  EXPECT_EQ(r.used(), 3u + 72u);
  Financial v;
  EXPECT_EQ(r.Read().GetFinancial(v), LoggerStatus::Done);
  EXPECT_TRUE(v == big);
}

TEST(JournalFields, QuantityKeepsThreeDecimalsInFourForms) {
  struct Case {
    long long raw;
    unsigned bits;
    long long readBack;
  } cases[] = {{10000, 12, 10000},        // 1,000
               {10230, 12, 10230},        // q = 1023
               {10240, 16, 10240},        // q = 1024
               {163830, 16, 163830},      // q = 16383
               {163840, 19, 163840},      // q = 16384
               {1310710, 19, 1310710},    // q = 131071
               {1310720, 26, 1310720},    // q = 131072
               {99999990, 26, 99999990},  // 9999,999
               {10005, 12, 10000},        // a fourth decimal is lost
               {167772150, 26, 167772150}};  // 16777,215, the largest
  for (const Case& c : cases) {
    FieldRecord r;
    ASSERT_TRUE(r.writer().StoreQtde(r.bits(), Financial(c.raw)));
    EXPECT_EQ(r.used(), c.bits) << c.raw;
    Financial v(-1);
    EXPECT_EQ(r.Read().GetQtde(v), LoggerStatus::Done);
    EXPECT_TRUE(v == Financial(c.readBack)) << c.raw;
  }
}

// ---- Product codes -------------------------------------------------------------

TEST(JournalFields, ProductCodesTakeTheirFormsAndComeBackWithTheirDigitCount) {
  struct Case {
    const char* code;
    unsigned selector, bits;
  } cases[] = {
      {"7891234567895", 0, 2 + 44},  // four 10-bit groups and one 4-bit digit
      {"78912345", 1, 2 + 28},       // two groups and a pair
      {"12345", 2, 2 + 8 + 18},      // length code, 123, 45
      {"0001234", 2, 2 + 8 + 24},    // leading zeros survive
      {"7", 2, 2 + 8 + 4},
      {"", 2, 2 + 8},                // length code 0
      {"ABC-1", 3, 2 + 48},          // bytes and the NUL
      {"12A", 3, 2 + 32},
      {"1234567890123456789012345678901234567890123456789", 2, 2 + 8 + 16 * 10 + 4},
  };
  for (const Case& c : cases) {
    FieldRecord r;
    ASSERT_TRUE(r.writer().StoreCodigo(r.bits(), c.code));
    EXPECT_EQ(r.used(), c.bits) << c.code;
    EXPECT_EQ(r.BitsAt(0, 2), c.selector) << c.code;
    unsigned char out[kCodeReadRoom];
    std::memset(out, 0x55, sizeof out);
    unsigned len = 99;
    EXPECT_EQ(r.Read().GetCodigo(out, len), LoggerStatus::Done) << c.code;
    EXPECT_EQ(len, std::strlen(c.code));
    EXPECT_STREQ(reinterpret_cast<const char*>(out), c.code);
  }
}

TEST(JournalFields, PackedDigitsLayout) {
  FieldRecord r;
  ASSERT_TRUE(r.writer().StoreCodigo(r.bits(), "12345"));
  EXPECT_EQ(r.BitsAt(2, 8), 18u);    // 10 * (5 / 3) + 4 * (5 % 3)
  EXPECT_EQ(r.BitsAt(10, 10), 123u);
  EXPECT_EQ(r.BitsAt(20, 8), 45u);

  FieldRecord text;
  ASSERT_TRUE(text.writer().StoreCodigo(text.bits(), "ABC-1"));
  const std::uint32_t expected[] = {0x41, 0x42, 0x43, 0x2D, 0x31, 0x00};
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(text.BitsAt(2 + 8 * i, 8), expected[i]) << i;
}

TEST(JournalFields, DamagedProductCodesGiveStatus8) {
  struct Case {
    const char* what;
    std::function<void(CLoggerCompress&, BitMem&)> write;
    unsigned skip = 0;  // zero bits in front, read away first
  } cases[] = {
      {"a digit group above 999",
       [](CLoggerCompress&, BitMem& b) {
         std::uint32_t v = 1;  // 8 digits
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 2, true);
         v = 1000;
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 10, true);
       }},
      {"a single digit above 9",
       [](CLoggerCompress& w, BitMem& b) {
         std::uint32_t v = 2;
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 2, true);
         v = 4;  // one digit
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 8, true);
         v = 12;
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 4, true);
         (void)w;
       }},
      {"a pair above 99",
       [](CLoggerCompress&, BitMem& b) {
         std::uint32_t v = 2;
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 2, true);
         v = 8;  // two digits
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 8, true);
         v = 100;
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 8, true);
       }},
      {"a text code of 50 characters",
       [](CLoggerCompress&, BitMem& b) {
         std::uint32_t v = 3;
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 2, true);
         for (int i = 0; i < 50; ++i) {
           unsigned char x = 'X';
           b.BitIO(&x, 8, true);
         }
         unsigned char nul = 0;
         b.BitIO(&nul, 8, true);
       }},
      {"a code cut by the end of the data",
       [](CLoggerCompress&, BitMem& b) {
         std::uint32_t v = 0;
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 32, true);
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 8, true);
         b.BitIO(reinterpret_cast<unsigned char*>(&v), 2, true);  // 13 digits, the data ends
       },
       40},
  };
  for (const Case& c : cases) {
    FieldRecord r;
    c.write(r.writer(), r.bits());
    CLoggerDecompress& d = r.Read();
    unsigned char skipped[8] = {};
    if (c.skip) {
      ASSERT_EQ(d.BitIO(skipped, c.skip), LoggerStatus::Done);
    }
    unsigned char out[kCodeReadRoom];
    unsigned len = 0;
    EXPECT_EQ(d.GetCodigo(out, len), LoggerStatus::InvalidRecord) << c.what;
  }
}

// ---- Descriptions, tax slot and price ------------------------------------------

TEST(JournalFields, DescriptionsShareTheSectionsHuffmanModel) {
  // Later descriptions are coded with the model the earlier ones built, and
  // decode only in the same order.
  FieldRecord r;
  const char* texts[] = {"ARROZ TIPO 1 5KG", "ARROZ TIPO 1 5KG", "FEIJAO CARIOCA 1KG", "",
                         "\x80\xFF\xFE acentua\x87\x84o"};
  unsigned sizes[5] = {};
  for (unsigned i = 0; i < 5; ++i) {
    const unsigned before = r.used();
    ASSERT_TRUE(r.writer().StoreDescricao(r.bits(), texts[i]));
    sizes[i] = r.used() - before;
  }
  EXPECT_LT(sizes[1], sizes[0]) << "a repeated text codes shorter";
  CLoggerDecompress& d = r.Read();
  for (const char* t : texts) {
    unsigned char out[kDescriptionReadRoom];
    unsigned len = 0;
    ASSERT_EQ(d.GetDescricao(out, len), LoggerStatus::Done) << t;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), std::string(t));
  }
}

TEST(JournalFields, DescriptionOfMoreThan606CodeBytesGives9WithoutReadingThem) {
  FieldRecord r;
  ASSERT_TRUE(r.writer().StoreSize(r.bits(), 607));
  CLoggerDecompress& d = r.Read();
  unsigned char out[kDescriptionReadRoom];
  unsigned len = 0;
  EXPECT_EQ(d.GetDescricao(out, len), LoggerStatus::BadDescription);
  // Only the size field's three bytes were taken from the journal.
  EXPECT_EQ(d.BytesPulled(), 3u);
}

TEST(JournalFields, DescriptionThatDoesNotDecodeGives9) {
  FieldRecord r;
  ASSERT_TRUE(r.writer().StoreSize(r.bits(), 4));
  unsigned char garbage[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_TRUE(r.bits().ByteIO(garbage, 4, true));
  unsigned char out[kDescriptionReadRoom];
  unsigned len = 0;
  EXPECT_EQ(r.Read().GetDescricao(out, len), LoggerStatus::BadDescription);
}

TEST(JournalFields, TaxSlotAndPriceBytes) {
  FieldRecord r;
  const unsigned char field[] = {0x45, 0x39, 0x30};  // slot 5, two price bytes
  ASSERT_TRUE(r.writer().StoreSTUnitario(r.bits(), field, 3));
  const unsigned char cut[] = {0x83};                // slot 3, four price bytes, none follow
  ASSERT_TRUE(r.writer().StoreSTUnitario(r.bits(), cut, 1));
  EXPECT_EQ(r.used(), 32u);
  CLoggerDecompress& d = r.Read();
  unsigned char out[8] = {};
  unsigned len = 0;
  ASSERT_EQ(d.GetSTUnitario(out, len), LoggerStatus::Done);
  EXPECT_EQ(len, 3u);
  EXPECT_EQ(std::memcmp(out, field, 3), 0);
  // The price bytes would come from past the record: the failed read is 8.
  EXPECT_EQ(d.GetSTUnitario(out, len), LoggerStatus::InvalidRecord);
}

TEST(JournalFields, ReadersPassTheBitReadersStatusOn) {
  // A record of one cell: once its 56 bits are read, every field meets the
  // erased cell after it, the end of the written data.
  FieldRecord r;
  unsigned char zeros[7] = {};
  ASSERT_TRUE(r.bits().ByteIO(zeros, 6, true));
  CLoggerDecompress& d = r.Read();
  ASSERT_EQ(d.ByteIO(zeros, 7), LoggerStatus::Done);
  unsigned v = 0;
  EXPECT_EQ(d.GetSize(v), LoggerStatus::EndOfData);
  RelativeTimeRtc t;
  EXPECT_EQ(d.GetCommandRelativeTime(t), LoggerStatus::EndOfData);
  Financial f;
  EXPECT_EQ(d.GetFinancial(f), LoggerStatus::EndOfData);
  EXPECT_EQ(d.GetQtde(f), LoggerStatus::EndOfData);
  unsigned char out[kDescriptionReadRoom];
  EXPECT_EQ(d.GetDescricao(out, v), LoggerStatus::EndOfData);
}

}  // namespace
}  // namespace teskmfd
