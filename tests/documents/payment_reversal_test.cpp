// The payment reversal: the document it prints, how it moves the amount
// between payment methods, the payments it leaves open to linked receipts
// and the count of linked receipts due, and its refusals.
//
// Every test starts from a coupon of 80,00 just closed, paid with 50,00 by
// the linkable "Cartao" and 30,00 in "Dinheiro", set directly in the state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "device/dd_rtc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/print_capture.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

using Lines_ = std::vector<std::string>;

using test_support::Pad;
using test_support::Put;
using test_support::Rep;

// A moment of 20/05/2024.
AbsoluteTimeRtc At(int h, int m, int s) { return test_support::At(20, 5, 2024, h, m, s); }

// Amounts in the four-decimal representation.
constexpr long long kReais = 10000;

enum Method : unsigned { kDinheiro = 0, kCartao = 1, kCheque = 2, kDebito = 3 };
const char* const kNames[] = {"Dinheiro", "Cartao", "Cheque", "Debito"};

FpUsed Payment(Method m, std::uint32_t coo, long long amount, long long reference) {
  FpUsed p{};
  p.uses = 1;
  p.method = static_cast<std::uint8_t>(m);
  p.coo = coo;
  p.amount = Financial(amount);
  p.referenceAmount = Financial(reference);
  return p;
}

// Command 74: two 16-character method names and 14 digits of amount.
FiscalCommand Reversal(const std::string& from, const std::string& to, const std::string& digits) {
  FiscalCommand c{};
  c.buffer[0] = kCommandLeadByte;
  c.buffer[1] = 74;
  const std::string params = Pad(from, 16) + Pad(to, 16) + digits;
  std::memcpy(c.buffer + 2, params.data(), params.size());
  c.length = static_cast<std::uint16_t>(2 + params.size());
  c.startTime = At(9, 5, 0);
  c.endTime = At(9, 5, 20);
  return c;
}
FiscalCommand Reversal(Method from, Method to, const std::string& digits) {
  return Reversal(kNames[from], kNames[to], digits);
}

class PaymentReversal : public PrintCapture {
 protected:
  void SetUp() override {
    PrintCapture::SetUp();
    DdRtc::SetEmulatedTime(0);
    FiscalState::cS() = CartridgeStatus::Usable;
    FiscalState::mFS() = FiscalMemoryStatus::Operational;
    FiscalState::foreignCartridge() = false;
    fd = std::make_unique<FiscalData>();
    Prepare(*fd);
    ASSERT_TRUE(fd->CheckCmos(false));
  }
  void TearDown() override {
    FiscalState::cS() = CartridgeStatus::NoDevice;
    FiscalState::mFS() = FiscalMemoryStatus::Uninitialised;
    PrintCapture::TearDown();
  }

  static void Prepare(FiscalData& d) {
    d.Clear();  // default cliché, firmware 010303, "Dinheiro" as method 0
    d.SetInstanceType(kInstancePrinter);
    test_support::PutIdentity(d);
    d.summerTimeMark = ' ';
    d.FPInsert("Cartao          ", '1');
    d.FPInsert("Cheque          ", '0');
    d.FPInsert("Debito          ", '1');

    // The coupon just closed: COO 500, 80,00 of non-taxed sales.
    d.coo = 500;
    d.gnf = 30;
    d.ccf = 90;
    d.cupom.coo = 500;
    d.cupom.lastDocWasCoupon = 1;
    d.grandTotal = Financial(80 * kReais);
    for (TotalizadoresFiscais* t : {&d.cupom.totals, &d.dayTotals}) {
      t->gross = Financial(80 * kReais);
      t->partial[kSlotF] = Financial(80 * kReais);
    }
    d.couponTotal() = Financial(80 * kReais);
    for (Financial* p : {d.docPayments, d.dayPayments}) {
      p[kCartao] = Financial(50 * kReais);
      p[kDinheiro] = Financial(30 * kReais);
      p[20] = Financial(80 * kReais);
    }
    FpUsed card = Payment(kCartao, 500, 50 * kReais, 80 * kReais);
    FpUsed cash = Payment(kDinheiro, 500, 30 * kReais, 80 * kReais);
    d.linkedPayments.Insere(card);
    d.linkedPayments.Insere(cash);
    d.cdcPending = 1;
  }

