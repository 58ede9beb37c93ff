// End to end: replays of damaged journals.  Damage costs the rest of the
// section it lies in; the documents of the other sections still print, the
// log names the sector, and the replay ends.
//
// The week of sales_week.script (see replay_selection_test.cpp) lies in
// sections starting at sectors 6 (the new printer), 8 (COO 0-7), 11 (COO
// 8-11) and 13 (COO 12).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/replay_run_support.h"
#include "codec/bit_mem.h"
#include "codec/rle.h"
#include "common/crc.h"
#include "common/journal_status.h"
#include "common/le_int.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fiscal_logger.h"
#include "journal/command_fields.h"
#include "journal/logger_compress.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"
#include "storage/cartridge.h"
#include "storage/section_header.h"
#include "writer/journal_script.h"
#include "writer/printer_session.h"

namespace teskmfd::testing_replay {
namespace {

constexpr std::size_t kImage = 524288;
constexpr std::size_t kSector = 256;

// Flips bits of one byte of a sector of a dump; with `fixCrc` the sector's
// CRC is made to match again, so that only the data is damaged.
void Damage(std::string& dump, std::size_t sector, std::size_t offset, unsigned char mask,
            bool fixCrc) {
  unsigned char* s = reinterpret_cast<unsigned char*>(dump.data()) + kImage + sector * kSector;
  s[offset] ^= mask;
  if (fixCrc) StoreLe16(s + kSector - 2, CCRC::CalcCRC16(s, kSector - 2));
}

std::vector<long> Coos(std::initializer_list<std::pair<long, long>> ranges) {
  std::vector<long> coos;
  for (auto [from, to] : ranges) {
    for (long c = from; c <= to; ++c) coos.push_back(c);
  }
  return coos;
}

// The sector number a damage event names; -1 for other events.
long EventSector(const std::string& event) {
  const std::string key = "Setor de leitura = ";
  const std::size_t at = event.find(key);
  if (at == std::string::npos) return -1;
  return std::stol(event.substr(at + key.size()));
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class DamagedWeek : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult write =
        dir_.Run("mfdwrite", {E2eScript("sales_week.script"), "week.mfd", "--print", "live.txt"});
    ASSERT_EQ(write.exitCode, 0) << write.errors;
    docs_ = SplitDocuments(dir_.Contents("live.txt"));
    ASSERT_EQ(docs_.size(), 13u);
    dump_ = dir_.Contents("week.mfd");
  }

  std::string ReplayWhole(const std::string& dump, std::vector<std::string>& events) {
    WriteBytes(dir_ / "damaged.mfd", dump);
    const RunResult run = dir_.Run("teskmfd", {"out.txt", "damaged.mfd", "0"});
    EXPECT_EQ(run.exitCode, 0);
    events = LogEvents(dir_.Contents(kLogName));
    return dir_.Contents("out.txt");
  }

