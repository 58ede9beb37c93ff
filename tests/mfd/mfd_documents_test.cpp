// mfd documents: the documents the replay prints, one record each in print
// order, with the COO and counters of their headers and the totals of their
// TOTAL lines, for the whole journal and for each kind of selection; CSV and
// the table list the same; many journals at once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "mfd/mfd_support.h"

namespace teskmfd::testing_mfd {
namespace {

using Json = nlohmann::json;

// A printed document: the lines up to its footer's "FAB:" line.  Its COO is
// its header line's ("DD/MM/YYYY HH:MM:SS ... COO:nnnnnn"), or for the
// additional coupon, which has none, the coupon's COO it prints.
struct Printed {
  long coo = -1;
  std::string headerLine;
  std::string total;  // its first "TOTAL  R$" amount as a decimal string, "" when none
};

// "3.935,08" as "3935.08".
std::string Decimal(const std::string& printed) {
  std::string out;
  for (char c : printed) {
    if (c == '.') continue;
    out += c == ',' ? '.' : c;
  }
  return out;
}

std::vector<Printed> PrintedDocuments(const std::string& print) {
  std::vector<Printed> docs(1);
  for (const std::string& raw : Lines(print)) {
    const std::string line = raw.empty() || raw.back() != '\r' ? raw : raw.substr(0, raw.size() - 1);
    Printed& doc = docs.back();
    const bool header = line.size() >= 30 && line[2] == '/' && line[5] == '/' && line[13] == ':' &&
                        line.compare(line.size() - 10, 4, "COO:") == 0;
    if (header && doc.headerLine.empty()) {
      doc.coo = std::stol(line.substr(line.size() - 6));
      doc.headerLine = line;
    } else if (doc.coo < 0 && line.rfind("COO do Cupom Fiscal(COO):", 0) == 0) {
      doc.coo = std::stol(line.substr(line.size() - 6));
    } else if (doc.total.empty() && line.rfind("TOTAL  R$", 0) == 0) {
      doc.total = Decimal(line.substr(line.find_last_of(' ') + 1));
    } else if (line.rfind("FAB:", 0) == 0) {
      docs.emplace_back();
    }
  }
  docs.pop_back();  // after the last footer
  return docs;
}

class MfdDocuments : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(MfdDocuments, JsonListsEveryPrintedDocumentWithItsTotal) {
  for (const char* example : {"shop", "bus", "shop_days2"}) {
    SCOPED_TRACE(example);
    const TeskmfdRun replay = Teskmfd(dir_, Example(example), {"0"});
    const std::vector<Printed> printed = PrintedDocuments(replay.out);
    ASSERT_GT(printed.size(), 50u);

    const RunResult run = dir_.Run("mfd", {"documents", "--format", "json", Example(example)});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Json index = Json::parse(run.console);
    EXPECT_EQ(index["journal"], Example(example));
    EXPECT_EQ(index["damage"], Json::array());
    const Json& documents = index["documents"];
    ASSERT_EQ(documents.size(), printed.size());
    std::size_t totals = 0;
    for (std::size_t i = 0; i < printed.size(); ++i) {
      const Json& d = documents[i];
      EXPECT_EQ(d["coo"], printed[i].coo) << i;
      // The header's counter is the record's.
      for (const char* counter : {"ccf", "gnf"}) {
        std::string label = counter;
        for (char& c : label) c = static_cast<char>(c - 'a' + 'A');
        const std::size_t at = printed[i].headerLine.find(label + ":");
        if (at == std::string::npos) continue;
        EXPECT_EQ(d[counter], std::stol(printed[i].headerLine.substr(at + 4, 6))) << i << counter;
      }
      if (!printed[i].total.empty()) {
        ++totals;
        EXPECT_EQ(d["net_total"], printed[i].total) << "COO " << printed[i].coo;
      }
      EXPECT_TRUE(d["net_total"].is_string());
      EXPECT_FALSE(d.contains("items"));
    }
    EXPECT_GT(totals, printed.size() / 2);
    const std::vector<std::string> summary = Lines(run.errors);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0], "mfd documents: " + Example(example) + ": " +
                              std::to_string(printed.size()) + " documents, " +
                              std::to_string(index["sections_read"].get<unsigned>()) +
                              " sections read, no damage");
  }
}

