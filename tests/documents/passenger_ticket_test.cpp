// The passenger ticket: its opening checks, the travel data it prints and
// keeps, and a whole ticket (items, closing notice, additional coupon) run
// through the command table and printed through the printer emulation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "device/dd_rtc.h"
#include "documents/coupon_helpers.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/print_capture.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

using Lines_ = std::vector<std::string>;

using test_support::At;
using test_support::Pad;
using test_support::Put;
using test_support::Rep;

// The fields of a command 37; each is written space-padded to its width,
// the optional ones only when the command's length reaches them.
struct Ticket {
  std::string origin = "SAO PAULO";
  std::string destination = "RIO DE JANEIRO";
  std::string route = "SAO PAULO - SAO JOSE DOS CAMPOS - RESENDE - RIO";
  std::string agency = "AGENCIA TIETE";
  std::string date = "150324";
  std::string time = "143000";
  std::string seat = "12";
  std::string platform = "007";
  std::string kind = "3";
  std::string state = "RJ";
  std::string rg = "12.345.678-9";
  std::string name = "JOSE DA SILVA";
  std::string address = "RUA DAS FLORES 100";
  unsigned length = 404;
};

FiscalCommand TicketCommand(const Ticket& t) {
  FiscalCommand c{};
  c.buffer[0] = kCommandLeadByte;
  c.buffer[1] = 37;
  std::memset(c.buffer + 2, ' ', 3);
  const auto field = [&c](unsigned at, unsigned width, const std::string& text) {
    std::memset(c.buffer + at, ' ', width);
    std::memcpy(c.buffer + at, text.data(), std::min<std::size_t>(text.size(), width));
  };
  field(5, 40, t.origin);
  field(45, 40, t.destination);
  field(85, 120, t.route);
  field(205, 40, t.agency);
  field(245, 6, t.date);
  field(251, 6, t.time);
  field(257, 2, t.seat);
  field(259, 3, t.platform);
  field(262, 1, t.kind);
  field(263, 2, t.state);
  field(265, 29, t.rg);
  field(294, 30, t.name);
  field(324, 80, t.address);
  c.length = static_cast<std::uint16_t>(t.length);
  // What lies beyond the command's length was never received.
  std::memset(c.buffer + t.length, 0, kCommandBufferSize - t.length);
  c.startTime = At(15, 3, 2024, 14, 0, 0);
  c.endTime = c.startTime;
  return c;
}

// An internal item record (176).
FiscalCommand Item(const char* code, const char* description, unsigned char slot,
                   long long unitPrice, long long quantity, AbsoluteTimeRtc when) {
  FiscalCommand c{};
  c.buffer[0] = kCommandLeadByte;
  c.buffer[1] = 176;
  std::memcpy(c.buffer + kItemCode, code, std::strlen(code));
  std::memcpy(c.buffer + kItemDescription, description, std::strlen(description));
  c.buffer[kItemSlot] = slot;
  SetFinancial(c, kItemUnitPrice, Financial(unitPrice));
  SetFinancial(c, kItemQuantity, Financial(quantity));
  c.length = kItemLength;
  c.startTime = c.endTime = when;
  return c;
}

FiscalCommand Simple(std::uint8_t code, unsigned length, AbsoluteTimeRtc when) {
  FiscalCommand c{};
  c.buffer[0] = kCommandLeadByte;
  c.buffer[1] = code;
  c.length = static_cast<std::uint16_t>(length);
  c.startTime = c.endTime = when;
  return c;
}

