// The journal writer: checksum, packages, section starts, the logging
// dispatch, failures, and taking over a decoder's state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/journal_support.h"
#include "common/crc.h"
#include "journal/logger_compress.h"
#include "journal/logger_decompress.h"

namespace teskmfd {
namespace {

using namespace testing_journal;

constexpr std::uint32_t kT0 = 1104573600;

struct Position {
  std::uint32_t sector;
  unsigned cell;
  bool operator==(const Position&) const = default;
};

class LoggedJournal {
 public:
  explicit LoggedJournal(std::uint32_t sectors = 64)
      : journal_(sectors), state_(std::make_unique<FiscalData>()), logger_(journal_.journal()) {
    state_->coo = 100;
    state_->mfIndex[10] = 0x0201;  // user 1
    FiscalCommand opening = MakeCommand(4, {}, kT0);
    EXPECT_EQ(journal_.journal().Store(state_->Journal(), opening, false), SectionStoreStatus::Stored);
  }

  bool Log(FiscalCommand c) { return logger_.LoggerFn(c, *state_); }
  Position Where() {
    CMFDSector& w = journal_.cartridge().Writer();
    return {w.GetSectorNumber(), w.GetWritePosition()};
  }
  CLoggerCompress& writer() { return journal_.writer(); }
  FiscalData& state() { return *state_; }
  MemoryJournal& memory() { return journal_; }
  std::vector<DecodedSection> Decode() { return DecodeJournal(journal_.journal()); }

 private:
  MemoryJournal journal_;
  std::unique_ptr<FiscalData> state_;
  Logger logger_;
};

std::vector<unsigned> Codes(const DecodedSection& s) {
  std::vector<unsigned> codes;
  for (const FiscalCommand& c : s.commands) codes.push_back(c.buffer[1]);
  return codes;
}

// ---- Checksum --------------------------------------------------------------------

TEST(JournalWriter, ChecksumCoversTheWholeCoderState) {
  LoggedJournal j;
  CLoggerCompress& w = j.writer();
  EXPECT_TRUE(w.CheckCRC());
  EXPECT_EQ(w.MakeCRC() >> 16, 0xFFFFu);
  ASSERT_TRUE(j.Log(ItemCommand("789", "ITEM", 1, 1000)));
  ASSERT_TRUE(j.Log(TextCommand(20, "LINHA DE RELATORIO", kT0 + 1)));
  EXPECT_TRUE(w.CheckCRC()) << "stored after every record";

  unsigned char* const places[] = {
      reinterpret_cast<unsigned char*>(&w.packageOpen),
      w.package.data + 100,
      reinterpret_cast<unsigned char*>(&w.itemCache) + 7,
      reinterpret_cast<unsigned char*>(&w.huffman) + sizeof(CAHuffman) / 2,
      reinterpret_cast<unsigned char*>(&w.lzw) + 1234,
      reinterpret_cast<unsigned char*>(&w.stringQueues[2]) + 5,
      reinterpret_cast<unsigned char*>(&w) + sizeof(CLoggerCompress) - 2,
  };
  for (unsigned char* p : places) {
    const unsigned char kept = *p;
    *p = static_cast<unsigned char>(kept + 1);
    EXPECT_FALSE(w.CheckCRC()) << (p - reinterpret_cast<unsigned char*>(&w));
    EXPECT_FALSE(j.memory().journal().CLoggerCompressRecover());
    *p = kept;
    EXPECT_TRUE(w.CheckCRC());
  }
  w.Clear();
  EXPECT_TRUE(w.CheckCRC());
  EXPECT_FALSE(w.PackageOpen());
}

TEST(JournalWriter, CopiesKeepTheirOwnPackage) {
  LoggedJournal j;
  ASSERT_TRUE(j.Log(MakeCommand(1, {'x'})));  // opens a package
  ASSERT_TRUE(j.writer().PackageOpen());
  auto copy = std::make_unique<CLoggerCompress>(j.writer());
  EXPECT_TRUE(copy->CheckCRC());
  EXPECT_EQ(copy->package.cursor.buffer, copy->package.data);
  EXPECT_EQ(copy->package.cursor.current, copy->package.data + copy->package.cursor.byteIndex);
  auto assigned = std::make_unique<CLoggerCompress>();
  *assigned = j.writer();
  EXPECT_EQ(assigned->package.cursor.buffer, assigned->package.data);
  EXPECT_TRUE(assigned->CheckCRC());
  // Records appended to the copy stay in the copy.
  FiscalCommand more = MakeCommand(7, {'5'});
  const unsigned before = j.writer().package.cursor.usedBits;
  ASSERT_TRUE(copy->LoggerGenericoSemData(more, j.state().Journal()));
  EXPECT_EQ(j.writer().package.cursor.usedBits, before);
  EXPECT_GT(copy->package.cursor.usedBits, before);
}

// ---- Packages ----------------------------------------------------------------------

TEST(JournalWriter, DocumentIsOnePackageItemWrittenWithItsLastCommand) {
  LoggedJournal j;
  const Position start = j.Where();
  ASSERT_TRUE(j.Log(MakeCommand(0, {}, kT0 + 5)));
  ASSERT_TRUE(j.Log(ItemCommand("7891234567895", "ARROZ", 0, 199900)));
  ASSERT_TRUE(j.Log(ItemCommand("7891234567895", "ARROZ", 0, 199900, 20000)));
  FiscalCommand closing = MakeCommand(177);
  closing.length = 50;
  ASSERT_TRUE(j.Log(closing));
  FiscalCommand payment = MakeCommand(178, {}, kT0 + 7);
  payment.length = 96;
  PutMoney(payment, 3, 599700);
  ASSERT_TRUE(j.Log(payment));
  EXPECT_EQ(j.Where(), start) << "nothing written while the document is open";
  ASSERT_TRUE(j.Log(TextCommand(34, "OBRIGADO", 0, kT0 + 14)));
  EXPECT_FALSE(j.Where() == start);
  EXPECT_FALSE(j.writer().PackageOpen());

  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(Codes(sections[0]), (std::vector<unsigned>{0, 176, 176, 177, 178, 34}));
  EXPECT_EQ(sections[0].ended, LoggerStatus::EndOfData);
}

TEST(JournalWriter, FullPackageIsWrittenAndANewOneStarts) {
  // A management report of many lines: the package fills up and is cut;
  // the decoder meets the pieces as separate package items.
  LoggedJournal j(256);
  std::vector<Position> writes;
  Position last = j.Where();
  std::vector<std::string> lines;
  for (unsigned i = 0; i < 400; ++i) {
    std::string line("LINHA ");
    line += std::to_string(i * 7919 % 1000);
    line += " DO RELATORIO GERENCIAL";
    for (unsigned k = 0; k < i % 5; ++k) {
      line += ' ';
      line += std::to_string(i * k);
    }
    lines.push_back(line);
    ASSERT_TRUE(j.Log(TextCommand(20, line, kT0 + i)));
    if (!(j.Where() == last)) writes.push_back(last = j.Where());
  }
  ASSERT_TRUE(j.Log(MakeCommand(21, {}, 0, kT0 + 500)));
  EXPECT_GE(writes.size(), 2u) << "the package was cut while the report was open";

  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 1u);
  ASSERT_EQ(sections[0].commands.size(), lines.size() + 1);
  for (unsigned i = 0; i < lines.size(); ++i) {
    const FiscalCommand& c = sections[0].commands[i];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.buffer + 2), c.length - 2u), lines[i]) << i;
    EXPECT_EQ(static_cast<std::uint32_t>(c.startTime), kT0 + i);
  }
  EXPECT_EQ(sections[0].commands.back().buffer[1], 21);
}

