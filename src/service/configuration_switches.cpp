// On/off settings.
//
//   code       length  setting byte  state                       value
//   121        3       2             partialCutBeforeAdditional  1 when even
//   62 '9'     4       3             considerOnLineStatus()        1 when even
//   62 ';'     4       3             leftAlignment               1 when even
//   62 '<'     12      11            viulEnabled                 1 when even
//   62 '?'     4       3             fullCutEnabled              1 when even
//   62 'F'     4       3             autoCancelDisabled          1 when odd
// A setting byte is even or odd by its low bit.  The VIUL command also
// carries the access code in bytes 3-10 (configuration_access_code.h).  The
// low-paper sensor command (62 '=') is refused as a command the printer does
// not know, so its Fiscal and Print handlers never run.
#include "fiscal/fiscal_data.h"
#include "print/printer_emulation.h"
#include "service/configuration_access_code.h"

namespace teskmfd {

namespace {

bool Even(std::uint8_t b) { return (b & 1) == 0; }

// The length check of a setting command.
ProtocolStatus CheckLength(const FiscalCommand& command, unsigned length) {
  return command.length == length ? ProtocolStatus::Accepted : ProtocolStatus::WrongLength;
}

}  // namespace

// ---- partial cut, code 121 --------------------------------------------------------

ProtocolStatus FiscalData::CheckHabilitaDesabilitaCorteParcial(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  return CheckLength(command, 3);
}

bool FiscalData::FiscalHabilitaDesabilitaCorteParcial(FiscalCommand& command) {
  partialCutBeforeAdditional = Even(command.buffer[2]) ? 1 : 0;
  return true;
}

bool FiscalData::PrintHabilitaDesabilitaCorteParcial(FiscalCommand& command) {
  printf(Even(command.buffer[2]) ? "Corte Parcial Habilitado\n" : "Corte Parcial Desabilitado\n");
  return true;
}

// ---- off-line handling, 62 '9' --------------------------------------------------------

ProtocolStatus FiscalData::CheckAtivaDesativaTratamentoDeOffLine(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  return CheckLength(command, 4);
}

bool FiscalData::FiscalAtivaDesativaTratamentoDeOffLine(FiscalCommand& command) {
  considerOnLineStatus() = Even(command.buffer[3]) ? 1 : 0;
  return true;
}

bool FiscalData::PrintAtivaDesativaTratamentoDeOffLine(FiscalCommand& command) {
  printf(Even(command.buffer[3]) ? "Tratamento de OFFLINE ativado\n"
                                 : "Tratamento de OFFLINE desativado\n");
  return true;
}

// ---- left alignment, 62 ';' -------------------------------------------------------------

ProtocolStatus FiscalData::CheckAtivaDesativaAlinhamentoAEsquerda(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  return CheckLength(command, 4);
}

bool FiscalData::FiscalAtivaDesativaAlinhamentoAEsquerda(FiscalCommand& command) {
  leftAlignment = Even(command.buffer[3]) ? 1 : 0;
  return true;
}

bool FiscalData::PrintAtivaDesativaAlinhamentoAEsquerda(FiscalCommand& command) {
  // "Alinhamento à Esquerda", 0x85 = a grave
  printf(Even(command.buffer[3]) ? "Alinhamento \x85 Esquerda ativado\n"
                                 : "Alinhamento \x85 Esquerda desativado\n");
  return true;
}

// ---- VIUL, 62 '<' --------------------------------------------------------------------------

ProtocolStatus FiscalData::CheckHabilitaDesabilitaVIUL(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (command.length != 12) return ProtocolStatus::WrongLength;
  // A wrong access code is refused as a command of the wrong length.
  if (!ViulCodeMatches(command.buffer + 3)) return ProtocolStatus::WrongLength;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalHabilitaDesabilitaVIUL(FiscalCommand& command) {
  viulEnabled = Even(command.buffer[11]) ? 1 : 0;
  return true;
}

// ---- low-paper sensor, 62 '=' ----------------------------------------------------------------

ProtocolStatus FiscalData::CheckHabilitaDesabilitaSPP(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}

// The check refuses every such command, so the low-paper sensor setting
// (sppEnabled) keeps its default and these handlers have nothing to do.
bool FiscalData::FiscalHabilitaDesabilitaSPP(FiscalCommand&) { return true; }

bool FiscalData::PrintHabilitaDesabilitaSPP(FiscalCommand&) { return true; }

// ---- full cut, 62 '?' ----------------------------------------------------------------------------

ProtocolStatus FiscalData::CheckHabilitaDesabilitaCorteTotal(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  return CheckLength(command, 4);
}

bool FiscalData::FiscalHabilitaDesabilitaCorteTotal(FiscalCommand& command) {
  fullCutEnabled = Even(command.buffer[3]) ? 1 : 0;
  return true;
}

bool FiscalData::PrintHabilitaDesabilitaCorteTotal(FiscalCommand& command) {
  printf(Even(command.buffer[3]) ? "Corte Total Habilitado\n" : "Corte Total Desabilitado\n");
  return true;
}

// ---- automatic cancellation, 62 'F' -----------------------------------------------------------------

ProtocolStatus FiscalData::CheckHabilitaDesabilitaCancelamentoAutomatico(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  return CheckLength(command, 4);
}

bool FiscalData::FiscalHabilitaDesabilitaCancelamentoAutomatico(FiscalCommand& command) {
  autoCancelDisabled = Even(command.buffer[3]) ? 0 : 1;
  return true;
}

}  // namespace teskmfd