  // The open entry of linkedPayments for that document, method and amount.
  bool Open(std::uint32_t coo, Method m, long long amount) {
    FpUsed p = Payment(m, coo, amount, 0);
    return fd->linkedPayments.Search(p) >= 0;
  }

  std::unique_ptr<FiscalData> fd;
};

// ---- the document ---------------------------------------------------------------

TEST_F(PaymentReversal, DocumentAndState) {
  FiscalCommand c = Reversal(kCartao, kCheque, "00000000005000");
  ASSERT_TRUE(DispatchCommand(c, *fd));  // accepted, totals consistent
  ASSERT_TRUE(OutputCommand(c, *fd));

  EXPECT_EQ(Lines(), (Lines_{
      "CLICH\xCA linha 1", "CLICH\xCA linha 2", "CLICH\xCA linha 3",
      "CNPJ:12.345.678/0001-90  ", "IE:111.222.333.444     " + Rep(' ', 20) + "UF:SP",
      Rep('-', 48),
      "20/05/2024 09:05:00   GNF:000031      COO:000501",
      Rep('-', 48),
      Rep(' ', 13) + "N\xC3O \xC9 DOCUMENTO FISCAL" + Rep(' ', 13),
      " COMPROVANTE N\xC3O-FISCAL ",
      // 25 characters do not fit in double width.
      Rep(' ', 11) + "ESTORNO MEIO DE PAGAMENTO" + Rep(' ', 12),
      "Cartao           estornado  " + Rep(' ', 15) + "50,00",
      "Cheque           efetivado  " + Rep(' ', 15) + "50,00",
      "COO do documento:" + Rep(' ', 25) + "000500",
      Rep('-', 48),
      "MARCA           MODELO FISCAL        ECF-IF ",
      "ECF:001 LJ:0001" + Rep(' ', 18) + "VERS\xC3O:01.03.03",
      "FAB:AB0123456789            20/05/2024 09:05:20 ",
      "ZZZZZZZZZZZZZZRZZZ" + Rep(' ', 26),  // grand total 80,00
      Rep('-', 48), "", "", "", ""}));

  EXPECT_EQ(fd->coo, 501u);
  EXPECT_EQ(fd->gnf, 31u);
  EXPECT_EQ(fd->ccf, 90u);
  for (const Financial* p : {fd->dayPayments, fd->docPayments}) {
    EXPECT_TRUE(p[kCartao] == Financial(0));
    EXPECT_TRUE(p[kCheque] == Financial(50 * kReais));
    EXPECT_TRUE(p[kDinheiro] == Financial(30 * kReais));
    EXPECT_TRUE(p[20] == Financial(80 * kReais));
  }
  EXPECT_FALSE(Open(500, kCartao, 50 * kReais));
  EXPECT_TRUE(Open(500, kCheque, 50 * kReais));
  EXPECT_TRUE(Open(500, kDinheiro, 30 * kReais));
  EXPECT_EQ(fd->cdcPending, 0);  // the card payment owes no receipt any more
}

TEST_F(PaymentReversal, PaymentOfTheLastNonFiscalReceipt) {
  // No coupon since the last reduction: the reversal refers to the receipt.
  fd->cupom.coo = 0;
  fd->cnf.coo = 500;
  FiscalCommand c = Reversal(kDinheiro, kDebito, "00000000003000");
  ASSERT_TRUE(DispatchCommand(c, *fd));
  ASSERT_TRUE(OutputCommand(c, *fd));
  const Lines_ lines = Lines();
  ASSERT_GT(lines.size(), 13u);
  EXPECT_EQ(lines[11], "Dinheiro         estornado  " + Rep(' ', 15) + "30,00");
  EXPECT_EQ(lines[12], "Debito           efetivado  " + Rep(' ', 15) + "30,00");
  EXPECT_EQ(lines[13], "COO do documento:" + Rep(' ', 25) + "000500");
  EXPECT_TRUE(Open(500, kDebito, 30 * kReais));
  EXPECT_EQ(fd->cdcPending, 2);
}

// ---- linked receipts due ------------------------------------------------------------

