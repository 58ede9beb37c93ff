// Command table contents, entry selection, the attribute-word check and the
// command groups.
#include "fiscal/command_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fiscal/fiscal_data.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

// A command of code and sub-code (length 3).
FiscalCommand MakeCommand(std::uint8_t code, std::uint8_t sub = 0) {
  return test_support::Cmd(code, std::string(1, static_cast<char>(sub)));
}

// The command that selects `entry`.
FiscalCommand CommandForEntry(unsigned entry) {
  if (entry >= 128 && entry <= 175) {
    return MakeCommand(kCodeSubCommand, static_cast<std::uint8_t>(entry - kSubCodeEntryBase));
  }
  return MakeCommand(static_cast<std::uint8_t>(entry));
}

// ---- Table contents -------------------------------------------------------

TEST(CommandTable, NonexistentEntriesAreExactlyTheUnknownCommands) {
  std::set<unsigned> unknown = {10, 12, 15, 24, 28, 33, 39, 62, 65, 68, 70, 75, 80,
                                111, 112, 113, 124, 125, 127, 130, 131, 133};
  for (unsigned e = 41; e <= 55; ++e) unknown.insert(e);
  for (unsigned e = 144; e <= 148; ++e) unknown.insert(e);
  for (unsigned e = 151; e <= 175; ++e) unknown.insert(e);
  for (unsigned e = 194; e <= 207; ++e) unknown.insert(e);

  for (unsigned e = 0; e < kFunctionCount; ++e) {
    SCOPED_TRACE("entry " + std::to_string(e));
    const FunctionEntry& f = FiscalData::functions()[e];
    EXPECT_EQ(f.number, e);
    const bool nonexistent = f.check == &FiscalData::CheckCmdInexistente &&
                             f.fiscal == &FiscalData::FiscalNothing &&
                             f.print == &FiscalData::PrintNothing &&
                             f.logger == LoggerId::LoggerNothing && f.attributes == 0;
    EXPECT_EQ(nonexistent, unknown.count(e) == 1);
    // Only the unknown commands use the nonexistent-command check.
    if (unknown.count(e) == 0) {
      EXPECT_FALSE(f.check == &FiscalData::CheckCmdInexistente);
    }
  }
}