TEST_F(MfdDocuments, CsvTableAndItemsListTheSameDocuments) {
  const std::string shop = Example("shop");
  const Json index = Json::parse(dir_.Run("mfd", {"documents", "--format", "json", "--items", shop}).console);
  const Json& documents = index["documents"];
  ASSERT_FALSE(documents.empty());

  const std::vector<std::string> csv = Lines(dir_.Run("mfd", {"documents", "--format", "csv", shop}).console);
  ASSERT_EQ(csv.size(), documents.size() + 1);
  EXPECT_EQ(csv[0].rfind("section,user,type,coo,ccf,gnf,grg,cdc,cer,crz,opened,closed,", 0), 0u);
  std::size_t items = 0;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const Json& d = documents[i];
    const std::string lead = std::to_string(d["section"].get<unsigned>()) + "," +
                             std::to_string(d["user"].get<unsigned>()) + "," +
                             d["type"].get<std::string>() + "," + std::to_string(d["coo"].get<unsigned>()) + ",";
    EXPECT_EQ(csv[i + 1].rfind(lead, 0), 0u) << csv[i + 1];
    EXPECT_NE(csv[i + 1].find("," + d["net_total"].get<std::string>() + ","), std::string::npos);
    ASSERT_TRUE(d["items"].is_array());
    if (d["type"] == "fiscal-coupon") {
      EXPECT_FALSE(d["items"].empty()) << d["coo"];
    }
    items += d["items"].size();
  }
  // One CSV row per item with --items.
  const std::vector<std::string> itemRows =
      Lines(dir_.Run("mfd", {"documents", "--format", "csv", "--items", shop}).console);
  EXPECT_EQ(itemRows.size(), items + 1);
  EXPECT_EQ(itemRows[0], "section,user,type,coo,item,code,description,quantity,unit,unit_price,"
                         "tax_code,total,discount,surcharge,cancelled");

  // The table: a heading and a row per document (with --items, their item lines).
  const std::vector<std::string> table = Lines(dir_.Run("mfd", {"documents", shop}).console);
  ASSERT_EQ(table.size(), documents.size() + 1);
  EXPECT_EQ(table[0].rfind("SECTION  USER     COO  TYPE", 0), 0u) << table[0];
  EXPECT_NE(table[4].find("000003  fiscal-coupon"), std::string::npos) << table[4];
  EXPECT_NE(table[4].find("CCF 000001"), std::string::npos) << table[4];
  EXPECT_EQ(Lines(dir_.Run("mfd", {"documents", "--items", shop}).console).size(),
            documents.size() + 1 + items);
}

TEST_F(MfdDocuments, DamageManyJournalsAndErrors) {
  const std::string damaged = DamageFixture("shop_s20_type2_crcok.mfd");
  const RunResult lenient = dir_.Run("mfd", {"documents", "--format", "json", damaged});
  EXPECT_EQ(lenient.exitCode, 0);
  const Json index = Json::parse(lenient.console);
  ASSERT_EQ(index["damage"].size(), 1u);
  EXPECT_EQ(index["damage"][0]["sector"], 20);
  for (const Json& d : index["documents"])
    EXPECT_FALSE(d["coo"] >= 37 && d["coo"] <= 74) << d["coo"];
  EXPECT_NE(lenient.errors.find("section hidden by its damaged first sector 20"), std::string::npos);
  EXPECT_EQ(dir_.Run("mfd", {"documents", "--strict", "-o", "strict.txt", damaged}).exitCode, 3);

  WriteBytes(dir_ / "notes.txt", "x");
  const RunResult batch = dir_.Run("mfd", {"documents", "--format", "json", "--output-dir", "out",
                                           "-j", "2", Example("shop"), Example("bus"), "notes.txt"});
  EXPECT_EQ(batch.exitCode, 1);
  EXPECT_NE(batch.errors.find("notes.txt: not a journal"), std::string::npos);
  EXPECT_EQ(Lines(batch.console).size(), 4u);
  for (const char* name : {"shop", "bus"}) {
    const Json one = Json::parse(dir_.Contents(std::string("out/") + name + ".json"));
    EXPECT_EQ(one["documents"],
              Json::parse(dir_.Run("mfd", {"documents", "--format", "json", Example(name)}).console)["documents"]);
  }
  EXPECT_EQ(dir_.Run("mfd", {"documents", Example("shop"), Example("bus")}).exitCode, 1);
  EXPECT_EQ(dir_.Run("mfd", {"documents", "--format", "xml", Example("shop")}).exitCode, 1);
}

