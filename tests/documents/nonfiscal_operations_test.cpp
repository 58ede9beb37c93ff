// Late adjustments and cancellations of the operations of an open
// non-fiscal receipt: printed lines and the totalizers they move.
#include <gtest/gtest.h>

#include "documents/nonfiscal_test_support.h"

namespace teskmfd {
namespace {

class NonFiscalOperations : public ReceiptFixture {
 protected:
  // The receipt's and the day's totalizers must agree while one receipt is open.
  void ExpectDayEqualsReceipt() {
    for (unsigned t = 0; t < 28; ++t) EXPECT_EQ(fd->dayNonFiscal.total[t], fd->cnf.totals.total[t]);
    EXPECT_EQ(fd->dayNonFiscal.discountNf, fd->cnf.totals.discountNf);
    EXPECT_EQ(fd->dayNonFiscal.surchargeNf, fd->cnf.totals.surchargeNf);
    EXPECT_EQ(fd->dayNonFiscal.cancelNf, fd->cnf.totals.cancelNf);
  }
};

TEST_F(NonFiscalOperations, AdjustmentsAndCancellations) {
  OpenWithTwoOperations();  // 001: 10,00 on 01; 002: 25,50 on 02

  Accept(117, "D0011000");  // 10,00 % of 10,00
  EXPECT_EQ(fd->cnf.totals.total[0], Cents(900));
  EXPECT_EQ(fd->cnf.totals.discountNf, Cents(100));
  ExpectDayEqualsReceipt();

  Accept(117, "A002" + std::string("00000150"));  // 1,50
  EXPECT_EQ(fd->cnf.totals.total[1], Cents(2700));
  EXPECT_EQ(fd->cnf.totals.surchargeNf, Cents(150));

  Accept(118, "a002");  // lower case is accepted
  EXPECT_EQ(fd->cnf.totals.total[1], Cents(2550));
  EXPECT_EQ(fd->cnf.totals.surchargeNf, Financial(0));
  EXPECT_EQ(fd->cnf.totals.cancelNf, Cents(150));
  ExpectDayEqualsReceipt();

  // Cancelling operation 1 takes its value and its discount: 9,00 + 1,00.
  Accept(116, "0001");
  EXPECT_EQ(fd->cnf.totals.total[0], Financial(0));
  EXPECT_EQ(fd->cnf.totals.discountNf, Financial(0));
  EXPECT_EQ(fd->cnf.totals.cancelNf, Cents(1150));
  ExpectDayEqualsReceipt();

  Accept(117, "A0020500");  // 5,00 % of 25,50 = 1,275, cut to 1,27
  Accept(118, "A002");
  Accept(117, "D002" + std::string("00000077"));
  Accept(118, "D002");
  EXPECT_EQ(fd->cnf.totals.total[1], Cents(2550));
  EXPECT_EQ(fd->cnf.totals.TotalLiquido(), Cents(2550));
  EXPECT_EQ(fd->cnf.totals.cancelNf, Cents(1150 + 127));
  ExpectDayEqualsReceipt();

  const Lines_ expected = {
      "Desconto item 001  10,00%  " + Right("-1,00", 21),
      "Acr\xE9scimo item 002       " + Right("+1,50", 23),
      "Cancelamento Acr\xE9scimo item 002" + Right("-1,50", 17),
      "Item Cancelado:001" + Right("-10,00", 30),
      "Acr\xE9scimo item 002  05,00% " + Right("+1,27", 21),
      "Cancelamento Acr\xE9scimo item 002" + Right("-1,27", 17),
      "Desconto item 002        " + Right("-0,77", 23),
      "Cancelamento Desconto item 002 " + Right("0,77", 17),
  };
  EXPECT_EQ(Lines(), expected);

  // The receipt still closes and balances.
  Totalize(false);
  Accept(34, {}, false);
  EXPECT_EQ(fd->dayPayments[0], Cents(2550));
}

// The queue reaches the last 300 operations of the receipt.
TEST_F(NonFiscalOperations, OnlyTheLast300OperationsAreReachable) {
  Accept(77, {}, false);
  for (int i = 0; i < 301; ++i) Accept(78, "01" + Amount14(1), false);
  EXPECT_EQ(Run(116, "0001", false), ProtocolStatus::ItemOutOfReach);
  EXPECT_EQ(Run(117, "D0011000", false), ProtocolStatus::ItemOutOfReach);
  EXPECT_EQ(Run(118, "D001", false), ProtocolStatus::ItemOutOfReach);
  EXPECT_EQ(Run(116, "0302", false), ProtocolStatus::ItemOutOfReach);
  Accept(116, "0002", false);
  Accept(116, "0301", false);
  EXPECT_EQ(fd->cnf.totals.total[0], Cents(299));
  EXPECT_EQ(fd->cnf.totals.cancelNf, Cents(2));
}

}  // namespace
}  // namespace teskmfd
