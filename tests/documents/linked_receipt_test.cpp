// Linked credit/debit receipts: the receipts of a card payment in
// instalments, their reprint and second copy, the reversal, the stored text,
// the text and closing commands shared with the management report, and the
// refusals.
#include <gtest/gtest.h>

#include <functional>

#include "documents/nonfiscal_test_support.h"

namespace teskmfd {
namespace {

const std::string kCard = "Cartao Credito  ";

std::string Center48(const std::string& s, char fill = ' ') {
  const std::size_t left = (48 - s.size()) / 2;
  return Rep(fill, left) + s + Rep(fill, 48 - s.size() - left);
}

class LinkedReceipt : public ReceiptFixture {
 public:
  // A non-fiscal receipt (COO 1) of 100,00 paid by card in `instalments`.
  void PaidByCard(unsigned instalments) {
    Accept(77, {}, false);
    Accept(78, "01" + Amount14(10000), false);
    Totalize();
    char n[3];
    std::snprintf(n, sizeof n, "%02u", instalments);
    Accept(90, "02" + Amount14(10000) + n, false);
    Accept(34, {}, false);
  }
  // The header of a CCD up to its title line included.
  static Lines_ CcdHeader(const std::string& time, unsigned coo, unsigned cdc) {
    Lines_ lines = HeaderLines(time, coo, coo);
    char cdcLine[16];
    std::snprintf(cdcLine, sizeof cdcLine, "CDC:%04u", cdc);
    lines.insert(lines.begin() + 7, cdcLine);
    lines.push_back(Center48("COMPROVANTE DE CR\xC9" "DITO OU D\xC9" "BITO"));
    return lines;
  }
  static Lines_ PaymentBlock(const char* copy, unsigned paidCoo) {
    char cooLine[64];
    std::snprintf(cooLine, sizeof cooLine, "COO do documento vinculado:               %06u", paidCoo);
    return {Center48("Cartao Credito"),
            Center48(copy),
            cooLine,
            "Valor da compra  R$" + Right("100,00", 29),
            "Valor do pagamento  R$" + Right("100,00", 26),
            "N\xFAmero de Parcelas: 02"};
  }
};

TEST_F(LinkedReceipt, TwoInstalmentsTwoReceipts) {
  PaidByCard(2);  // COO 1, 10:00 .. 10:04
  EXPECT_EQ(fd->cdcPending, 2);

  // The first receipt refers to the last document.
  ASSERT_EQ(Run(66, kCard), ProtocolStatus::Accepted);  // 10:05
  EXPECT_EQ(last.Code(), 179);
  EXPECT_EQ(fd->cdcPending, 1);
  EXPECT_TRUE(fd->ccdOpen);
  Accept(67, "PAGAMENTO APROVADO\n");
  Accept(67, "AUT: 123456\n");
  Accept(21);  // 10:08
  EXPECT_FALSE(fd->ccdOpen);

  // The second names the payment: amount and COO.
  ASSERT_EQ(Run(66, kCard + Amount14(10000) + "000001"), ProtocolStatus::Accepted);  // 10:09
  EXPECT_EQ(fd->cdcPending, 0);
  Accept(67, "PARCELA 2\n");
  Accept(21);  // 10:11

  const Lines_ expected = Join(
      Join(Join(Join(CcdHeader("15/03/2024 10:05:00", 2, 1), PaymentBlock("1\xAAVIA", 1)),
                {"PAGAMENTO APROVADO", "AUT: 123456", ""}),
           FooterLines("15/03/2024 10:08:00")),
      Join(Join(Join(CcdHeader("15/03/2024 10:09:00", 3, 2), PaymentBlock("1\xAAVIA", 1)),
                {"PARCELA 2", ""}),
           FooterLines("15/03/2024 10:11:00")));
  EXPECT_EQ(Lines(), expected);

  EXPECT_EQ(fd->cdc, 2);
  EXPECT_EQ(fd->coo, 3u);
  EXPECT_EQ(fd->gnf, 3u);
  EXPECT_EQ(fd->reportTimeLimit, At(15, 3, 2024, 10, 11, 0));
  // No receipt is due any more.
  EXPECT_EQ(Run(66, kCard + Amount14(10000) + "000001", false), ProtocolStatus::NoMatchingPayment);
}

// Firmware 01.00.01 keeps the text NUL-terminated, and only while the
// whole of it fits.
TEST_F(LinkedReceipt, OldFirmwareKeepsTextTheOldWay) {
  std::memcpy(fd->firmwareVersion, "010001", 6);
  PaidByCard(1);
  Accept(66, kCard, false);
  Accept(67, "ABC", false);
  Accept(67, "DEF", false);
  EXPECT_EQ(std::string(fd->linkedReprint.text, 7), std::string("ABCDEF\0", 7));
  Accept(67, Rep('X', 1015), false);  // 1021 bytes would not leave room for the NUL
  EXPECT_EQ(fd->linkedReprint.text[6], 0);
  EXPECT_EQ(DadosParaReimpressaoDoVinculadoPlus::sizeTextInsPlus(), 0u);
}

TEST_F(LinkedReceipt, InstalmentLinePerFirmware) {
  struct Case {
    const char* version;
    unsigned instalments;
    Lines_ lines;
  };
  const Case cases[] = {
      {"010001", 2, {"N\xFAmero de Parcelas 01/02", "N\xFAmero de Parcelas 02/02"}},
      {"010001", 1, {"N\xFAmero de Parcelas 01/01"}},
      {"010002", 2, {"N\xFAmero de Parcelas: 02", "N\xFAmero de Parcelas: 02"}},
      {"010002", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + std::to_string(c.instalments));
    Restart();
    std::memcpy(fd->firmwareVersion, c.version, 6);
    PaidByCard(c.instalments);
    Accept(66, kCard);
    Accept(21);
    if (c.instalments == 2) {
      Accept(66, kCard + Amount14(10000) + "000001");
      Accept(21);
    }
    Lines_ numbers;
    for (const std::string& l : Lines()) {
      if (l.rfind("N\xFAmero", 0) == 0) numbers.push_back(l);
    }
    EXPECT_EQ(numbers, c.lines);
  }
}

TEST_F(LinkedReceipt, ReprintAndSecondCopy) {
  PaidByCard(1);
  Accept(66, kCard);  // 10:05
  Accept(67, "LINHA 1\n");
  Accept(21);  // 10:07

  Accept(92);                         // 10:08
  EXPECT_EQ(Run(92, {}, false), ProtocolStatus::ReprintNotPossible);  // one reprint only
  Accept(91);                         // 10:10
  Accept(92);                         // the second copy allows one more reprint
  EXPECT_EQ(Run(91, {}, false), ProtocolStatus::SecondCopyNotPossible);
  EXPECT_EQ(Run(92, {}, false), ProtocolStatus::ReprintNotPossible);

  // Every copy shows the receipt's own times and its stored text.
  const auto document = [](const char* copy, bool reprint) {
    Lines_ lines = CcdHeader("15/03/2024 10:05:00", 2, 1);
    lines.push_back(Center48("Cartao Credito"));
    if (reprint) lines.push_back(Center48("REIMPRESS\xC3O"));
    lines.push_back(Center48(copy));
    lines = Join(lines, {"COO do documento vinculado:               000001",
                         "Valor da compra  R$" + Right("100,00", 29),
                         "Valor do pagamento  R$" + Right("100,00", 26), "LINHA 1", ""});
    return Join(lines, FooterLines("15/03/2024 10:07:00"));
  };
  EXPECT_EQ(Lines(), Join(Join(document("1\xAAVIA", false), document("1\xAAVIA", true)),
                          Join(document("2\xAAVIA", false), document("2\xAAVIA", true))));
}

TEST_F(LinkedReceipt, ReversalMakesThePaymentDueAgain) {
  PaidByCard(1);
  Accept(66, kCard, false);
  Accept(21, {}, false);
  EXPECT_EQ(fd->cdcPending, 0);
  EXPECT_EQ(fd->coo, 2u);

  Accept(102);  // 10:07
  EXPECT_EQ(last.Code(), 179);
  Accept(21);   // 10:08
  EXPECT_EQ(fd->cdcPending, 1);
  EXPECT_EQ(fd->cupom.linkedCooCount, 2);
  EXPECT_EQ(fd->coo, 3u);
  EXPECT_EQ(fd->cdc, 2);

  const Lines_ expected =
      Join(Join(CcdHeader("15/03/2024 10:07:00", 3, 2),
                {Center48("Cartao Credito"), Center48("ESTORNO"), Center48("1\xAAVIA"),
                 "COO do documento vinculado:               000002",
                 "Valor estornado     R$" + Right("100,00", 26), ""}),
           FooterLines("15/03/2024 10:08:00"));
  EXPECT_EQ(Lines(), expected);

  // A reversal is not reversed; the payment takes a new receipt.
  EXPECT_EQ(Run(102, {}, false), ProtocolStatus::ReversalNotPossible);
  Accept(66, kCard + Amount14(10000) + "000001", false);
  EXPECT_EQ(fd->cdcPending, 0);
}

// The receipt and its reversal both followed the paid document: it can still
// be cancelled, and its due receipts go with it.
TEST_F(LinkedReceipt, CancelReceiptAfterReversedLinkedReceipt) {
  PaidByCard(2);
  Accept(66, kCard, false);
  Accept(21, {}, false);
  Accept(102, {}, false);
  Accept(21, {}, false);
  EXPECT_EQ(fd->cdcPending, 2);
  ASSERT_EQ(Run(81), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->cdcPending, 0);
  EXPECT_EQ(fd->coo, 4u);
  const Lines_ lines = Lines();
  ASSERT_GE(lines.size(), 15u);
  EXPECT_EQ(lines[14], "Quantidade de CCD cancelados:               0001");
}

TEST_F(LinkedReceipt, LongTextContinuesAndIsReprintedWhole) {
  PaidByCard(1);
  Accept(66, kCard, false);
  std::string text;
  for (int i = 0; i < 40; ++i) {
    char line[49];
    std::snprintf(line, sizeof line, "LINHA %02d %s\n", i, Rep('X', 30).c_str());
    text += line;
  }
  ASSERT_EQ(text.size(), 1600u);
  Accept(67, text.substr(0, 800), false);
  Accept(67, text.substr(800), false);
  EXPECT_EQ(DadosParaReimpressaoDoVinculado::sizeTextIns(), 1021u);
  EXPECT_EQ(DadosParaReimpressaoDoVinculadoPlus::sizeTextInsPlus(), 579u);
  EXPECT_TRUE(fd->linkedReprintText.CheckCRC());
  Accept(21, {}, false);

  Accept(92);
  const Lines_ lines = Lines();
  const std::size_t headerSize = CcdHeader("", 2, 1).size() + 6;
  ASSERT_EQ(lines.size(), headerSize + 40 + 1 + 10);
  for (int i = 0; i < 40; ++i) {
    char line[49];
    std::snprintf(line, sizeof line, "LINHA %02d %s", i, Rep('X', 30).c_str());
    EXPECT_EQ(lines[headerSize + i], line);
  }
}

// Text sent while a management report is open carries the repeated warning
// line; the closing ends the repetition and prints the report's last line.
TEST_F(LinkedReceipt, ReportTextRepeatsTheWarningLine) {
  fd->reportOpen = 1;
  std::string text;
  for (int i = 1; i <= 12; ++i) text += std::string("L") + std::to_string(i) + "\n";
  Accept(67, text);
  EXPECT_EQ(fd->linkedReprint.text[0], 0);  // report text is not kept
  Accept(21);
  EXPECT_FALSE(fd->reportOpen);

  const std::string warning = Rep(' ', 13) + "N\xC3O \xC9 DOCUMENTO FISCAL";
  Lines_ expected;
  for (int i = 1; i <= 10; ++i) expected.push_back(std::string("L") + std::to_string(i));
  expected.push_back(warning);
  expected.push_back("L11");
  expected.push_back("L12");
  expected.push_back("");
  expected.push_back(Center48("N\xC3O \xC9 DOCUMENTO FISCAL", '-'));
  // The footer's lines are not counted any more: no warning among them.
  expected = Join(expected, FooterLines("15/03/2024 10:01:00"));
  EXPECT_EQ(Lines(), expected);
}

// ---- refusals -----------------------------------------------------------------

using Setup = std::function<void(LinkedReceipt&)>;

struct Case {
  const char* name;
  Setup setup;
  std::uint8_t code;
  std::string params;
  ProtocolStatus status;
};

void ByCard(LinkedReceipt& f) { f.PaidByCard(2); }
void CcdOpen(LinkedReceipt& f) {
  f.PaidByCard(2);
  f.Accept(66, kCard, false);
}
void CcdClosed(LinkedReceipt& f) {
  CcdOpen(f);
  f.Accept(21, {}, false);
}

TEST_F(LinkedReceipt, Refusals) {
  const std::string second = kCard + Amount14(10000) + "000001";
  const Case cases[] = {
      {"66 too long", ByCard, 66, kCard + Rep(' ', 160), ProtocolStatus::WrongLength},
      {"66 longest", ByCard, 66, second + Rep(' ', 139), ProtocolStatus::Accepted},
      {"66 method not programmed", ByCard, 66, "Vale            ",
       ProtocolStatus::PaymentMethodNotProgrammed},
      {"66 short form after another document", CcdClosed, 66, kCard, ProtocolStatus::WrongLength},
      {"66 method not linkable", ByCard, 66, "Cheque          ",
       ProtocolStatus::PaymentMethodNotLinkable},
      {"66 no such payment", ByCard, 66, kCard + Amount14(9999) + "000001",
       ProtocolStatus::NoMatchingPayment},
      {"66 payment of another document", ByCard, 66, kCard + Amount14(10000) + "000002",
       ProtocolStatus::NoMatchingPayment},
      {"66 later instalment after another document",
       [](LinkedReceipt& f) {
         CcdClosed(f);
         ++f.fd->coo;
       },
       66, second, ProtocolStatus::InstalmentOutOfOrder},
      {"66 later instalment without the previous receipt",
       [](LinkedReceipt& f) {
         CcdClosed(f);
         f.fd->linkedReprint.payment.amount = Cents(1);
       },
       66, second, ProtocolStatus::InstalmentOutOfOrder},
      {"102 too long", CcdClosed, 102, Rep(' ', 140), ProtocolStatus::WrongLength},
      {"102 without a linked receipt", ByCard, 102, "", ProtocolStatus::ReversalNotPossible},
      {"102 after another document",
       [](LinkedReceipt& f) {
         CcdClosed(f);
         ++f.fd->coo;
       },
       102, "", ProtocolStatus::ReversalNotPossible},
      {"67 nothing open", ByCard, 67, "TEXTO", ProtocolStatus::NoLinkedReceiptOrReportOpen},
      {"67 forbidden sequence", CcdOpen, 67, "A\x1Bx", ProtocolStatus::InvalidControlSequence},
      {"67 sequence cut short", CcdOpen, 67, "A\x1B", ProtocolStatus::UnterminatedControlSequence},
      {"21 nothing open", ByCard, 21, "", ProtocolStatus::NoLinkedReceiptOrReportOpen},
      {"92 no linked receipt", ByCard, 92, "", ProtocolStatus::ReprintNotPossible},
      {"92 receipt open", CcdOpen, 92, "", ProtocolStatus::LinkedReceiptOpen},
      {"92 after another document",
       [](LinkedReceipt& f) {
         CcdClosed(f);
         ++f.fd->coo;
       },
       92, "", ProtocolStatus::ReprintNotPossible},
      {"91 no linked receipt", ByCard, 91, "", ProtocolStatus::SecondCopyNotPossible},
      {"91 receipt open", CcdOpen, 91, "", ProtocolStatus::LinkedReceiptOpen},
      {"91 after a management report",
       [](LinkedReceipt& f) {
         CcdClosed(f);
         f.fd->reportOpen = 1;
         f.Accept(21, {}, false);
       },
       91, "", ProtocolStatus::SecondCopyNotPossible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    c.setup(*this);
    ExpectStatus(c.code, c.params, c.status);
  }
}

// The internal record as a journal holds it: the reversal flag skips the
// payment checks, a non-linkable method is refused.
TEST_F(LinkedReceipt, InternalRecordChecks) {
  PaidByCard(1);
  std::string record(173, '\0');
  record[1] = 2;  // method "Cheque"
  EXPECT_EQ(Run(179, record, false), ProtocolStatus::PaymentMethodNotLinkable);
  record[1] = 1;  // card, but no payment of COO 0 and amount 0
  EXPECT_EQ(Run(179, record, false), ProtocolStatus::NoMatchingPayment);
  record[172] = 1;  // reversal
  EXPECT_EQ(Run(179, record, false), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->cdcPending, 2);
}

}  // namespace
}  // namespace teskmfd
