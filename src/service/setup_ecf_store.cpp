// ECF and store numbers, code 17: bytes 2-4 the ECF number, 5-8 the store
// number, in digits; neither may be 0.
#include "fiscal/fiscal_data.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

const char* Param(const FiscalCommand& command, unsigned at) {
  return reinterpret_cast<const char*>(command.buffer + at);
}

}  // namespace

std::uint16_t FiscalData::CheckProgramaECFeLoja(FiscalCommand& command) {
  if (const std::uint16_t s = CheckDefault(command)) return s;
  if (command.length != 9) return 3;
  if (!CheckAsciiNum(Param(command, 2), 7)) return 98;
  if (Ascii2Card16(Param(command, 2), 3) == 0 || Ascii2Card16(Param(command, 5), 4) == 0) return 67;
  return 0;
}

bool FiscalData::FiscalProgramaECFeLoja(FiscalCommand& command) {
  ecfNumber = Ascii2Card16(Param(command, 2), 3);
  storeNumber = Ascii2Card16(Param(command, 5), 4);
  return true;
}

bool FiscalData::PrintProgramaECFeLoja(FiscalCommand&) {
  printf("Programado ECF:%.3d e LOJA:%.4d\n", static_cast<int>(ecfNumber),
         static_cast<int>(storeNumber));
  return true;
}

}  // namespace teskmfd
