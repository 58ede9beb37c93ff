#include "replay/parent_logger.h"

#include "commands/command_dispatch.h"
#include "fiscal/fiscal_data.h"
#include "journal/logger_decompress.h"
#include "print/printer_emulation.h"

namespace teskmfd {

CParentLogger::~CParentLogger() {
  delete decoder;
  decoder = nullptr;
}

CartridgeStatus CParentLogger::Init(const DumpSource& source) {
  source_ = source;
  writer.SetMFD(&cartridge);
  const CartridgeStatus status = cartridge.Init(kMFDDeviceFile, source);
  // The device message belongs in the document.
  if (cartridge.DeviceFailed()) printf("%s", kDumpOpenErrorText);
  return status;
}

CartridgeStatus CParentLogger::Init(const char* fileName) {
  return Init(DumpSource::File(fileName != nullptr ? fileName : ""));
}

bool CParentLogger::InterpretCommand(FiscalCommand& command, FiscalData& state) {
  return DispatchCommand(command, state);
}

}  // namespace teskmfd