class PassengerTicket : public PrintCapture {
 protected:
  void SetUp() override {
    PrintCapture::SetUp();
    DdRtc::SetEmulatedTime(0);
    FiscalState::cS() = CartridgeStatus::Usable;   // cartridge usable
    FiscalState::mFS() = FiscalMemoryStatus::Operational;  // fiscal memory usable
    FiscalState::foreignCartridge() = false;
    fd = std::make_unique<FiscalData>();
    fd->Clear();  // default cliché, firmware 010303, ECF and store 1
    fd->SetInstanceType(kInstancePrinter);
    fd->emissionMode = 'B';
    test_support::PutIdentity(*fd);
    fd->summerTimeMark = ' ';
    fd->taxRateCount = 1;
    fd->taxRates[0].rate = 1800;
    fd->taxRates[0].isIss = 0;
    fd->coo = 200;
    fd->ccf = 50;
  }
  void TearDown() override {
    FiscalState::cS() = CartridgeStatus::NoDevice;
    FiscalState::mFS() = FiscalMemoryStatus::Uninitialised;
    PrintCapture::TearDown();
  }

  // Check and Fiscal, then Print when accepted; false when refused or when
  // the state lost its consistency.
  bool Run(FiscalCommand c) {
    if (!DispatchCommand(c, *fd)) return false;
    return OutputCommand(c, *fd);
  }

  static Lines_ Identification() {
    return {"CLICH\xCA linha 1", "CLICH\xCA linha 2", "CLICH\xCA linha 3",
            "CNPJ:12.345.678/0001-90  ", "IE:111.222.333.444     " + Rep(' ', 20) + "UF:SP",
            Rep('-', 48)};
  }
  // The footer of a document that ended at `end`, with the coded grand total.
  Lines_ Footer(const std::string& end, const std::string& gt, bool br) const {
    Lines_ l = {Rep('-', 48),
                "MARCA           MODELO FISCAL        ECF-IF ",
                "ECF:001 LJ:0001" + Rep(' ', 18) + "VERS\xC3O:01.03.03",
                "FAB:AB0123456789        " + Rep(' ', 4) + end + " ",
                gt + Rep(' ', 26) + (br ? " BR " : ""),
                Rep('-', 48)};
    for (unsigned i = 0; i < 4; ++i) l.push_back("");
    return l;
  }
  static void Append(Lines_& a, const Lines_& b) { a.insert(a.end(), b.begin(), b.end()); }

  std::unique_ptr<FiscalData> fd;
};

// ---- the whole ticket -------------------------------------------------------

