// Technical intervention (181, 182 and the pair 188, 189), the firmware
// version record (183) and the journal cartridge initialisation (86).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fiscal/fiscal_logger.h"
#include "service/intervention_cartridge.h"
#include "service/service_test_support.h"
#include "storage/cartridge.h"
#include "storage/flash_device.h"
#include "storage/mfd_sector.h"

namespace teskmfd {
namespace {

using namespace service_test;

constexpr unsigned kMainUsed = 7;  // mfIndex word: main fiscal memory cells used

// An index trailer unlike any index the tests' states hold.
std::string Trailer() {
  std::string t(22, '\0');
  for (unsigned i = 0; i < 22; ++i) t[i] = static_cast<char>(0x30 + i);
  return t;
}

bool IndexIsTrailer(const FiscalData& fd) {
  return std::memcmp(fd.mfIndex, Trailer().data(), 22) == 0;
}

// ---- room in the fiscal memory, 181 and 188 -----------------------------------------------

TEST(InterventionChecks, RoomForTheReductionsLeft) {
  struct Case {
    const char* what;
    unsigned crz;
    unsigned mainUsed;
    ProtocolStatus status;
  };
  const Case cases[] = {
      {"25 free cells for 25 reductions", 1800, 2047 - 25, ProtocolStatus::NoRoomForIntervention},
      {"26 free cells for 25 reductions", 1800, 2047 - 26, ProtocolStatus::Accepted},
      {"reduction 1825 reached, memory full", 1825, 2047, ProtocolStatus::Accepted},
      {"past reduction 1825", 1900, 2047, ProtocolStatus::Accepted},
      {"new printer", 0, 0, ProtocolStatus::Accepted},
      {"1824 free cells for 1825 reductions", 0, 2047 - 1824,
       ProtocolStatus::NoRoomForIntervention},
  };
  for (const Case& c : cases) {
    for (std::uint8_t code : {181, 188}) {
      SCOPED_TRACE(std::string(c.what) + ", code " + std::to_string(code));
      auto fd = ClearedState();
      fd->crz = static_cast<std::uint16_t>(c.crz);
      fd->mfIndex[kMainUsed] = static_cast<std::uint16_t>(c.mainUsed);
      auto before = std::make_unique<FiscalData>(*fd);
      EXPECT_EQ(Execute(*fd, Cmd(code, "")), c.status);
      if (c.status != ProtocolStatus::Accepted) {
        EXPECT_EQ(std::memcmp(fd->Bytes(), before->Bytes(), FiscalState::kSize), 0);
      }
    }
  }
}

// ---- entry, 181 ------------------------------------------------------------------------------

struct EntryCase {
  const char* what;
  const char* firmware;
  bool locked;
  bool grossSale;
  bool hold;
  // Expected:
  bool entered;  // inIntervention
  bool pending;  // interventionPending
  unsigned coo;  // from 123
  bool printsReading;
  bool printsBanner;
};

class Entry : public ServiceTest, public ::testing::WithParamInterface<EntryCase> {};

// The day's sales leave the totalizers balanced: a gross sale paid in cash.
void SaleInTheDay(FiscalData& fd) {
  const Financial v(100000LL);  // 10,00
  fd.dayTotals.gross = v;
  fd.dayTotals.partial[kSlotF] = v;
  fd.dayPayments[0] = v;
  fd.dayPaymentsTotal() = v;
}

TEST_P(Entry, StateAndDocument) {
  const EntryCase& c = GetParam();
  std::memcpy(fd->firmwareVersion, c.firmware, 6);
  fd->coo = 123;
  fd->lockedForIntervention = c.locked ? 1 : 0;
  fd->interventionHold = c.hold ? 1 : 0;
  fd->interventionDue = 1;
  fd->journalPrintsInIntervention = 4;
  if (c.grossSale) SaleInTheDay(*fd);

  FiscalCommand cmd = Cmd(181, "");
  cmd.endTime = At(15, 3, 2024, 10, 25, 0);
  ASSERT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->inIntervention, c.entered ? 1 : 0);
  EXPECT_EQ(fd->interventionPending, c.pending ? 1 : 0);
  EXPECT_EQ(fd->coo, c.coo);
  EXPECT_EQ(fd->journalPrintsInIntervention, 0);
  if (c.entered && !c.locked) {
    EXPECT_EQ(fd->interventionDue, 0);
    EXPECT_EQ(fd->interventionHold, 0);
  }

