// Setup commands: date and time, cliché, taxpayer identification, ECF and
// store numbers, tax rates and their binding, automatic Z reduction, ISS
// discounts and the configuration reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/crc.h"
#include "service/service_test_support.h"

namespace teskmfd {
namespace {

using namespace service_test;


class Setup : public ServiceTest {};

// ---- date and time, codes 2, 186 and 191 -------------------------------------------------

const AbsoluteTimeRtc kLast = At(15, 3, 2024, 10, 0, 0);

void LastRecorded(FiscalData& fd) { fd.lastRecordedTime = kLast; }

TEST(SetupChecks, DateAndTime) {
  RunChecks({
      {"no summer-time flag", LastRecorded, Cmd(2, "150324110000"), ProtocolStatus::WrongLength},
      {"two flags", LastRecorded, Cmd(2, "15032411000000"), ProtocolStatus::WrongLength},
      {"letter in the time", LastRecorded, Cmd(2, "1503241I00000"), ProtocolStatus::NotDigits},
      {"31 April", LastRecorded, Cmd(2, "3104241100000"), ProtocolStatus::InvalidDateTime},
      {"minute 60", LastRecorded, Cmd(2, "1503241160000"), ProtocolStatus::InvalidDateTime},
      {"before the last recorded time", LastRecorded, Cmd(2, "1503240959590"),
       ProtocolStatus::DateNotAfterLast},
      {"the last recorded time itself", LastRecorded, Cmd(2, "1503241000000"),
       ProtocolStatus::DateNotAfterLast},
      {"later", LastRecorded, Cmd(2, "1503241000010"), ProtocolStatus::Accepted},
      {"before, with a cartridge of status 2",
       [](FiscalData& fd) {
         LastRecorded(fd);
         FiscalData::cS() = CartridgeStatus::NoCartridgeInfo;
       },
       Cmd(2, "1403240800000"), ProtocolStatus::Accepted},
      {"internal: before the last recorded time", LastRecorded, Cmd(186, "1503240959590"),
       ProtocolStatus::InvalidDateTime},
      {"internal: the last recorded time itself", LastRecorded, Cmd(186, "1503241000000"),
       ProtocolStatus::Accepted},
      {"internal: 29 February of a common year", LastRecorded, Cmd(186, "2902250800000"),
       ProtocolStatus::InvalidDateTime},
      {"internal: length", LastRecorded, Cmd(186, "150324100000"), ProtocolStatus::WrongLength},
      {"internal: letter", LastRecorded, Cmd(186, "15032410000O0"), ProtocolStatus::NotDigits},
  });
}

// Inside the printer the attributes apply, except with a cartridge of
// status 2; the internal command has no attribute check.
TEST(SetupChecks, DateAndTimeAttributesInsideThePrinter) {
  RunChecks(
      {
          {"outside intervention", LastRecorded, Cmd(2, "1503241100000"),
           ProtocolStatus::NeedsIntervention},
          {"cartridge of status 2",
           [](FiscalData& fd) {
             LastRecorded(fd);
             FiscalData::cS() = CartridgeStatus::NoCartridgeInfo;
           },
           Cmd(2, "1503241100000"), ProtocolStatus::Accepted},
          {"internal, outside intervention", LastRecorded, Cmd(186, "1503241100000"),
           ProtocolStatus::Accepted},
      },
      kInstancePrinter);
}

TEST(SetupState, DateAndTimeProgramming) {
  struct Case {
    const char* what;
    std::uint8_t code;
    char before;
    char flag;
    char after;
    std::uint8_t unchanged;  // pass[0]
  };
  const Case cases[] = {
      {"into summer time", 2, ' ', '1', 'V', 0},
      {"out of summer time", 2, 'V', '0', ' ', 0},
      {"stays in summer time", 2, 'V', '3', 'V', 1},
      {"stays out, unset mark", 2, '\0', '2', ' ', 1},
      {"internal, into summer time", 186, ' ', '1', 'V', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fd = ClearedState();
    fd->summerTimeMark = c.before;
    FiscalData::pass()[0] = 0xAA;
    FiscalCommand cmd = Cmd(c.code, std::string("200524133045") + c.flag);
    ASSERT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
    EXPECT_EQ(cmd.startTime, At(20, 5, 2024, 13, 30, 45));
    EXPECT_EQ(fd->summerTimeMark, c.after);
    EXPECT_EQ(FiscalData::pass()[0], c.unchanged);
  }
}

TEST_F(Setup, DateAndTimeDocumentShowsTheClock) {
  fd->summerTimeMark = ' ';
  FiscalCommand c = Cmd(2, "2005241330451");
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  // The clock shows what the command runner set it to.
  DdRtc::SetEmulatedTimeForCommand(c.startTime, c.endTime);
  ASSERT_TRUE(Print(c));
  EXPECT_EQ(Lines(), (Text{"Data e Hora: 20/05/2024 13:30:45V", "", "", ""}));
}

TEST_F(Setup, SummerTimeToggleOfTheJournal) {
  const std::pair<char, char> cases[] = {{'V', ' '}, {' ', 'V'}, {'\0', 'V'}};
  for (const auto& [before, after] : cases) {
    fd->summerTimeMark = before;
    FiscalCommand c = Cmd(191, "");
    ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
    EXPECT_EQ(fd->summerTimeMark, after);
    ASSERT_TRUE(Print(c));
  }
  EXPECT_TRUE(Lines().empty());
}

// ---- cliché, code 3 -----------------------------------------------------------------------------

TEST(SetupChecks, Cliche) {
  const std::string line48(48, 'X');
  RunChecks({
      {"three lines", Nothing, Cmd(3, "LOJA A\nRUA B, 1\nCENTRO\n"), ProtocolStatus::Accepted},
      {"lines ended by NUL", Nothing, Cmd(3, std::string("LOJA A\0RUA B\0CENTRO", 19)),
       ProtocolStatus::Accepted},
      {"three full lines without line feeds", Nothing, Cmd(3, line48 + line48 + line48),
       ProtocolStatus::Accepted},
      {"longest command", Nothing, Cmd(3, line48 + line48 + line48 + std::string(42, 'Y')),
       ProtocolStatus::Accepted},
      {"one byte too long", Nothing, Cmd(3, line48 + line48 + line48 + std::string(43, 'Y')),
       ProtocolStatus::WrongLength},
      {"first line blank", Nothing, Cmd(3, "      \nRUA B\nCENTRO\n"),
       ProtocolStatus::ClicheLine1Blank},
      {"first line only bytes above 0x7F", Nothing, Cmd(3, "\x80\xA0\nRUA B\nCENTRO\n"),
       ProtocolStatus::ClicheLine1Blank},
      {"0x7F counts as visible", Nothing, Cmd(3, "\x7F\nRUA B\nCENTRO\n"),
       ProtocolStatus::Accepted},
      {"48 visible, then a line feed: an empty second line", Nothing,
       Cmd(3, line48 + "\nRUA B\nCENTRO\n"), ProtocolStatus::ClicheLine2Blank},
      {"third line missing", Nothing, Cmd(3, "LOJA A\nRUA B\n"), ProtocolStatus::ClicheLine3Blank},
      {"empty text", Nothing, Cmd(3, ""), ProtocolStatus::ClicheLine1Blank},
  });
}

TEST_F(Setup, ClicheDocument) {
  FiscalCommand c = Cmd(3, "LOJA A\nRUA B, 1\nCENTRO\n\xFFIGNORADO");
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_STREQ(fd->cliche, "LOJA A\nRUA B, 1\nCENTRO\n");
  ASSERT_TRUE(Print(c));
  EXPECT_EQ(Lines(), (Text{"Clich\xEA:", "LOJA A", "RUA B, 1", "CENTRO"}));
}

TEST(SetupState, ClicheThatFillsTheField) {
  auto fd = ClearedState();
  const std::string text = std::string(48, 'A') + std::string(48, 'B') + std::string(90, 'C');
  ASSERT_EQ(text.size(), 186u);
  ASSERT_EQ(Execute(*fd, Cmd(3, text)), ProtocolStatus::Accepted);
  // The NUL keeps its place inside the field.
  EXPECT_EQ(std::string(fd->cliche), text.substr(0, 185));
  EXPECT_EQ(fd->ecfNumber, 1);  // the field after the cliché is untouched
}

// ---- taxpayer identification, code 4 ----------------------------------------------------------------

struct Identity {
  std::string cnpj = Field("12.345.678/0001-90", 20);
  std::string ie = Field("111.222.333.444", 20);
  std::string im = Field("", 20);
  std::string gt = "ABCDEFGHIJ";
  char mode = 'c';
  std::string uf = "SP";
  std::string authorization = "0000000000";
  std::string currency = "US";  // long form only
  char decimals = 2;            // long form only

  // The parameters of a short (85) or long (88) form.
  std::string Params(bool longForm) const {
    std::string p = cnpj + ie + im + gt + mode + uf + authorization;
    if (longForm) p += currency + decimals;
    return p;
  }
};

// An index trailer that differs from any index the state holds.
std::string Trailer() {
  std::string t(22, '\0');
  for (unsigned i = 0; i < 22; ++i) t[i] = static_cast<char>(0x40 + i);
  return t;
}

FiscalCommand Cnpj(const Identity& id, bool longForm, bool trailer = true) {
  return Cmd(4, id.Params(longForm) + (trailer ? Trailer() : ""));
}

void Programmed(FiscalData& fd) {
  const Identity id;
  std::memcpy(fd.cnpj, id.cnpj.data(), 20);
  std::memcpy(fd.ie, id.ie.data(), 20);
  std::memcpy(fd.im, id.im.data(), 20);
  fd.cnpjIeState = 2;
  std::memcpy(fd.currencySymbol, "US", 2);
}

template <typename F>
Identity With(F change) {
  Identity id;
  change(id);
  return id;
}

TEST(SetupChecks, TaxpayerIdentification) {
  const Identity id;
  RunChecks({
      {"short form", Nothing, Cnpj(id, false, false), ProtocolStatus::Accepted},
      {"long form", Nothing, Cnpj(id, true, false), ProtocolStatus::Accepted},
      {"short form with trailer", Nothing, Cnpj(id, false), ProtocolStatus::Accepted},
      {"long form with trailer", Nothing, Cnpj(id, true), ProtocolStatus::Accepted},
      {"length 86", Nothing, Cmd(4, id.Params(false) + "U"), ProtocolStatus::WrongLength},
      {"length 84", Nothing, Cmd(4, id.Params(false).substr(0, 82)), ProtocolStatus::WrongLength},
      {"length 108", Nothing, Cmd(4, id.Params(false) + Trailer() + "U"),
       ProtocolStatus::WrongLength},
      {"currency with a control byte", Nothing,
       Cnpj(With([](Identity& i) { i.currency = "U\x01"; }), true),
       ProtocolStatus::InvalidCharacter},
      {"blank currency", Nothing, Cnpj(With([](Identity& i) { i.currency = "  "; }), true),
       ProtocolStatus::BlankCurrencySymbol},
      {"decimals as the character '3'", Nothing,
       Cnpj(With([](Identity& i) { i.decimals = '3'; }), true), ProtocolStatus::InvalidDecimals},
      {"three decimals", Nothing, Cnpj(With([](Identity& i) { i.decimals = 3; }), true),
       ProtocolStatus::Accepted},
      {"control byte in the CNPJ", Nothing,
       Cnpj(With([](Identity& i) { i.cnpj[5] = '\t'; }), false), ProtocolStatus::InvalidCharacter},
      {"control byte in the IM", Nothing,
       Cnpj(With([](Identity& i) { i.im[19] = '\x1F'; }), false), ProtocolStatus::InvalidCharacter},
      {"GT coding is not checked", Nothing,
       Cnpj(With([](Identity& i) { i.gt[0] = '\x01'; }), false), ProtocolStatus::Accepted},
      {"blank CNPJ", Nothing, Cnpj(With([](Identity& i) { i.cnpj = Field("", 20); }), false),
       ProtocolStatus::BlankCnpjOrIe},
      {"blank IE", Nothing, Cnpj(With([](Identity& i) { i.ie = Field("", 20); }), false),
       ProtocolStatus::BlankCnpjOrIe},
      {"mode below 0x20", Nothing, Cnpj(With([](Identity& i) { i.mode = '\x1F'; }), false),
       ProtocolStatus::InvalidCharacter},
      {"mode 0x80", Nothing, Cnpj(With([](Identity& i) { i.mode = '\x80'; }), false),
       ProtocolStatus::InvalidCharacter},
      {"UF with a control byte", Nothing,
       Cnpj(With([](Identity& i) { i.uf = "S\n"; }), false), ProtocolStatus::InvalidCharacter},
      {"blank UF", Nothing, Cnpj(With([](Identity& i) { i.uf = "  "; }), false),
       ProtocolStatus::BlankUf},
      {"programmed already, short form", Programmed, Cnpj(id, false),
       ProtocolStatus::IdentificationUnchanged},
      {"programmed already, short form, another UF", Programmed,
       Cnpj(With([](Identity& i) { i.uf = "RJ"; }), false),
       ProtocolStatus::IdentificationUnchanged},
      {"programmed already, long form", Programmed, Cnpj(id, true),
       ProtocolStatus::IdentificationUnchanged},
      {"programmed, long form with other decimals", Programmed,
       Cnpj(With([](Identity& i) { i.decimals = 3; }), true), ProtocolStatus::Accepted},
      {"programmed, long form with another currency", Programmed,
       Cnpj(With([](Identity& i) { i.currency = "EU"; }), true), ProtocolStatus::Accepted},
      {"another IM", Programmed, Cnpj(With([](Identity& i) { i.im = Field("9", 20); }), false),
       ProtocolStatus::Accepted},
      {"wrong authorization code in a replay", Nothing,
       Cnpj(With([](Identity& i) { i.authorization = "9999999999"; }), false),
       ProtocolStatus::Accepted},
  });
}

// A state with counters, day and configuration that the new user must not
// inherit.
void BusyState(FiscalData& fd) {
  fd.coo = 1234;
  fd.ccf = 77;
  fd.gnf = 55;
  fd.cro = 3;
  fd.crz = 41;
  fd.lastRecordedTime = At(1, 3, 2024, 9, 0, 0);
  fd.inIntervention = 1;
  fd.summerTimeMark = 'V';
  fd.taxRateCount = 2;
  fd.taxRates[0].rate = 1800;
  fd.lineSpacing = 30;
  fd.grandTotal = Financial(123456789LL);
  std::memcpy(fd.currencySymbol, "US", 2);
  FiscalData::novaMFD() = 1;
}

TEST(SetupState, NewUserInAReplay) {
  auto fd = ClearedState();
  BusyState(*fd);
  Identity id;
  id.currency = "EU";
  FiscalCommand c = Cnpj(id, true);
  c.startTime = At(10, 3, 2024, 14, 0, 0);
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);  // the consistency check holds too

  EXPECT_EQ(Str(fd->cnpj), id.cnpj);
  EXPECT_EQ(Str(fd->ie), id.ie);
  EXPECT_EQ(Str(fd->im), id.im);
  EXPECT_EQ(Str(fd->gtSymbols), "ABCDEFGHIJ");  // a replay takes the command's coding
  EXPECT_EQ(fd->emissionMode, 'C');              // upper case
  EXPECT_EQ(c.buffer[72], 'C');
  EXPECT_EQ(Str(fd->uf), "SP");
  EXPECT_EQ(Str(fd->currencySymbol), " R");  // the clearing puts the default back
  EXPECT_EQ(fd->cnpjIeState, 2);
  EXPECT_EQ(fd->summerTimeMark, 'V');
  EXPECT_EQ(FiscalData::novaMFD(), 0);
  // Kept: CRO, CRZ, last recorded time, intervention.
  EXPECT_EQ(fd->cro, 3);
  EXPECT_EQ(fd->crz, 41);
  EXPECT_EQ(fd->lastRecordedTime, At(1, 3, 2024, 9, 0, 0));
  EXPECT_EQ(fd->inIntervention, 1);
  // Cleared: counters, grand total, configuration.
  EXPECT_EQ(fd->coo, 0u);
  EXPECT_EQ(fd->ccf, 0u);
  EXPECT_EQ(fd->gnf, 0u);
  EXPECT_TRUE(!fd->grandTotal);
  EXPECT_EQ(fd->taxRateCount, 0);
  EXPECT_EQ(fd->lineSpacing, 0);
  EXPECT_EQ(fd->couponSpacing, 4);
  // The index comes back from the trailer.
  EXPECT_EQ(std::memcmp(fd->mfIndex, Trailer().data(), 22), 0);
  EXPECT_EQ(fd->operationStart, c.startTime);
  EXPECT_EQ(c.endTime, c.startTime);
  EXPECT_EQ(fd->instanceType, kInstancePrinter);  // the replay puts it back
}

TEST(SetupState, NewUserAfterAFailedFiscalMemoryWrite) {
  auto fd = ClearedState();
  BusyState(*fd);
  fd->mfWriteFailed = 1;
  const Identity id;
  FiscalCommand c = Cnpj(id, false);
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_EQ(Str(fd->cnpj), std::string(20, '\0'));  // unchanged
  EXPECT_EQ(fd->coo, 1234u);
  EXPECT_EQ(fd->taxRateCount, 2);
  EXPECT_EQ(std::memcmp(fd->mfIndex, Trailer().data(), 22), 0);
  EXPECT_EQ(fd->operationStart, c.startTime);
}

TEST(SetupState, AuthorizationCode) {
  auto fd = ClearedState();
  Put(fd->serialNumber, "BE091110100011223344");
  Put(fd->brand, "MARCA");
  const std::string newCnpj = Field("12.345.678/0001-90", 20);
  char code[11];
  fd->CNPJPassword(newCnpj.data(), code);
  // The decimal CRC-16 of serial number and brand, then of the new CNPJ,
  // five digits each.
  const std::string printer = Field("BE091110100011223344", 20) + Field("MARCA", 15);
  char expected[11];
  std::snprintf(expected, sizeof expected, "%05u%05u",
                static_cast<unsigned>(CCRC::CalcCRC16(printer.data(), 35)),
                static_cast<unsigned>(CCRC::CalcCRC16(newCnpj.data(), 20)));
  EXPECT_STREQ(code, expected);

  // A CNPJ whose CRC-16 is below 10000 keeps its leading zero.
  std::string small;
  for (unsigned i = 0; i < 100000 && small.empty(); ++i) {
    const std::string candidate = Field("00.000.000/" + std::to_string(i), 20);
    if (CCRC::CalcCRC16(candidate.data(), 20) < 10000) small = candidate;
  }
  ASSERT_FALSE(small.empty());
  fd->CNPJPassword(small.data(), code);
  EXPECT_EQ(std::strlen(code), 10u);
  EXPECT_EQ(code[5], '0');
  EXPECT_EQ(std::stoul(std::string(code + 5)), CCRC::CalcCRC16(small.data(), 20));
}

// Inside the printer: the authorization code is checked, and the fiscal
// memory records the user with the printer's own GT coding.
class SetupInPrinter : public Setup {
 protected:
  void SetUp() override {
    Setup::SetUp();
    fd = ClearedState(kInstancePrinter);
    Put(fd->serialNumber, "BE091110100011223344");
    Put(fd->brand, "MARCA");
    fd->inIntervention = 1;  // the command needs technical intervention
    fd->cro = 2;
  }
  void TearDown() override {
    memoriaFiscal().InitBlank();
    Setup::TearDown();
  }