  ScratchDir dir_;
  std::vector<PrintedDocument> docs_;
  std::string dump_;
};

TEST_F(DamagedWeek, DefectiveSectorCostsTheRestOfItsSection) {
  // Sector 10, the last of the section of COO 0-7: its CRC no longer matches
  // and the sector after it is written.
  Damage(dump_, 10, 100, 0x01, false);
  std::vector<std::string> events;
  const std::string out = ReplayWhole(dump_, events);

  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(StartsWith(events[0], "Erro de CRC no setor (setor defeituoso).") ||
              StartsWith(events[0], "Erro de compress\xE3o dos dados da MFD."))
      << events[0];
  EXPECT_EQ(EventSector(events[0]), 10);
  EXPECT_EQ(events[1], kLogEndOfData);

  // COO 4's package ends in sector 9 just before the defective sector: its
  // last command, read whole, still closes the coupon; COO 5 lies in sector
  // 10.  Then every document of the later sections.
  EXPECT_EQ(out, DocumentsWithCoo(docs_, Coos({{0, 4}, {8, 12}})));
}

TEST_F(DamagedWeek, CorruptedStateBlockCostsItsSection) {
  // A bit of the saved state of the section of COO 8-11, inside a sector
  // whose CRC still matches.
  Damage(dump_, 11, 40, 0x01, true);
  std::vector<std::string> events;
  const std::string out = ReplayWhole(dump_, events);

  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(StartsWith(events[0], "Erro de Descompress\xE3o.") ||
              StartsWith(events[0], "Erro de CRC nos dados iniciais da se\xE7\xE3o."))
      << events[0];
  // The reader stands where the state record ends: in the section's sectors.
  EXPECT_GE(EventSector(events[0]), 11);
  EXPECT_LE(EventSector(events[0]), 12);
  EXPECT_EQ(events[1], kLogEndOfData);
  EXPECT_EQ(out, DocumentsWithCoo(docs_, Coos({{0, 7}, {12, 12}})));
}

TEST_F(DamagedWeek, DefectiveStartOfTheLastSection) {
  // The section searches pass over a defective sector, so the last section,
  // whose first sector is defective, is never found: the replay ends with
  // the section before it, and the log names the hidden section's sector
  // and the COO the replay had reached.
  Damage(dump_, 13, 60, 0x04, false);
  std::vector<std::string> events;
  const std::string out = ReplayWhole(dump_, events);
  EXPECT_EQ(events, (std::vector<std::string>{LogHiddenLastSection(11, 13), kLogEndOfData}));
  EXPECT_EQ(out, DocumentsWithCoo(docs_, Coos({{0, 11}})));
}

TEST_F(DamagedWeek, DamagedFirstSectorHidesOnlyItsSection) {
  // The first sector of the section of COO 8-11 (sector 11) or of COO 0-7
  // (sector 8) damaged: the searches and the walk go around it, every other
  // section prints, and the log names the sector with the COO reached
  // before it and the COO of the next section's header.
  struct Case {
    const char* what;
    std::size_t sector, offset;
    unsigned char mask;
    bool fixCrc;
    std::string event;
    std::vector<long> coos;
  } const cases[] = {
      {"a flipped bit, bad CRC", 11, 60, 0x04, false, LogHiddenSection(7, 11, 11),
       Coos({{0, 7}, {12, 12}})},
      {"type byte 2, CRC good", 11, 0, 0x01, true, LogHiddenSection(7, 11, 11),
       Coos({{0, 7}, {12, 12}})},
      {"type byte 4, CRC good", 11, 0, 0x07, true, LogHiddenSection(7, 11, 11),
       Coos({{0, 7}, {12, 12}})},
      {"erased", 11, 0, 0, false, LogHiddenSection(7, 11, 11), Coos({{0, 7}, {12, 12}})},
      // The text before the first header is the new printer's section's
      // and, after it, the programmings of the hidden one: only its
      // beginning prints.
      {"the section of COO 0-7", 8, 60, 0x04, false, LogHiddenSection(0, 7, 8),
       Coos({{8, 12}})},
  };
  for (const Case& c : cases) {
    std::string dump = dump_;
    if (c.mask != 0) {
      Damage(dump, c.sector, c.offset, c.mask, c.fixCrc);
    } else {
      dump.replace(kImage + c.sector * kSector, kSector, kSector, '\xFF');
    }
    std::vector<std::string> events;
    const std::string out = ReplayWhole(dump, events);
    EXPECT_EQ(events, (std::vector<std::string>{c.event, kLogEndOfData})) << c.what;
    if (c.coos.front() == 0) {
      EXPECT_EQ(out, DocumentsWithCoo(docs_, c.coos)) << c.what;
    } else {
      const std::string rest = DocumentsWithCoo(docs_, c.coos);
      ASSERT_GT(out.size(), rest.size()) << c.what;
      const std::size_t head = out.size() - rest.size();
      EXPECT_EQ(out.substr(head), rest) << c.what;
      EXPECT_EQ(out.substr(0, head), docs_[0].text.substr(0, head)) << c.what;
      EXPECT_LT(head, docs_[0].text.size()) << c.what;
    }
  }
}

TEST_F(DamagedWeek, TruncatedJournalsDoNotCrash) {
  // Cut anywhere: every replay ends with a well-formed log; where no section
  // start can be read, nothing is printed and the log says the data end.
  for (std::size_t cut = kImage + 6 * kSector; cut < dump_.size(); cut += 97) {
    fs::remove(dir_ / kLogName);
    WriteBytes(dir_ / "cut.mfd", dump_.substr(0, cut));
    const RunResult run = dir_.Run("teskmfd", {"out.txt", "cut.mfd", "0"});
    ASSERT_EQ(run.exitCode, 0) << cut;
    ASSERT_TRUE(dir_.Exists(kLogName)) << cut;
    const std::vector<std::string> events = LogEvents(dir_.Contents(kLogName));
    EXPECT_FALSE(events.empty()) << cut;
    if (cut < kImage + 6 * kSector + 16) {
      EXPECT_EQ(events, std::vector<std::string>{kLogEndOfData}) << cut;
      EXPECT_EQ(dir_.Contents("out.txt"), "") << cut;
    }
  }
}

// ---- damage written into the journal as the printer plays --------------------

// The week's statements, played in this process in two parts, with records
// written into the journal between them.
class WeekPlayedInProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string script = ReadBytes(E2eScript("sales_week.script"));
    std::string error;
    ASSERT_TRUE(ParseScript(script, statements_, error)) << error;
  }

  // Plays statements up to (not including) the first command at or after
  // script line `line`, runs `damage`, plays the rest and saves the journal.
  template <typename Damage>
  void Play(unsigned line, Damage damage) {
    CMemoryLineSink live;
    textFile().Attach(&live);
    PrinterSession printer;
    std::size_t i = 0;
    while (i < statements_.size() && statements_[i].line < line) printer.Play(statements_[i++]);
    damage(printer);
    while (i < statements_.size()) printer.Play(statements_[i++]);
    textFile().Close();
    EXPECT_TRUE(printer.Troubles().empty());
    ASSERT_TRUE(printer.Save((dir_ / "week.mfd").c_str()));
    live_ = live.text;
    docs_ = SplitDocuments(live_);
    ASSERT_EQ(docs_.size(), 13u);
  }

  // The script line of the first `text` after `after`.
  unsigned LineOf(const std::string& text, const std::string& after = "") const {
    const std::string script = ReadBytes(E2eScript("sales_week.script"));
    const std::size_t at = script.find(text, script.find(after));
    EXPECT_NE(at, std::string::npos) << text;
    unsigned line = 1;
    for (std::size_t i = 0; i < at; ++i) line += script[i] == '\n';
    return line;
  }

  std::string Replay(std::vector<std::string>& events,
                     const std::vector<std::string>& selection = {"0"}) {
    std::vector<std::string> args = {"out.txt", "week.mfd"};
    args.insert(args.end(), selection.begin(), selection.end());
    const RunResult run = dir_.Run("teskmfd", args);
    EXPECT_EQ(run.exitCode, 0);
    events = LogEvents(dir_.Contents(kLogName));
    return dir_.Contents("out.txt");
  }

  ScratchDir dir_;
  std::vector<ScriptStatement> statements_;
  std::string live_;  // what the printer printed
  std::vector<PrintedDocument> docs_;
};

