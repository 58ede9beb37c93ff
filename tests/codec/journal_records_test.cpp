// Command records: every kind and second token written by the journal writer
// and decoded back through a section, and hand-built records the writer
// never gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/journal_support.h"
#include "fiscal/fiscal_logger.h"
#include "journal/logger_compress.h"
#include "journal/logger_decompress.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

constexpr std::uint32_t kT0 = 1104573600;  // 01/01/2005 10:00:00

// One section started at kT0, records written into it, decoded back.
class Section {
 public:
  Section() : state_(std::make_unique<FiscalData>()) {
    FiscalCommand opening = MakeCommand(4, {}, kT0);
    EXPECT_EQ(journal_.journal().Store(state_->Journal(), opening, false), SectionStoreStatus::Stored);
  }

  CLoggerCompress& writer() { return journal_.writer(); }
  FiscalData& state() { return *state_; }
  MemoryJournal& journal() { return journal_; }

  // Records written after Begin(true) go into one package, which End writes.
  void Begin(bool packaged) {
    if (packaged) {
      EXPECT_TRUE(writer().LoggerOpenPackage());
    }
  }
  void End() {
    FiscalCommand none = MakeCommand(0);
    EXPECT_TRUE(writer().LoggerClosePackage(none, state_->Journal()));
  }

  // Stores a record built by hand as a single-command item.
  void StoreItem(const std::function<void(CLoggerCompress&, BitMem&)>& build) {
    BitMem bits;
    bits.Open(kRecordBufferBytes, nullptr);
    unsigned char one = 1;
    bits.BitIO(&one, 1, true);
    build(writer(), bits);
    FiscalCommand none = MakeCommand(0);
    writer().StoreAtMFD(bits.buffer, bits.usedBits, state_->Journal(), none);
    bits.Close();
  }

  DecodedSection Decode() {
    std::vector<DecodedSection> sections = DecodeJournal(journal_.journal());
    EXPECT_EQ(sections.size(), 1u);
    if (sections.empty()) return {};
    return std::move(sections[0]);
  }

 private:
  MemoryJournal journal_;
  std::unique_ptr<FiscalData> state_;
};

void PutBits(BitMem& b, std::uint32_t v, unsigned n) {
  unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  b.BitIO(bytes, n, true);
}

// ---- Kinds 1 to 4 --------------------------------------------------------------

using WriterFn = bool (CLoggerCompress::*)(FiscalCommand&, const JournalState&);

TEST(JournalRecords, GenericRecordsCarryTheirBytesAndTimes) {
  struct Case {
    const char* what;
    WriterFn write;
    FiscalCommand command;
    std::uint32_t start, end;  // as decoded
  } cases[] = {
      {"kind 1: no time, start is lastRecordedTime", &CLoggerCompress::LoggerGenericoSemData,
       MakeCommand(7, {'1', '2', '3', '4', '5'}, kT0 + 99, kT0 + 100), kT0, 0},
      {"kind 2: start", &CLoggerCompress::LoggerGenericoComDataDeInicio,
       MakeCommand(18, {'0', '5', '0', '3'}, kT0 + 10), kT0 + 10, 0},
      {"kind 3: end only", &CLoggerCompress::LoggerGenericoComDataDeTermino,
       MakeCommand(21, {}, kT0 + 20, kT0 + 95), 0, kT0 + 95},
      {"kind 3 without an end time is kind 1", &CLoggerCompress::LoggerGenericoComDataDeTermino,
       MakeCommand(3, {'A', 'B', 'C'}, kT0 + 50, 0), kT0, 0},
      {"kind 4: both times", &CLoggerCompress::LoggerGenericoComDataDeInicioETermino,
       MakeCommand(6, {}, kT0 + 3000, kT0 + 3065), kT0 + 3000, kT0 + 3065},
      {"kind 4 with a second difference of 0", &CLoggerCompress::LoggerGenericoComDataDeInicioETermino,
       MakeCommand(25, {}, kT0 + 21, kT0 + 21), kT0 + 21, kT0 + 21},
      {"kind 4 without an end time is kind 2",
       &CLoggerCompress::LoggerGenericoComDataDeInicioETermino, MakeCommand(63, {'x'}, kT0 + 7, 0),
       kT0 + 7, 0},
      {"section-opening form: second difference in 32 bits",
       &CLoggerCompress::LoggerGenericoComDataDeInicioETerminoRZ, MakeCommand(5, {}, kT0 + 70000, kT0 + 70005),
       kT0 + 70000, kT0 + 70005},
      {"a day between records", &CLoggerCompress::LoggerGenericoComDataDeInicio,
       MakeCommand(77, {'0'}, kT0 + 86400), kT0 + 86400, 0},
      {"a start earlier than the last time comes back as the last time",
       &CLoggerCompress::LoggerGenericoComDataDeInicio, MakeCommand(37, {'p'}, kT0 - 50), kT0, 0},
  };
  for (bool packaged : {false, true}) {
    SCOPED_TRACE(packaged ? "in a package" : "single items");
    for (const Case& c : cases) {
      Section s;
      s.Begin(packaged);
      FiscalCommand command = c.command;
      ASSERT_TRUE((s.writer().*c.write)(command, s.state().Journal())) << c.what;
      s.End();
      // The writer's lastRecordedTime is the decoder's after the record.
      const std::uint32_t writerTime = s.state().lastRecordedTime;
      DecodedSection d = s.Decode();
      ASSERT_EQ(d.commands.size(), 1u) << c.what;
      EXPECT_EQ(d.ended, LoggerStatus::EndOfData) << c.what;
      FiscalCommand expected = c.command;
      expected.startTime = c.start;
      expected.endTime = c.end;
      EXPECT_EQ(Describe(d.commands[0]), Describe(expected)) << c.what;
      EXPECT_EQ(static_cast<std::uint32_t>(d.state->lastRecordedTime), writerTime) << c.what;
    }
  }
}

