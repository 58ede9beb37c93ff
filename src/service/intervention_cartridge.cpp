// Journal cartridge initialisation, code 86 (see the header).
//
// Status checks first (cartridge status cS, fiscal memory status mFS), then
// the binding: the cartridge's serial number becomes the state's
// mfdSerialNumber; a cartridge that already carries an information area must
// carry this printer's identification (else CartridgeInfoMismatch), a blank
// one receives it and the journal starts a new section; the serial number is
// recorded in the fiscal memory.  In a replay the cartridge and the memory are read-only, so those
// writes change no file, and the success line prints only in a printing
// replay.
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/fiscal_logger.h"
#include "fiscalmem/fiscal_memory.h"
#include "print/printer_emulation.h"
#include "service/intervention_cartridge.h"
#include "service/setup_fiscal_memory.h"
#include "storage/flash_device.h"

namespace teskmfd {

namespace {

constexpr unsigned kSerialLength = 20;
constexpr unsigned kInfoLength = 89;
constexpr unsigned kSerialCellsFull = 26;
constexpr unsigned kSerialCellsUsedWord = 6;

// The identification fields a cartridge's information area must repeat:
// serial number (less its last byte), brand, model and printer type.
struct Span {
  unsigned from, to;  // inclusive
};
constexpr Span kComparedSpans[] = {{0, 18}, {20, 34}, {35, 54}, {55, 61}};

// The fiscal logic's journal: its cartridge, and the start of a new section.
SectionStoreStatus StartFiscalLogicSection(FiscalData& state, FiscalCommand& command,
                                           bool closeCurrent) {
  const SectionStoreStatus status = Fiscal::logger().Store(state.Journal(), command, closeCurrent);
  Fiscal::PrintJournalNotices(Fiscal::logger().writer.Notices());
  return status;
}

}  // namespace

ProtocolStatus InicializaMFD(FiscalData& state, FiscalCommand& command, MFD* cartridge,
                             FiscalMemoryStatus memoryStatus, SectionStarter startSection) {
  FiscalData::cS() =
      cartridge != nullptr ? cartridge->GetCartridgeStatus() : CartridgeStatus::NoDevice;
  FiscalData::mFS() = memoryStatus;
  const CartridgeStatus cS = FiscalData::cS();
  const FiscalMemoryStatus mFS = FiscalData::mFS();

  if (cS == CartridgeStatus::NoDevice || cS > CartridgeStatus::UsableNearlyFull) {
    return ProtocolStatus::NoCartridge;
  }
  if (cS == CartridgeStatus::NoSerialNumber) return ProtocolStatus::NoCartridgeSerial;
  if (cS == CartridgeStatus::UsableNearlyFull) return ProtocolStatus::CartridgeNearlyFull;
  if (cS >= CartridgeStatus::Usable && mFS != FiscalMemoryStatus::NoCartridgeSerial) {
    return ProtocolStatus::CartridgeAlreadyInitialised;
  }

  if (mFS == FiscalMemoryStatus::Uninitialised) return ProtocolStatus::FiscalMemoryUninitialised;
  if (mFS == FiscalMemoryStatus::Full) return ProtocolStatus::FiscalMemoryFull;
  if ((mFS == FiscalMemoryStatus::Operational || mFS == FiscalMemoryStatus::NoUser) &&
      state.mfIndex[kSerialCellsUsedWord] == kSerialCellsFull) {
    return ProtocolStatus::CartridgeSerialCellsFull;
  }

  SPrinterInfo printer;
  if (!memoriaFiscal().GetPrinterInfo(printer)) {
    FiscalData::mFS() = FiscalMemoryStatus::Uninitialised;
    return ProtocolStatus::FiscalMemoryUninitialised;
  }
  static_assert(sizeof(SPrinterInfo) == kInfoLength);
  const auto* printerBytes = reinterpret_cast<const unsigned char*>(&printer);

  unsigned char serial[kSerialLength];
  if (!cartridge->GetCartridgeSerialNumber(serial, kSerialLength)) {
    FiscalData::cS() = CartridgeStatus::NoSerialNumber;
    return ProtocolStatus::NoCartridgeSerial;
  }
  std::memcpy(state.mfdSerialNumber, serial, kSerialLength);

  unsigned char info[kInfoLength];
  if (cartridge->GetCartridgeInfo(info, kInfoLength)) {
    for (const Span& s : kComparedSpans) {
      if (std::memcmp(info + s.from, printerBytes + s.from, s.to - s.from + 1) != 0) {
        return ProtocolStatus::CartridgeInfoMismatch;
      }
    }
  } else {
    // A blank cartridge: it takes this printer's identification and the
    // journal starts over on it.
    if (cartridge->SetCartridgeInfo(printerBytes, kInfoLength) != 0) {
      return ProtocolStatus::CartridgeInfoWriteFailed;
    }
    // The identity comes back from the fiscal memory, whose last journal
    // serial number is still the previous cartridge's: the state, and the
    // section that saves it, must name the cartridge just bound.
    memoriaFiscal().RestoreMFData(state);
    std::memcpy(state.mfdSerialNumber, serial, kSerialLength);
    if (startSection != nullptr) startSection(state, command, false);
  }

  if (memoriaFiscal().WriteCelNSMFD(reinterpret_cast<const char*>(serial),
                                  StampForMF(state, command)) != kMfWritten) {
    return ProtocolStatus::CartridgeSerialWriteFailed;
  }

  FiscalData::cS() = cartridge->GetCartridgeStatus();
  FiscalData::novaMFD() = 1;
  state.checksum = state.MakeCS();
  if (state.instanceType != kInstanceSilentReplay) {
    CalendarRtc when;
    state.GetDocTime(when, command);
    char date[20];
    when.DateTime(date);
    printf("MFD Inicializada com sucesso\n%s\n", date);
  }
  return ProtocolStatus::Accepted;
}

ProtocolStatus FiscalData::CheckInicializaMFD(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  // The fiscal memory is read again: a replay reads it afresh from the
  // journal dump it opened (a dump that cannot be read prints the device
  // message); inside the printer the memory device stays and is indexed
  // again.
  FiscalMemoryStatus memoryStatus;
  if (RunsInPrinter()) {
    memoriaFiscal().RestoreIndexes();
    memoryStatus = memoriaFiscal().GetStatus();
  } else {
    memoryStatus = memoriaFiscal().Init();
    if (!memoriaFiscal().device.IsOpen()) printf("%s", kDumpOpenErrorText);
  }
  return InicializaMFD(*this, command, &Fiscal::logger().cartridge, memoryStatus,
                       StartFiscalLogicSection);
}

}  // namespace teskmfd
