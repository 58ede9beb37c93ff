// Line spacing (code 60) and blank lines after a document (code 61).
//
//   60  byte 2: the line spacing minus 18 dots, a signed byte
//   61  byte 2: the blank lines after a document's footer
// Any length is accepted.  Each prints one programming line.
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr std::uint8_t kBaseLineSpacing = 18;

}  // namespace

ProtocolStatus FiscalData::CheckPrgLineSpacing(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  // In 8 bits, as the spacing is stored.
  if (static_cast<std::uint8_t>(lineSpacing - kBaseLineSpacing) == command.buffer[2]) {
    return ProtocolStatus::AlreadyProgrammed;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalPrgLineSpacing(FiscalCommand& command) {
  lineSpacing = static_cast<std::uint8_t>(command.buffer[2] + kBaseLineSpacing);
  return true;
}

bool FiscalData::PrintPrgLineSpacing(FiscalCommand& command) {
  printf(FI_msgPrgLineSpacing, static_cast<int>(static_cast<std::int8_t>(command.buffer[2])));
  return true;
}

ProtocolStatus FiscalData::CheckPrgCupomSpacing(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (couponSpacing == command.buffer[2]) return ProtocolStatus::AlreadyProgrammed;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalPrgCupomSpacing(FiscalCommand& command) {
  couponSpacing = command.buffer[2];
  return true;
}

bool FiscalData::PrintPrgCupomSpacing(FiscalCommand& command) {
  printf(FI_msgPrgCupomSpacing, static_cast<int>(command.buffer[2]));
  return true;
}

}  // namespace teskmfd
