#include "app/parent_logger.h"

#include "app/command_line.h"
#include "codec/logger_decompress.h"
#include "fiscal/command_dispatch.h"
#include "fiscal/fiscal_data.h"

namespace teskmfd {

CParentLogger::~CParentLogger() {
  delete decoder;
  decoder = nullptr;
}

CartridgeStatus CParentLogger::Init() {
  return Init(g_szMfdFileName != nullptr ? g_szMfdFileName : "");
}

CartridgeStatus CParentLogger::Init(const char* fileName) {
  writer.SetMFD(&cartridge);
  return cartridge.Init(kMFDDeviceFile, fileName);
}

bool CParentLogger::InterpretCommand(FiscalCommand& command, FiscalData& state) {
  return DispatchCommand(command, state);
}

}  // namespace teskmfd