TEST(JournalRecords, TimesOfSuccessiveRecordsStayInStep) {
  Section s;
  std::vector<FiscalCommand> written = {
      MakeCommand(18, {'1'}, kT0 + 5), MakeCommand(21, {}, 0, kT0 + 4000),
      MakeCommand(6, {}, kT0 + 4100, kT0 + 70000), MakeCommand(1, {'a'}),
      MakeCommand(3, {'b'}, 0, kT0 + 69000)};  // end earlier than the last time
  ASSERT_TRUE(s.writer().LoggerGenericoComDataDeInicio(written[0], s.state().Journal()));
  ASSERT_TRUE(s.writer().LoggerGenericoComDataDeTermino(written[1], s.state().Journal()));
  ASSERT_TRUE(s.writer().LoggerGenericoComDataDeInicioETermino(written[2], s.state().Journal()));
  ASSERT_TRUE(s.writer().LoggerGenericoSemData(written[3], s.state().Journal()));
  ASSERT_TRUE(s.writer().LoggerGenericoComDataDeTermino(written[4], s.state().Journal()));
  DecodedSection d = s.Decode();
  ASSERT_EQ(d.commands.size(), 5u);
  EXPECT_EQ(static_cast<std::uint32_t>(d.commands[0].startTime), kT0 + 5);
  EXPECT_EQ(static_cast<std::uint32_t>(d.commands[1].endTime), kT0 + 4000);
  EXPECT_EQ(static_cast<std::uint32_t>(d.commands[2].startTime), kT0 + 4100);
  EXPECT_EQ(static_cast<std::uint32_t>(d.commands[2].endTime), kT0 + 70000);
  EXPECT_EQ(static_cast<std::uint32_t>(d.commands[3].startTime), kT0 + 70000);
  EXPECT_EQ(static_cast<std::uint32_t>(d.commands[4].endTime), kT0 + 70000);
}

