// Drawer and cheque commands, and the functions this printer does not have.
//
// The drawer (22 open, 23 state) and the cheque commands 62 + '0' (status),
// 62 + '1' (cancel printing) and 62 + '6' / '7' are accepted and do nothing
// here: there is no drawer or cheque device to drive or answer for.
//
// Document authentication (16, 96), cheque printing and reading (57, 76, 94,
// 120, 122), the currency names in singular and plural (58, 59) and the
// authentication character (64) are refused with status 1, as a command the
// printer does not know.  Their Fiscal and Print handlers do nothing.
#include "fiscal/command_table.h"
#include "fiscal/fiscal_data.h"

namespace teskmfd {

// ---- accepted, nothing happens ----------------------------------------------

bool FiscalData::FiscalAcionamentoGaveta(FiscalCommand&) { return true; }
bool FiscalData::FiscalLeituraDoEstadoDaGaveta(FiscalCommand&) { return true; }
bool FiscalData::FiscalStatusDoCheque(FiscalCommand&) { return true; }
bool FiscalData::FiscalCancelaImpressaoDoCheque(FiscalCommand&) { return true; }
bool FiscalData::FiscalComandosEsc3e(FiscalCommand&) { return true; }

// ---- refused ------------------------------------------------------------------

ProtocolStatus FiscalData::CheckAutenticacaoDeDocumento(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}
ProtocolStatus FiscalData::CheckImpressaoDeCheque(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}
ProtocolStatus FiscalData::CheckImpressaoDeCheque2(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}
ProtocolStatus FiscalData::CheckImpressaoDeCheque3(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}
ProtocolStatus FiscalData::CheckLeituraDoCheque(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}
ProtocolStatus FiscalData::CheckImprimeInfoAdicionalNoCheque(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}
ProtocolStatus FiscalData::CheckProgramacaoDaMoedaNoSingular(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}
ProtocolStatus FiscalData::CheckProgramacaoDaMoedaNoPlural(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}
ProtocolStatus FiscalData::CheckProgramaCaracterDeAutenticacao(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}

bool FiscalData::PrintImpressaoDeCheque(FiscalCommand&) { return true; }
bool FiscalData::PrintImpressaoDeCheque2(FiscalCommand&) { return true; }
bool FiscalData::PrintImpressaoDeCheque3(FiscalCommand&) { return true; }
bool FiscalData::PrintImprimeInfoAdicionalNoCheque(FiscalCommand&) { return true; }
bool FiscalData::FiscalProgramacaoDaMoedaNoSingular(FiscalCommand&) { return true; }
bool FiscalData::FiscalProgramacaoDaMoedaNoPlural(FiscalCommand&) { return true; }
bool FiscalData::FiscalProgramaCaracterDeAutenticacao(FiscalCommand&) { return true; }

}  // namespace teskmfd
