// Information commands on the fiscal memory: its cells sent to the host (11)
// and its cell counts (126, 95).
//
// Command 11: "MF" (length 4) sends the identification, journal serial and
// main areas, "MF2" (length 5) also the journal status, journal reading and
// firmware version areas; every cell goes as one value of its cell size, in
// image order, as read from the memory.
//
// Cell counts (MemoriaFiscal::Diagnose), each a 16-bit value, in the order
// empty, damaged, used: 126 gives them for the whole memory, 95 for each of
// the five areas after the identification (journal serials, main, journal
// status, journal readings, firmware versions).
#include "fiscal/fiscal_data.h"
#include "fiscalmem/fiscal_memory.h"
#include "service/information_commands.h"

namespace teskmfd {

namespace {

void SendCounts(Answer& a, const MfAreaCounts& c) {
  a.VarInt(c.empty);
  a.VarInt(c.damaged);
  a.VarInt(c.used);
}

}  // namespace

bool MemoriaFiscal::ReturnMFBySerial(FiscalData& fd, bool mf2) {
  if (!device.IsOpen()) return false;
  const MfArea* const areas[] = {&kAreaInicial,   &kAreaNSMFD,      &kAreaMain,
                                 &kAreaStatusMFD, &kAreaLeituraMFD, &kAreaVersao};
  const unsigned count = mf2 ? 6 : 3;
  // Two buffers: the answer still refers to the previous cell while the next
  // one is read.
  std::uint8_t cells[2][kAreaMain.cellSize];
  unsigned which = 0;
  Answer a(fd);
  for (unsigned k = 0; k < count; ++k) {
    const MfArea& area = *areas[k];
    for (std::uint32_t i = 0; i < area.cells; ++i) {
      device.Read(area.CellOffset(i), cells[which], area.cellSize);
      a.Bytes(cells[which], area.cellSize);
      which ^= 1;
    }
  }
  a.End();
  return true;
}

ProtocolStatus FiscalData::CheckLeituraDosDadosDaMF(FiscalCommand& command) {
  const std::uint8_t* p = command.buffer + 2;
  switch (command.length) {
    case 5:
      return p[0] == 'M' && p[1] == 'F' && p[2] == '2' ? ProtocolStatus::Accepted
                                                       : ProtocolStatus::InvalidParameter;
    case 4:
      return p[0] == 'M' && p[1] == 'F' ? ProtocolStatus::Accepted
                                        : ProtocolStatus::InvalidParameter;
    default: return ProtocolStatus::WrongLength;
  }
}

bool FiscalData::FiscalLeituraDosDadosDaMF(FiscalCommand& command) {
  memoriaFiscal().ReturnMFBySerial(*this, command.length == 5);
  return true;
}

bool FiscalData::FiscalVerificaIntegridadeDaMF(FiscalCommand&) {
  MfDiagnosis d;
  memoriaFiscal().Diagnose(d);
  Answer a(*this);
  SendCounts(a, d.total);
  return true;
}

bool FiscalData::FiscalVerificaIntegridadeDaMFCompleta(FiscalCommand&) {
  MfDiagnosis d;
  memoriaFiscal().Diagnose(d);
  Answer a(*this);
  for (const MfAreaCounts* c : {&d.nsMfd, &d.main, &d.statusMfd, &d.leituraMfd, &d.versao}) {
    SendCounts(a, *c);
  }
  return true;
}

}  // namespace teskmfd