TEST(JournalRecords, KindOneRecordLayout) {
  // Command 7 with five parameter bytes: flag, kind 1, size 7 in the 6-bit
  // form, then the code and the parameters.
  Section s;
  FiscalCommand command = MakeCommand(7, {'1', '2', '3', '4', '5'});
  ASSERT_TRUE(s.writer().LoggerGenericoSemData(command, s.state().Journal()));

  MFDInterface& journal = s.journal().journal();
  CMFDSector& reader = s.journal().cartridge().Reader();
  ASSERT_EQ(reader.SetReadSection(kFirstSectionSector), SectionMoveStatus::SectionFound);
  unsigned long coo;
  AbsoluteTimeRtc time;
  unsigned char user;
  ASSERT_EQ(journal.GetSectionHeader(coo, time, user), SectionReadStatus::Done);
  unsigned char length[2];
  unsigned count = 0;
  ASSERT_EQ(reader.Read(length, 2, count), SectorReadStatus::Done);
  std::vector<unsigned char> state(LoadLe16(length));
  ASSERT_EQ(reader.Read(state.data(), static_cast<unsigned>(state.size()), count), SectorReadStatus::Done);
  ASSERT_EQ(reader.ResyncRead(), SectorReadStatus::Done);
  unsigned char item[8];
  ASSERT_EQ(reader.Read(item, 8, count), SectorReadStatus::Done);
  // bit 0: 1; bits 1-3: kind 1; bits 4-5: selector 1; bits 6-11: 7.
  EXPECT_EQ(item[0], 0x01 | (1 << 1) | (1 << 4) | ((7 & 3) << 6));
  EXPECT_EQ(item[1] & 0x0F, 7 >> 2);
  // Then the bytes 7 '1' '2' '3' '4' '5' from bit 12 on.
  const unsigned char bytes[] = {7, '1', '2', '3', '4', '5'};
  for (unsigned i = 0; i < 6; ++i) {
    const unsigned v = (item[1 + i] >> 4) | ((item[2 + i] & 0x0F) << 4);
    EXPECT_EQ(v, bytes[i]) << i;
  }
  EXPECT_EQ(item[7] >> 4, 0) << "the item ends at the byte boundary";
}

// ---- Kind 5 ---------------------------------------------------------------------

TEST(JournalRecords, TextRecordsRoundTripThroughTheirQueues) {
  Section s;
  std::vector<FiscalCommand> commands = {
      TextCommand(20, "RELATORIO GERENCIAL LINHA 1", kT0 + 1),
      TextCommand(20, "RELATORIO GERENCIAL LINHA 1", kT0 + 2),  // identical
      TextCommand(20, "RELATORIO GERENCIAL LINHA 2", kT0 + 3),  // one byte differs
      TextCommand(20, "", kT0 + 4),
      TextCommand(67, "COMPROVANTE DE CREDITO OU DEBITO"),
      TextCommand(67, "COMPROVANTE DE CREDITO OU DEBITO"),
      TextCommand(34, "OBRIGADO, VOLTE SEMPRE!", 0, kT0 + 9),
      TextCommand(34, "OBRIGADO, VOLTE SEMPRE!", 0, kT0 + 10),
      TextCommand(34, "", 0, kT0 + 11),  // no text: second token 6
      TextCommand(20, std::string(600, 'Z') + "fim", kT0 + 12),
  };
  // The first half as single items, the rest in a package.
  for (unsigned i = 0; i < commands.size(); ++i) {
    if (i == commands.size() / 2) s.Begin(true);
    ASSERT_TRUE(s.writer().LoggerGenericoComLZW(commands[i], s.state().Journal()));
  }
  s.End();
  DecodedSection d = s.Decode();
  ASSERT_EQ(d.commands.size(), commands.size());
  std::uint32_t last = kT0;
  for (unsigned i = 0; i < commands.size(); ++i) {
    FiscalCommand expected = commands[i];
    if (expected.buffer[1] == 20) last = expected.startTime;
    if (expected.buffer[1] == 67) expected.startTime = last;
    if (expected.buffer[1] == 34) last = expected.endTime;
    EXPECT_EQ(Describe(d.commands[i]), Describe(expected)) << i;
  }
  EXPECT_EQ(d.ended, LoggerStatus::EndOfData);
}

