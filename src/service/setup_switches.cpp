// Service settings: automatic Z reduction (code 84), discounts on ISS items
// (code 123), and the bit map parameters (62 '>').
//
//   84   length 3, byte 2: even = automatic Z reduction enabled
//   123  length 3, byte 2: even = discounts on ISS items refused
//   62 '>'  refused as a command the printer does not know
#include "fiscal/fiscal_data.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

bool Odd(std::uint8_t b) { return (b & 1) != 0; }

}  // namespace

ProtocolStatus FiscalData::CheckHabilitaDesabilitaRZAutomatica(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  return command.length == 3 ? ProtocolStatus::Accepted : ProtocolStatus::WrongLength;
}

bool FiscalData::FiscalHabilitaDesabilitaRZAutomatica(FiscalCommand& command) {
  autoZDisabled = Odd(command.buffer[2]) ? 1 : 0;
  return true;
}

bool FiscalData::PrintHabilitaDesabilitaRZAutomatica(FiscalCommand& command) {
  // Redução Z Automática Habilitada / Desabilitada
  printf(Odd(command.buffer[2]) ? "Redu\x87\xC6o Z Autom\xA0tica Desabilitada\n"
                                : "Redu\x87\xC6o Z Autom\xA0tica Habilitada\n");
  return true;
}

ProtocolStatus FiscalData::CheckHabilitaDesabilitaDescontoEmISS(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  return command.length == 3 ? ProtocolStatus::Accepted : ProtocolStatus::WrongLength;
}

bool FiscalData::FiscalHabilitaDesabilitaDescontoEmISS(FiscalCommand& command) {
  issDiscountBlocked = Odd(command.buffer[2]) ? 0 : 1;
  return true;
}

bool FiscalData::PrintHabilitaDesabilitaDescontoEmISS(FiscalCommand&) {
  // DESCONTO EM ISS NÃO PERMITIDO
  printf(issDiscountBlocked ? "DESCONTO EM ISS N\xC7O PERMITIDO\n\n"
                            : "DESCONTO EM ISS PERMITIDO\n\n");
  return true;
}

ProtocolStatus FiscalData::CheckParametrizaBitMap(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}

bool FiscalData::FiscalParametrizaBitMap(FiscalCommand&) { return true; }

}  // namespace teskmfd
