// mfd check: intact for the examples; for damaged journals the damaged
// sector and the COO numbers the damage hid; "not a journal" for other
// files; the report in JSON; many journals with a summary.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "mfd/mfd_support.h"

namespace teskmfd::testing_mfd {
namespace {

using Json = nlohmann::json;

class MfdCheck : public ::testing::Test {
 protected:
  RunResult Check(std::vector<std::string> args) const {
    args.insert(args.begin(), "check");
    return dir_.Run("mfd", args);
  }
  ScratchDir dir_;
};

TEST_F(MfdCheck, TheExamplesAreIntact) {
  for (const char* example : {"shop", "bus", "shop_days2"}) {
    SCOPED_TRACE(example);
    const RunResult run = Check({Example(example)});
    EXPECT_EQ(run.exitCode, 0) << run.console;
    EXPECT_EQ(run.console.rfind(Example(example) + ": intact\n", 0), 0u) << run.console;
    EXPECT_NE(run.console.find(" 0 with a bad CRC\n"), std::string::npos);
    EXPECT_NE(run.console.find("  damage         none\n"), std::string::npos);
    EXPECT_NE(run.console.find("  gaps           none\n"), std::string::npos);
    EXPECT_NE(run.console.find("3 of 3, information 3 of 3"), std::string::npos);
    EXPECT_EQ(run.errors, "");
  }
  // The shop's sections, each with the COO numbers of its documents.
  const RunResult shop = Check({Example("shop")});
  for (const char* section : {"sector      8  user   1  03/01/2005 07:30:01  COO 000001-000036",
                              "sector     20  user   1  03/01/2005 20:33:07  COO 000037-000074",
                              "sector     43  user   1  05/01/2005 20:33:07  COO 000102-000103"})
    EXPECT_NE(shop.console.find(section), std::string::npos) << section;
  EXPECT_NE(shop.console.find("printer        BV050100000000012345 ECFBRASIL FS-2100 TH ECF-IF\n"),
            std::string::npos);
}

TEST_F(MfdCheck, AFlippedByteInASectionsFirstSectorNamesTheSectorAndTheHiddenCoos) {
  const std::string flipped = FlippedCopy(dir_, Example("shop"), "flipped.mfd", 20, 100);
  const RunResult text = Check({flipped});
  EXPECT_EQ(text.exitCode, 3);
  EXPECT_EQ(text.console.rfind(flipped + ": damaged\n", 0), 0u) << text.console;
  EXPECT_NE(text.console.find("1 with a bad CRC: 20\n"), std::string::npos) << text.console;
  EXPECT_NE(text.console.find("  gaps           COO 000037-000074 (sector 20)\n"), std::string::npos)
      << text.console;
  // The section before it ends where the hidden one begins.
  EXPECT_NE(text.console.find("COO 000001-000036"), std::string::npos);

  const RunResult json = Check({"--format", "json", flipped});
  EXPECT_EQ(json.exitCode, 3);
  const Json report = Json::parse(json.console);
  EXPECT_EQ(report["verdict"], "damaged");
  EXPECT_EQ(report["sectors"]["bad_crc"], Json::array({20}));
  ASSERT_EQ(report["gaps"].size(), 1u);
  EXPECT_EQ(report["gaps"][0]["first_coo"], 37);
  EXPECT_EQ(report["gaps"][0]["last_coo"], 74);
  EXPECT_EQ(report["gaps"][0]["sector"], 20);
  ASSERT_EQ(report["damage"].size(), 1u);
  EXPECT_EQ(report["damage"][0]["kind"], "hidden_section");
  EXPECT_EQ(report["damage"][0]["coo"], 36);
  EXPECT_EQ(report["damage"][0]["next_coo"], 74);
}

TEST_F(MfdCheck, EachDamagedFixtureNamesItsSector) {
  struct Case {
    const char* fixture;
    std::vector<std::string> said;  // parts of the report
  } const cases[] = {
      {"shop_intact.mfd", {": intact\n"}},
      {"shop_s6_typebit.mfd",
       {": damaged\n", "1 with a bad CRC: 6\n",
        "section hidden by its damaged first sector 6 (no document lost)", "gaps           none"}},
      {"shop_s6_type2_crcok_kind2_recovers.mfd",
       {": damaged\n", " 0 with a bad CRC\n", "section hidden by its damaged first sector 6"}},
      {"shop_s10_type0_crcok.mfd",
       {": damaged\n", "sector 10 of a wrong type (its data were replayed)", "gaps           none"}},
      {"shop_s16_type5_crcok.mfd",
       {": damaged\n", "1 with a bad CRC: 16\n", "gaps           COO 000020-000036 (sector 16)"}},
      {"shop_s20_type2_crcok.mfd",
       {": damaged\n", "gaps           COO 000037-000074 (sector 20)"}},
      {"shop_s9_erased.mfd", {": damaged\n", "1 with a bad CRC: 9\n", "(sector 9)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const RunResult run = Check({DamageFixture(c.fixture)});
    EXPECT_EQ(run.exitCode, c.said[0] == ": intact\n" ? 0 : 3);
    for (const std::string& part : c.said)
      EXPECT_NE(run.console.find(part), std::string::npos) << part << "\n" << run.console;
  }
}

TEST_F(MfdCheck, OtherFilesAreNotJournals) {
  WriteBytes(dir_ / "notes.txt", "Lista de compras\nCafe\nPao\n");
  std::mt19937 random(20050103);
  std::string noise(600000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  WriteBytes(dir_ / "noise.bin", noise);
  struct Case {
    std::string file;
    std::string said;
  } const cases[] = {
      {"notes.txt",
       "notes.txt: not a journal: 26 bytes, shorter than the fiscal memory image (524288 bytes) "
       "a journal dump begins with"},
      {"noise.bin", "noise.bin: not a journal: no readable cartridge serial number (sectors 0-2)"},
      {"missing.mfd", "missing.mfd: cannot open: No such file or directory"},
      {".", ".: is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult run = Check({c.file});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.console, c.said + "\n");
  }
  const RunResult json = Check({"--format", "json", "notes.txt"});
  EXPECT_EQ(json.exitCode, 1);
  EXPECT_EQ(Json::parse(json.console)["verdict"], "not a journal");
}

TEST_F(MfdCheck, ManyJournalsGiveEachReportAndASummary) {
  WriteBytes(dir_ / "notes.txt", "x");
  const std::vector<std::string> journals = {Example("shop"), DamageFixture("shop_s16_type5_crcok.mfd"),
                                             "notes.txt"};
  const RunResult run = Check({journals[0], journals[1], journals[2], "-j", "2"});
  EXPECT_EQ(run.exitCode, 1);
  const std::size_t summary = run.console.find("\nJOURNAL ");
  ASSERT_NE(summary, std::string::npos) << run.console;
  const std::vector<std::string> table = Lines(run.console.substr(summary + 1));
  ASSERT_EQ(table.size(), 4u);
  EXPECT_NE(table[1].find(" intact "), std::string::npos) << table[1];
  EXPECT_NE(table[2].find(" damaged "), std::string::npos) << table[2];
  EXPECT_NE(table[3].find(" not a journal"), std::string::npos) << table[3];
  // Each report as the journal's own check gives it, in order.
  std::string reports;
  for (const std::string& j : journals) reports += Check({j}).console;
  EXPECT_EQ(run.console.substr(0, summary), reports);

  // Into a folder; in JSON one array on standard output.
  const RunResult intoDir = Check({journals[0], journals[1], "--output-dir", "reports"});
  EXPECT_EQ(intoDir.exitCode, 3);
  EXPECT_EQ(dir_.Contents("reports/shop.check.txt"), Check({journals[0]}).console);
  const RunResult array = Check({"--format", "json", journals[0], journals[1]});
  const Json all = Json::parse(array.console);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["verdict"], "intact");
  EXPECT_EQ(all[1]["verdict"], "damaged");
}

}  // namespace
}  // namespace teskmfd::testing_mfd