  FiscalCommand Authorized(Identity id, bool longForm) {
    char code[11];
    fd->CNPJPassword(id.cnpj.data(), code);
    id.authorization = code;
    return Cnpj(id, longForm, false);
  }
};

TEST_F(SetupInPrinter, AuthorizationCodeRequired) {
  NewPrinterMemory(true);
  FiscalCommand good = Authorized(Identity{}, true);
  FiscalCommand bad = good;
  bad.buffer[84] = static_cast<std::uint8_t>(bad.buffer[84] == '0' ? '1' : '0');
  EXPECT_EQ(Execute(*fd, bad), ProtocolStatus::WrongAuthorizationCode);
  EXPECT_EQ(Execute(*fd, good), ProtocolStatus::Accepted);
}

TEST_F(SetupInPrinter, UserRecordedInTheFiscalMemory) {
  NewPrinterMemory(true);
  FiscalCommand c = Authorized(Identity{}, true);
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);

  EXPECT_EQ(Str(fd->gtSymbols), "PERNAMBUCO");
  // The logged command carries the coding the printer used.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.buffer + 62), 10), "PERNAMBUCO");
  EXPECT_EQ(fd->mfWriteFailed, 0);
  // The command now carries the memory's index as its trailer.
  ASSERT_EQ(c.length, 88 + 22);
  EXPECT_EQ(std::memcmp(c.buffer + 88, &memoriaFiscal().mfData, 22), 0);
  EXPECT_EQ(std::memcmp(fd->mfIndex, &memoriaFiscal().mfData, 22), 0);
  EXPECT_EQ(memoriaFiscal().mfData.cnpjCount, 1);