TEST(JournalWriter, ClosingAnEmptyPackageWritesTheEndMarker) {
  LoggedJournal j;
  ASSERT_TRUE(j.Log(MakeCommand(6, {}, kT0 + 1, kT0 + 2)));
  const Position before = j.Where();
  ASSERT_TRUE(j.writer().LoggerOpenPackage());
  EXPECT_FALSE(j.writer().LoggerOpenPackage()) << "one package at a time";
  FiscalCommand none = MakeCommand(0);
  ASSERT_TRUE(j.writer().LoggerClosePackage(none, j.state().Journal()));
  EXPECT_EQ(j.Where().cell, before.cell + 1);
  EXPECT_TRUE(j.writer().LoggerClosePackage(none, j.state().Journal())) << "nothing open: nothing to do";
  EXPECT_EQ(j.Where().cell, before.cell + 1);
  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(Codes(sections[0]), (std::vector<unsigned>{6}));
  EXPECT_EQ(sections[0].ended, LoggerStatus::EndMarker);
}

// ---- The logging dispatch ---------------------------------------------------------

TEST(JournalWriter, EachCommandGetsItsEntrysRecordAndPackageRule) {
  LoggedJournal j;
  struct Step {
    FiscalCommand command;
    bool packageAfter;  // a package is open afterwards
    bool written;       // an item reached the journal
  };
  FiscalCommand sentReading = MakeCommand(8, {'0', '1', '0', '1', '0', '5', '3', '1', '0', '1', '0', '5', 'R'},
                                          kT0 + 30, kT0 + 31);
  FiscalCommand printedReading = sentReading;
  printedReading.buffer[14] = 'I';
  std::vector<Step> steps = {
      {MakeCommand(9, {1}), false, false},                    // never logged
      {MakeCommand(1, {'R', '$'}), true, false},              // opens a package
      {MakeCommand(2, {1, 2, 3}, kT0 + 2), true, false},      // logged as 191
      {MakeCommand(18, {'1'}, kT0 + 3), true, false},
      {MakeCommand(62, {'9', 1, 2, 3}), true, false},         // entry 137
      {MakeCommand(21, {}, kT0 + 4, kT0 + 5), false, true},   // closes it
      {MakeCommand(6, {}, kT0 + 6, kT0 + 7), false, true},    // single item
      {sentReading, false, false},                            // sent, not printed: nothing
      {printedReading, false, true},
      {MakeCommand(0, {}, kT0 + 40), true, false},
      {ItemCommand("1", "X", 0, 10), true, false},
      {MakeCommand(14, {}, kT0 + 41, kT0 + 42), false, true}, // in a package: kind 3, closes
      {MakeCommand(14, {}, kT0 + 43, kT0 + 44), false, true}, // no package: kind 4
      {TextCommand(20, "LINHA", kT0 + 45), true, false},      // opens one
      {MakeCommand(21, {}, 0, kT0 + 46), false, true},
      {MakeCommand(99), false, false},
      {MakeCommand(97), false, false},
      {MakeCommand(62, {' '}), false, false},                 // sub-code with no entry
      {MakeCommand(62, {'0'}), false, false},                 // entry 128: never logged
      {MakeCommand(208), false, false},
  };
  for (unsigned i = 0; i < steps.size(); ++i) {
    const Position before = j.Where();
    ASSERT_TRUE(j.Log(steps[i].command)) << i;
    EXPECT_EQ(j.writer().PackageOpen(), steps[i].packageAfter) << i;
    EXPECT_EQ(!(j.Where() == before), steps[i].written) << i;
  }
  FiscalData::pass()[0] = 1;  // the clock was set without a new date: nothing logged
  const Position before = j.Where();
  ASSERT_TRUE(j.Log(MakeCommand(2, {9})));
  FiscalData::pass()[0] = 0;
  EXPECT_FALSE(j.writer().PackageOpen());
  EXPECT_EQ(j.Where(), before);

  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 1u);
  const auto& c = sections[0].commands;
  EXPECT_EQ(Codes(sections[0]), (std::vector<unsigned>{1, 191, 18, 62, 21, 6, 8, 0, 176, 14, 14, 20, 21}));
  ASSERT_EQ(c.size(), 13u);
  EXPECT_EQ(c[1].length, 2u);
  EXPECT_EQ(static_cast<std::uint32_t>(c[2].startTime), kT0 + 3);
  EXPECT_EQ(static_cast<std::uint32_t>(c[3].startTime), kT0 + 3) << "entry 137 carries no time";
  EXPECT_EQ(static_cast<std::uint32_t>(c[9].startTime), 0u) << "cancelled in its package: end only";
  EXPECT_EQ(static_cast<std::uint32_t>(c[9].endTime), kT0 + 42);
  EXPECT_EQ(static_cast<std::uint32_t>(c[10].startTime), kT0 + 43);
  EXPECT_EQ(static_cast<std::uint32_t>(c[10].endTime), kT0 + 44);
}

