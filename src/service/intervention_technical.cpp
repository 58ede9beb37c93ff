// Technical intervention: entry (181) and exit (182), internal commands the
// printer logs when a technician opens and closes it, and the pair 188 / 189
// that opens and closes it without a document of its own (no COO).
//
// Entry: the free main cells of the fiscal memory must outnumber the Z
// reductions left up to reduction 1825 (status 157).  On firmware before
// 01.01.01 an entry with sales in the day (or held) waits for the Z
// reduction, which completes it.  The entry and exit documents are X
// readings under the banner "ENTRADA EM INTERVENÇÃO" / "SAÍDA DE
// INTERVENÇÃO"; a printer locked for intervention, and the second pair, print
// only the banner and the clock's date and time.
//
// The exit counts a restart of operation (CRO) and, inside the printer,
// records it in the fiscal memory; a replay restores the memory's index from
// the command's trailer instead.
#include "device/dd_rtc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"
#include "service/setup_fiscal_memory.h"

namespace teskmfd {

namespace {

constexpr std::uint16_t kLastReduction = 1825;
constexpr std::uint16_t kMainCells = 2047;
constexpr unsigned kMainCellsUsedWord = 7;

// ENTRADA EM INTERVENÇÃO / SAÍDA DE INTERVENÇÃO
constexpr char kEntrada[] = "ENTRADA EM INTERVEN\x80\xC7O";
constexpr char kSaida[] = "SA\xD6" "DA DE INTERVEN\x80\xC7O";

// The printer clock's date and time with the summer-time mark.
void PrintClockLine(const FiscalData& state) {
  CalendarRtc now;
  DdRtc::ReadRTC(now);
  char date[20];
  now.DateTime(date);
  printf("%s%c\n\n\n", date, state.SummerTimeMark());
}

// An entry on firmware before 01.01.01 with sales in the day, or held, waits
// for the Z reduction.
bool EntryWaitsForZ(const FiscalData& state) {
  return !state.VersionHigherOrEqualThan("010101") &&
         (!!state.dayTotals.gross || state.interventionHold);
}

// Leaves technical intervention (182, and 189 without a COO): counts a
// restart of operation, records it in the fiscal memory inside the printer,
// takes the COO of its document (`withCoo`), restarts the day's operation at
// the command's start after a Z reduction taken inside the day (and, with
// `withCoo`, when it never started), and clears the RAM error and the
// cartridge change reason.
void LeaveIntervention(FiscalData& state, FiscalCommand& command, bool withCoo) {
  state.inIntervention = 0;
  FiscalData::IncrementCounter4(state.cro);
  const int written =
      state.RunsInPrinter()
          ? memoriaFiscal().WriteCelIntervencao(state.cro, FiscalData::erroNaRam() != 0,
                                                StampForMF(state, command))
          : kMfWritten;
  RecordMFWrite(state, command, written);
  if (withCoo) FiscalData::IncrementCounter6(state.coo);
  if (state.blockedByZ || (withCoo && state.operationStart == 0)) {
    state.operationStart = command.startTime;
    state.blockedByZ = 0;
  }
  FiscalData::erroNaRam() = 0;
  FiscalData::motivoTrocaMFD() = 0;
}

}  // namespace

ProtocolStatus FiscalData::CheckRoomForIntervention() const {
  if (crz >= kLastReduction) return ProtocolStatus::Accepted;
  const std::uint16_t reductionsLeft = static_cast<std::uint16_t>(kLastReduction - crz);
  const std::uint16_t freeCells =
      static_cast<std::uint16_t>(kMainCells - mfIndex[kMainCellsUsedWord]);
  return reductionsLeft >= freeCells ? ProtocolStatus::NoRoomForIntervention
                                     : ProtocolStatus::Accepted;
}

// ---- entry, 181 ---------------------------------------------------------------

ProtocolStatus FiscalData::CheckEntraEmIntervencaoTecnica(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  return CheckRoomForIntervention();
}

bool FiscalData::FiscalEntraEmIntervencaoTecnica(FiscalCommand&) {
  if (lockedForIntervention) {
    inIntervention = 1;
    journalPrintsInIntervention = 0;
    return true;
  }
  if (EntryWaitsForZ(*this)) {
    interventionPending = 1;  // the Z reduction completes the entry
  } else {
    IncrementCounter6(coo);
    inIntervention = 1;
    interventionDue = 0;
    interventionHold = 0;
    interventionPending = 0;
  }
  journalPrintsInIntervention = 0;
  return true;
}

bool FiscalData::PrintEntraEmIntervencaoTecnica(FiscalCommand& command) {
  if (lockedForIntervention) {
    CenterExpand(kEntrada, '*', kPaperWidth);
    PrintClockLine(*this);
    return true;
  }
  if (EntryWaitsForZ(*this)) return true;
  Cabecalho(command, FI_msgLeituraX, coo, -1);
  CenterExpand(kEntrada, '*', kPaperWidth);
  PrintLeituraXOuReducaoZ(command);
  Rodape(command, true);
  return true;
}

// ---- exit, 182 ----------------------------------------------------------------

bool FiscalData::FiscalSaidaDeIntervencaoTecnica(FiscalCommand& command) {
  LeaveIntervention(*this, command, true);
  return true;
}

bool FiscalData::PrintSaidaDeIntervencaoTecnica(FiscalCommand& command) {
  Cabecalho(command, FI_msgLeituraX, coo, -1);
  CenterExpand(kSaida, '*', kPaperWidth);
  PrintLeituraXOuReducaoZ(command);
  Rodape(command, true);
  return true;
}

// ---- the pair without COO, 188 and 189 ----------------------------------------------

ProtocolStatus FiscalData::CheckEntraEmIntervencaoTecnicaII(FiscalCommand&) {
  return CheckRoomForIntervention();
}

bool FiscalData::FiscalEntraEmIntervencaoTecnicaII(FiscalCommand&) {
  inIntervention = 1;
  journalPrintsInIntervention = 0;
  return true;
}

bool FiscalData::PrintEntraEmIntervencaoTecnicaII(FiscalCommand&) {
  CenterExpand(kEntrada, '*', kPaperWidth);
  PrintClockLine(*this);
  return true;
}

bool FiscalData::FiscalSaidaDeIntervencaoTecnicaII(FiscalCommand& command) {
  LeaveIntervention(*this, command, false);
  return true;
}

bool FiscalData::PrintSaidaDeIntervencaoTecnicaII(FiscalCommand&) {
  CenterExpand(kSaida, '*', kPaperWidth);
  printf("\n\n\n");
  return true;
}

}  // namespace teskmfd