  SCelulaMFOriginal cell;
  ASSERT_EQ(memoriaFiscal().ReadCelRedZ(cell, memoriaFiscal().mfData.lastCNPJ_IE), kMfCellValid);
  ASSERT_EQ(cell.header.kind, kCelCNPJ_IE);
  EXPECT_EQ(cell.header.time, c.startTime);
  const Identity id;
  EXPECT_EQ(Str(cell.cnpjIe.cnpj), id.cnpj);
  EXPECT_EQ(Str(cell.cnpjIe.ie), id.ie);
  EXPECT_EQ(Str(cell.cnpjIe.gtSymbols), "PERNAMBUCO");
  EXPECT_EQ(cell.cnpjIe.emissionMode, 'C');
  EXPECT_EQ(Str(cell.cnpjIe.currencySymbol), "US");
  EXPECT_EQ(cell.cnpjIe.state, 2);
  EXPECT_EQ(cell.cnpjIe.cro, 2);

  // Replayed from the journal, the command rebuilds the same index.
  auto replay = ClearedState();
  FiscalCommand again = c;
  ASSERT_EQ(Execute(*replay, again), ProtocolStatus::Accepted);
  EXPECT_EQ(std::memcmp(replay->mfIndex, fd->mfIndex, 22), 0);
  EXPECT_EQ(Str(replay->gtSymbols), "PERNAMBUCO");
}

TEST_F(SetupInPrinter, FailedWriteKeepsTheUser) {
  NewPrinterMemory(true, false);
  const std::string cnpjBefore = Str(fd->cnpj);
  FiscalCommand c = Authorized(Identity{}, false);
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->mfWriteFailed, 1);
  EXPECT_EQ(Str(fd->cnpj), cnpjBefore);
  EXPECT_EQ(fd->operationStart, c.startTime);
  EXPECT_EQ(c.length, 85 + 22);
}