TEST(JournalWriter, SectionOpeningCommandsStartANewSection) {
  for (std::uint8_t code : {4, 5, 183}) {
    LoggedJournal j;
    ASSERT_TRUE(j.Log(MakeCommand(0, {}, kT0 + 1)));
    ASSERT_TRUE(j.Log(ItemCommand("1", "X", 0, 10)));
    j.state().coo = 123;
    j.state().mfIndex[10] = 0x0307;
    ASSERT_TRUE(j.Log(MakeCommand(code, {'9'}, kT0 + 100, kT0 + 105)));
    EXPECT_FALSE(j.writer().PackageOpen());
    // Items of the new section start from empty adaptive state.
    EXPECT_EQ(j.writer().ItemCache().NextIndex(), 0u);
    ASSERT_TRUE(j.Log(MakeCommand(37, {'p'}, kT0 + 200)));
    ASSERT_TRUE(j.Log(ItemCommand("1", "X", 0, 10)));
    ASSERT_TRUE(j.Log(TextCommand(34, "FIM", 0, kT0 + 210)));

    const auto sections = j.Decode();
    ASSERT_EQ(sections.size(), 2u) << int(code);
    EXPECT_EQ(Codes(sections[0]), (std::vector<unsigned>{0, 176, code}));
    const FiscalCommand& opening = sections[0].commands.back();
    EXPECT_EQ(static_cast<std::uint32_t>(opening.startTime), kT0 + 100);
    EXPECT_EQ(static_cast<std::uint32_t>(opening.endTime), kT0 + 105);
    EXPECT_EQ(sections[0].ended, LoggerStatus::EndMarker);
    EXPECT_EQ(sections[1].coo, 123u);
    EXPECT_EQ(sections[1].time, kT0 + 100);
    EXPECT_EQ(sections[1].user, 7u);
    EXPECT_EQ(sections[1].restored, SectionReadStatus::Done);
    EXPECT_TRUE(sections[1].stateCrcGood);
    EXPECT_EQ(Codes(sections[1]), (std::vector<unsigned>{37, 176, 34}));
    EXPECT_EQ(sections[1].ended, LoggerStatus::EndOfData);
  }
}

