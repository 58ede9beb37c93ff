// Two replays at once: the example journals of the shop and of the bus
// company replayed through the library in two threads at the same time,
// each repeatedly, must give byte for byte what the tool writes for the same
// journal and selection in a process of its own: the output file and
// TeskMFD.log.  One thread reads its journal from a file, the other from
// bytes in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "app/replay_run_support.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::testing_replay {
namespace {

const std::string kExamples = std::string(TESKMFD_BINARY_DIR) + "/examples/";

struct Job {
  std::string journal;
  std::vector<std::string> kind;  // the tool's [tipo] [param1] [param2] [usuario]
  Selection selection;
  bool fromMemory;
  // What the tool wrote, in a process of its own.
  std::string output;
  std::string log;
  // What each replay in the thread gave.
  std::vector<std::string> outputs;
  std::vector<std::string> logs;
  std::vector<ReplayResult> results;
};

constexpr int kRounds = 4;

void RunJob(Job& job, std::latch& start) {
  const std::string bytes = ReadBytes(job.journal);
  const JournalSource source = job.fromMemory ? JournalSource::Memory(bytes.data(), bytes.size())
                                              : JournalSource::File(job.journal);
  start.arrive_and_wait();
  for (int round = 0; round < kRounds; ++round) {
    StringLineSink document;
    StringLogSink log;
    job.results.push_back(Replay(source, job.selection, document, &log));
    job.outputs.push_back(document.text);
    job.logs.push_back(log.text);
  }
}

TEST(ParallelReplay, TwoJournalsInTwoThreadsPrintAsTwoProcesses) {
  DateTime from{4, 1, 2005, 0, 0, 0};
  DateTime to{4, 1, 2005, 23, 59, 59};
  std::vector<Job> jobs = {
      {kExamples + "shop.mfd", {"0"}, Selection::WholeJournal(), true, {}, {}, {}, {}, {}},
      {kExamples + "bus.mfd", {"0"}, Selection::WholeJournal(), false, {}, {}, {}, {}, {}},
      {kExamples + "shop.mfd", {"1", "040105", "040105"}, Selection::Dates(from, to), false,
       {}, {}, {}, {}, {}},
      {kExamples + "bus.mfd", {"2", "3", "20", "1"}, Selection::CooRange(1, 3, 20), true,
       {}, {}, {}, {}, {}},
  };
  for (Job& job : jobs) {
    ScratchDir dir;
    std::vector<std::string> args = {"out.txt", job.journal};
    args.insert(args.end(), job.kind.begin(), job.kind.end());
    const RunResult run = dir.Run("teskmfd", args);
    ASSERT_EQ(run.exitCode, 0) << job.journal;
    job.output = dir.Contents("out.txt");
    job.log = dir.Contents(kLogName);
    ASSERT_FALSE(job.output.empty()) << job.journal;
  }

  // Two threads at a time, each with its own journal.
  for (std::size_t pair = 0; pair < jobs.size(); pair += 2) {
    std::latch start(2);
    std::thread first(RunJob, std::ref(jobs[pair]), std::ref(start));
    std::thread second(RunJob, std::ref(jobs[pair + 1]), std::ref(start));
    first.join();
    second.join();
  }

  for (const Job& job : jobs) {
    SCOPED_TRACE(job.journal + " kind " + job.kind[0]);
    ASSERT_EQ(job.outputs.size(), static_cast<std::size_t>(kRounds));
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(job.outputs[round], job.output) << "round " << round;
      EXPECT_EQ(job.logs[round], job.log) << "round " << round;
      const ReplayResult& r = job.results[round];
      EXPECT_GE(r.cartridgeStatus, 3u);
      EXPECT_TRUE(r.damage.empty());
      EXPECT_EQ(r.end, job.kind[0] == "0" ? ReplayEnd::kEndOfData : ReplayEnd::kEndOfSelection);
      EXPECT_GT(r.sectionsReplayed, 0u);
      // Every footer prints the printer's serial number after "FAB:".
      std::size_t footers = 0;
      for (std::size_t at = 0; (at = job.output.find("\r\nFAB:", at)) != std::string::npos; ++at)
        ++footers;
      EXPECT_EQ(r.documentsPrinted, footers);
    }
  }
}

}  // namespace
}  // namespace teskmfd::testing_replay