TEST_F(PassengerTicket, WholeTicketWithAdditionalCoupon) {
  const AbsoluteTimeRtc t0 = At(15, 3, 2024, 14, 0, 0);
  const AbsoluteTimeRtc t1 = At(15, 3, 2024, 14, 1, 10);
  ASSERT_TRUE(Run(TicketCommand(Ticket{})));
  ASSERT_TRUE(Run(Item("1", "Tarifa rodoviaria", 0, 250000, 10000, t0)));
  ASSERT_TRUE(Run(Item("2", "TAXA DE EMBARQUE", kSlotF, 35000, 10000, t0)));
  ASSERT_TRUE(Run(Simple(177, kTotalLength, t0)));
  FiscalCommand payment = Simple(178, kPaymentLength, t0);
  payment.buffer[kPaymentMethod] = 0;
  SetFinancial(payment, kPaymentAmount, Financial(285000));
  payment.buffer[kPaymentInstalments] = 1;
  ASSERT_TRUE(Run(payment));
  ASSERT_TRUE(Run(Simple(34, 2, At(15, 3, 2024, 14, 1, 5))));
  ASSERT_TRUE(Run(Simple(85, 2, t1)));

  Lines_ expected = Identification();
  Append(expected, {
      "15/03/2024 14:00:00   CCF:000051      COO:000201",
      Rep('-', 48),
      "RG usu\xE1rio:" + Pad("12.345.678-9", 29),
      "NOME:" + Pad("JOSE DA SILVA", 30),
      // 9 + 80 characters: the address runs over to a second line.
      Pad("ENDERE\xC7O:RUA DAS FLORES 100", 48),
      Rep(' ', 41),
      Rep('-', 48),
      "      CUPOM FISCAL      ",
      "  BILHETE DE PASSAGEM   ",
      Rep(' ', 12) + "Rodovi\xE1rio Interestadual" + Rep(' ', 12),
      "PERCURSO:SAO PAULO - SAO JOSE DOS CAMPOS - RESEN",
      "ORIGEM:" + Pad("SAO PAULO", 36) + "UF:SP",
      "DESTINO:" + Pad("RIO DE JANEIRO", 34) + " UF:RJ",
      "AG\xCANCIA:" + Pad("AGENCIA TIETE", 40),
      "DATA DE EMBARQUE:15/03/24  HORA:14:30:00",
      "POLTRONA:12" + Rep(' ', 21) + "PLATAFORMA:007",
      // The first item prints as "TARIFA", whatever its description.
      "001 TARIFA" + Rep(' ', 14) + "T18,00%   " + Rep(' ', 8) + "25,00G",
      "002 TAXA DE EMBARQUE    " + std::string("   F1     ") + Rep(' ', 9) + "3,50G",
      Rep(' ', 30) + Rep('-', 18),
      "TOTAL  R$" + Rep(' ', 20) + Rep(' ', 13) + "28,50",
      "Dinheiro        " + Rep(' ', 15) + Rep(' ', 11) + "28,50",
      Rep('-', 48),
      "O PASSAGEIRO  MANTER\xC1  EM  SEU  PODER ESTE CUPOM",
      "PARA FINS DE FISCALIZA\xC7\xC3O EM VIAGEM",
  });
  // Grand total 28,50: digits 000000000000002850.
  Append(expected, Footer("15/03/2024 14:01:05", "ZZZZZZZZZZZZZZXRUZ", true));
  Append(expected, {
      "CNPJ: 12.345.678/0001-90  ",
      "IE:111.222.333.444     ",
      "    CUPOM ADICIONAL     ",
      "N\xFAmero do Cupom Fiscal(CCF):              000051",
      "COO do Cupom Fiscal(COO):                 000201",
      // Route and seat come from the travel data the opening kept.
      "PERCURSO:SAO PAULO - SAO JOSE DOS CAMPOS - RESEN",
      "POLTRONA:12",
      "Valor Total da Opera\xE7\xE3o  R$" + Rep(' ', 16) + "28,50",
  });
  Append(expected, Footer("15/03/2024 14:01:10", "ZZZZZZZZZZZZZZXRUZ", false));
  EXPECT_EQ(Lines(), expected);
}

// ---- opening: state and kept travel data --------------------------------------

TEST_F(PassengerTicket, OpeningCountsTheCouponAndKeepsTheTravelData) {
  fd->coo = 999998;
  fd->ccf = 41;
  FiscalCommand c = TicketCommand(Ticket{});
  ASSERT_TRUE(DispatchCommand(c, *fd));
  EXPECT_EQ(c.checkResult, ProtocolStatus::Accepted);
  EXPECT_EQ(fd->coo, 0u);  // 999999 is never shown
  EXPECT_EQ(fd->ccf, 42u);
  EXPECT_EQ(fd->cupom.coo, 0u);
  EXPECT_EQ(fd->couponOpen, 1);
  EXPECT_EQ(fd->dayHasMovement, 1);
  EXPECT_EQ(fd->documentOpenedAt, c.startTime);
  EXPECT_EQ(std::memcmp(FiscalState::pass().data(), c.buffer, kCommandBufferSize), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FiscalState::pass().data() + 85), 9),
            "SAO PAULO");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FiscalState::pass().data() + 257), 2), "12");
  // An ordinary coupon is refused on this printer.
  FiscalCommand coupon = Simple(0, 2, c.startTime);
  EXPECT_FALSE(DispatchCommand(coupon, *fd));
  EXPECT_EQ(coupon.checkResult, ProtocolStatus::PassengerTicketPrinter);
}

