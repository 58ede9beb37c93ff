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

ProtocolStatus FiscalData::CheckProgramaECFeLoja(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (command.length != 9) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Param(command, 2), 7)) return ProtocolStatus::NotDigits;
  if (Ascii2Card16(Param(command, 2), 3) == 0 || Ascii2Card16(Param(command, 5), 4) == 0) {
    return ProtocolStatus::ZeroEcfOrStoreNumber;
  }
  return ProtocolStatus::Accepted;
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