TEST(JournalRecords, PaymentRecords) {
  Section s;
  FiscalCommand plain = MakeCommand(178, {}, kT0 + 40);
  plain.length = 96;
  plain.buffer[2] = 0;
  PutMoney(plain, 3, 61200);  // 6,12
  plain.buffer[15] = 0;
  FiscalCommand withText = plain;
  withText.buffer[2] = 19;
  PutMoney(withText, 3, 123456700);
  withText.buffer[15] = 3;
  const char* text = "CHEQUE 0001234 BANCO 001 AGENCIA 1234";
  std::memcpy(withText.buffer + 16, text, std::strlen(text));
  FiscalCommand again = withText;  // the same text again: LZW strings carry over
  ASSERT_TRUE(s.writer().LoggerGenericoComLZW(plain, s.state().Journal()));
  s.Begin(true);
  ASSERT_TRUE(s.writer().LoggerGenericoComLZW(withText, s.state().Journal()));
  ASSERT_TRUE(s.writer().LoggerGenericoComLZW(again, s.state().Journal()));
  s.End();

  DecodedSection d = s.Decode();
  ASSERT_EQ(d.commands.size(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    const FiscalCommand& got = d.commands[i];
    const FiscalCommand& want = i == 0 ? plain : withText;
    EXPECT_EQ(got.length, 96u);
    EXPECT_EQ(got.buffer[0], 0) << "the payment record's lead byte is cleared";
    EXPECT_EQ(got.buffer[1], 178);
    EXPECT_EQ(got.buffer[2], want.buffer[2]);
    EXPECT_EQ(MoneyAt(got, 3), MoneyAt(want, 3));
    EXPECT_EQ(got.buffer[15], want.buffer[15]);
    EXPECT_EQ(std::memcmp(got.buffer + 16, want.buffer + 16, 80), 0) << i;
    EXPECT_EQ(static_cast<std::uint32_t>(got.startTime), kT0);
  }
}

TEST(JournalRecords, OnlyTheFourTextCommandsTakeTheTextRecord) {
  Section s;
  FiscalCommand other = TextCommand(37, "texto");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(s.writer().LoggerGenericoComLZW(other, s.state().Journal()));
  // The writer prints nothing: it leaves the message for its caller.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  JournalNotices& notices = s.writer().Notices();
  ASSERT_EQ(notices.count, 1u);
  EXPECT_EQ(notices.list[0], JournalNotice::kBadDicCommand);
  EXPECT_EQ(s.Decode().commands.size(), 0u);

  // The fiscal logic prints the messages, oldest first, into the document.
  notices.Add(JournalNotice::kNoMemoryForSection);
  ::testing::internal::CaptureStdout();
  Fiscal::PrintJournalNotices(notices);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "BAD DIC COMMAND\n**** ERRO DE ALOCACAO PARA NOVA SECAO DA MFD ****\n");
  EXPECT_EQ(notices.count, 0u);
}

TEST(JournalRecords, SecondTokens) {
  struct Case {
    std::uint32_t token;
    LoggerStatus status;
  } cases[] = {{1, LoggerStatus::InvalidRecord}, {7, LoggerStatus::InvalidRecord},
               {8, LoggerStatus::InvalidRecord}, {15, LoggerStatus::InvalidRecord},
               {3, LoggerStatus::Done}};
  for (const Case& c : cases) {
    Section s;
    s.StoreItem([&](CLoggerCompress& w, BitMem& b) {
      w.StoreCommandToken(b, LT_GEN_COM_LZW);
      PutBits(b, c.token, 4);
    });
    DecodedSection d = s.Decode();
    if (c.status == LoggerStatus::Done) {
      // Never written: an empty record, the section goes on.
      ASSERT_EQ(d.commands.size(), 1u);
      EXPECT_EQ(d.commands[0].length, 0u);
      EXPECT_EQ(d.commands[0].buffer[1], 0u);
      EXPECT_EQ(d.ended, LoggerStatus::EndOfData);
    } else {
      EXPECT_EQ(d.commands.size(), 0u) << c.token;
      EXPECT_EQ(d.ended, c.status) << c.token;
    }
  }
}

TEST(JournalRecords, TextsThatDoNotDecodeAre11) {
  struct Case {
    const char* what;
    std::function<void(CLoggerCompress&, BitMem&)> text;
  } cases[] = {
      {"an identical text the queue does not hold",
       [](CLoggerCompress& w, BitMem& b) {
         PutBits(b, 1, 1);
         PutBits(b, 1, 1);
         w.StoreSize(b, 3);
       }},
      {"a difference code over 2048 bytes",
       [](CLoggerCompress& w, BitMem& b) {
         PutBits(b, 1, 1);
         PutBits(b, 0, 1);
         w.StoreSize(b, 0);
         w.StoreSize(b, 2049);
       }},
      {"a difference from a text the queue does not hold",
       [](CLoggerCompress& w, BitMem& b) {
         PutBits(b, 1, 1);
         PutBits(b, 0, 1);
         w.StoreSize(b, 0);
         w.StoreSize(b, 1);
         PutBits(b, 0x41, 8);
       }},
      {"an LZW code that does not give its run-length bytes",
       [](CLoggerCompress& w, BitMem& b) {
         PutBits(b, 0, 1);
         w.StoreSize(b, 18);
         w.StoreSize(b, 5);
         PutBits(b, 'A', 9);
         PutBits(b, 256, 9);  // the end after one byte of five
       }},
  };
  for (const Case& c : cases) {
    Section s;
    s.StoreItem([&](CLoggerCompress& w, BitMem& b) {
      w.StoreCommandToken(b, LT_GEN_COM_LZW);
      w.StoreCommandSecondToken(b, LZW_REL_GER);
      w.StoreCommandRelativeTime(b, 0);
      c.text(w, b);
    });
    DecodedSection d = s.Decode();
    EXPECT_EQ(d.commands.size(), 0u) << c.what;
    EXPECT_EQ(d.ended, LoggerStatus::BadText) << c.what;
  }
}