TEST_F(PassengerTicket, SilentReplayBuildsTheSameState) {
  // The replay does not enforce the attribute word, but the ticket's own
  // rules still refuse; what an accepted opening does is the same.
  auto printer = std::make_unique<FiscalData>();
  std::memcpy(printer->Bytes(), fd->Bytes(), FiscalState::kSize);
  FiscalCommand live = TicketCommand(Ticket{});
  ASSERT_TRUE(DispatchCommand(live, *printer));

  fd->SetInstanceType(kInstanceSilentReplay);
  FiscalState::cS() = CartridgeStatus::NoDevice;  // a cartridge status the printer would refuse
  FiscalCommand replayed = TicketCommand(Ticket{});
  ASSERT_TRUE(DispatchCommand(replayed, *fd));
  fd->instanceType = printer->instanceType;
  EXPECT_EQ(std::memcmp(fd->Bytes(), printer->Bytes(), FiscalState::kSize), 0);

  Ticket bad;
  bad.date = "310224";
  fd->couponOpen = 0;
  fd->SetInstanceType(kInstanceSilentReplay);
  FiscalCommand refused = TicketCommand(bad);
  EXPECT_FALSE(DispatchCommand(refused, *fd));
  EXPECT_EQ(refused.checkResult, ProtocolStatus::InvalidDateTime);
}

// ---- opening: refusals ----------------------------------------------------------

struct RefusalCase {
  const char* what;
  void (*edit)(Ticket&, FiscalCommand&, FiscalData&);
  ProtocolStatus status;
};

