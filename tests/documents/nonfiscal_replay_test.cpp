// A day of non-fiscal and linked receipts run by the printer, then replayed
// from what its journal holds (the commands as their Checks left them, with
// their times): the replay must rebuild the same state, keep the totalizers
// consistent after every command, and print the same documents.
#include <gtest/gtest.h>

#include <vector>

#include "documents/nonfiscal_test_support.h"

namespace teskmfd {
namespace {

const std::string kCard = "Cartao Credito  ";

std::string Block(const char* name, long long cents) {
  std::string n = name;
  n.resize(16, ' ');
  return n + Amount14(cents);
}

class JournalReplay : public ReceiptFixture {
 protected:
  // Runs a command in the printer and logs it as the journal would.
  void Log(std::uint8_t code, const std::string& params = {}) {
    FiscalCommand c = Cmd(code, params);
    c.startTime = now;
    DdRtc::SetEmulatedTime(now);
    now = now + 60;
    ASSERT_TRUE(DispatchCommand(c, *fd)) << "code " << int(code) << " status " << c.checkResult;
    FiscalCommand logged = c;
    ASSERT_TRUE(OutputCommand(c, *fd));
    logged.endTime = c.endTime;
    journal.push_back(logged);
  }

  // Replays the journal on `initial` with the given instance type.
  void Replay(const FiscalState& initial, InstanceType type) {
    static_cast<FiscalState&>(*fd) = initial;
    fd->SetInstanceType(type);
    for (const FiscalCommand& logged : journal) {
      FiscalCommand c = logged;
      c.checkResult = static_cast<ProtocolStatus>(0xBEEF);  // no status
      DdRtc::SetEmulatedTime(0);  // the journal's times decide, not the clock
      ASSERT_TRUE(DispatchCommand(c, *fd))
          << "code " << int(c.Code()) << " status " << c.checkResult;
      if (type == kInstancePrintingReplay) {
        ASSERT_TRUE(OutputCommand(c, *fd));
      }
    }
  }

  // The two states agree except for the instance type.
  static void ExpectSameState(const FiscalState& a, const FiscalState& b) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(&a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(&b);
    const std::size_t skip = offsetof(FiscalState, instanceType);
    EXPECT_EQ(std::memcmp(x, y, skip), 0);
    EXPECT_EQ(std::memcmp(x + skip + 2, y + skip + 2, FiscalState::kSize - skip - 2), 0);
  }

  void ReopenOutput() {
    Restart();
    ResetPrinterEmulation();
  }

  // One day: receipts with every kind of adjustment, payments in cash and
  // by card, linked receipts with reprint, second copy and reversal,
  // one-shot receipts and cancellations.
  void RunTheDay() {
    std::string buyer = "123.456.789-00";
    buyer.resize(29, ' ');
    buyer += "MARIA";
    Log(77, buyer);
    Log(78, "01" + Amount14(1000));
    Log(78, "02" + Amount14(2550));
    Log(117, "D0011000");
    Log(116, "0002");
    Log(78, "01" + Amount14(4000));
    Log(117, "A003" + std::string("00000200"));
    Log(118, "A003");
    Log(107);
    Log(108, "A0500");
    Log(109, "A");
    Log(108, "d" + Amount14(300));
    Log(110);
    Log(72, "01" + Amount14(1000));
    Log(90, "02" + Amount14(3600) + "02");
    Log(34);
    Log(66, kCard);
    Log(67, "PAGAMENTO APROVADO\n");
    Log(21);
    Log(92);
    Log(91);
    Log(66, kCard + Amount14(3600) + "000001");
    Log(67, "PARCELA 2\n");
    Log(21);
    Log(25, "02" + Amount14(3000) + Block("Dinheiro", 1000) + Block("Cheque", 2000));
    Log(25, "SA" + Amount14(5000));
    Log(77);
    Log(78, "30" + Amount14(2000));
    Log(79, "x" + Rep('0', 28));
    Log(34);
    Log(81);
    Log(77);
    Log(78, "01" + Amount14(700));
    Log(81);
    Log(77);
    Log(78, "02" + Amount14(9000));
    Log(79, "d" + Amount14(1000));
    Log(90, "02" + Amount14(8000) + "01");
    Log(34);
    Log(66, kCard);
    Log(21);
    Log(102);
    Log(21);
    Log(81);
  }

  std::vector<FiscalCommand> journal;
};

TEST_F(JournalReplay, ReplayRebuildsTheStateAndTheDocuments) {
  const FiscalState initial = *fd;
  RunTheDay();
  const FiscalState printer = *fd;
  EXPECT_EQ(printer.cdcPending, 0);
  EXPECT_EQ(printer.cnfCancelCount, 3);
  EXPECT_EQ(printer.cdc, 4);
  EXPECT_EQ(printer.dayNonFiscal.withdrawals, Cents(5000));
  EXPECT_EQ(printer.dayNonFiscal.supplies, Financial(0));  // its receipt was cancelled
  const std::string printed = Raw();

  ReopenOutput();
  Replay(initial, kInstancePrintingReplay);
  ExpectSameState(printer, *fd);
  EXPECT_EQ(Raw(), printed);

  ReopenOutput();
  Replay(initial, kInstanceSilentReplay);
  ExpectSameState(printer, *fd);
  EXPECT_EQ(Raw(), "");
}

// A linked receipt replayed without printing still gives its reprint the
// receipt's own end time.
TEST_F(JournalReplay, ReprintAfterSilentReceipt) {
  const FiscalState initial = *fd;
  Log(77);
  Log(78, "01" + Amount14(10000));
  Log(79, Rep('0', 29));
  Log(90, "02" + Amount14(10000) + "01");
  Log(34);
  Log(66, kCard);  // 10:05
  Log(21);         // 10:06
  Log(92);         // 10:07
  const Lines_ printed = Lines();
  ASSERT_GE(printed.size(), 10u);
  EXPECT_EQ(Lines_(printed.end() - 10, printed.end()), FooterLines("15/03/2024 10:06:00"));

  // Everything silent but the reprint; the clock shows another time.
  ReopenOutput();
  const FiscalCommand reprint = journal.back();
  journal.pop_back();
  Replay(initial, kInstanceSilentReplay);
  fd->SetInstanceType(kInstancePrintingReplay);
  FiscalCommand c = reprint;
  DdRtc::SetEmulatedTime(At(1, 1, 2030, 0, 0, 0));
  ASSERT_TRUE(DispatchCommand(c, *fd));
  ASSERT_TRUE(OutputCommand(c, *fd));
  const Lines_ replayed = Lines();
  ASSERT_GE(replayed.size(), 10u);
  EXPECT_EQ(Lines_(replayed.end() - 10, replayed.end()), FooterLines("15/03/2024 10:06:00"));
}

}  // namespace
}  // namespace teskmfd