TEST(JournalWriter, SectionStateBlockRestoresTheStateAsStored) {
  LoggedJournal j;
  FiscalData& s = j.state();
  for (unsigned i = 0; i < FiscalState::kSize; i += 97) s.Bytes()[i] = static_cast<std::uint8_t>(i * 31);
  s.checksum = 0x12345678;
  FiscalCommand z = MakeCommand(5, {}, kT0 + 1000, kT0 + 1001);
  ASSERT_EQ(j.memory().journal().Store(s.Journal(), z, true), SectionStoreStatus::Stored);
  EXPECT_EQ(static_cast<std::uint32_t>(s.checksum), 0x12345678u) << "the live state's checksum is kept";
  EXPECT_EQ(static_cast<std::uint32_t>(s.lastRecordedTime), kT0 + 1000);

  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 2u);
  const FiscalData& restored = *sections[1].state;
  EXPECT_EQ(static_cast<std::uint32_t>(restored.checksum), s.MakeCRC());
  EXPECT_EQ(std::memcmp(restored.Bytes() + 4, s.Bytes() + 4, FiscalState::kSize - 4), 0);
}

TEST(JournalWriter, SectionThatCannotBeStartedIsReported) {
  LoggedJournal j(7);  // room for one section only
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(j.Log(MakeCommand(5, {}, kT0 + 1, kT0 + 2)));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nErro abrindo nova secao!!!\n");
  // The record itself reached the section that could not be closed.
  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(Codes(sections[0]), (std::vector<unsigned>{5}));
}

TEST(JournalWriter, FailedLoggerStartsANewSectionHoldingTheCommandsEffect) {
  LoggedJournal j;
  // A text too long for any record: the record cannot be built.
  std::string noise;
  std::uint32_t x = 2463534242u;
  for (unsigned i = 0; i < 1021; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise += static_cast<char>(x);
  }
  FiscalCommand report = TextCommand(20, noise, kT0 + 50);
  j.state().coo = 555;
  const std::uint32_t sector = j.Where().sector;
  ASSERT_TRUE(j.Log(report));
  EXPECT_EQ(j.Where().sector, sector + 1);
  ASSERT_TRUE(j.Log(MakeCommand(21, {}, 0, kT0 + 60)));

  // The new section follows in the next sector.  The section before was
  // left open without its CRC, so it now reads as a defective sector.
  MFDInterface& journal = j.memory().journal();
  EXPECT_EQ(journal.Cartridge().Reader().GetSectorType(sector), kSectorDefective);
  ASSERT_EQ(journal.Cartridge().Reader().SetReadSection(sector + 1), SectionMoveStatus::SectionFound);
  DecodedSection s;
  ASSERT_TRUE(DecodeSection(journal, s));
  EXPECT_EQ(s.coo, 555u);
  EXPECT_EQ(s.time, kT0 + 50);
  EXPECT_EQ(s.restored, SectionReadStatus::Done);
  EXPECT_EQ(Codes(s), (std::vector<unsigned>{21}));
}