TEST_F(PassengerTicket, OpeningChecks) {
  const RefusalCase cases[] = {
      {"accepted", [](Ticket&, FiscalCommand&, FiscalData&) {}, ProtocolStatus::Accepted},
      {"not a ticket printer",
       [](Ticket&, FiscalCommand&, FiscalData& f) { f.emissionMode = 0; },
       ProtocolStatus::NotPassengerTicketPrinter},
      {"not a ticket printer, before the attribute word",
       [](Ticket&, FiscalCommand&, FiscalData& f) {
         f.emissionMode = 'A';
         f.couponOpen = 1;
       },
       ProtocolStatus::NotPassengerTicketPrinter},
      {"attribute word: coupon open",
       [](Ticket&, FiscalCommand&, FiscalData& f) { f.couponOpen = 1; },
       ProtocolStatus::CouponOpen},
      {"attribute word: non-fiscal receipt open",
       [](Ticket&, FiscalCommand&, FiscalData& f) { f.cnfOpen = 1; },
       ProtocolStatus::NonFiscalReceiptOpen},
      {"too short", [](Ticket& t, FiscalCommand&, FiscalData&) { t.length = 261; },
       ProtocolStatus::WrongLength},
      {"too long", [](Ticket& t, FiscalCommand&, FiscalData&) { t.length = 405; },
       ProtocolStatus::WrongLength},
      {"shortest", [](Ticket& t, FiscalCommand&, FiscalData&) { t.length = 262; },
       ProtocolStatus::Accepted},
      {"control byte in the origin",
       [](Ticket&, FiscalCommand& c, FiscalData&) { c.buffer[5] = '\n'; },
       ProtocolStatus::InvalidCharacter},
      {"control byte at the agency's end",
       [](Ticket&, FiscalCommand& c, FiscalData&) { c.buffer[244] = 0x1F; },
       ProtocolStatus::InvalidCharacter},
      {"control bytes before the origin are not read",
       [](Ticket&, FiscalCommand& c, FiscalData&) { c.buffer[4] = 0x01; },
       ProtocolStatus::Accepted},
      {"letter in the date", [](Ticket& t, FiscalCommand&, FiscalData&) { t.date = "15O324"; },
       ProtocolStatus::NotDigits},
      {"letter in the time", [](Ticket& t, FiscalCommand&, FiscalData&) { t.time = "14300A"; },
       ProtocolStatus::NotDigits},
      {"control byte in the seat",
       [](Ticket&, FiscalCommand& c, FiscalData&) { c.buffer[258] = 0x09; },
       ProtocolStatus::InvalidCharacter},
      {"control byte in the platform",
       [](Ticket&, FiscalCommand& c, FiscalData&) { c.buffer[261] = 0x00; },
       ProtocolStatus::InvalidCharacter},
      {"length 263, kind out of range",
       [](Ticket& t, FiscalCommand&, FiscalData&) {
         t.length = 263;
         t.kind = "9";
       },
       ProtocolStatus::TransportKindOutOfRange},
      {"length 263, a trip beyond the municipality needs a state",
       [](Ticket& t, FiscalCommand&, FiscalData&) {
         t.length = 263;
         t.kind = "3";
       },
       ProtocolStatus::TransportKindContradictsStates},
      {"length 263, intermunicipal",
       [](Ticket& t, FiscalCommand&, FiscalData&) {
         t.length = 263;
         t.kind = "2";
       },
       ProtocolStatus::Accepted},
      {"length 265, kind out of range",
       [](Ticket& t, FiscalCommand&, FiscalData&) {
         t.length = 265;
         t.kind = "X";
       },
       ProtocolStatus::TransportKindOutOfRange},
      {"length 265, control byte in the state, tested before the kind",
       [](Ticket& t, FiscalCommand& c, FiscalData&) {
         t.length = 265;
         c.buffer[262] = 'X';
         c.buffer[264] = 0x1B;
       },
       ProtocolStatus::InvalidDestinationState},
      {"another state, intermunicipal kind",
       [](Ticket& t, FiscalCommand&, FiscalData&) { t.kind = "1"; },
       ProtocolStatus::TransportKindContradictsStates},
      {"another state, interstate kind", [](Ticket& t, FiscalCommand&, FiscalData&) { t.kind = "4"; },
       ProtocolStatus::Accepted},
      {"another state, international kind",
       [](Ticket& t, FiscalCommand&, FiscalData&) { t.kind = "7"; }, ProtocolStatus::Accepted},
      {"the printer's state, interstate kind",
       [](Ticket& t, FiscalCommand&, FiscalData&) {
         t.state = "SP";
         t.kind = "5";
       },
       ProtocolStatus::TransportKindContradictsStates},
      {"the printer's state, intermunicipal kind",
       [](Ticket& t, FiscalCommand&, FiscalData&) {
         t.state = "SP";
         t.kind = "0";
       },
       ProtocolStatus::Accepted},
      {"length 264 does not test the kind's range",
       [](Ticket& t, FiscalCommand&, FiscalData&) {
         t.length = 264;
         t.kind = "9";
       },
       ProtocolStatus::Accepted},
      {"length 404 does not test the kind's range",
       [](Ticket& t, FiscalCommand&, FiscalData&) { t.kind = "Z"; }, ProtocolStatus::Accepted},
      {"31/02 is no date", [](Ticket& t, FiscalCommand&, FiscalData&) { t.date = "310224"; },
       ProtocolStatus::InvalidDateTime},
      {"29/02 of a leap year", [](Ticket& t, FiscalCommand&, FiscalData&) { t.date = "290224"; },
       ProtocolStatus::Accepted},
      {"hour 24", [](Ticket& t, FiscalCommand&, FiscalData&) { t.time = "240000"; },
       ProtocolStatus::InvalidDateTime},
      {"boarding before the last recorded time is accepted",
       [](Ticket& t, FiscalCommand&, FiscalData& f) {
         t.date = "010124";
         f.lastRecordedTime = At(10, 3, 2024, 0, 0, 0);
       },
       ProtocolStatus::Accepted},
  };
  for (const RefusalCase& k : cases) {
    SCOPED_TRACE(k.what);
    fd->Clear();
    fd->SetInstanceType(kInstancePrinter);
    fd->emissionMode = 'B';
    Put(fd->uf, "SP");
    Ticket t;
    FiscalCommand probe = TicketCommand(t);
    k.edit(t, probe, *fd);  // first pass: the fields of the Ticket
    FiscalCommand c = TicketCommand(t);
    k.edit(t, c, *fd);      // second pass: the bytes of the command
    c.length = static_cast<std::uint16_t>(t.length);
    const std::uint32_t cooBefore = fd->coo;
    const std::vector<std::uint8_t> before(fd->Bytes(), fd->Bytes() + FiscalState::kSize);
    const bool ok = DispatchCommand(c, *fd);
    EXPECT_EQ(c.checkResult, k.status);
    EXPECT_EQ(ok, k.status == ProtocolStatus::Accepted);
    if (k.status == ProtocolStatus::Accepted) {
      EXPECT_EQ(fd->coo, cooBefore + 1);
    } else {
      EXPECT_EQ(std::memcmp(before.data(), fd->Bytes(), FiscalState::kSize), 0)
          << "a refused opening changed the state";
    }
  }
}

