// The spools that keep the records of a type aside give back every line, in
// order, also when their temporary file cannot take them (a full disk, here
// a file-size limit): a spool that lost lines would shorten the exported
// file without a word.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "cotepe/line_spool.h"

namespace teskmfd {
namespace {

// Lines of many lengths, each its own text, with their CR LF: enough for
// several of the spool's blocks.
std::vector<std::string> SomeLines() {
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  for (unsigned i = 0; bytes < 3 * LineSpool::kBlock + 1000; ++i) {
    std::string line =
        "E15" + std::to_string(i) + std::string(i % 300, static_cast<char>('A' + i % 26));
    line += "\r\n";
    bytes += line.size();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Drained(LineSpool& spool) {
  std::vector<std::string> out;
  spool.Drain([&](std::string_view line) { out.emplace_back(line); });
  return out;
}

// While it lives, files this process writes are limited to `bytes`; a write
// beyond fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
  bool ok_ = false;
};

TEST(LineSpool, GivesBackEveryLineInOrderAndCanBeUsedAgain) {
  const std::vector<std::string> lines = SomeLines();
  LineSpool spool;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& line : lines) spool.Add(line);
    EXPECT_EQ(spool.Count(), lines.size());
    EXPECT_EQ(Drained(spool), lines) << "round " << round;
    EXPECT_EQ(spool.Count(), 0u);
  }
  // A last line without its line end comes back as it was given.
  spool.Add("E21 no end");
  EXPECT_EQ(Drained(spool), std::vector<std::string>{"E21 no end"});
}

TEST(LineSpool, ATemporaryFileThatFailsLosesNoLine) {
  const std::vector<std::string> lines = SomeLines();
  // The file fails at once, in the middle of its second block, or not at all
  // (the limit beyond what the lines need).
  for (const rlim_t limit : {rlim_t{0}, rlim_t{LineSpool::kBlock + 777}, rlim_t{1} << 30}) {
    SCOPED_TRACE(limit);
    std::vector<std::string> back;
    {
      FileSizeLimit small(limit);
      ASSERT_TRUE(small.Ok());
      LineSpool spool;
      for (const std::string& line : lines) spool.Add(line);
      back = Drained(spool);
    }
    EXPECT_EQ(back, lines);
  }
}

}  // namespace
}  // namespace teskmfd