TEST(CommandTable, SpotEntriesCarryTheirHandlersAndAttributes) {
  struct Row {
    unsigned entry;
    CheckHandler check;
    StageHandler fiscal;
    StageHandler print;
    LoggerId logger;
    std::uint32_t attributes;
  };
  using F = FiscalData;
  using L = LoggerId;
  const Row rows[] = {
      {0, &F::CheckAbreFis, &F::FiscalAbreFis, &F::PrintAbreFis, L::LoggerAbreCupomFiscal, 0x084E7A},
      {2, &F::CheckPrgDataEHora, &F::FiscalPrgDataEHora, &F::PrintPrgDataEHora, L::LoggerDataEHora,
       0x0ABB39},
      {5, &F::CheckReducaoZ, &F::FiscalReducaoZ, &F::PrintReducaoZ, L::LoggerReducaoZ, 0x0B5E78},
      {8, &F::CheckLeituraMF, &F::FiscalLeituraMF, &F::PrintLeituraMF, L::LoggerLeituraMF, 0x08DB38},
      {19, &F::CheckDefault, &F::FiscalNothing, &F::PrintNothing, L::LoggerNothing, 0},
      {34, &F::CheckFechaFis, &F::FiscalFechaFis, &F::PrintFechaFis, L::LoggerGenericoComLZW,
       0x004672},
      {69, &F::CheckSerialLX, &F::FiscalNothing, &F::PrintSerialLX, L::LoggerNothing, 0x008210},
      {86, &F::CheckInicializaMFD, &F::FiscalNothing, &F::PrintNothing, L::LoggerNothing, 0x03A320},
      {99, &F::CheckLoggerPrint, &F::FiscalLoggerPrint, &F::PrintLoggerPrint, L::LoggerPrint,
       0x089B79},
      {132, &F::CheckAumentaDescricao, &F::FiscalAumentaDescricao, &F::PrintNothing,
       L::LoggerNothing, 0},
      {137, &F::CheckAtivaDesativaTratamentoDeOffLine, &F::FiscalAtivaDesativaTratamentoDeOffLine,
       &F::PrintAtivaDesativaTratamentoDeOffLine, L::LoggerGenericoSemData, 0x1842F8},
      {149, &F::CheckImprimeFitaDetalhePelaSerial, &F::FiscalNothing,
       &F::PrintImprimeFitaDetalhePelaSerial, L::LoggerImprimeFitaDetalhePelaSerial, 0},
      {176, &F::CheckVendaDeItemInterna, &F::FiscalVendaDeItemInterna, &F::PrintVendaDeItemInterna,
       L::LoggerRegistroDeItem, 0x085676},
      {178, &F::CheckEfetuaFormaDePagamentoInterno, &F::FiscalEfetuaFormaDePagamentoInterno,
       &F::PrintEfetuaFormaDePagamentoInterno, L::LoggerGenericoComLZW, 0x004672},
      {181, &F::CheckEntraEmIntervencaoTecnica, &F::FiscalEntraEmIntervencaoTecnica,
       &F::PrintEntraEmIntervencaoTecnica, L::LoggerGenericoComDataDeInicioETermino, 0x02C860},
      {186, &F::CheckPrgDataEHoraInterno, &F::FiscalPrgDataEHora, &F::PrintPrgDataEHora,
       L::LoggerNothing, 0},
      {193, &F::CheckNothing, &F::FiscalRGParametrosInterno, &F::PrintRGParametrosInterno,
       L::LoggerGenericoComDataDeInicioETermino, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("entry " + std::to_string(r.entry));
    const FunctionEntry& f = FiscalData::functions()[r.entry];
    EXPECT_TRUE(f.check == r.check);
    EXPECT_TRUE(f.fiscal == r.fiscal);
    EXPECT_TRUE(f.print == r.print);
    EXPECT_EQ(f.logger, r.logger);
    EXPECT_EQ(f.attributes, r.attributes);
  }
}

// The journal writers, cross-checked against the list of commands each
// record kind is written for.
TEST(CommandTable, LoggerColumnMatchesTheJournalRecordKinds) {
  using L = LoggerId;
  std::map<L, std::vector<unsigned>> expected = {
      {L::LoggerRegistroDeItem, {176}},
      {L::LoggerIniciaFechamentoCF, {177}},
      {L::LoggerGenericoComLZW, {20, 34, 67, 178}},
      {L::LoggerAbreCupomFiscal, {0}},
      {L::LoggerGenericoSemData, {1,   7,   17,  31,  32,  36,  38,  40,  60,  61,  71,
                                  72,  73,  78,  82,  84,  90,  91,  92,  93,  101, 103,
                                  104, 105, 106, 107, 108, 109, 110, 114, 116, 117, 118,
                                  123, 137, 139, 140, 141, 142, 150, 184, 185, 192}},
      {L::LoggerGenericoComDataDeInicio, {18, 37, 77, 83, 121, 143, 179, 180, 187}},
      {L::LoggerGenericoComDataDeTermino, {3, 21}},
      {L::LoggerGenericoComDataDeInicioETermino, {6, 25, 63, 74, 81, 85, 181, 182, 193}},
      {L::LoggerCancelamentoDeCupomFiscal, {14}},
      {L::LoggerLeituraMF, {8}},
      {L::LoggerAbreSecao, {4, 183}},
      {L::LoggerReducaoZ, {5}},
      {L::LoggerDataEHora, {2}},
      {L::LoggerPrint, {99}},
      {L::LoggerImprimeFitaDetalhePelaSerial, {149}},
      {L::LoggerDownload, {97}},
      {L::LoggerMFDownload, {98}},
      {L::LoggerSBDownload, {100}},
      {L::LoggerMTDownload, {115}},
  };
  std::map<L, std::vector<unsigned>> actual;
  for (unsigned e = 0; e < kFunctionCount; ++e) {
    const L logger = FiscalData::functions()[e].logger;
    if (logger != L::LoggerNothing) actual[logger].push_back(e);
  }
  EXPECT_EQ(actual, expected);
}

// The known commands whose three handlers are all shared ones (the
// nothing-doing stages, the accepting or the attribute check): every other
// known entry has a handler of its own.
TEST(CommandTable, FewKnownEntriesAreMadeOfSharedHandlersOnly) {
  auto sharedCheck = [](CheckHandler c) {
    return c == &FiscalData::CheckNothing || c == &FiscalData::CheckDefault;
  };
  std::vector<unsigned> sharedOnly;
  for (unsigned e = 0; e < kFunctionCount; ++e) {
    const FunctionEntry& f = FiscalData::functions()[e];
    if (sharedCheck(f.check) && f.fiscal == &FiscalData::FiscalNothing &&
        f.print == &FiscalData::PrintNothing)
      sharedOnly.push_back(e);
  }
  EXPECT_EQ(sharedOnly, (std::vector<unsigned>{19, 98, 100, 115}));
}

// ---- Entry selection ------------------------------------------------------

TEST(CommandTable, EntrySelection) {
  struct Case {
    std::uint8_t code;
    std::uint8_t sub;
    unsigned number;   // EntryNumber
    int selected;      // SelectEntry, -1 = none
  };
  const Case cases[] = {
      {0, 0, 0, 0},           {61, 0, 61, 61},         {63, 0, 63, 63},
      {207, 0, 207, 207},     {208, 0, 208, -1},       {255, 0, 255, -1},
      {62, '0', 128, 128},    {62, '4', 132, 132},     {62, '_', 175, 175},
      {62, '/', 127, -1},     {62, '`', 176, -1},      {62, 0, 80, -1},
      {62, 255, 335, -1},     {132, 0, 132, 132},      {176, '4', 176, 176},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " sub " + std::to_string(c.sub));
    const FiscalCommand cmd = MakeCommand(c.code, c.sub);
    EXPECT_EQ(EntryNumber(cmd), c.number);
    const FunctionEntry* e = SelectEntry(FiscalData::functions(), cmd);
    if (c.selected < 0) {
      EXPECT_EQ(e, nullptr);
    } else {
      EXPECT_EQ(e, &FiscalData::functions()[c.selected]);
    }
  }
}