// ---- opening: what the travel block prints --------------------------------------

struct PrintCase {
  const char* what;
  void (*edit)(Ticket&);
  std::string kindLine;
  std::string destinationState;
};

TEST_F(PassengerTicket, KindAndDestinationStateLines) {
  const PrintCase cases[] = {
      {"length 262: no kind, no state", [](Ticket& t) { t.length = 262; },
       Rep(' ', 11) + "Rodovi\xE1rio Intermunicipal" + Rep(' ', 12), "SP"},
      {"length 263: the kind, the printer's state",
       [](Ticket& t) {
         t.length = 263;
         t.kind = "2";
       },
       Rep(' ', 11) + "Aq\xFC" "avi\xE1rio Intermunicipal" + Rep(' ', 12), "SP"},
      {"length 264: a kind out of range prints as 0",
       [](Ticket& t) {
         t.length = 264;
         t.kind = "9";
       },
       Rep(' ', 11) + "Rodovi\xE1rio Intermunicipal" + Rep(' ', 12), "R"},
      {"the printer's own state", [](Ticket& t) { t.state = "SP"; t.kind = "0"; },
       Rep(' ', 11) + "Rodovi\xE1rio Intermunicipal" + Rep(' ', 12), "SP"},
      {"another state", [](Ticket& t) { t.kind = "4"; },
       Rep(' ', 11) + "Ferrovi\xE1rio Interestadual" + Rep(' ', 12), "RJ"},
      {"international", [](Ticket& t) { t.kind = "8"; },
       Rep(' ', 12) + "Aq\xFC" "avi\xE1rio Internacional" + Rep(' ', 12), "RJ"},
  };
  for (const PrintCase& k : cases) {
    SCOPED_TRACE(k.what);
    Ticket t;
    k.edit(t);
    FiscalCommand c = TicketCommand(t);
    fd->couponOpen = 0;
    ASSERT_TRUE(DispatchCommand(c, *fd));
    ResetPrinterEmulation();
    // Only the lines after the header matter here: print into a fresh capture.
    Restart();
    fd->clichePrinted = 1;
    ASSERT_TRUE(OutputCommand(c, *fd));
    const Lines_ lines = Lines();
    Restart();
    const Lines_ buyerless(lines.end() - 8, lines.end());
    EXPECT_EQ(buyerless[0], "  BILHETE DE PASSAGEM   ");
    EXPECT_EQ(buyerless[1], k.kindLine);
    EXPECT_EQ(buyerless[4], "DESTINO:" + Pad("RIO DE JANEIRO", 34) + " UF:" + k.destinationState);
  }
}

TEST_F(PassengerTicket, BuyerFieldsAreCleanedBeforePrinting) {
  Ticket t;
  t.rg = "RG\x01" "123";
  t.name = "";
  t.address = "";
  t.length = 300;  // the name stops at its sixth character
  FiscalCommand c = TicketCommand(t);
  std::memcpy(c.buffer + 294, "MARIA", 5);
  fd->clichePrinted = 1;
  ASSERT_TRUE(Run(c));
  const Lines_ lines = Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "RG usu\xE1rio:" + Pad("RG 123", 29));
  // The bytes the command did not carry become spaces over the field.
  EXPECT_EQ(lines[3], "NOME:" + Pad("MARIA", 30));
  EXPECT_EQ(lines[4], Rep('-', 48));
}

}  // namespace
}  // namespace teskmfd