// The state record of a section saving `state`: [u16 L][L bytes] as the
// journal writer codes it.
std::vector<unsigned char> StateRecord(const FiscalData& state) {
  std::vector<unsigned char> rle(CLoggerCompress::kStateRleBytes);
  std::vector<unsigned char> block(CLoggerCompress::kStateHuffmanBytes + 2);
  RLE coder;
  coder.SetOutput(rle.data(), static_cast<unsigned>(rle.size()));
  coder.Compress(state.Bytes(), FiscalState::kSize, 0xFFFF);
  coder.CloseCompression();
  unsigned blockLen = 0;
  if (!Fiscal::logger().writer.HuffmanCompress(rle.data(), coder.OutputCount(), block.data(), blockLen))
    return {};
  block.resize(blockLen);
  return block;
}

// Starts a section with a header for `state` at `time` and the state record
// `record`, with the journal writer's cartridge.
void StartSection(const FiscalData& state, AbsoluteTimeRtc time,
                  const std::vector<unsigned char>& record) {
  SectionHeader header;
  header.coo = state.coo;
  header.time = time;
  header.user = static_cast<std::uint8_t>(state.mfIndex[10]);
  unsigned written = 0;
  MFD& cartridge = Fiscal::logger().cartridge;
  ASSERT_TRUE(cartridge.StartNewSection(reinterpret_cast<const unsigned char*>(&header),
                                        sizeof header, written, true));
  ASSERT_EQ(cartridge.Writer().Write(record.data(), static_cast<unsigned>(record.size()), written), SectorWriteStatus::Written);
  Fiscal::logger().writer.Clear();
}

TEST_F(WeekPlayedInProcess, SectionWhoseSavedStateFailsItsCrc) {
  // Before Tuesday's first coupon a section is started whose saved state
  // does not match its checksum; Tuesday and Wednesday are logged into it.
  std::uint32_t stateEnd = 0;
  Play(LineOf("# COO 4:"), [&](PrinterSession& printer) {
    FiscalData state = printer.State();
    state.checksum = state.MakeCRC() ^ 0x00010000u;
    const std::vector<unsigned char> record = StateRecord(state);
    ASSERT_FALSE(record.empty());
    StartSection(state, printer.Clock(), record);
    stateEnd = Fiscal::logger().cartridge.Writer().GetSectorNumber();
  });
  std::vector<std::string> events;
  const std::string out = Replay(events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], LogStateCrc(stateEnd));
  EXPECT_EQ(events[1], kLogEndOfData);
  EXPECT_EQ(out, DocumentsWithCoo(docs_, Coos({{0, 3}, {8, 12}})));
}