TEST_F(Setup, TaxpayerIdentificationDocuments) {
  Identity passenger;
  passenger.mode = 'b';
  FiscalCommand longForm = Cnpj(Identity{}, true);
  FiscalCommand shortForm = Cnpj(passenger, false);
  ASSERT_EQ(Execute(*fd, longForm), ProtocolStatus::Accepted);
  ASSERT_TRUE(Print(longForm));
  // Another user, so that the second command is not the one in force.
  shortForm.buffer[2] = '9';
  ASSERT_EQ(Execute(*fd, shortForm), ProtocolStatus::Accepted);
  ASSERT_TRUE(Print(shortForm));
  EXPECT_EQ(Lines(),
            (Text{"ALTERA\xC7\xC3O DE USU\xC1RIO", "CNPJ:12.345.678/0001-90  ",
                  "IE:  111.222.333.444     ", "IM:  " + Field("", 20), "UF:  SP",
                  "Codifica\xE7\xE3o GT:ABCDEFGHIJ", "Emite CUPOM FISCAL", "MOEDA:   R",
                  // 49 characters: the paper breaks the line.
                  "CASAS DECIMAIS NA QUANTIDADE E VALOR UNIT\xC1RIO: 0", "2",
                  "ALTERA\xC7\xC3O DE USU\xC1RIO", "CNPJ:92.345.678/0001-90  ",
                  "IE:  111.222.333.444     ", "IM:  " + Field("", 20), "UF:  SP",
                  "Codifica\xE7\xE3o GT:ABCDEFGHIJ", "Emite BILHETE DE PASSAGEM"}));
}