  DdRtc::SetEmulatedTime(At(15, 3, 2024, 10, 21, 0));
  ASSERT_TRUE(Print(cmd));
  const Text lines = Lines();
  const std::string banner = "*ENTRADA EM INTERVEN\xC7\xC3O*";
  const auto at = std::find(lines.begin(), lines.end(), banner);
  if (!c.printsBanner) {
    EXPECT_TRUE(lines.empty());
    return;
  }
  ASSERT_NE(at, lines.end());
  if (!c.printsReading) {
    // Only the banner and the clock's date and time.
    EXPECT_EQ(lines, (Text{banner, "15/03/2024 10:21:00 ", "", ""}));
    return;
  }
  // An X reading: its header with the new COO, the title, the banner under
  // it, and the footer with the end time the journal recorded.
  ASSERT_NE(at, lines.begin());
  EXPECT_EQ(*(at - 1), std::string(7, ' ') + "LEITURA X" + std::string(8, ' '));
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), std::string(7, '-') + "CONTADORES" + std::string(7, '-'));
  EXPECT_NE(std::find(lines.begin(), at,
                      "15/03/2024 10:20:30                   COO:000124"),
            at);
  EXPECT_NE(std::find_if(at, lines.end(),
                         [](const std::string& l) {
                           return l.find("FAB:") == 0 && l.find("15/03/2024 10:25:00") != l.npos;
                         }),
            lines.end());
}