TEST_F(PaymentReversal, LinkedReceiptsDueFollowTheMethods) {
  struct Case {
    const char* what;
    Method from, to;
    const char* amount;
    unsigned before, after;
  };
  const Case cases[] = {
      {"linkable to not linkable", kCartao, kCheque, "00000000005000", 1, 0},
      {"not linkable to linkable", kDinheiro, kDebito, "00000000003000", 1, 2},
      {"linkable to linkable", kCartao, kDebito, "00000000005000", 1, 1},
      {"neither linkable", kDinheiro, kCheque, "00000000003000", 1, 1},
      {"lowered from 0", kCartao, kCheque, "00000000005000", 0, 9999},
      {"raised from 9998", kDinheiro, kDebito, "00000000003000", 9998, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Prepare(*fd);
    fd->cdcPending = static_cast<std::uint16_t>(k.before);
    FiscalCommand c = Reversal(k.from, k.to, k.amount);
    EXPECT_TRUE(DispatchCommand(c, *fd));
    EXPECT_EQ(fd->cdcPending, k.after);
  }
}

TEST_F(PaymentReversal, ReceivedPaymentBelongsToTheDocumentFromVersion010002) {
  struct Case {
    const char* version;
    std::uint32_t entryCoo;   // COO of the entry the receiving method gets
    ProtocolStatus backAgain;  // status of reversing the amount back
  };
  const Case cases[] = {
      {"010001", 501, ProtocolStatus::NoPaymentToReverse},  // the entry names the reversal itself
      {"010002", 500, ProtocolStatus::Accepted},
      {"010303", 500, ProtocolStatus::Accepted},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    Prepare(*fd);
    std::memcpy(fd->firmwareVersion, k.version, 6);
    FiscalCommand c = Reversal(kCartao, kCheque, "00000000005000");
    ASSERT_TRUE(DispatchCommand(c, *fd));
    const CNFVinculado& q = fd->linkedPayments;
    const FpUsed& added = q.entries[(q.next + CNFVinculado::kEntries - 1) % CNFVinculado::kEntries];
    EXPECT_EQ(added.method, kCheque);
    EXPECT_EQ(added.uses, 1);
    EXPECT_EQ(added.coo, k.entryCoo);
    EXPECT_TRUE(added.amount == Financial(50 * kReais));
    EXPECT_TRUE(added.referenceAmount ==
                Financial((k.entryCoo == 500 ? 80 : 50) * kReais));

    FiscalCommand back = Reversal(kCheque, kCartao, "00000000005000");
    EXPECT_EQ(DispatchCommand(back, *fd), k.backAgain == ProtocolStatus::Accepted);
    EXPECT_EQ(back.checkResult, k.backAgain);
  }
}

// ---- refusals -----------------------------------------------------------------------

TEST_F(PaymentReversal, Refusals) {
  struct Case {
    const char* what;
    FiscalCommand (*command)();
    void (*setup)(FiscalData&);
    ProtocolStatus printer;  // status inside the printer
    ProtocolStatus replay;   // status in a replay
  };
  const auto none = [](FiscalData&) {};
  const Case cases[] = {
      {"accepted", [] { return Reversal(kCartao, kCheque, "00000000005000"); }, none,
       ProtocolStatus::Accepted, ProtocolStatus::Accepted},
      {"one byte short",
       [] {
         FiscalCommand c = Reversal(kCartao, kCheque, "00000000005000");
         c.length = 47;
         return c;
       },
       none, ProtocolStatus::WrongLength, ProtocolStatus::WrongLength},
      {"one byte over",
       [] { return Reversal(kCartao, kCheque, "000000000050000"); }, none,
       ProtocolStatus::WrongLength, ProtocolStatus::WrongLength},
      {"letter in the amount", [] { return Reversal(kCartao, kCheque, "0000000000500O"); }, none,
       ProtocolStatus::NotDigits, ProtocolStatus::NotDigits},
      {"amount tested before the names", [] { return Reversal("Vale", "Bonus", "00000000005O00"); },
       none, ProtocolStatus::NotDigits, ProtocolStatus::NotDigits},
      {"method to reverse not programmed",
       [] { return Reversal("Vale", "Cheque", "00000000005000"); }, none,
       ProtocolStatus::SourceMethodNotProgrammed, ProtocolStatus::SourceMethodNotProgrammed},
      {"neither method programmed", [] { return Reversal("Vale", "Bonus", "00000000005000"); },
       none, ProtocolStatus::SourceMethodNotProgrammed, ProtocolStatus::SourceMethodNotProgrammed},
      {"receiving method not programmed",
       [] { return Reversal("Cartao", "Bonus", "00000000005000"); }, none,
       ProtocolStatus::TargetMethodNotProgrammed, ProtocolStatus::TargetMethodNotProgrammed},
      {"names differ in case", [] { return Reversal("CARTAO", "Cheque", "00000000005000"); },
       none, ProtocolStatus::SourceMethodNotProgrammed, ProtocolStatus::SourceMethodNotProgrammed},
      {"zero amount", [] { return Reversal(kCartao, kCheque, "00000000000000"); }, none,
       ProtocolStatus::ZeroReversalAmount, ProtocolStatus::ZeroReversalAmount},
      {"amount the method did not take",
       [] { return Reversal(kCartao, kCheque, "00000000004000"); }, none,
       ProtocolStatus::NoPaymentToReverse, ProtocolStatus::NoPaymentToReverse},
      {"method that did not pay", [] { return Reversal(kCheque, kCartao, "00000000005000"); },
       none, ProtocolStatus::NoPaymentToReverse, ProtocolStatus::NoPaymentToReverse},
      {"payment of an earlier document",
       [] { return Reversal(kCartao, kCheque, "00000000005000"); },
       [](FiscalData& d) { d.cupom.coo = 499; }, ProtocolStatus::NoPaymentToReverse,
       ProtocolStatus::NoPaymentToReverse},
      {"payment whose linked receipt was issued",
       [] { return Reversal(kCartao, kCheque, "00000000005000"); },
       [](FiscalData& d) {
         FpUsed p = Payment(kCartao, 500, 50 * kReais, 0);
         d.linkedPayments.Clear(d.linkedPayments.Search(p), d.cdcPending);
       },
       ProtocolStatus::NoPaymentToReverse, ProtocolStatus::NoPaymentToReverse},
      // The attribute word, enforced by the printer only.
      {"coupon open", [] { return Reversal(kCartao, kCheque, "00000000005000"); },
       [](FiscalData& d) { d.couponOpen = 1; }, ProtocolStatus::CouponOpen,
       ProtocolStatus::Accepted},
      {"non-fiscal receipt open", [] { return Reversal(kCartao, kCheque, "00000000005000"); },
       [](FiscalData& d) { d.cnfOpen = 1; }, ProtocolStatus::NonFiscalReceiptOpen,
       ProtocolStatus::Accepted},
      {"journal cartridge missing", [] { return Reversal(kCartao, kCheque, "00000000005000"); },
       [](FiscalData&) { FiscalState::cS() = CartridgeStatus::NoDevice; },
       ProtocolStatus::NoCartridge, ProtocolStatus::Accepted},
  };
  for (const InstanceType type : {kInstancePrinter, kInstanceSilentReplay}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.what) + (type == kInstancePrinter ? " (printer)" : " (replay)"));
      Prepare(*fd);
      fd->SetInstanceType(type);
      FiscalState::cS() = CartridgeStatus::Usable;
      k.setup(*fd);
      FiscalCommand c = k.command();
      const ProtocolStatus expected = type == kInstancePrinter ? k.printer : k.replay;
      const std::vector<std::uint8_t> before(fd->Bytes(), fd->Bytes() + FiscalState::kSize);
      const bool ok = DispatchCommand(c, *fd);
      EXPECT_EQ(c.checkResult, expected);
      if (expected == ProtocolStatus::Accepted) {
        EXPECT_TRUE(ok) << "state inconsistent after the reversal";
        EXPECT_EQ(fd->coo, 501u);
      } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(std::memcmp(before.data(), fd->Bytes(), FiscalState::kSize), 0)
            << "a refused reversal changed the state";
      }
    }
  }
}

TEST_F(PaymentReversal, ReplayRebuildsThePrintersState) {
  auto printer = std::make_unique<FiscalData>();
  Prepare(*printer);
  FiscalCommand live = Reversal(kCartao, kDebito, "00000000005000");
  ASSERT_TRUE(DispatchCommand(live, *printer));
  for (const InstanceType type : {kInstanceSilentReplay, kInstancePrintingReplay}) {
    SCOPED_TRACE(type);
    Prepare(*fd);
    fd->SetInstanceType(type);
    FiscalCommand replayed = Reversal(kCartao, kDebito, "00000000005000");
    ASSERT_TRUE(DispatchCommand(replayed, *fd));
    fd->SetInstanceType(kInstancePrinter);
    EXPECT_EQ(std::memcmp(fd->Bytes(), printer->Bytes(), FiscalState::kSize), 0);
  }
}

}  // namespace
}  // namespace teskmfd