// ---- ECF and store numbers, code 17 ---------------------------------------------------------------

TEST(SetupChecks, EcfAndStore) {
  RunChecks({
      {"numbers", Nothing, Cmd(17, "0070042"), ProtocolStatus::Accepted},
      {"eight bytes", Nothing, Cmd(17, "007004"), ProtocolStatus::WrongLength},
      {"ten bytes", Nothing, Cmd(17, "00700421"), ProtocolStatus::WrongLength},
      {"letter", Nothing, Cmd(17, "007O042"), ProtocolStatus::NotDigits},
      {"ECF 0", Nothing, Cmd(17, "0000042"), ProtocolStatus::ZeroEcfOrStoreNumber},
      {"store 0", Nothing, Cmd(17, "0070000"), ProtocolStatus::ZeroEcfOrStoreNumber},
  });
}

TEST_F(Setup, EcfAndStoreDocument) {
  FiscalCommand c = Cmd(17, "9999999");
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->ecfNumber, 999);
  EXPECT_EQ(fd->storeNumber, 9999);
  FiscalCommand d = Cmd(17, "0070042");
  ASSERT_EQ(Execute(*fd, d), ProtocolStatus::Accepted);
  ASSERT_TRUE(Print(d));
  EXPECT_EQ(Lines(), (Text{"Programado ECF:007 e LOJA:0042"}));
}