TEST_F(WeekPlayedInProcess, EmptySectionLeftByAFailedLoggingIsPassedOver) {
  // Before Tuesday's first coupon a section is started whose state record
  // ends inside cell 31 of its last sector, and then at once another one,
  // in the sector after it, as a logging that fails right after a section
  // start leaves them: the first holds no command.  The replay passes over
  // it and prints the whole week.
  std::uint32_t emptyEnd = 0;
  Play(LineOf("# COO 4:"), [&](PrinterSession& printer) {
    auto command = std::make_unique<FiscalCommand>();
    command->startTime = printer.Clock();
    ASSERT_TRUE(Fiscal::logger().writer.LoggerClosePackage(*command, printer.State().Journal()));
    // The record starts at cell 2 of the section's sector (slot 119); the
    // empty section's state is varied until the slot after its record lies
    // in cell 31 (slots 1946 to 1992 of a sector).
    FiscalData state = printer.State();
    std::vector<unsigned char> record;
    std::uint32_t noise = 1;
    for (unsigned n = 0; n < 2000 && record.empty(); ++n) {
      noise = noise * 1103515245u + 12345u;
      state.Bytes()[200 + n] = static_cast<std::uint8_t>(noise >> 16);
      state.checksum = state.MakeCRC();
      std::vector<unsigned char> r = StateRecord(state);
      ASSERT_FALSE(r.empty());
      const std::size_t slot = (119 + 8 * r.size()) % kSectorDataBits;
      if (slot >= 1946) record = r;
    }
    ASSERT_FALSE(record.empty());
    StartSection(state, printer.Clock(), record);
    CMFDSector& writer = Fiscal::logger().cartridge.Writer();
    ASSERT_EQ(writer.GetWritePosition(), 0);
    emptyEnd = writer.GetSectorNumber() - 1;
    ASSERT_EQ(Fiscal::logger().Store(printer.State().Journal(), *command, true), SectionStoreStatus::Stored);
    ASSERT_EQ(Fiscal::logger().cartridge.Reader().GetSectorType(emptyEnd + 1), kSectorSectionStart);
  });
  ASSERT_GT(emptyEnd, 0u);
  std::vector<std::string> events;
  EXPECT_EQ(Replay(events), live_);
  EXPECT_EQ(events, std::vector<std::string>{kLogEndOfData});

  // mfdinspect lists the empty section, its state read having met the next
  // section's start, and then that section, where the replay went on.
  const RunResult listing = dir_.Run("mfdinspect", {"commands", "week.mfd"});
  ASSERT_EQ(listing.exitCode, 0) << listing.errors;
  const std::string met = std::to_string(Wire(SectionReadStatus::SectionStart));
  const std::size_t empty = listing.console.find(" state=" + met);
  ASSERT_NE(empty, std::string::npos) << listing.console;
  const std::size_t next = listing.console.find("\nsection ", empty);
  ASSERT_NE(next, std::string::npos) << listing.console;
  EXPECT_EQ(listing.console.substr(empty, next - empty),
            " state=" + met + " crc=-\nend status=" + met);
  const std::string after = "\nsection sector=" + std::to_string(emptyEnd + 1) + " ";
  EXPECT_EQ(listing.console.compare(next, after.size(), after), 0) << listing.console;
}

TEST_F(WeekPlayedInProcess, CommandDatedPastTheSelectionBeforeALaterSectionIsDamage) {
  // Before Wednesday's Z reduction an X reading is logged with a start time
  // of 01/01/2100, past the whole journal's selection, as damage to a time
  // field under a matching CRC leaves it.  The next section begins inside
  // the selection, so the date cannot be the printer's: the rest of the
  // section is left as damaged, the later sections print.
  std::uint32_t sector = 0;
  Play(LineOf("# COO 7:"), [&](PrinterSession& printer) {
    FiscalCommand reading{};
    reading.buffer[0] = kCommandLeadByte;
    reading.buffer[1] = 6;
    reading.length = 2;
    reading.startTime = AbsoluteTimeRtc(4102444800u);
    ASSERT_TRUE(Fiscal::logger().writer.LoggerGenericoComDataDeInicio(reading, printer.State().Journal()));
    ASSERT_TRUE(Fiscal::logger().writer.LoggerClosePackage(reading, printer.State().Journal()));
    sector = Fiscal::logger().cartridge.Writer().GetSectorNumber();
  });
  std::vector<std::string> events;
  const std::string out = Replay(events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], LogRefused(7, sector));  // the reading ran: its COO
  EXPECT_EQ(events[1], kLogEndOfData);
  EXPECT_EQ(out, DocumentsWithCoo(docs_, Coos({{0, 6}, {8, 12}})));
  // By date the same: the replay of that week ends with its last document.
  EXPECT_EQ(Replay(events, {"1", "030105", "070105"}), DocumentsWithCoo(docs_, Coos({{0, 6}, {8, 12}})));
}