INSTANTIATE_TEST_SUITE_P(
    Intervention, Entry,
    ::testing::Values(
        EntryCase{"locked", "010303", true, true, false, true, false, 123, false, true},
        EntryCase{"new_firmware_with_sales", "010101", false, true, true, true, false, 124, true,
                  true},
        EntryCase{"old_firmware_with_sales", "010001", false, true, false, false, true, 123, false,
                  false},
        EntryCase{"old_firmware_held", "010001", false, false, true, false, true, 123, false,
                  false},
        EntryCase{"old_firmware_quiet_day", "010001", false, false, false, true, false, 124, true,
                  true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(InterventionState, EntryWrapsTheCoo) {
  auto fd = ClearedState();
  fd->coo = 999998;
  ASSERT_EQ(Execute(*fd, Cmd(181, "")), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->coo, 0u);
}

// ---- exit, 182 and 189 ---------------------------------------------------------------------------

struct ExitCase {
  const char* what;
  std::uint8_t code;
  unsigned cro;
  bool blocked;
  unsigned operationStart;  // 0 or a time
  // Expected:
  unsigned croAfter;
  unsigned cooAfter;        // from 50
  bool operationFromCommand;
};

TEST(InterventionState, Exit) {
  const AbsoluteTimeRtc earlier = At(1, 3, 2024, 8, 0, 0);
  const ExitCase cases[] = {
      {"182", 182, 4, false, earlier, 5, 51, false},
      {"182, CRO wraps", 182, 9998, false, earlier, 0, 51, false},
      {"182, no operating period", 182, 4, false, 0, 5, 51, true},
      {"182, blocked by the Z reduction", 182, 4, true, earlier, 5, 51, true},
      {"189", 189, 4, false, earlier, 5, 50, false},
      {"189, no operating period stays so", 189, 4, false, 0, 5, 50, false},
      {"189, blocked by the Z reduction", 189, 4, true, earlier, 5, 50, true},
      {"189, CRO wraps", 189, 9998, false, earlier, 0, 50, false},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto fd = ClearedState();
    fd->inIntervention = 1;
    fd->cro = static_cast<std::uint16_t>(c.cro);
    fd->coo = 50;
    fd->blockedByZ = c.blocked ? 1 : 0;
    fd->operationStart = c.operationStart;
    FiscalData::erroNaRam() = 1;
    FiscalData::motivoTrocaMFD() = 1;
    FiscalCommand cmd = Cmd(c.code, Trailer());
    ASSERT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
    EXPECT_EQ(fd->inIntervention, 0);
    EXPECT_EQ(fd->cro, c.croAfter);
    EXPECT_EQ(fd->coo, c.cooAfter);
    EXPECT_EQ(fd->blockedByZ, 0);
    EXPECT_EQ(fd->operationStart,
              c.operationFromCommand ? cmd.startTime : AbsoluteTimeRtc(c.operationStart));
    EXPECT_TRUE(IndexIsTrailer(*fd));
    EXPECT_EQ(FiscalData::erroNaRam(), 0);
    EXPECT_EQ(FiscalData::motivoTrocaMFD(), 0);
  }
}

class Intervention : public ServiceTest {};

TEST_F(Intervention, ExitDocument) {
  fd->inIntervention = 1;
  fd->coo = 50;
  FiscalCommand cmd = Cmd(182, Trailer());
  ASSERT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
  ASSERT_TRUE(Print(cmd));
  const Text lines = Lines();
  const auto at = std::find(lines.begin(), lines.end(), "**SA\xCD" "DA DE INTERVEN\xC7\xC3O**");
  ASSERT_NE(at, lines.end());
  ASSERT_NE(at, lines.begin());
  EXPECT_EQ(*(at - 1), std::string(7, ' ') + "LEITURA X" + std::string(8, ' '));
  ASSERT_NE(at + 1, lines.end());
  EXPECT_EQ(*(at + 1), std::string(7, '-') + "CONTADORES" + std::string(7, '-'));
  EXPECT_NE(std::find(lines.begin(), at, "15/03/2024 10:20:30                   COO:000051"), at);
  // The reading shows the restart just counted, and the footer follows it.
  const auto restarts = std::find(
      at, lines.end(), "Contador de Rein\xED" "cio de Opera\xE7\xE3o:            001");
  EXPECT_NE(restarts, lines.end());
  EXPECT_NE(std::find_if(restarts, lines.end(),
                         [](const std::string& l) { return l.rfind("FAB:", 0) == 0; }),
            lines.end());
}

TEST_F(Intervention, SecondPairDocuments) {
  FiscalCommand in = Cmd(188, "");
  FiscalCommand out = Cmd(189, Trailer());
  fd->coo = 7;
  fd->summerTimeMark = 'V';
  ASSERT_EQ(Execute(*fd, in), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->inIntervention, 1);
  EXPECT_EQ(fd->coo, 7u);
  DdRtc::SetEmulatedTime(At(2, 1, 2025, 9, 8, 7));
  ASSERT_TRUE(Print(in));
  fd->SetInstanceType(kInstanceSilentReplay);
  ASSERT_EQ(Execute(*fd, out), ProtocolStatus::Accepted);
  ASSERT_TRUE(Print(out));
  EXPECT_EQ(Lines(), (Text{"*ENTRADA EM INTERVEN\xC7\xC3O*", "02/01/2025 09:08:07V", "", "",
                           "**SA\xCD" "DA DE INTERVEN\xC7\xC3O**", "", "", ""}));
}

// Inside the printer the exit records the restart in the fiscal memory and
// appends the memory's index to the command.
class InterventionInPrinter : public Intervention {
 protected:
  void SetUp() override {
    Intervention::SetUp();
    fd = ClearedState(kInstancePrinter);
    fd->inIntervention = 1;
    fd->cro = 4;
  }
  void TearDown() override {
    memoriaFiscal().InitBlank();
    Intervention::TearDown();
  }
};

TEST_F(InterventionInPrinter, ExitWritesTheRestart) {
  NewPrinterMemory(true);
  for (std::uint8_t code : {182, 189}) {
    SCOPED_TRACE(code);
    fd->inIntervention = 1;
    FiscalData::erroNaRam() = code == 182 ? 1 : 0;
    FiscalCommand cmd = Cmd(code, "");
    ASSERT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
    EXPECT_EQ(fd->mfWriteFailed, 0);
    ASSERT_EQ(cmd.length, 2 + 22);
    EXPECT_EQ(std::memcmp(cmd.buffer + 2, &memoriaFiscal().mfData, 22), 0);
    EXPECT_EQ(std::memcmp(fd->mfIndex, &memoriaFiscal().mfData, 22), 0);

    SCelulaMFOriginal cell;
    ASSERT_EQ(memoriaFiscal().ReadCelRedZ(cell, memoriaFiscal().mfData.lastIntervencao), kMfCellValid);
    EXPECT_EQ(cell.header.kind, kCelIntervencao);
    EXPECT_EQ(cell.intervencao.cro, fd->cro);
    EXPECT_EQ(cell.intervencao.memoryLost, code == 182 ? 1 : 0);
    EXPECT_EQ(cell.header.time, cmd.startTime);

    // The journal's copy replays to the same index.
    auto replay = ClearedState();
    replay->inIntervention = 1;
    FiscalCommand logged = cmd;
    ASSERT_EQ(Execute(*replay, logged), ProtocolStatus::Accepted);
    EXPECT_EQ(std::memcmp(replay->mfIndex, fd->mfIndex, 22), 0);
  }
  EXPECT_EQ(fd->cro, 6);
}

TEST_F(InterventionInPrinter, FailedWriteIsRecorded) {
  NewPrinterMemory(true, false);
  FiscalCommand cmd = Cmd(182, "");
  ASSERT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
  EXPECT_EQ(fd->mfWriteFailed, 1);
  EXPECT_EQ(cmd.length, 2 + 22);
}

// ---- firmware version record, 183 ------------------------------------------------------------------

TEST_F(Intervention, FirmwareVersionRecordInAReplay) {
  FiscalData::pass()[0] = 1;
  FiscalCommand cmd = Cmd(183, Trailer());
  ASSERT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
  EXPECT_EQ(FiscalData::pass()[0], 0);
  EXPECT_TRUE(IndexIsTrailer(*fd));
  EXPECT_EQ(cmd.endTime, cmd.startTime);
  ASSERT_TRUE(Print(cmd));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(InterventionInPrinter, FirmwareVersionRecorded) {
  NewPrinterMemory(true);
  FiscalCommand cmd = Cmd(183, "");
  ASSERT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
  ASSERT_EQ(cmd.length, 2 + 22);
  SVersaoFirmware cell;
  ASSERT_EQ(memoriaFiscal().ReadCelVersao(cell, memoriaFiscal().mfData.lastVersao), kMfCellValid);
  EXPECT_EQ(cell.version[0], 1);  // 01.03.03
  EXPECT_EQ(cell.version[1], 3);
  EXPECT_EQ(cell.version[2], 3);
  EXPECT_EQ(std::memcmp(fd->mfIndex, &memoriaFiscal().mfData, 22), 0);
}

// ---- journal cartridge initialisation, 86 -------------------------------------------------------------

const std::string kCartridgeSerial = "MFD-SECOND-000000002";

void PutArea(CFlashMemory& mem, std::uint32_t sector, MFDSectorType type, const void* data,
             unsigned length) {
  CMFDSector s;
  s.Init(&mem, false);
  ASSERT_TRUE(s.JumpSector(sector));
  ASSERT_EQ(s.Open(type), SectorWriteStatus::Written);
  unsigned written = 0;
  ASSERT_EQ(s.Write(static_cast<const unsigned char*>(data), length, written), SectorWriteStatus::Written);
  ASSERT_EQ(s.Close(), SectorWriteStatus::Written);
}

enum class InfoArea { kBlank, kThisPrinter, kOtherBrand, kDamaged };

// The device of a cartridge of `sectors` sectors with its serial number
// (unless told otherwise) and the information area asked for.
std::unique_ptr<CFlashMemory> CartridgeDevice(InfoArea info, std::uint32_t sectors = 2000,
                                              bool serial = true) {
  auto mem = std::make_unique<CFlashMemory>(sectors * kCellsPerSector);
  if (serial) {
    for (unsigned copy = 0; copy < 3; ++copy) {
      PutArea(*mem, copy, kSectorSerialNumber, kCartridgeSerial.data(), 20);
    }
  }
  SPrinterInfo id = PrinterInfo();
  id.serialNumber[19] = '#';  // not compared
  std::memcpy(id.stamp, "STAMP-0001", 10);
  if (info == InfoArea::kOtherBrand) id.brand[0] = 'N';
  for (unsigned copy = 0; copy < 3; ++copy) {
    if (info == InfoArea::kThisPrinter || info == InfoArea::kOtherBrand) {
      PutArea(*mem, 3 + copy, kSectorCartridgeInfo, &id, sizeof id);
    } else if (info == InfoArea::kDamaged) {
      // Written, but of no use: the area cannot be read, nor written again.
      std::memset(mem->CellBytes() + (3 + copy) * kSectorBytes, 0x11, kSectorBytes);
    }
  }
  return mem;
}

std::unique_ptr<MFD> Cartridge(InfoArea info, std::uint32_t sectors = 2000, bool serial = true) {
  auto m = std::make_unique<MFD>();
  m->InitWithDevice(kMFDDeviceFile, CartridgeDevice(info, sectors, serial));
  return m;
}

FiscalData* startedFor = nullptr;
int sectionsStarted = 0;
std::string serialInSection;
SectionStoreStatus CountSection(FiscalData& state, FiscalCommand&, bool closeCurrent) {
  startedFor = &state;
  serialInSection = Str(state.mfdSerialNumber);
  EXPECT_FALSE(closeCurrent);
  ++sectionsStarted;
  return SectionStoreStatus::Stored;
}

class CartridgeInit : public Intervention {
 protected:
  void SetUp() override {
    Intervention::SetUp();
    sectionsStarted = 0;
    startedFor = nullptr;
  }
  void TearDown() override {
    memoriaFiscal().InitBlank();
    Intervention::TearDown();
  }
};

TEST_F(CartridgeInit, Refusals) {
  struct Case {
    const char* what;
    std::unique_ptr<MFD> (*cartridge)();
    bool memoryIdentified;
    FiscalMemoryStatus memoryStatus;
    unsigned serialCellsUsed;
    ProtocolStatus status;
    CartridgeStatus cSAfter;
    FiscalMemoryStatus mFSAfter;
  };
  const Case cases[] = {
      {"no cartridge", [] { return std::unique_ptr<MFD>(); }, true,
       FiscalMemoryStatus::NoCartridgeSerial, 0,
       ProtocolStatus::NoCartridge,
       CartridgeStatus::NoDevice, FiscalMemoryStatus::NoCartridgeSerial},
      {"no serial number", [] { return Cartridge(InfoArea::kBlank, 2000, false); }, true,
       FiscalMemoryStatus::NoCartridgeSerial, 0,
       ProtocolStatus::NoCartridgeSerial,
       CartridgeStatus::NoSerialNumber, FiscalMemoryStatus::NoCartridgeSerial},
      {"journal nearly full", [] { return Cartridge(InfoArea::kThisPrinter, 120); }, true,
       FiscalMemoryStatus::NoCartridgeSerial, 0,
       ProtocolStatus::CartridgeNearlyFull,
       CartridgeStatus::UsableNearlyFull, FiscalMemoryStatus::NoCartridgeSerial},
      {"cartridge in use, memory with cartridges",
       [] { return Cartridge(InfoArea::kThisPrinter); }, true,
       FiscalMemoryStatus::Operational, 0,
       ProtocolStatus::CartridgeAlreadyInitialised,
       CartridgeStatus::Usable, FiscalMemoryStatus::Operational},
      {"memory without identification", [] { return Cartridge(InfoArea::kBlank); }, true,
       FiscalMemoryStatus::Uninitialised, 0,
       ProtocolStatus::FiscalMemoryUninitialised,
       CartridgeStatus::NoCartridgeInfo, FiscalMemoryStatus::Uninitialised},
      {"memory full", [] { return Cartridge(InfoArea::kBlank); }, true,
       FiscalMemoryStatus::Full, 0,
       ProtocolStatus::FiscalMemoryFull,
       CartridgeStatus::NoCartridgeInfo, FiscalMemoryStatus::Full},
      {"no serial cell left", [] { return Cartridge(InfoArea::kBlank); }, true,
       FiscalMemoryStatus::Operational, 26,
       ProtocolStatus::CartridgeSerialCellsFull,
       CartridgeStatus::NoCartridgeInfo, FiscalMemoryStatus::Operational},
      {"status without an identification behind it",
       [] { return Cartridge(InfoArea::kBlank); }, false,
       FiscalMemoryStatus::Operational, 0,
       ProtocolStatus::FiscalMemoryUninitialised,
       CartridgeStatus::NoCartridgeInfo, FiscalMemoryStatus::Uninitialised},
      {"another printer's cartridge", [] { return Cartridge(InfoArea::kOtherBrand); }, true,
       FiscalMemoryStatus::NoCartridgeSerial, 0,
       ProtocolStatus::CartridgeInfoMismatch,
       CartridgeStatus::Usable, FiscalMemoryStatus::NoCartridgeSerial},
      {"information area cannot be written", [] { return Cartridge(InfoArea::kDamaged); }, true,
       FiscalMemoryStatus::Operational, 0,
       ProtocolStatus::CartridgeInfoWriteFailed,
       CartridgeStatus::NoCartridgeInfo, FiscalMemoryStatus::Operational},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.memoryIdentified) {
      NewPrinterMemory(true);
    } else {
      memoriaFiscal().InitBlank();
    }
    auto state = ClearedState();
    state->mfIndex[6] = static_cast<std::uint16_t>(c.serialCellsUsed);
    std::unique_ptr<MFD> cartridge = c.cartridge();
    FiscalCommand cmd = Cmd(86, "");
    EXPECT_EQ(InicializaMFD(*state, cmd, cartridge.get(), c.memoryStatus, CountSection), c.status);
    EXPECT_EQ(FiscalData::cS(), c.cSAfter);
    EXPECT_EQ(FiscalData::mFS(), c.mFSAfter);
    EXPECT_EQ(sectionsStarted, 0);
    if (cartridge) cartridge->Exit();
  }
}

TEST_F(CartridgeInit, ReadOnlyMemoryCannotTakeTheSerialNumber) {
  NewPrinterMemory(false, false);
  auto cartridge = Cartridge(InfoArea::kThisPrinter, 200);  // UsableVeryLowSpace
  FiscalCommand cmd = Cmd(86, "");
  EXPECT_EQ(InicializaMFD(*fd, cmd, cartridge.get(), memoriaFiscal().GetStatus(), CountSection),
            ProtocolStatus::CartridgeSerialWriteFailed);
  EXPECT_EQ(Str(fd->mfdSerialNumber), kCartridgeSerial);
  cartridge->Exit();
}

TEST_F(CartridgeInit, CartridgeOfThisPrinter) {
  NewPrinterMemory(false);  // no cartridge recorded yet: NoCartridgeSerial
  auto cartridge = Cartridge(InfoArea::kThisPrinter);
  FiscalCommand cmd = Cmd(86, "");
  fd->SetInstanceType(kInstancePrintingReplay);
  ASSERT_EQ(InicializaMFD(*fd, cmd, cartridge.get(), memoriaFiscal().GetStatus(), CountSection),
            ProtocolStatus::Accepted);
  EXPECT_EQ(Str(fd->mfdSerialNumber), kCartridgeSerial);
  SNumeroSerieMFD cell;
  ASSERT_EQ(memoriaFiscal().ReadCelNSMFD(cell, memoriaFiscal().mfData.lastNSMFD), kMfCellValid);
  EXPECT_EQ(Str(cell.serialNumber), kCartridgeSerial);
  EXPECT_EQ(sectionsStarted, 0);
  EXPECT_EQ(FiscalData::cS(), CartridgeStatus::Usable);
  EXPECT_EQ(FiscalData::novaMFD(), 1);
  EXPECT_EQ(fd->checksum, fd->MakeCS());
  EXPECT_EQ(Lines(), (Text{"MFD Inicializada com sucesso", "15/03/2024 10:20:30"}));
  cartridge->Exit();
}

TEST_F(CartridgeInit, BlankCartridgeTakesTheIdentification) {
  NewPrinterMemory(true);
  auto cartridge = Cartridge(InfoArea::kBlank);
  FiscalCommand cmd = Cmd(86, "");
  ASSERT_EQ(InicializaMFD(*fd, cmd, cartridge.get(), memoriaFiscal().GetStatus(), CountSection),
            ProtocolStatus::Accepted);
  // The cartridge now carries this printer's identification...
  SPrinterInfo info;
  ASSERT_TRUE(cartridge->GetCartridgeInfo(reinterpret_cast<unsigned char*>(&info), sizeof info));
  const SPrinterInfo expected = PrinterInfo();
  EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0);
  EXPECT_EQ(FiscalData::cS(), CartridgeStatus::Usable);
  // ...the state its identity from the fiscal memory, and the journal a new
  // section.
  EXPECT_EQ(Str(fd->serialNumber), Field("BE091110100011223344", 20));
  EXPECT_EQ(Str(fd->brand), Field("MARCA", 15));
  // The identity read back from the memory came with the previous
  // cartridge's serial number; the state, and the section saving it, name
  // the one just bound.
  EXPECT_EQ(Str(fd->mfdSerialNumber), kCartridgeSerial);
  EXPECT_EQ(serialInSection, kCartridgeSerial);
  EXPECT_EQ(sectionsStarted, 1);
  EXPECT_EQ(startedFor, fd.get());
  // The silent replay prints nothing.
  EXPECT_TRUE(Lines().empty());
  cartridge->Exit();
}

// Through the command table the initialisation works on the fiscal logic's
// journal: a blank cartridge there takes the identification, and the journal
// starts a section on it.
TEST_F(CartridgeInit, OnTheFiscalLogicsJournal) {
  NewPrinterMemory(true);
  ASSERT_EQ(Fiscal::logger().cartridge.InitWithDevice(kMFDDeviceFile,
                                                     CartridgeDevice(InfoArea::kBlank)),
            CartridgeStatus::NoCartridgeInfo);
  Fiscal::logger().writer.SetMFD(&Fiscal::logger().cartridge);

  fd = ClearedState(kInstancePrinter);  // the printer's memory stays in place
  FiscalCommand cmd = Cmd(86, "");
  EXPECT_EQ(Execute(*fd, cmd), ProtocolStatus::Accepted);
  EXPECT_EQ(FiscalData::cS(), CartridgeStatus::Usable);
  EXPECT_EQ(Str(fd->mfdSerialNumber), kCartridgeSerial);
  CMFDSector reader;
  reader.Init(Fiscal::logger().cartridge.GetDevice(), false);
  EXPECT_EQ(reader.GetSectorType(kFirstSectionSector), kSectorSectionStart);
  Fiscal::logger().cartridge.Exit();
}

}  // namespace
}  // namespace teskmfd