// ---- tax rates and binding, codes 36 and 38 ----------------------------------------------------------

std::string SixteenRates() {
  std::string s;
  for (unsigned i = 0; i < 16; ++i) {
    char r[5];
    std::snprintf(r, sizeof r, "%04u", 100 * (i + 1) + i);
    s += r;
  }
  return s;
}

FiscalCommand TaxRates(unsigned n) {
  return Cmd(36, std::string(1, static_cast<char>(n)) + SixteenRates());
}

void SixteenProgrammed(FiscalData& fd) { fd.taxRateCount = 16; }

TEST(SetupChecks, TaxRatesAndBinding) {
  RunChecks({
      {"rates, count 16", Nothing, TaxRates(16), ProtocolStatus::Accepted},
      {"rates, count 0", Nothing, TaxRates(0), ProtocolStatus::Accepted},
      {"rates, count 17", Nothing, TaxRates(17), ProtocolStatus::NotDigits},
      {"rates, count as a digit", Nothing,
       Cmd(36, "3" + SixteenRates()), ProtocolStatus::NotDigits},  // '3' is 51
      {"rates, a letter", Nothing, Cmd(36, std::string(1, '\x02') + "18OO" + SixteenRates().substr(4)),
       ProtocolStatus::NotDigits},
      {"rates, 66 bytes", Nothing, Cmd(36, std::string(1, '\x02') + SixteenRates().substr(1)),
       ProtocolStatus::WrongLength},
      {"binding, 17 bytes", Nothing, Cmd(38, std::string(15, '0')), ProtocolStatus::WrongLength},
      {"binding, sixteen ISS", SixteenProgrammed, Cmd(38, std::string(16, '1')),
       ProtocolStatus::SixteenRatesOfOneKind},
      {"binding, sixteen ICMS", SixteenProgrammed, Cmd(38, std::string(16, '0')),
       ProtocolStatus::SixteenRatesOfOneKind},
      {"binding, sixteen ISS, odd letters", SixteenProgrammed, Cmd(38, std::string(16, 'S')),
       ProtocolStatus::SixteenRatesOfOneKind},
      {"binding, one of each kind", SixteenProgrammed, Cmd(38, std::string(15, '1') + "0"),
       ProtocolStatus::Accepted},
      {"binding, sixteen ISS on firmware 01.00.01",
       [](FiscalData& fd) {
         SixteenProgrammed(fd);
         std::memcpy(fd.firmwareVersion, "010001", 6);
       },
       Cmd(38, std::string(16, '1')), ProtocolStatus::Accepted},
      {"binding, fifteen rates all ISS", [](FiscalData& fd) { fd.taxRateCount = 15; },
       Cmd(38, std::string(16, '1')), ProtocolStatus::Accepted},
  });
}

