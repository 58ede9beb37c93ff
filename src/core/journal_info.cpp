// What a dump holds without replaying it: the journal cartridge's
// identification areas, the fiscal memory's cells.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "commands/printer_context.h"
#include "core/conversions.h"
#include "fiscalmem/fiscal_memory.h"
#include "storage/cartridge.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd {

namespace {

// The stored bytes of a fixed-width field, trailing blanks and NULs dropped.
std::string Field(const char* bytes, std::size_t n) {
  std::string s(bytes, n);
  const std::size_t end = s.find_last_not_of(std::string_view("\0 ", 2));
  s.resize(end == std::string::npos ? 0 : end + 1);
  return s;
}

PrinterIdentity IdentityOf(const SPrinterInfo& info) {
  PrinterIdentity p;
  p.serialNumber = Field(info.serialNumber, sizeof info.serialNumber);
  p.brand = Field(info.brand, sizeof info.brand);
  p.model = Field(info.model, sizeof info.model);
  p.type = Field(info.printerType, sizeof info.printerType);
  return p;
}

// The size of the dump; 0 when it cannot be told.
std::uint64_t DumpBytes(const JournalSource& source) {
  if (!source.IsFile()) return source.Size();
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(source.Path(), error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

CartridgeInfo ReadCartridge(const JournalSource& source) {
  CartridgeInfo info;
  MFD cartridge;
  info.status = Wire(cartridge.Init(kMFDDeviceFile, DumpOf(source)));
  if (cartridge.DeviceFailed()) return info;
  info.opened = true;
  info.dumpBytes = DumpBytes(source);
  info.hasImage = info.dumpBytes >= kFiscalMemoryImageSize;
  if (info.hasImage)
    info.sectors = static_cast<std::uint32_t>((info.dumpBytes - kFiscalMemoryImageSize) /
                                              (kCellsPerSector * kCellSize));
  if (cartridge.GetDevice() != nullptr) {
    unsigned char serial[20];
    info.hasSerialNumber = cartridge.GetCartridgeSerialNumber(serial, sizeof serial);
    if (info.hasSerialNumber)
      info.serialNumber = Field(reinterpret_cast<const char*>(serial), sizeof serial);
    SPrinterInfo printer;
    info.hasPrinter = cartridge.GetCartridgeInfo(reinterpret_cast<unsigned char*>(&printer),
                                                 sizeof printer);
    if (info.hasPrinter) info.printer = IdentityOf(printer);
  }
  cartridge.Exit();
  return info;
}

FiscalMemoryInfo ReadFiscalMemory(const JournalSource& source) {
  FiscalMemoryInfo info;
  PrinterContext printer;
  PrinterContext::Scope scope(printer);
  MemoriaFiscal& memory = memoriaFiscal();
  info.status = Wire(memory.Init(DumpOf(source)));
  if (!memory.device.IsOpen()) return info;
  info.opened = true;
  SPrinterInfo identification;
  info.hasPrinter = memory.GetPrinterInfo(identification);
  if (info.hasPrinter) info.printer = IdentityOf(identification);

  MfDiagnosis d;
  memory.Diagnose(d);
  const struct {
    const char* name;
    const MfAreaCounts& counts;
    std::uint16_t cells;
  } areas[] = {
      {"identification", d.inicial, kAreaInicial.cells},
      {"journal serial numbers", d.nsMfd, kAreaNSMFD.cells},
      {"main", d.main, kAreaMain.cells},
      {"journal status", d.statusMfd, kAreaStatusMFD.cells},
      {"journal readings", d.leituraMfd, kAreaLeituraMFD.cells},
      {"firmware versions", d.versao, kAreaVersao.cells},
  };
  for (const auto& a : areas) {
    info.areas.push_back({a.name, a.cells, a.counts.used, a.counts.damaged, a.counts.empty});
    info.damagedCells += a.counts.damaged;
  }
  memory.Close();
  return info;
}

const char* Version() { return TESKMFD_VERSION; }

}  // namespace teskmfd
