// Programming of the configuration: currency, tax rates, summer time, names
// of totalizers, reports and payment methods, spacing and on/off settings.
// Commands run through the command table as a replay runs them; documents
// are read back from the printer emulation's output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "service/configuration_access_code.h"
#include "service/service_test_support.h"

namespace teskmfd {
namespace {

using namespace service_test;


// ---- currency symbol, code 1 ------------------------------------------------------

TEST(ConfigurationChecks, CurrencySymbol) {
  RunChecks({
      {"three bytes", Nothing, Cmd(1, "U"), ProtocolStatus::WrongLength},
      {"five bytes", Nothing, Cmd(1, "USD"), ProtocolStatus::WrongLength},
      {"control byte", Nothing, Cmd(1, "U\x1F"), ProtocolStatus::InvalidCharacter},
      {"the symbol in force", Nothing, Cmd(1, " R"), ProtocolStatus::AlreadyProgrammed},
      {"a new symbol", Nothing, Cmd(1, "US"), ProtocolStatus::Accepted},
      {"high bytes are printable", Nothing, Cmd(1, "\x9C\x9C"), ProtocolStatus::Accepted},
  });
}

class Configuration : public ServiceTest {};

TEST_F(Configuration, CurrencySymbolDocument) {
  FiscalCommand c = Cmd(1, "US");
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_EQ(Str(fd->currencySymbol), "US");
  ASSERT_TRUE(Print(c));
  EXPECT_EQ(Lines(), (Text{"ALTERA\xC7\xC3O DA MOEDA US$", ""}));
}

// ---- new tax rate, code 7 -------------------------------------------------------------

// n programmed rates, all of one kind.
void Rates(FiscalData& fd, unsigned n, bool iss) {
  fd.taxRateCount = static_cast<std::uint8_t>(n);
  for (unsigned i = 0; i < n; ++i) {
    fd.taxRates[i].rate = static_cast<std::uint16_t>(100 + i);
    fd.taxRates[i].isIss = iss ? 1 : 0;
  }
}

TEST(ConfigurationChecks, NewTaxRate) {
  RunChecks({
      {"six bytes", Nothing, Cmd(7, "1800"), ProtocolStatus::WrongLength},
      {"eight bytes", Nothing, Cmd(7, "180000"), ProtocolStatus::WrongLength},
      {"letter in the rate", Nothing, Cmd(7, "18O00"), ProtocolStatus::NotDigits},
      {"kind not a digit", Nothing, Cmd(7, "1800I"), ProtocolStatus::NotDigits},
      {"fifteen ICMS, a sixteenth ICMS", [](FiscalData& fd) { Rates(fd, 15, false); },
       Cmd(7, "18000"), ProtocolStatus::SixteenIcmsRates},
      {"fifteen ISS, a sixteenth ISS", [](FiscalData& fd) { Rates(fd, 15, true); },
       Cmd(7, "05001"), ProtocolStatus::SixteenIssRates},
      {"fifteen ICMS, an ISS", [](FiscalData& fd) { Rates(fd, 15, false); }, Cmd(7, "05001"),
       ProtocolStatus::Accepted},
      {"fourteen ICMS, one ISS, an ICMS",
       [](FiscalData& fd) {
         Rates(fd, 15, false);
         fd.taxRates[3].isIss = 1;
       },
       Cmd(7, "18000"), ProtocolStatus::Accepted},
      {"fifteen ICMS, an ICMS on firmware 01.00.01",
       [](FiscalData& fd) {
         Rates(fd, 15, false);
         std::memcpy(fd.firmwareVersion, "010001", 6);
       },
       Cmd(7, "18000"), ProtocolStatus::Accepted},
      {"sixteen rates", [](FiscalData& fd) { Rates(fd, 16, false); }, Cmd(7, "05001"),
       ProtocolStatus::TaxRateTableFull},
      {"sixteen rates on firmware 01.00.01",
       [](FiscalData& fd) {
         Rates(fd, 16, false);
         std::memcpy(fd.firmwareVersion, "010001", 6);
       },
       Cmd(7, "05001"), ProtocolStatus::TaxRateTableFull},
  });
}

TEST_F(Configuration, TaxRatesFillTheTableInOrder) {
  Rates(*fd, 15, false);
  ASSERT_EQ(Execute(*fd, Cmd(7, "05001")), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->taxRateCount, 16);
  EXPECT_EQ(fd->taxRates[15].rate, 500);
  EXPECT_EQ(fd->taxRates[15].isIss, 1);
  EXPECT_EQ(fd->taxRates[14].rate, 114);  // the others stay
  EXPECT_EQ(Execute(*fd, Cmd(7, "01000")), ProtocolStatus::TaxRateTableFull);
  EXPECT_EQ(fd->taxRateCount, 16);
}

TEST_F(Configuration, TaxRateDocuments) {
  FiscalCommand icms = Cmd(7, "18000");
  FiscalCommand iss = Cmd(7, "05253");  // 3 is odd: ISS
  ASSERT_EQ(Execute(*fd, icms), ProtocolStatus::Accepted);
  ASSERT_EQ(Execute(*fd, iss), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->taxRateCount, 2);
  EXPECT_EQ(fd->taxRates[0].rate, 1800);
  EXPECT_EQ(fd->taxRates[0].isIss, 0);
  EXPECT_EQ(fd->taxRates[1].rate, 525);
  EXPECT_EQ(fd->taxRates[1].isIss, 1);
  ASSERT_TRUE(Print(icms));
  ASSERT_TRUE(Print(iss));
  EXPECT_EQ(Lines(), (Text{"PROGRAMADO TOTALIZADOR T18,00%", "", "PROGRAMADO TOTALIZADOR S05,25%",
                            ""}));
}

// ---- summer time, code 18 -----------------------------------------------------------------

TEST_F(Configuration, SummerTimeTogglesAndPrintsTheNewMark) {
  fd->summerTimeMark = ' ';
  FiscalCommand in = Cmd(18, "");
  in.startTime = At(20, 10, 2024, 0, 0, 5);
  FiscalCommand out = Cmd(18, "");
  out.startTime = At(16, 2, 2025, 0, 0, 7);

  ASSERT_EQ(Execute(*fd, in), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->summerTimeMark, 'V');
  ASSERT_TRUE(Print(in));
  ASSERT_EQ(Execute(*fd, out), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->summerTimeMark, ' ');
  ASSERT_TRUE(Print(out));

  EXPECT_EQ(Lines(), (Text{"ENTRADA NO HOR\xC1RIO DE VER\xC3O", "20/10/2024 00:00:05V", "",
                            "SA\xCD" "DA DO HOR\xC1RIO DE VER\xC3O", "16/02/2025 00:00:07 ", ""}));
}

TEST(ConfigurationState, SummerTimeFromAnUnsetMark) {
  auto fd = ClearedState();
  fd->summerTimeMark = 0;  // read as ' '
  ASSERT_EQ(Execute(*fd, Cmd(18, "")), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->summerTimeMark, 'V');
}

// ---- non-fiscal totalizer names, code 40 --------------------------------------------------

void ProgramTotalizer(FiscalData& fd, unsigned n, const char* name) {
  Put(fd.nonFiscalNames[n - 1], name);
}

const std::string kLongName = Field("ENTRADA DE CAIXA", 19);

TEST(ConfigurationChecks, NonFiscalTotalizerName) {
  RunChecks({
      {"18 bytes", Nothing, Cmd(40, "05" + Field("X", 14)), ProtocolStatus::WrongLength},
      {"20 bytes", Nothing, Cmd(40, "05" + Field("X", 16)), ProtocolStatus::WrongLength},
      {"'#' for '0'", Nothing, Cmd(40, "#5" + kLongName), ProtocolStatus::Accepted},
      {"short name", Nothing, Cmd(40, "05" + Field("TROCO", 15)), ProtocolStatus::Accepted},
      {"letter in the number", Nothing, Cmd(40, "O5" + kLongName), ProtocolStatus::NotDigits},
      {"'#' in the units", Nothing, Cmd(40, "0#" + kLongName), ProtocolStatus::NotDigits},
      {"control byte in the name", Nothing, Cmd(40, "05" + Field("TROCO\t", 19)),
       ProtocolStatus::InvalidCharacter},
      {"blank name", Nothing, Cmd(40, "05" + Field("", 19)), ProtocolStatus::BlankName},
      {"number 0", Nothing, Cmd(40, "00" + kLongName), ProtocolStatus::TotalizerOutOfRange},
      {"number 29", Nothing, Cmd(40, "29" + kLongName), ProtocolStatus::TotalizerOutOfRange},
      {"number 28", Nothing, Cmd(40, "28" + kLongName), ProtocolStatus::Accepted},
      {"programmed, outside intervention",
       [](FiscalData& fd) { ProgramTotalizer(fd, 5, "OUTRO"); }, Cmd(40, "05" + kLongName),
       ProtocolStatus::ChangeOutsideIntervention},
      {"programmed, inside intervention",
       [](FiscalData& fd) {
         ProgramTotalizer(fd, 5, "OUTRO");
         fd.inIntervention = 1;
       },
       Cmd(40, "05" + kLongName), ProtocolStatus::Accepted},
      {"name of another totalizer",
       [](FiscalData& fd) { ProgramTotalizer(fd, 9, "ENTRADA DE CAIXA"); },
       Cmd(40, "05" + kLongName), ProtocolStatus::NonFiscalNameInUse},
      {"its own name again, inside intervention",
       [](FiscalData& fd) {
         ProgramTotalizer(fd, 5, "ENTRADA DE CAIXA");
         fd.inIntervention = 1;
       },
       Cmd(40, "05" + kLongName), ProtocolStatus::Accepted},
  });
}

TEST_F(Configuration, NonFiscalTotalizerNameDocument) {
  FiscalCommand c = Cmd(40, "#5" + Field("TROCO", 15));
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_EQ(c.buffer[2], '0');  // the check rewrote the '#'
  // A 15-character name is kept with four 0 bytes after it.
  EXPECT_EQ(Str(fd->nonFiscalNames[4]), Field("TROCO", 15) + std::string(4, '\0'));
  ASSERT_TRUE(Print(c));
  EXPECT_EQ(Lines(), (Text{"PROGRAMADO TOTALIZADOR 05 - " + Field("TROCO", 15), ""}));
}

// ---- management report names, code 82 --------------------------------------------------------

const std::string kReportName = Field("VENDAS DO DIA", 17);

TEST(ConfigurationChecks, ManagementReportName) {
  RunChecks({
      {"20 bytes", Nothing, Cmd(82, "05" + Field("X", 16)), ProtocolStatus::WrongLength},
      {"letter in the number", Nothing, Cmd(82, "0S" + kReportName), ProtocolStatus::NotDigits},
      {"'#' is no digit here", Nothing, Cmd(82, "#5" + kReportName), ProtocolStatus::NotDigits},
      {"control byte", Nothing, Cmd(82, "05" + Field("VENDAS\n", 17)),
       ProtocolStatus::InvalidCharacter},
      {"blank name", Nothing, Cmd(82, "05" + Field("", 17)), ProtocolStatus::BlankName},
      {"report 1 keeps its name", Nothing, Cmd(82, "01" + kReportName),
       ProtocolStatus::ReportOutOfRange},
      {"report 31", Nothing, Cmd(82, "31" + kReportName), ProtocolStatus::ReportOutOfRange},
      {"report 30", Nothing, Cmd(82, "30" + kReportName), ProtocolStatus::Accepted},
      {"programmed, outside intervention",
       [](FiscalData& fd) { Put(fd.reportNames[4], "OUTRO"); }, Cmd(82, "05" + kReportName),
       ProtocolStatus::ChangeOutsideIntervention},
      {"programmed, inside intervention",
       [](FiscalData& fd) {
         Put(fd.reportNames[4], "OUTRO");
         fd.inIntervention = 1;
       },
       Cmd(82, "05" + kReportName), ProtocolStatus::Accepted},
      {"name of another report", [](FiscalData& fd) { Put(fd.reportNames[7], "VENDAS DO DIA"); },
       Cmd(82, "05" + kReportName), ProtocolStatus::ReportNameInUse},
      {"name of the general report", Nothing, Cmd(82, "05Relat\xA2rio Geral  "),
       ProtocolStatus::ReportNameInUse},
  });
}

TEST_F(Configuration, ManagementReportNameDocument) {
  FiscalCommand c = Cmd(82, "12" + Field("SANGRIAS", 17));
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  EXPECT_EQ(Str(fd->reportNames[11]), Field("SANGRIAS", 17));
  ASSERT_TRUE(Print(c));
  EXPECT_EQ(Lines(), (Text{"PROGRAMADO RELAT\xD3RIO 12 - " + Field("SANGRIAS", 17), ""}));
}

// ---- spacing, codes 60 and 61 ------------------------------------------------------------------

TEST(ConfigurationChecks, Spacing) {
  RunChecks({
      {"line spacing in force", Nothing, Cmd(60, std::string(1, '\0')),
       ProtocolStatus::AlreadyProgrammed},
      {"new line spacing", Nothing, Cmd(60, "\x06"), ProtocolStatus::Accepted},
      {"any length", Nothing, Cmd(60, "\x06" "abc"), ProtocolStatus::Accepted},
      {"smaller line spacing in force", [](FiscalData& fd) { fd.lineSpacing = 16; },
       Cmd(60, "\xFE"), ProtocolStatus::AlreadyProgrammed},
      {"coupon spacing in force", Nothing, Cmd(61, "\x04"), ProtocolStatus::AlreadyProgrammed},
      {"new coupon spacing", Nothing, Cmd(61, "\x07"), ProtocolStatus::Accepted},
  });
}

TEST_F(Configuration, SpacingDocuments) {
  FiscalCommand wider = Cmd(60, "\x06");
  FiscalCommand narrower = Cmd(60, "\xFE");  // -2
  FiscalCommand blank = Cmd(61, "\x07");
  ASSERT_EQ(Execute(*fd, wider), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->lineSpacing, 24);
  ASSERT_TRUE(Print(wider));
  ASSERT_EQ(Execute(*fd, narrower), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->lineSpacing, 16);
  ASSERT_TRUE(Print(narrower));
  ASSERT_EQ(Execute(*fd, blank), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->couponSpacing, 7);
  ASSERT_TRUE(Print(blank));
  EXPECT_EQ(Lines(), (Text{"ESPA\xC7" "AMENTO ENTRE LINHAS 06 dots", "",
                            "ESPA\xC7" "AMENTO ENTRE LINHAS -02 dots", "",
                            "ESPA\xC7" "AMENTO ENTRE CUPONS 07 linhas", ""}));
}

// ---- on/off settings ------------------------------------------------------------------------------

struct SwitchCase {
  const char* what;
  FiscalCommand command;
  unsigned offsetOfSetting;  // in the state; 0 for the static off-line flag
  std::uint8_t value;
  Text printed;
};

constexpr unsigned kOffLine = 0;

std::uint8_t SettingOf(const FiscalData& fd, unsigned offset) {
  return offset == kOffLine ? FiscalData::considerOnLineStatus() : fd.Bytes()[offset];
}

class Switches : public ServiceTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switches, SetTheStateAndPrint) {
  const SwitchCase& c = GetParam();
  // Start from the opposite value, so the command visibly writes it.
  const std::uint8_t opposite = c.value ? 0 : 1;
  if (c.offsetOfSetting == kOffLine) {
    FiscalData::considerOnLineStatus() = opposite;
  } else {
    fd->Bytes()[c.offsetOfSetting] = opposite;
  }
  FiscalCommand cmd = c.command;
  ASSERT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
  EXPECT_EQ(SettingOf(*fd, c.offsetOfSetting), c.value);
  ASSERT_TRUE(Print(cmd));
  EXPECT_EQ(Lines(), c.printed);
}

#define AT(field) static_cast<unsigned>(offsetof(FiscalState, field))

INSTANTIATE_TEST_SUITE_P(
    OnOff, Switches,
    ::testing::Values(
        SwitchCase{"partial_cut_on", Cmd(121, "0"), AT(partialCutBeforeAdditional), 1,
                   {"Corte Parcial Habilitado"}},
        SwitchCase{"partial_cut_off", Cmd(121, "1"), AT(partialCutBeforeAdditional), 0,
                   {"Corte Parcial Desabilitado"}},
        SwitchCase{"offline_on", Cmd(62, "90"), kOffLine, 1, {"Tratamento de OFFLINE ativado"}},
        SwitchCase{"offline_off", Cmd(62, "93"), kOffLine, 0, {"Tratamento de OFFLINE desativado"}},
        SwitchCase{"left_alignment_on", Cmd(62, ";2"), AT(leftAlignment), 1,
                   {"Alinhamento \xE0 Esquerda ativado"}},
        SwitchCase{"left_alignment_off", Cmd(62, ";1"), AT(leftAlignment), 0,
                   {"Alinhamento \xE0 Esquerda desativado"}},
        SwitchCase{"full_cut_on", Cmd(62, "?0"), AT(fullCutEnabled), 1, {"Corte Total Habilitado"}},
        SwitchCase{"full_cut_off", Cmd(62, "?1"), AT(fullCutEnabled), 0,
                   {"Corte Total Desabilitado"}},
        SwitchCase{"auto_cancel_disabled", Cmd(62, "F1"), AT(autoCancelDisabled), 1, {}},
        SwitchCase{"auto_cancel_enabled", Cmd(62, "F0"), AT(autoCancelDisabled), 0, {}},
        SwitchCase{"viul_on", Cmd(62, "<kemb38610"), AT(viulEnabled), 1, {}},
        SwitchCase{"viul_off", Cmd(62, "<kemb3861Y"), AT(viulEnabled), 0, {}}),
    [](const auto& info) { return std::string(info.param.what); });

#undef AT

TEST(ConfigurationChecks, OnOffSettings) {
  RunChecks({
      {"partial cut, no setting byte", Nothing, Cmd(121, ""), ProtocolStatus::WrongLength},
      {"partial cut, two setting bytes", Nothing, Cmd(121, "00"), ProtocolStatus::WrongLength},
      {"off-line, no setting byte", Nothing, Cmd(62, "9"), ProtocolStatus::WrongLength},
      {"left alignment, two setting bytes", Nothing, Cmd(62, ";00"), ProtocolStatus::WrongLength},
      {"full cut, no setting byte", Nothing, Cmd(62, "?"), ProtocolStatus::WrongLength},
      {"automatic cancellation, two setting bytes", Nothing, Cmd(62, "F00"),
       ProtocolStatus::WrongLength},
      {"VIUL, code of seven characters", Nothing, Cmd(62, "<kemb3860"),
       ProtocolStatus::WrongLength},
      {"VIUL, wrong code", Nothing, Cmd(62, "<kemb38620"), ProtocolStatus::WrongLength},
      {"VIUL, code in upper case", Nothing, Cmd(62, "<KEMB38610"), ProtocolStatus::WrongLength},
      // The low-paper sensor and the bit map are refused as unknown commands.
      {"low-paper sensor on", Nothing, Cmd(62, "=0"), ProtocolStatus::NonexistentCommand},
      {"low-paper sensor off", Nothing, Cmd(62, "=1"), ProtocolStatus::NonexistentCommand},
      {"bit map parameters", Nothing, Cmd(62, ">0"), ProtocolStatus::NonexistentCommand},
  });
}

// The access code is an installation setting read from the environment.
TEST(ConfigurationAccessCode, TakenFromTheEnvironment) {
  struct Case {
    const char* what;
    const char* value;  // nullptr: unset
    const char* accepted;
    const char* refused;
  };
  const Case cases[] = {
      {"unset: the factory code", nullptr, "kemb3861", "abcdefgh"},
      {"set", "Q7-x!a0Z", "Q7-x!a0Z", "kemb3861"},
      {"too short: no code", "kemb386", nullptr, "kemb386\0"},
      {"too long: no code", "kemb38610", nullptr, "kemb3861"},
      {"empty: no code", "", nullptr, "kemb3861"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.value != nullptr) {
      setenv(kViulCodeVariable, c.value, 1);
    } else {
      unsetenv(kViulCodeVariable);
    }
    LoadViulAccessCode();
    auto fd = ClearedState();
    if (c.accepted != nullptr) {
      EXPECT_EQ(Execute(*fd, Cmd(62, std::string("<") + c.accepted + "1")),
                ProtocolStatus::Accepted);
      EXPECT_EQ(fd->viulEnabled, 0);
    }
    EXPECT_EQ(Execute(*fd, Cmd(62, std::string("<") + std::string(c.refused, 8) + "1")),
              ProtocolStatus::WrongLength);
  }
  unsetenv(kViulCodeVariable);
  LoadViulAccessCode();
}

// ---- payment method names, code 73 ---------------------------------------------------------------

// One 17-byte record: the 16-character name and the flag byte.
std::string Method17(std::string_view name, char flag) { return Field(name, 16) + flag; }

void ProgramMethods(FiscalData& fd, unsigned n) {
  for (unsigned i = 1; i <= n; ++i) {
    Put(fd.paymentMethods[i].name, "METODO " + std::to_string(i));
    fd.paymentMethods[i].linkable = i % 2;
  }
}

// The list that repeats the n methods of ProgramMethods, as 17-byte records.
std::string Repeat17(unsigned n) {
  std::string s;
  for (unsigned i = 1; i <= n; ++i) s += Method17("METODO " + std::to_string(i), i % 2 ? '1' : '0');
  return s;
}

TEST(ConfigurationChecks, PaymentMethodNames) {
  const auto three = [](FiscalData& fd) { ProgramMethods(fd, 3); };
  const auto threeInIntervention = [](FiscalData& fd) {
    ProgramMethods(fd, 3);
    fd.inIntervention = 1;
  };
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += Method17("CARTAO " + std::to_string(i), '0');
  std::string twenty16;
  for (int i = 0; i < 20; ++i) twenty16 += Field("CARTAO " + std::to_string(i), 16);
  std::string nineteen;
  for (int i = 0; i < 19; ++i) nineteen += Method17("CARTAO " + std::to_string(i), '1');
  RunChecks({
      {"one new method", Nothing, Cmd(73, Method17("CHEQUE", '1')), ProtocolStatus::Accepted},
      {"names only", Nothing, Cmd(73, Field("CHEQUE", 16) + Field("CARTAO", 16)),
       ProtocolStatus::Accepted},
      {"length 274 reads as sixteen 17-byte records", Nothing, Cmd(73, sixteen),
       ProtocolStatus::Accepted},
      {"nineteen methods", Nothing, Cmd(73, nineteen), ProtocolStatus::Accepted},
      {"twenty names", Nothing, Cmd(73, twenty16), ProtocolStatus::WrongLength},
      {"length fits neither form", Nothing, Cmd(73, std::string(305, 'A')),
       ProtocolStatus::WrongLength},
      {"length fits neither form, with methods programmed", three,
       Cmd(73, Repeat17(3) + "A"), ProtocolStatus::WrongLength},
      {"repeats the programmed methods and adds one", three,
       Cmd(73, Repeat17(3) + Method17("CHEQUE", '0')), ProtocolStatus::Accepted},
      {"changes the name of method 1", three,
       Cmd(73, Method17("OUTRO", '1') + Repeat17(3).substr(17)),
       ProtocolStatus::ChangeOutsideIntervention},
      {"changes the name of method 1, inside intervention", threeInIntervention,
       Cmd(73, Method17("OUTRO", '1') + Repeat17(3).substr(17)), ProtocolStatus::Accepted},
      {"changes the flag of method 2", three,
       Cmd(73, Repeat17(1) + Method17("METODO 2", '1') + Repeat17(3).substr(34)),
       ProtocolStatus::ChangeOutsideIntervention},
      {"flag byte 0x81 is not odd here", three,
       Cmd(73, Method17("METODO 1", '\x81') + Repeat17(3).substr(17)),
       ProtocolStatus::ChangeOutsideIntervention},
      {"leaves out method 3", three, Cmd(73, Repeat17(2)),
       ProtocolStatus::ChangeOutsideIntervention},
      {"names only over methods that may be linked",
       [](FiscalData& fd) {
         ProgramMethods(fd, 2);
         fd.paymentMethods[2].linkable = 1;
       },
       Cmd(73, Field("METODO 1", 16) + Field("METODO 2", 16)), ProtocolStatus::Accepted},
      {"names only over a method that may not be linked", three,
       Cmd(73, Field("METODO 1", 16) + Field("METODO 2", 16) + Field("METODO 3", 16)),
       ProtocolStatus::ChangeOutsideIntervention},
      {"control byte in a name", Nothing, Cmd(73, Method17("CHE\x07QUE", '1')),
       ProtocolStatus::InvalidCharacter},
      {"Dinheiro", Nothing, Cmd(73, Method17("CHEQUE", '1') + Method17("Dinheiro", '0')),
       ProtocolStatus::CashMethodReserved},
      {"blank name", Nothing, Cmd(73, Method17("", '1')), ProtocolStatus::BlankName},
      {"the same name twice", Nothing,
       Cmd(73, Method17("CHEQUE", '1') + Method17("CARTAO", '1') + Method17("CHEQUE", '0')),
       ProtocolStatus::DuplicatePaymentMethod},
  });
}

TEST(ConfigurationState, PaymentMethodsFromRecords) {
  auto fd = ClearedState();
  ASSERT_EQ(Execute(*fd, Cmd(73, Method17("CHEQUE", '1') + Method17("CARTAO", '2') +
                                 Method17("VALE", '\x81'))),
            ProtocolStatus::Accepted);
  EXPECT_EQ(Str(fd->paymentMethods[0].name), "Dinheiro        ");
  EXPECT_EQ(Str(fd->paymentMethods[1].name), Field("CHEQUE", 16));
  EXPECT_EQ(fd->paymentMethods[1].linkable, 1);
  EXPECT_EQ(Str(fd->paymentMethods[2].name), Field("CARTAO", 16));
  EXPECT_EQ(fd->paymentMethods[2].linkable, 0);
  EXPECT_EQ(fd->paymentMethods[3].linkable, 1);  // the low bit of 0x81
  EXPECT_EQ(fd->paymentMethods[4].name[0], 0);

  // Names only: every method may be used in a linked receipt.
  fd->inIntervention = 1;
  ASSERT_EQ(Execute(*fd, Cmd(73, Field("TICKET", 16))), ProtocolStatus::Accepted);
  EXPECT_EQ(Str(fd->paymentMethods[1].name), Field("TICKET", 16));
  EXPECT_EQ(fd->paymentMethods[1].linkable, 1);
  EXPECT_EQ(fd->paymentMethods[2].name[0], 0);
}

TEST(ConfigurationState, PaymentMethodsClearOnly304Bytes) {
  auto fd = ClearedState();
  ProgramMethods(*fd, 19);
  fd->paymentMethods[18].name[15] = 'Z';
  fd->paymentMethods[18].linkable = 1;
  fd->inIntervention = 1;
  FiscalCommand c = Cmd(73, Repeat17(3));
  ASSERT_EQ(Execute(*fd, c), ProtocolStatus::Accepted);
  for (unsigned i = 1; i <= 3; ++i) {
    EXPECT_EQ(Str(fd->paymentMethods[i].name), Field("METODO " + std::to_string(i), 16));
  }
  for (unsigned i = 4; i <= 17; ++i) {
    EXPECT_EQ(Str(fd->paymentMethods[i].name), std::string(16, '\0')) << i;
    EXPECT_EQ(fd->paymentMethods[i].linkable, 0) << i;
  }
  // Entry 18 keeps its last two bytes, entry 19 all of it.
  EXPECT_EQ(Str(fd->paymentMethods[18].name), std::string(15, '\0') + "Z");
  EXPECT_EQ(fd->paymentMethods[18].linkable, 1);
  EXPECT_EQ(Str(fd->paymentMethods[19].name), Field("METODO 19", 16));
  EXPECT_EQ(fd->paymentMethods[19].linkable, 1);
  // Nothing prints.
  EXPECT_TRUE(OutputCommand(c, *fd));
}

}  // namespace
}  // namespace teskmfd