// ---- Attribute word -------------------------------------------------------

// A 2005 time well inside the valid range.
constexpr std::uint32_t kNow = 1104573600;

// Printer conditions; the defaults refuse nothing.
struct Situation {
  CartridgeStatus cS = CartridgeStatus::Usable;
  FiscalMemoryStatus mFS = FiscalMemoryStatus::Operational;
  bool foreign = false;
  bool inIntervention = false;
  bool interventionPending = false;
  bool mfWriteFailed = false;
  bool blockedByZ = false;
  bool awaitingZ = false;
  bool couponOpen = false;
  bool cnfOpen = false;
  bool locked = false;
  std::uint32_t start = kNow;
  std::uint32_t lastRecorded = kNow - 60;
  std::uint8_t code = 0;
};

class AttributeCheck : public ::testing::Test {
 protected:
  void SetUp() override { data_ = std::make_unique<FiscalData>(); }
  void TearDown() override {
    FiscalState::cS() = CartridgeStatus::NoDevice;
    FiscalState::mFS() = FiscalMemoryStatus::Uninitialised;
    FiscalState::foreignCartridge() = false;
  }

  FiscalCommand Apply(const Situation& s) {
    FiscalState::cS() = s.cS;
    FiscalState::mFS() = s.mFS;
    FiscalState::foreignCartridge() = s.foreign;
    FiscalData& d = *data_;
    d.SetInstanceType(kInstancePrinter);
    d.inIntervention = s.inIntervention;
    d.interventionPending = s.interventionPending;
    d.mfWriteFailed = s.mfWriteFailed;
    d.blockedByZ = s.blockedByZ;
    d.awaitingZ = s.awaitingZ;
    d.couponOpen = s.couponOpen;
    d.cnfOpen = s.cnfOpen;
    d.lockedForIntervention = s.locked;
    d.lastRecordedTime = s.lastRecorded;
    FiscalCommand cmd = MakeCommand(s.code);
    cmd.startTime = s.start;
    return cmd;
  }