TEST(JournalRecords, RecordKindSevenIsAnInvalidRecord) {
  Section s;
  s.StoreItem([](CLoggerCompress&, BitMem& b) { PutBits(b, 7, 3); });
  DecodedSection d = s.Decode();
  EXPECT_EQ(d.commands.size(), 0u);
  EXPECT_EQ(d.ended, LoggerStatus::InvalidRecord);
}

TEST(JournalRecords, CommandSizeBelowTwoIsDamage) {
  for (std::uint32_t size : {0u, 1u}) {
    Section s;
    s.StoreItem([&](CLoggerCompress& w, BitMem& b) {
      w.StoreCommandToken(b, LT_GEN_SEM_DATA);
      PutBits(b, 1, 2);  // the 6-bit form, which the writer uses from 3 on
      PutBits(b, size, 6);
    });
    EXPECT_EQ(s.Decode().ended, LoggerStatus::InvalidRecord) << size;
  }
}

// ---- Kind 0 ----------------------------------------------------------------------

// The item command as the decoder rebuilds it: price and quantity in
// thousandths, surcharge and discount in hundredths.
FiscalCommand AsDecoded(FiscalCommand c) {
  c.startTime = 0;
  c.endTime = 0;
  auto cut = [&](unsigned offset, long long unit) { PutMoney(c, offset, MoneyAt(c, offset) / unit * unit); };
  cut(253, 10);
  cut(265, 10);
  cut(279, 100);
  cut(291, 100);
  return c;
}

TEST(JournalRecords, ItemRecordsInFullAndFromTheCache) {
  Section s;
  std::vector<FiscalCommand> items = {
      ItemCommand("7891234567895", "ARROZ TIPO 1 5KG", 0, 199900),
      ItemCommand("78912345", "FEIJAO CARIOCA 1KG", 1, 78900, 25000, "KG"),
      ItemCommand("12345", "CAFE TORRADO 500G", 21, 123450, 10000, "", 5000),
      ItemCommand("ABC-1", "ITEM COM CODIGO DE TEXTO", 5, 5, 10000, "", 0, 1500),
      ItemCommand("", "ITEM SEM CODIGO", 31, 4294967295LL * 10, 99999990, "UN", 100, 200),
      ItemCommand("0001234", std::string(200, 'D'), 2, 1),
      ItemCommand("7891234567895", "ARROZ TIPO 1 5KG", 0, 199900),  // cached
      ItemCommand("7891234567895", "ARROZ TIPO 1 5KG", 0, 199900, 30000),  // cached, quantity 3
      ItemCommand("7891234567895", "ARROZ TIPO 1 5KG", 1, 199900),  // other slot: not the same item
  };
  std::vector<unsigned> cacheSizes;
  for (unsigned i = 0; i < items.size(); ++i) {
    if (i == 4) s.Begin(true);
    ASSERT_TRUE(s.writer().LoggerRegistroDeItem(items[i], s.state().Journal()));
    cacheSizes.push_back(s.writer().ItemCache().NextIndex());
  }
  s.End();
  EXPECT_EQ(cacheSizes, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 6, 6, 7}));
  DecodedSection d = s.Decode();
  ASSERT_EQ(d.commands.size(), items.size());
  for (unsigned i = 0; i < items.size(); ++i)
    EXPECT_EQ(Describe(d.commands[i]), Describe(AsDecoded(items[i]))) << i;
}

TEST(JournalRecords, DefaultQuantityBlockIsOneBit) {
  // The same item twice: cached the second time, so its record is flag,
  // kind, cached bit, 14-bit index and the quantity block.
  for (bool defaults : {true, false}) {
    Section s;
    FiscalCommand first = ItemCommand("1", "X", 0, 10);
    ASSERT_TRUE(s.writer().LoggerRegistroDeItem(first, s.state().Journal()));
    ASSERT_TRUE(s.writer().LoggerOpenPackage());
    FiscalCommand second = ItemCommand("1", "X", 0, 10, defaults ? 10000 : 20000);
    ASSERT_TRUE(s.writer().LoggerRegistroDeItem(second, s.state().Journal()));
    const unsigned bits = s.writer().package.cursor.usedBits;
    EXPECT_EQ(bits, defaults ? 3u + 1u + 14u + 1u : 3u + 1u + 14u + 5u + 16u);
    ASSERT_TRUE(s.writer().LoggerClosePackage(second, s.state().Journal()));
    DecodedSection d = s.Decode();
    ASSERT_EQ(d.commands.size(), 2u);
    EXPECT_EQ(MoneyAt(d.commands[1], 265), defaults ? 10000 : 20000);
  }
}

