// Every input the fuzz targets found a fault with, replayed through the same
// target body.  The inputs live in fixtures/fuzz/<target>/, one file each;
// a new one is picked up by dropping it there.  The kept corpora are
// replayed the same way.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/document_targets.h"
#include "fuzz/fuzz_targets.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

using Body = std::string (*)(const std::uint8_t*, std::size_t);

struct Target {
  const char* name;
  Body body;
};

const Target kTargets[] = {
    {"journal", fuzzing::FuzzJournal},           {"huffman", fuzzing::FuzzHuffman},
    {"lzw", fuzzing::FuzzLzw},                   {"rle", fuzzing::FuzzRle},
    {"text", fuzzing::FuzzText},                 {"item_stream", fuzzing::FuzzItemStream},
    {"fiscal_memory", fuzzing::FuzzFiscalMemory}, {"state_restore", fuzzing::FuzzStateRestore},
    {"replay", fuzzing::FuzzReplay},             {"index", fuzzing::FuzzIndex},
    {"cotepe", fuzzing::FuzzCotepe},
};

// Every input of each target in `root`/<target>/, through its body.
void ReplayInputs(const std::filesystem::path& root) {
  for (const Target& t : kTargets) {
    const std::filesystem::path dir = root / t.name;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      const std::vector<std::uint8_t> input = test_support::ReadFile(entry.path().string());
      // A non-null pointer for an empty input, as libFuzzer gives.
      const std::uint8_t none = 0;
      EXPECT_EQ(t.body(input.empty() ? &none : input.data(), input.size()), "")
          << t.name << "/" << entry.path().filename().string();
    }
  }
}

TEST(FuzzInputs, EveryFoundInputIsHandled) {
  ReplayInputs(std::filesystem::path(TESKMFD_TEST_DATA) / "fuzz");
}

// The kept corpora (fixtures/fuzz/corpus/<target>/): inputs that reach code
// the seeds do not, so that the normal build runs that code too.
TEST(FuzzInputs, EveryKeptCorpusInputIsHandled) {
  ReplayInputs(std::filesystem::path(TESKMFD_TEST_DATA) / "fuzz" / "corpus");
}

// The targets themselves accept their own kinds of empty and tiny inputs.
TEST(FuzzInputs, TinyInputs) {
  const std::uint8_t bytes[16] = {0xFF, 0x00, 0x80, 0x7F, 0xFE, 0x01, 0x03, 0x10,
                                  0xFF, 0xFF, 0x00, 0x00, 0xAA, 0x55, 0xFE, 0xFE};
  for (const Target& t : kTargets)
    for (std::size_t n : {0, 1, 2, 3, 9, 16}) EXPECT_EQ(t.body(bytes, n), "") << t.name << " " << n;
}

}  // namespace
}  // namespace teskmfd
