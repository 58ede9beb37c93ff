// The one-shot non-fiscal receipt (command 25): a complete document from one
// command, its short forms, and its refusals.
#include <gtest/gtest.h>

#include "documents/nonfiscal_test_support.h"

namespace teskmfd {
namespace {

const std::string kTitle = " COMPROVANTE N\xC3O-FISCAL ";
const std::string kRule = Rep(' ', 30) + Rep('-', 18);

std::string TotalLine(const char* v) { return "TOTAL  R$" + Rep(' ', 20) + Right(v, 18); }
std::string PaymentLine(const char* name, const char* v) {
  std::string n = name;
  n.resize(16, ' ');
  return n + Rep(' ', 15) + Right(v, 16);
}
std::string Block(const char* name, long long cents) {
  std::string n = name;
  n.resize(16, ' ');
  return n + Amount14(cents);
}

class OneShotReceipt : public ReceiptFixture {};

TEST_F(OneShotReceipt, ShortFormPaysEverythingInCash) {
  FiscalCommand c = Cmd(25, "01" + Amount14(1250));
  ASSERT_EQ(Run(c), ProtocolStatus::Accepted);
  EXPECT_EQ(last.length, 48);  // completed with method 0 and the whole amount

  const Lines_ expected = Join(
      Join(HeaderLines("15/03/2024 10:00:00", 1, 1),
           {kTitle, "001  RECEBIMENTO         0001" + Right("12,50", 19), kRule,
            TotalLine("12,50"), PaymentLine("Dinheiro", "12,50")}),
      FooterLines("15/03/2024 10:00:00"));
  EXPECT_EQ(Lines(), expected);

  EXPECT_FALSE(fd->cnfOpen);
  EXPECT_EQ(fd->coo, 1u);
  EXPECT_EQ(fd->gnf, 1u);
  EXPECT_EQ(fd->con[0], 1);
  EXPECT_EQ(fd->dayNonFiscal.total[0], Cents(1250));
  EXPECT_EQ(fd->dayPayments[0], Cents(1250));
  EXPECT_EQ(last.endTime, At(15, 3, 2024, 10, 0, 0));  // from the closing's footer
}

TEST_F(OneShotReceipt, TwoPaymentsPrintTheirSum) {
  ASSERT_EQ(Run(25, "02" + Amount14(3000) + Block("Dinheiro", 1000) + Block("Cheque", 2000)),
            ProtocolStatus::Accepted);
  const Lines_ lines = Lines();
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[10], "001  CONTA LUZ           0001" + Right("30,00", 19));
  EXPECT_EQ(lines[13], PaymentLine("Dinheiro", "10,00"));
  EXPECT_EQ(lines[14], PaymentLine("Cheque", "20,00"));
  EXPECT_EQ(lines[15], "SOMA" + Right("30,00", 43));
  EXPECT_EQ(fd->dayPayments[0], Cents(1000));
  EXPECT_EQ(fd->dayPayments[2], Cents(2000));
}

TEST_F(OneShotReceipt, TotalizerForms) {
  struct Case {
    std::string params;
    unsigned totalizer;
  };
  const Case cases[] = {
      {"SA" + Amount14(5000), 28},
      {"SU" + Amount14(5000), 29},
      {"#1" + Amount14(5000), 0},  // '#' reads as '0'
      {"29" + Amount14(5000), 28},
      {"02" + Amount14(5000) + "Cheque          ", 1},  // a name without amount
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    Restart();
    ASSERT_EQ(Run(25, c.params, false), ProtocolStatus::Accepted);
    EXPECT_EQ(fd->cnf.itemsPerTotalizer[c.totalizer], 1);
    EXPECT_EQ(fd->con[c.totalizer], 1);
    const Financial paid = c.totalizer == 28 ? Financial(0) : Cents(5000);  // a withdrawal pays nothing
    EXPECT_EQ(fd->dayPaymentsTotal(), paid);
  }
}

TEST_F(OneShotReceipt, Refusals) {
  struct Case {
    const char* name;
    std::string params;
    ProtocolStatus status;
  };
  const std::string amount = Amount14(3000);
  const Case cases[] = {
      {"too short", "01" + Amount14(300).substr(1), ProtocolStatus::WrongLength},
      {"name cut short", "01" + amount + "Dinheiro", ProtocolStatus::WrongLength},
      {"block not whole", "01" + amount + Block("Dinheiro", 3000) + "1",
       ProtocolStatus::WrongLength},
      {"six blocks", "01" + Amount14(600) + Block("Dinheiro", 100) + Block("Dinheiro", 100) +
                         Block("Dinheiro", 100) + Block("Dinheiro", 100) + Block("Dinheiro", 100) +
                         Block("Dinheiro", 100),
       ProtocolStatus::WrongLength},
      {"totalizer 00", "00" + amount, ProtocolStatus::TotalizerOutOfRange},
      {"totalizer 31", "31" + amount, ProtocolStatus::TotalizerOutOfRange},
      {"totalizer SX", "SX" + amount, ProtocolStatus::TotalizerOutOfRange},
      {"totalizer not programmed", "05" + amount, ProtocolStatus::TotalizerNotProgrammed},
      {"amount not digits", "01" + Amount14(3000).substr(1) + "x", ProtocolStatus::NotDigits},
      {"zero amount", "01" + Amount14(0), ProtocolStatus::ZeroOperationAmount},
      {"control byte in a name", "01" + amount + Block("Din\x01heiro", 3000),
       ProtocolStatus::InvalidCharacter},
      {"payment not digits", "01" + amount + Block("Dinheiro", 3000).substr(0, 29) + "x",
       ProtocolStatus::NotDigits},
      {"method not programmed", "01" + amount + Block("Vale", 3000),
       ProtocolStatus::PaymentMethodNotProgrammed},
      {"later block checked first", "01" + amount + Block("Vale", 1000) + Block("Din\x01", 2000),
       ProtocolStatus::InvalidCharacter},
      {"one cent missing", "01" + amount + Block("Dinheiro", 1000) + Block("Cheque", 1999),
       ProtocolStatus::PaymentsDoNotAddUp},
      {"one cent over", "01" + amount + Block("Dinheiro", 3001),
       ProtocolStatus::PaymentsDoNotAddUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    const FiscalState before = *fd;
    EXPECT_EQ(Run(25, c.params, false), c.status);
    EXPECT_EQ(std::memcmp(&before, static_cast<FiscalState*>(fd.get()), sizeof before), 0);
  }
  // Refused by the state: a receipt is already open.
  Restart();
  Accept(77, {}, false);
  EXPECT_EQ(Run(25, "01" + amount, false), ProtocolStatus::NonFiscalReceiptOpen);
}

}  // namespace
}  // namespace teskmfd