  std::unique_ptr<FiscalData> data_;
};

constexpr std::uint32_t Bit(unsigned n) { return 1u << n; }

// The "allowed whatever" bits: with these set and no restricting bit, no
// condition refuses.
constexpr std::uint32_t kPermissive = attr::kAnyCartridgeStatus | attr::kAnyMfStatus |
                                       attr::kAllowedWithoutUser | attr::kAllowedAwaitingZ;

TEST_F(AttributeCheck, RefusalsAndTheirOrder) {
  struct Case {
    const char* what;
    std::uint32_t attributes;
    Situation s;
    ProtocolStatus expected;
  };
  const std::uint32_t P = kPermissive;
  const Case cases[] = {
      {"all clear, strictest word", 0, {}, ProtocolStatus::Accepted},
      {"all clear, every restricting bit but the exclusive ones",
       P | Bit(1) | Bit(3) | Bit(4) | Bit(6) | Bit(9) | Bit(10) | Bit(14) | Bit(19), {},
       ProtocolStatus::Accepted},

      // Journal cartridge.
      {"no cartridge", 0, {.cS = CartridgeStatus::NoDevice}, ProtocolStatus::NoCartridge},
      {"no serial number", 0, {.cS = CartridgeStatus::NoSerialNumber},
       ProtocolStatus::NoCartridgeSerial},
      {"no cartridge information", 0, {.cS = CartridgeStatus::NoCartridgeInfo},
       ProtocolStatus::CartridgeNotInitialised},
      {"nearly full without bit 14", 0, {.cS = CartridgeStatus::UsableNearlyFull},
       ProtocolStatus::Accepted},
      {"nearly full with bit 14", Bit(14), {.cS = CartridgeStatus::UsableNearlyFull},
       ProtocolStatus::CartridgeNearlyFull},
      {"very low space passes", 0, {.cS = CartridgeStatus::UsableVeryLowSpace},
       ProtocolStatus::Accepted},
      {"foreign cartridge", 0, {.foreign = true}, ProtocolStatus::ForeignCartridge},
      {"cartridge status before foreign", 0, {.cS = CartridgeStatus::NoDevice, .foreign = true},
       ProtocolStatus::NoCartridge},
      {"bit 13 ignores the cartridge", Bit(13), {.cS = CartridgeStatus::NoDevice, .foreign = true},
       ProtocolStatus::Accepted},
      {"bit 13 still honours bit 14", Bit(13) | Bit(14), {.cS = CartridgeStatus::UsableNearlyFull},
       ProtocolStatus::CartridgeNearlyFull},

      // Fiscal memory.
      {"no user", 0, {.mFS = FiscalMemoryStatus::NoUser}, ProtocolStatus::NoUserProgrammed},
      {"no user allowed by bit 15", Bit(15), {.mFS = FiscalMemoryStatus::NoUser},
       ProtocolStatus::Accepted},
      {"cartridge before no user", 0,
       {.cS = CartridgeStatus::NoSerialNumber, .mFS = FiscalMemoryStatus::NoUser},
       ProtocolStatus::NoCartridgeSerial},
      {"memory uninitialised", 0, {.mFS = FiscalMemoryStatus::Uninitialised},
       ProtocolStatus::FiscalMemoryUninitialised},
      {"no cartridge in the memory", 0, {.mFS = FiscalMemoryStatus::NoCartridgeSerial},
       ProtocolStatus::NoCartridgeInFiscalMemory},
      {"memory full without bit 6", 0, {.mFS = FiscalMemoryStatus::Full}, ProtocolStatus::Accepted},
      {"memory full with bit 6", Bit(6), {.mFS = FiscalMemoryStatus::Full},
       ProtocolStatus::FiscalMemoryFull},
      {"memory full with bits 6 and 8", Bit(6) | Bit(8), {.mFS = FiscalMemoryStatus::Full},
       ProtocolStatus::FiscalMemoryFull},
      {"bit 8 ignores an uninitialised memory", Bit(8), {.mFS = FiscalMemoryStatus::Uninitialised},
       ProtocolStatus::Accepted},
      {"failed write", 0, {.mfWriteFailed = true}, ProtocolStatus::FiscalMemoryWriteFailed},
      {"failed write in intervention", 0, {.inIntervention = true, .mfWriteFailed = true},
       ProtocolStatus::Accepted},
      {"failed write, entry pending", 0, {.interventionPending = true, .mfWriteFailed = true},
       ProtocolStatus::Accepted},
      {"failed write, code 181", 0, {.mfWriteFailed = true, .code = 181}, ProtocolStatus::Accepted},
      {"failed write with bit 8", Bit(8), {.mfWriteFailed = true}, ProtocolStatus::Accepted},
      {"memory status before failed write", 0,
       {.mFS = FiscalMemoryStatus::Uninitialised, .mfWriteFailed = true},
       ProtocolStatus::FiscalMemoryUninitialised},
      {"no user before failed write", 0, {.mFS = FiscalMemoryStatus::NoUser, .mfWriteFailed = true},
       ProtocolStatus::NoUserProgrammed},

      // Date.
      {"date not set", Bit(9), {.start = 0, .lastRecorded = 0}, ProtocolStatus::InvalidClockDate},
      {"date earlier than the last", Bit(9), {.start = kNow - 61},
       ProtocolStatus::AcceptedWithDateWarning},
      {"date equal to the last", Bit(9), {.start = kNow - 60}, ProtocolStatus::Accepted},
      {"date ignored without bit 9", 0, {.start = 0}, ProtocolStatus::Accepted},
      {"failed write before date", Bit(9), {.mfWriteFailed = true, .start = 0},
       ProtocolStatus::FiscalMemoryWriteFailed},
      {"date before intervention", Bit(9) | Bit(0), {.start = 0, .lastRecorded = 0},
       ProtocolStatus::InvalidClockDate},
      {"date warning ends the check", Bit(9) | Bit(3), {.couponOpen = true, .start = kNow - 61},
       ProtocolStatus::AcceptedWithDateWarning},

      // Intervention.
      {"needs intervention", Bit(0), {}, ProtocolStatus::NeedsIntervention},
      {"needs intervention, in it", Bit(0), {.inIntervention = true}, ProtocolStatus::Accepted},
      {"needs intervention, no user", Bit(0) | Bit(15), {.mFS = FiscalMemoryStatus::NoUser},
       ProtocolStatus::Accepted},
      {"needs intervention, pending with bit 17", Bit(0) | Bit(17), {.interventionPending = true},
       ProtocolStatus::Accepted},
      {"needs intervention, bit 17 alone", Bit(0) | Bit(17), {}, ProtocolStatus::NeedsIntervention},
      {"needs intervention, pending without bit 17", Bit(0), {.interventionPending = true},
       ProtocolStatus::NeedsIntervention},
      {"not in intervention", Bit(1), {.inIntervention = true}, ProtocolStatus::InIntervention},
      {"not in intervention, outside it", Bit(1), {}, ProtocolStatus::Accepted},

      // Day and document.
      {"blocked by Z", Bit(10), {.blockedByZ = true}, ProtocolStatus::BlockedByZ},
      {"awaiting Z", 0, {.awaitingZ = true}, ProtocolStatus::AwaitingZ},
      {"awaiting Z allowed by bit 16", Bit(16), {.awaitingZ = true}, ProtocolStatus::Accepted},
      {"coupon open", Bit(3), {.couponOpen = true}, ProtocolStatus::CouponOpen},
      {"needs coupon", Bit(2), {}, ProtocolStatus::CouponNotOpen},
      {"needs coupon, open", Bit(2), {.couponOpen = true}, ProtocolStatus::Accepted},
      {"locked", Bit(4), {.locked = true}, ProtocolStatus::LockedForIntervention},
      {"non-fiscal open", Bit(19), {.cnfOpen = true}, ProtocolStatus::NonFiscalReceiptOpen},
      {"needs non-fiscal", Bit(18), {}, ProtocolStatus::NonFiscalReceiptNotOpen},
      {"needs non-fiscal, open", Bit(18), {.cnfOpen = true}, ProtocolStatus::Accepted},

      // Order among the later tests.
      {"needs intervention before blocked", Bit(0) | Bit(10), {.blockedByZ = true},
       ProtocolStatus::NeedsIntervention},
      {"in intervention before blocked", Bit(1) | Bit(10),
       {.inIntervention = true, .blockedByZ = true},
       ProtocolStatus::InIntervention},
      {"blocked before awaiting Z", Bit(10), {.blockedByZ = true, .awaitingZ = true},
       ProtocolStatus::BlockedByZ},
      {"awaiting Z before coupon", Bit(3), {.awaitingZ = true, .couponOpen = true},
       ProtocolStatus::AwaitingZ},
      {"coupon before locked", Bit(3) | Bit(4), {.couponOpen = true, .locked = true},
       ProtocolStatus::CouponOpen},
      {"needs coupon before locked", Bit(2) | Bit(4), {.locked = true},
       ProtocolStatus::CouponNotOpen},
      {"locked before non-fiscal", Bit(4) | Bit(19), {.cnfOpen = true, .locked = true},
       ProtocolStatus::LockedForIntervention},
      {"locked before needs non-fiscal", Bit(4) | Bit(18), {.locked = true},
       ProtocolStatus::LockedForIntervention},
      {"coupon before non-fiscal", Bit(3) | Bit(19), {.couponOpen = true, .cnfOpen = true},
       ProtocolStatus::CouponOpen},

      // Bits that restrict nothing.
      {"unused bits",
       P | Bit(5) | Bit(7) | Bit(11) | Bit(12) | Bit(20),
       {.cS = CartridgeStatus::NoDevice, .mFS = FiscalMemoryStatus::Uninitialised, .foreign = true,
        .inIntervention = true, .mfWriteFailed = true, .blockedByZ = true, .awaitingZ = true,
        .couponOpen = true, .cnfOpen = true, .locked = true, .start = 0},
       ProtocolStatus::Accepted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FiscalCommand cmd = Apply(c.s);
    EXPECT_EQ(data_->CheckAttributes(c.attributes, cmd), c.expected);
  }
}

TEST_F(AttributeCheck, ReplayIsNeverRefused) {
  const Situation hostile{.cS = CartridgeStatus::NoDevice,
                          .mFS = FiscalMemoryStatus::Uninitialised,
                          .foreign = true,
                          .couponOpen = true,
                          .start = 0};
  for (unsigned type : {1u, 2u, 3u}) {
    SCOPED_TRACE("instance type " + std::to_string(type));
    FiscalCommand cmd = Apply(hostile);
    data_->SetInstanceType(static_cast<InstanceType>(type));
    EXPECT_EQ(data_->CheckAttributes(0, cmd), ProtocolStatus::Accepted);
    EXPECT_EQ(data_->CheckDefault(cmd), ProtocolStatus::Accepted);
  }
  FiscalCommand cmd = Apply(hostile);
  EXPECT_EQ(data_->CheckDefault(cmd), ProtocolStatus::NoCartridge);
}

// CheckDefault takes the word of the entry the command selects.
TEST_F(AttributeCheck, DefaultCheckReadsTheSelectedEntry) {
  struct Case {
    const char* what;
    Situation s;
    std::uint8_t code;
    std::uint8_t sub;
    ProtocolStatus expected;
  };
  const Case cases[] = {
      // Entry 0, 0x084E7A: no coupon (bit 3), no non-fiscal receipt (bit 19).
      {"open coupon, all clear", {}, 0, 0, ProtocolStatus::Accepted},
      {"open coupon, coupon open", {.couponOpen = true}, 0, 0, ProtocolStatus::CouponOpen},
      {"open coupon, receipt open", {.cnfOpen = true}, 0, 0, ProtocolStatus::NonFiscalReceiptOpen},
      // Entry 137 (62 + '9'), 0x1842F8, has bit 19; entry 62 itself has none.
      {"62 + '9', receipt open", {.cnfOpen = true}, 62, '9', ProtocolStatus::NonFiscalReceiptOpen},
      {"62 + '8', receipt open", {.cnfOpen = true}, 62, '8', ProtocolStatus::Accepted},
      // Entries 180 (0x004210) and 181 (0x02C860) both leave bit 8 clear;
      // only 181 may follow a failed fiscal memory write.
      {"180 after failed write", {.mfWriteFailed = true}, 180, 0,
       ProtocolStatus::FiscalMemoryWriteFailed},
      {"181 after failed write", {.mfWriteFailed = true}, 181, 0, ProtocolStatus::Accepted},
      // No entry: the word is 0.
      {"code 230, all clear", {}, 230, 0, ProtocolStatus::Accepted},
      {"code 230, no cartridge", {.cS = CartridgeStatus::NoDevice}, 230, 0,
       ProtocolStatus::NoCartridge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FiscalCommand cmd = Apply(c.s);
    cmd.buffer[1] = c.code;
    cmd.buffer[2] = c.sub;
    EXPECT_EQ(data_->CheckDefault(cmd), c.expected);
  }
}

TEST(SharedHandlers, Results) {
  auto data = std::make_unique<FiscalData>();
  FiscalCommand cmd = MakeCommand(19);
  const FiscalCommand before = cmd;
  EXPECT_EQ(data->CheckNothing(cmd), ProtocolStatus::Accepted);
  EXPECT_EQ(data->CheckCmdInexistente(cmd), ProtocolStatus::NonexistentCommand);
  EXPECT_TRUE(data->FiscalNothing(cmd));
  EXPECT_TRUE(data->PrintNothing(cmd));
  EXPECT_EQ(std::memcmp(&cmd, &before, sizeof cmd), 0);
}

// ---- Command groups -------------------------------------------------------

TEST(CommandGroups, EnabledCommands) {
  struct Case {
    int group;
    std::uint8_t code;
    std::uint8_t sub;
    bool enabled;
  };
  const Case cases[] = {
      // Outside 1..6 nothing is restricted.
      {0, 0, 0, true},       {7, 5, 0, true},      {255, 207, 0, true},
      // Group 1: the always-enabled list only.
      {1, 11, 0, true},      {1, 115, 0, true},    {1, 0, 0, false},
      {1, 62, '0', true},    {1, 62, '6', true},   {1, 62, '4', false},
      {1, 128, 0, true},     {1, 186, 0, false},
      // Key 255 is the lists' end mark, never a member.
      {1, 62, 175, false},   {1, 255, 0, false},
      // Groups 2..6: their list and the always-enabled one.
      {2, 97, 0, true},      {2, 0, 0, false},
      {3, 186, 0, true},     {3, 86, 0, true},     {3, 22, 0, true},   {3, 6, 0, false},
      {4, 19, 0, true},      {4, 8, 0, false},
      {5, 6, 0, true},       {5, 8, 0, true},      {5, 5, 0, false},   {5, 99, 0, false},
      {6, 8, 0, true},       {6, 99, 0, true},     {6, 188, 0, true},  {6, 190, 0, true},
      {6, 6, 0, false},      {6, 186, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("group " + std::to_string(c.group) + " code " + std::to_string(c.code) +
                 " sub " + std::to_string(c.sub));
    const FiscalCommand cmd = MakeCommand(c.code, c.sub);
    EXPECT_EQ(Fiscal::CheckIfCommandEnabled(static_cast<Fiscal::CmdGroup>(c.group), cmd), c.enabled);
  }
}

TEST(CommandGroups, InformationCommands) {
  const std::set<unsigned> info = {11, 19, 23, 26, 27, 29, 30, 35, 69, 76, 87, 88,
                                   95, 126, 128, 134, 135};
  for (unsigned e = 0; e < kFunctionCount; ++e) {
    SCOPED_TRACE("entry " + std::to_string(e));
    EXPECT_EQ(Fiscal::InfoCommand(CommandForEntry(e)), info.count(e) == 1);
  }
  // Code 62 sub-codes map onto the same keys.
  EXPECT_TRUE(Fiscal::InfoCommand(MakeCommand(62, '6')));
  EXPECT_FALSE(Fiscal::InfoCommand(MakeCommand(62, '1')));
  EXPECT_FALSE(Fiscal::InfoCommand(MakeCommand(62, 175)));
}

}  // namespace
}  // namespace teskmfd