// A selection lists exactly the documents the replay prints for it: the
// same documents, in order, with their COO and TOTAL, for each kind.
TEST_F(MfdDocuments, ASelectionListsTheDocumentsTheReplayPrintsForIt) {
  struct Case {
    const char* example;
    std::vector<std::string> teskmfd;  // the kind and its parameters
    std::vector<std::string> mfd;      // the same selection as options
  } const cases[] = {
      {"shop", {"1", "040105", "040105"}, {"--from", "04/01/2005", "--to", "04/01/2005"}},
      {"shop", {"1", "040105", "311299"}, {"--from", "2005-01-04"}},
      {"shop", {"1", "010100", "030105"}, {"--to", "03/01/2005"}},
      {"shop", {"2", "40", "60", "1"}, {"--coo", "40-60"}},
      {"shop", {"2", "1", "1", "0"}, {"--coo", "1", "--user", "0"}},
      {"shop", {"2", "50", "50", "1"}, {"--coo", "50"}},
      {"bus", {"1", "110105", "110105"}, {"--from", "11/01/2005", "--to", "2005-01-11"}},
      {"bus", {"2", "10", "30", "1"}, {"--coo", "10-30"}},
      {"shop_days2", {"2", "1500", "1600", "1"}, {"--coo", "1500-1600", "--user", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.example) + " " + c.mfd[0] + " " + c.mfd[1]);
    const std::vector<Printed> printed = PrintedDocuments(Teskmfd(dir_, Example(c.example), c.teskmfd).out);
    ASSERT_FALSE(printed.empty());
    std::vector<std::string> args = {"documents", "--format", "json", Example(c.example)};
    args.insert(args.end(), c.mfd.begin(), c.mfd.end());
    const RunResult run = dir_.Run("mfd", args);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Json documents = Json::parse(run.console)["documents"];
    ASSERT_EQ(documents.size(), printed.size());
    for (std::size_t i = 0; i < printed.size(); ++i) {
      EXPECT_EQ(documents[i]["coo"], printed[i].coo) << i;
      if (!printed[i].total.empty()) {
        EXPECT_EQ(documents[i]["net_total"], printed[i].total) << i;
      }
    }
    EXPECT_EQ(Lines(run.errors).size(), 1u) << run.errors;
    EXPECT_NE(run.errors.find(": " + std::to_string(printed.size()) + " document"), std::string::npos)
        << run.errors;
  }
}

TEST_F(MfdDocuments, ASelectionsUserAndItsErrorsAreAsTheReplaysAndManyJournalsTakeIt) {
  const std::string shop = Example("shop");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errors;  // a part of standard error
  } const cases[] = {
      {{"--coo", "1"}, 1, "COO 000001 is held by users 0 and 1: choose one with --user"},
      {{"--coo", "500-600"}, 1, "no document of this journal has a COO in 000500-000600 (its users: 0 and 1)"},
      {{"--coo", "500-600", "--user", "1"}, 0,
       "no document of user 1 has a COO in 000500-000600 (the journal's users: 0 and 1)"},
      {{"--from", "01/02/2005"}, 0, "no document begins from 01/02/2005 to 31/12/2099"},
      {{"--user", "1"}, 1, "requires --coo"},
      {{"--coo", "5", "--to", "04/01/2005"}, 1, "excludes"},
      {{"--from", "05/01/2005", "--to", "04/01/2005"}, 1, "is after --to"},
      {{"--to", "2005-13-01"}, 1, "'2005-13-01' is not a day of the calendar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = {"documents", "--format", "json", shop};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = dir_.Run("mfd", args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
    if (c.exitCode == 0) {
      EXPECT_EQ(Json::parse(run.console)["documents"], Json::array());
    } else {
      EXPECT_EQ(run.console, "");
    }
  }

  // Each journal of a batch finds its own user of the range.
  const RunResult batch = dir_.Run("mfd", {"documents", "--format", "json", "--output-dir", "out",
                                           "--coo", "10-30", shop, Example("bus")});
  ASSERT_EQ(batch.exitCode, 0) << batch.errors;
  for (const char* name : {"shop", "bus"}) {
    const Json one = Json::parse(dir_.Contents(std::string("out/") + name + ".json"));
    EXPECT_EQ(one["documents"], Json::parse(dir_.Run("mfd", {"documents", "--format", "json",
                                                             Example(name), "--coo", "10-30"})
                                                .console)["documents"]);
    EXPECT_EQ(one["documents"].front()["coo"], 10);
  }
}

}  // namespace
}  // namespace teskmfd::testing_mfd