TEST(JournalRecords, CachedIndexThatNamesNoItemIsStatus8) {
  for (std::uint32_t index : {0u, 1u, 511u, 512u, 16383u}) {
    Section s;
    FiscalCommand first = ItemCommand("1", "X", 0, 10);
    if (index != 0) {
      ASSERT_TRUE(s.writer().LoggerRegistroDeItem(first, s.state().Journal()));  // fills slot 0
    }
    s.StoreItem([&](CLoggerCompress& w, BitMem& b) {
      w.StoreCommandToken(b, LT_REG_ITEM);
      PutBits(b, 1, 1);
      PutBits(b, index, 14);
      PutBits(b, 0, 1);
    });
    DecodedSection d = s.Decode();
    EXPECT_EQ(d.ended, LoggerStatus::InvalidRecord) << index;
    EXPECT_EQ(d.commands.size(), index != 0 ? 1u : 0u) << index;
  }
}

// ---- Kind 6 ----------------------------------------------------------------------

TEST(JournalRecords, TotalizationRescalesStoredPercentages) {
  // Presence bits 1, 0, 1, 0: a surcharge of 10,00 and a surcharge
  // percentage stored as 500,0000, which is 0,0500 (5 %).
  Section s;
  s.StoreItem([](CLoggerCompress& w, BitMem& b) {
    w.StoreCommandToken(b, LT_INICIA_FECHAMENTO_CF);
    PutBits(b, 1, 1);
    w.StoreFinancial(b, Financial(100000));
    PutBits(b, 0, 1);
    PutBits(b, 1, 1);
    w.StoreFinancial(b, Financial(5000000));
    PutBits(b, 0, 1);
  });
  DecodedSection d = s.Decode();
  ASSERT_EQ(d.commands.size(), 1u);
  const FiscalCommand& c = d.commands[0];
  EXPECT_EQ(c.buffer[1], 177);
  EXPECT_EQ(c.length, 50u);
  EXPECT_EQ(MoneyAt(c, 2), 100000);
  EXPECT_EQ(MoneyAt(c, 14), 0);
  EXPECT_EQ(MoneyAt(c, 26), 500);
  EXPECT_EQ(MoneyAt(c, 38), 0);
}

TEST(JournalRecords, TotalizationPercentagesByFirmwareVersion) {
  struct Case {
    const char* version;
    long long surchargePercent, discountPercent;  // raw, four decimals
    long long decodedSurcharge, decodedDiscount;
  } cases[] = {
      {"010002", 525, 10000, 525, 10000},  // scaled: all four decimals survive
      {"010100", 2, 9999, 2, 9999},
      {"010001", 525, 1000, 500, 1000},    // unscaled: cut to hundredths
      {"000900", 10000, 0, 10000, 0},
  };
  for (const Case& c : cases) {
    Section s;
    std::memcpy(s.state().firmwareVersion, c.version, 6);
    FiscalCommand command = MakeCommand(177);
    command.length = 50;
    PutMoney(command, 2, 250000);
    PutMoney(command, 14, 12300);
    PutMoney(command, 26, c.surchargePercent);
    PutMoney(command, 38, c.discountPercent);
    ASSERT_TRUE(s.writer().LoggerIniciaFechamentoCF(command, s.state().Journal()));
    DecodedSection d = s.Decode();
    ASSERT_EQ(d.commands.size(), 1u) << c.version;
    EXPECT_EQ(MoneyAt(d.commands[0], 2), 250000);
    EXPECT_EQ(MoneyAt(d.commands[0], 14), 12300);
    EXPECT_EQ(MoneyAt(d.commands[0], 26), c.decodedSurcharge) << c.version;
    EXPECT_EQ(MoneyAt(d.commands[0], 38), c.decodedDiscount) << c.version;
  }
}

}  // namespace
}  // namespace teskmfd