// Items that cannot be decoded.
std::vector<unsigned char> PackageOf1000Bytes() {
  std::vector<unsigned char> item(2 + 4, 0x41);
  StoreLe16(item.data(), static_cast<std::uint16_t>((8 * 1000) << 1));
  return item;
}
std::vector<unsigned char> CommandOf1023Bytes() {
  BitMem b;
  b.Open(4, nullptr);
  unsigned char one = 1;
  b.BitIO(&one, 1, true);
  Fiscal::logger().writer.StoreCommandToken(b, LT_GEN_SEM_DATA);
  Fiscal::logger().writer.StoreCommandSize(b, 1023);
  std::vector<unsigned char> item(b.buffer, b.buffer + b.GetOutputSize());
  b.Close();
  return item;
}
std::vector<unsigned char> RecordOfKind7() { return {0x01 | (7 << 1)}; }

TEST_F(WeekPlayedInProcess, UndecodableItemCostsTheRestOfItsSection) {
  // Before Wednesday's Z reduction an item is written that does not decode;
  // the reduction's record lies behind it, the next section follows.
  struct Case {
    const char* what;
    std::vector<unsigned char> (*item)();
    std::string text;  // the log event up to the sector number
  } const cases[] = {
      {"a package running into the next section", PackageOf1000Bytes,
       "Erro de compress\xE3o dos dados da MFD.\r\nSetor de leitura = "},
      {"a command running into the next section", CommandOf1023Bytes,
       "Erro n\xE3o identificado! Setor de leitura = "},
      {"an invalid record kind", RecordOfKind7,
       "Sinalizador (token) inv\xE1lido para descompress\xE3o.\r\nSetor de leitura = "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t itemSector = 0;
    Play(LineOf("# COO 7:"), [&](PrinterSession&) {
      const std::vector<unsigned char> item = c.item();
      CMFDSector& writer = Fiscal::logger().cartridge.Writer();
      itemSector = writer.GetSectorNumber();
      unsigned written = 0;
      ASSERT_EQ(writer.Write(item.data(), static_cast<unsigned>(item.size()), written), SectorWriteStatus::Written);
    });
    std::vector<std::string> events;
    const std::string out = Replay(events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], c.text + std::to_string(itemSector) + "\r\n" + NextSectionTail());
    EXPECT_EQ(events[1], kLogEndOfData);
    EXPECT_EQ(out, DocumentsWithCoo(docs_, Coos({{0, 6}, {8, 12}})));
  }
}

TEST_F(WeekPlayedInProcess, SectionStartedInsideADocument) {
  // A section starts while COO 5 is open, after midnight, the printer having
  // written the document's records so far (as it does before a section
  // start).  The document still belongs, whole, to the day it was opened on.
  Play(LineOf("cmd 72", "# COO 5:"), [&](PrinterSession& printer) {
    auto command = std::make_unique<FiscalCommand>();
    command->startTime = printer.Clock();
    ASSERT_TRUE(Fiscal::logger().writer.LoggerClosePackage(*command, printer.State().Journal()));
    ASSERT_EQ(Fiscal::logger().Store(printer.State().Journal(), *command, true), SectionStoreStatus::Stored);
  });
  const std::string live = live_;
  struct Case {
    std::vector<std::string> selection;
    std::vector<long> coos;
  } const cases[] = {
      {{"1", "040105", "040105"}, {4, 5}},
      {{"1", "050105", "050105"}, {6, 7}},
      {{"2", "5", "5", "1"}, {5}},
      {{"2", "6", "6", "1"}, {6}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> events;
    EXPECT_EQ(Replay(events, c.selection), DocumentsWithCoo(docs_, c.coos)) << c.selection[1];
    EXPECT_EQ(events, std::vector<std::string>{kLogEndOfSelection}) << c.selection[1];
  }
  std::vector<std::string> events;
  EXPECT_EQ(Replay(events), live);
  EXPECT_EQ(events, std::vector<std::string>{kLogEndOfData});
}

}  // namespace
}  // namespace teskmfd::testing_replay