TEST(SetupState, TaxRatesReplaceTheTable) {
  auto fd = ClearedState();
  fd->taxRateCount = 16;
  for (auto& r : fd->taxRates) {
    r.rate = 9999;
    r.isIss = 1;
  }
  FiscalCommand c = TaxRates(3);
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->taxRateCount, 3);
  EXPECT_EQ(fd->taxRates[0].rate, 100);
  EXPECT_EQ(fd->taxRates[1].rate, 201);
  EXPECT_EQ(fd->taxRates[2].rate, 302);
  for (unsigned i = 3; i < 16; ++i) EXPECT_EQ(fd->taxRates[i].rate, 0) << i;
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(fd->taxRates[i].isIss, 1) << i;  // kinds stay
  EXPECT_TRUE(OutputCommand(c, *fd));  // nothing prints
}

TEST_F(Setup, BindingDocument) {
  fd->taxRateCount = 4;
  const std::uint16_t rates[] = {1800, 500, 700, 1234};
  for (unsigned i = 0; i < 4; ++i) fd->taxRates[i].rate = rates[i];
  fd->taxRates[5].isIss = 0;  // beyond the programmed rates: untouched
  FiscalCommand c = Cmd(38, "0101" + std::string(12, '1'));
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->taxRates[0].isIss, 0);
  EXPECT_EQ(fd->taxRates[1].isIss, 1);
  EXPECT_EQ(fd->taxRates[2].isIss, 0);
  EXPECT_EQ(fd->taxRates[3].isIss, 1);
  EXPECT_EQ(fd->taxRates[5].isIss, 0);
  ASSERT_TRUE(Print(c));
  EXPECT_EQ(Lines(), (Text{"T18,00% T07,00% ", "S05,00% S12,34% ", ""}));
}

// ---- automatic Z reduction and ISS discounts, codes 84 and 123 -----------------------------------------

TEST(SetupChecks, ServiceSettings) {
  RunChecks({
      {"automatic Z, no setting byte", Nothing, Cmd(84, ""), ProtocolStatus::WrongLength},
      {"automatic Z, two bytes", Nothing, Cmd(84, "00"), ProtocolStatus::WrongLength},
      {"ISS discount, no setting byte", Nothing, Cmd(123, ""), ProtocolStatus::WrongLength},
      {"ISS discount, two bytes", Nothing, Cmd(123, "11"), ProtocolStatus::WrongLength},
  });
}

