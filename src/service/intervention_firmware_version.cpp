// Firmware version record, code 183: the printer logs that it runs a
// (new) firmware version.  Inside the printer the version goes into the
// fiscal memory; a replay restores the memory's index from the command's
// trailer.  The journal starts a new section after this command.  Nothing
// prints.
#include "fiscal/fiscal_data.h"
#include "fiscal/text_helpers.h"
#include "service/setup_fiscal_memory.h"

namespace teskmfd {

ProtocolStatus FiscalData::CheckGravaVersaoSB(FiscalCommand& command) {
  return CheckDefault(command);
}

bool FiscalData::FiscalGravaVersaoSB(FiscalCommand& command) {
  pass()[0] = 0;
  int written = kMfWritten;
  if (RunsInPrinter()) {
    // The three two-digit parts of the version, as numbers.
    std::uint8_t version[3];
    for (unsigned i = 0; i < 3; ++i) {
      const char* part = firmwareVersion + 2 * i;
      version[i] = CheckAsciiNum(part, 2) ? Ascii2Byte(part) : 0;
    }
    written = memoriaFiscal().WriteCelVersao(version, StampForMF(*this, command));
  }
  RecordMFWrite(*this, command, written);
  command.endTime = command.startTime;
  return true;
}

bool FiscalData::PrintGravaVersaoSB(FiscalCommand&) { return true; }

}  // namespace teskmfd
