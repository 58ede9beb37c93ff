// The public interface against the tool: a replay through the library, from
// a file or from memory, writes what teskmfd writes, and its result tells
// how the replay ended and the damage its log reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/replay_run_support.h"
#include "common/crc.h"
#include "common/le_int.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::testing_replay {
namespace {

constexpr std::size_t kImage = 524288;
constexpr std::size_t kSector = 256;

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult write = dir_.Run("mfdwrite", {E2eScript("sales_week.script"), "week.mfd"});
    ASSERT_EQ(write.exitCode, 0) << write.errors;
    dump_ = dir_.Contents("week.mfd");
  }

  // The tool's output file and log for `dump` and the selection arguments.
  void Tool(const std::string& dump, const std::vector<std::string>& kind, std::string& output,
            std::string& log, int exitCode = 0) {
    WriteBytes(dir_ / "replayed.mfd", dump);
    std::vector<std::string> args = {"out.txt", "replayed.mfd"};
    args.insert(args.end(), kind.begin(), kind.end());
    std::filesystem::remove(dir_ / kLogName);
    EXPECT_EQ(dir_.Run("teskmfd", args).exitCode, exitCode);
    output = dir_.Contents("out.txt");
    log = dir_.Contents(kLogName);
  }

  ScratchDir dir_;
  std::string dump_;
};

TEST_F(Library, DamagedJournalFromMemoryAsTheTool) {
  // Sector 10 loses a bit without its CRC being mended: the replay leaves
  // that section and goes on with the next.
  std::string damaged = dump_;
  damaged[kImage + 10 * kSector + 100] ^= 0x01;
  std::string output, log;
  Tool(damaged, {"0"}, output, log);

  StringLineSink document;
  StringLogSink replayLog;
  const ReplayResult r = Replay(JournalSource::Memory(damaged.data(), damaged.size()),
                                Selection::WholeJournal(), document, &replayLog);
  EXPECT_EQ(document.text, output);
  EXPECT_EQ(replayLog.text, log);
  EXPECT_EQ(r.end, ReplayEnd::kEndOfData);
  ASSERT_EQ(r.damage.size(), 1u);
  EXPECT_EQ(r.damage[0].kind, DamageKind::kSectorCrc);
  EXPECT_EQ(LogSectorCrc(r.damage[0].sector), LogEvents(log).at(0));
}

TEST_F(Library, SelectionsAndTheirEnds) {
  // The cartridge areas without any section: nothing to start from.
  const std::string noSections = dump_.substr(0, kImage + 6 * kSector);
  struct Case {
    const char* what;
    const std::string& dump;
    std::vector<std::string> kind;
    Selection selection;
    ReplayEnd end;
  } const cases[] = {
      {"coo", dump_, {"2", "3", "5", "1"}, Selection::CooRange(1, 3, 5),
       ReplayEnd::kEndOfSelection},
      {"dates", dump_, {"1", "050105", "050105"},
       Selection::Dates({5, 1, 2005}, {5, 1, 2005, 23, 59, 59}), ReplayEnd::kEndOfSelection},
      // A user the journal does not hold: its documents are none, and the
      // replay ends at the first document past the range.
      {"other user", dump_, {"2", "1", "5", "9"}, Selection::CooRange(9, 1, 5),
       ReplayEnd::kEndOfSelection},
      // No section holds the start: no log is started (the tool leaves none).
      {"no sections", noSections, {"0"}, Selection::WholeJournal(), ReplayEnd::kNothingFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output, log;
    Tool(c.dump, c.kind, output, log);
    WriteBytes(dir_ / "copy.mfd", c.dump);
    StringLineSink document;
    StringLogSink replayLog;
    const ReplayResult r =
        Replay(JournalSource::File(dir_ / "copy.mfd"), c.selection, document, &replayLog);
    EXPECT_EQ(document.text, output);
    EXPECT_EQ(replayLog.text, log);
    EXPECT_EQ(r.end, c.end);
    EXPECT_TRUE(r.damage.empty());
  }
}

TEST_F(Library, UnusableJournalPrintsTheToolsMessage) {
  for (const std::string& dump : {dump_.substr(0, kImage), std::string("short")}) {
    std::string output, log;
    Tool(dump, {"0"}, output, log, 1);
    StringLineSink document;
    StringLogSink replayLog;
    const ReplayResult r = Replay(JournalSource::Memory(dump.data(), dump.size()),
                                  Selection::WholeJournal(), document, &replayLog);
    EXPECT_EQ(document.text, output);
    EXPECT_EQ(r.end, ReplayEnd::kUnusableJournal);
    EXPECT_EQ(r.cartridgeStatus, 0u);
    EXPECT_EQ(replayLog.text, "");
  }
  // A file that does not open: the device's message comes first.
  StringLineSink document;
  const ReplayResult r = Replay(JournalSource::File(dir_ / "missing.mfd"),
                                Selection::WholeJournal(), document, nullptr);
  EXPECT_EQ(r.end, ReplayEnd::kUnusableJournal);
  EXPECT_EQ(document.text.rfind("Erro na abertura do arquivo MFD.\r\n\r\nArquivo nao", 0), 0u)
      << document.text;
}

// Every kind of sink gets the same bytes, the live print of the two-day shop
// journal the build writes: a sink that takes runs gets many lines a call,
// all of them by the time the call that printed them returns; any other sink
// gets one dispatched line a call.
TEST(LibrarySinks, EverySinkGetsTheLivePrint) {
  const std::string examples = std::string(TESKMFD_BINARY_DIR) + "/examples/";
  const std::string live = ReadBytes(examples + "shop_days2.live.txt");
  ASSERT_GT(live.size(), 1000000u);

  class Runs final : public LineSink {
   public:
    void Write(std::string_view run) override {
      text.append(run);
      ++calls;
    }
    bool TakesRuns() const override { return true; }
    std::string text;
    std::size_t calls = 0;
  } runs;
  std::string joined;
  std::size_t pieces = 0;
  bool oneLineEach = true;
  CallbackLineSink lines([&](std::string_view line) {
    const std::size_t end = line.find("\r\n");
    oneLineEach = oneLineEach && !line.empty() && (end == line.npos || end == line.size() - 2);
    joined.append(line);
    ++pieces;
  });

  const JournalSource journal = JournalSource::File(examples + "shop_days2.mfd");
  Replay(journal, Selection::WholeJournal(), runs, nullptr);
  Replay(journal, Selection::WholeJournal(), lines, nullptr);
  EXPECT_TRUE(runs.text == live);
  EXPECT_TRUE(joined == live);
  EXPECT_TRUE(oneLineEach);
  EXPECT_GT(runs.calls, 1u);
  EXPECT_LT(runs.calls, pieces / 100);

  // One Replayer, two selections: each Run hands over all it printed.
  Runs documents;
  Replayer replayer(&documents, nullptr);
  ASSERT_GE(replayer.Open(journal), 3u);
  for (const std::uint32_t last : {40u, 90u}) {
    replayer.Run(Selection::CooRange(1, 2, last));
    StringLineSink alone;
    Replay(journal, Selection::CooRange(1, 2, last), alone, nullptr);
    ASSERT_FALSE(alone.text.empty());
    EXPECT_TRUE(documents.text == alone.text) << last;
    documents.text.clear();
  }
}

}  // namespace
}  // namespace teskmfd::testing_replay