TEST_F(Setup, ServiceSettingDocuments) {
  struct Case {
    std::uint8_t code;
    char setting;
    std::uint8_t FiscalState::*field;
    std::uint8_t value;
  };
  const Case cases[] = {
      {84, '1', &FiscalState::autoZDisabled, 1},
      {84, '0', &FiscalState::autoZDisabled, 0},
      {123, '0', &FiscalState::issDiscountBlocked, 1},
      {123, '1', &FiscalState::issDiscountBlocked, 0},
  };
  for (const Case& k : cases) {
    FiscalCommand c = Cmd(k.code, std::string(1, k.setting));
    fd->SetInstanceType(kInstanceSilentReplay);
    ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
    EXPECT_EQ((*fd).*(k.field), k.value);
    ASSERT_TRUE(Print(c));
  }
  EXPECT_EQ(Lines(), (Text{"Redu\xE7\xE3o Z Autom\xE1tica Desabilitada",
                           "Redu\xE7\xE3o Z Autom\xE1tica Habilitada",
                           "DESCONTO EM ISS N\xC3O PERMITIDO", "", "DESCONTO EM ISS PERMITIDO",
                           ""}));
}

// ---- configuration reset, code 101 ---------------------------------------------------------------------

// A state whose whole configuration differs from the defaults.
void Configured(FiscalData& fd) {
  Put(fd.reportNames[3], "RELATORIO 4");
  Put(fd.nonFiscalNames[2], "SANGRIA");
  fd.taxRateCount = 1;
  fd.taxRates[0].rate = 1800;
  Put(fd.paymentMethods[1].name, "CHEQUE");
  Put(fd.cliche, "LOJA");
  fd.ecfNumber = 7;
  fd.storeNumber = 8;
  std::memcpy(fd.currencySymbol, "US", 2);
  fd.lineSpacing = 30;
  fd.couponSpacing = 9;
  fd.issDiscountBlocked = 1;
  fd.autoZDisabled = 1;
  fd.viulEnabled = 0;
  fd.leftAlignment = 1;
  fd.cnfCancelCount = 5;  // a day counter, after the configuration
  fd.coo = 321;
}

TEST_F(Setup, ConfigurationReset) {
  Configured(*fd);
  FiscalData::considerOnLineStatus() = 1;
  FiscalCommand c = Cmd(101, "");
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->reportNames[3][0], 0);
  EXPECT_EQ(Str(fd->reportNames[0]), "Relat\xA2rio Geral  ");
  EXPECT_EQ(fd->nonFiscalNames[2][0], 0);
  EXPECT_EQ(fd->taxRateCount, 0);
  EXPECT_EQ(fd->taxRates[0].rate, 0);
  EXPECT_EQ(fd->taxRates[15].isIss, 1);
  EXPECT_EQ(Str(fd->paymentMethods[0].name), "Dinheiro        ");
  EXPECT_EQ(fd->paymentMethods[1].name[0], 0);
  EXPECT_STREQ(fd->cliche, "CLICH\xD2 linha 1\nCLICH\xD2 linha 2\nCLICH\xD2 linha 3\n");
  EXPECT_EQ(fd->ecfNumber, 1);
  EXPECT_EQ(fd->storeNumber, 1);
  EXPECT_EQ(Str(fd->currencySymbol), " R");
  EXPECT_EQ(fd->lineSpacing, 18);
  EXPECT_EQ(fd->couponSpacing, 4);
  EXPECT_EQ(fd->issDiscountBlocked, 0);
  EXPECT_EQ(fd->autoZDisabled, 0);
  EXPECT_EQ(fd->viulEnabled, 1);
  EXPECT_EQ(fd->leftAlignment, 0);
  EXPECT_EQ(FiscalData::considerOnLineStatus(), 0);
  EXPECT_EQ(fd->cnfCancelCount, 5);
  EXPECT_EQ(fd->coo, 321u);

  ASSERT_TRUE(Print(c));
  EXPECT_EQ(Lines(), (Text{"*Configura\xE7\xF5" "es Zeradas**", "", "", ""}));
}

TEST(SetupState, ConfigurationResetOnOldFirmware) {
  auto fd = ClearedState();
  Configured(*fd);
  std::memcpy(fd->firmwareVersion, "010001", 6);
  ASSERT_EQ(Execute(*fd, Cmd(101, "")), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->lineSpacing, 0);
  EXPECT_EQ(fd->couponSpacing, 0);
  EXPECT_EQ(fd->taxRates[15].isIss, 0);
  EXPECT_EQ(Str(fd->firmwareVersion), "010001");
}

}  // namespace
}  // namespace teskmfd