TEST(JournalWriter, RecordThatCannotBeWrittenStartsANewSection) {
  // The next sector was programmed behind the writer's back: the record
  // that crosses into it cannot be written, and the section after it holds
  // the state instead.
  LoggedJournal j;
  while (j.Where().cell < 28) ASSERT_TRUE(j.Log(MakeCommand(6, {1, 2, 3}, kT0 + 1, kT0 + 2)));
  const std::uint32_t sector = j.Where().sector;
  std::uint8_t* next = j.memory().SectorBytes(sector + 1);
  std::memset(next, 0, 8);
  next[0] = kSectorContinuation;
  j.state().coo = 777;
  FiscalCommand big = MakeCommand(6, {}, kT0 + 3, kT0 + 4);
  big.length = 300;
  ASSERT_TRUE(j.Log(big));
  EXPECT_EQ(j.Where().sector, sector + 2);
  ASSERT_TRUE(j.Log(MakeCommand(6, {}, kT0 + 5, kT0 + 6)));

  const auto sections = j.Decode();
  ASSERT_GE(sections.size(), 2u);
  const DecodedSection& last = sections.back();
  EXPECT_EQ(last.sector, sector + 2);
  EXPECT_EQ(last.coo, 777u);
  EXPECT_EQ(last.time, kT0 + 3);
  EXPECT_EQ(Codes(last), (std::vector<unsigned>{6}));
}

// ---- Taking over a decoder's state ----------------------------------------------------

TEST(JournalWriter, WriterTakesOverADecodedSectionAndContinuesIt) {
  LoggedJournal j;
  auto sale = [&](unsigned n, std::uint32_t t) {
    ASSERT_TRUE(j.Log(MakeCommand(0, {}, t)));
    for (unsigned i = 0; i < n; ++i)
      ASSERT_TRUE(j.Log(ItemCommand(std::to_string(789100 + i % 7), std::string("PRODUTO ").append(std::to_string(i % 7)),
                                    static_cast<std::uint8_t>(i % 3), 1000 + 10 * (i % 7))));
    FiscalCommand payment = MakeCommand(178, {}, t + 1);
    payment.length = 96;
    const char* text = "PAGAMENTO EM CARTAO";
    std::memcpy(payment.buffer + 16, text, std::strlen(text));
    ASSERT_TRUE(j.Log(payment));
    ASSERT_TRUE(j.Log(TextCommand(34, "VOLTE SEMPRE", 0, t + 2)));
  };
  sale(10, kT0 + 10);
  sale(4, kT0 + 20);

  // Decode what was written, then let a decoder's state replace the writer's.
  MFDInterface& journal = j.memory().journal();
  ASSERT_EQ(journal.Cartridge().Reader().SetReadSection(kFirstSectionSector), SectionMoveStatus::SectionFound);
  unsigned long coo;
  AbsoluteTimeRtc time;
  unsigned char user;
  ASSERT_EQ(journal.GetSectionHeader(coo, time, user), SectionReadStatus::Done);
  auto restored = std::make_unique<FiscalData>();
  auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &restored->lastRecordedTime);
  ASSERT_EQ(journal.Retrieve(restored->Record(), decoder.get()), SectionReadStatus::Done);
  auto command = std::make_unique<FiscalCommand>();
  while (decoder->Retrieve(*command) == LoggerStatus::Done) {
  }

  CLoggerCompress& w = j.writer();
  const auto original = std::make_unique<CLoggerCompress>(w);
  w.Clear();
  w = *decoder;
  EXPECT_TRUE(w.CheckCRC());
  EXPECT_EQ(w.GetMFD(), &journal.Cartridge());
  EXPECT_TRUE(w.Huffman() == original->Huffman());
  EXPECT_EQ(std::memcmp(&w.ItemCache(), &original->ItemCache(), sizeof(CHashTable)), 0);
  for (unsigned q = 0; q < STR_QUEUE_COUNT; ++q)
    EXPECT_EQ(std::memcmp(&w.StringQueue(static_cast<STR_QUEUES>(q)),
                          &original->StringQueue(static_cast<STR_QUEUES>(q)), sizeof(CStrQueue)),
              0)
        << q;
  EXPECT_EQ(w.Lzw().NextCode(), original->Lzw().NextCode());
  EXPECT_EQ(w.Lzw().CodeWidth(), original->Lzw().CodeWidth());
  EXPECT_EQ(static_cast<std::uint32_t>(restored->lastRecordedTime),
            static_cast<std::uint32_t>(j.state().lastRecordedTime));

  // Records written from the taken-over state refer to the earlier ones
  // (cached items, known strings) and still decode.
  sale(6, kT0 + 30);
  const auto sections = j.Decode();
  ASSERT_EQ(sections.size(), 1u);
  ASSERT_EQ(sections[0].commands.size(), 3u * 3 + 10 + 4 + 6);
  const FiscalCommand& lastItem = sections[0].commands[sections[0].commands.size() - 3];
  EXPECT_STREQ(reinterpret_cast<const char*>(lastItem.buffer + 51), "PRODUTO 5");
  EXPECT_EQ(sections[0].ended, LoggerStatus::EndOfData);
}

}  // namespace
}  // namespace teskmfd
