// Logging of executed commands into the journal.
//
// After each executed command the fiscal logic calls Logger::LoggerFn, which
// runs the logger function of the command's table entry (LoggerId in
// command_table.h).  The logger functions decide which record a command gets
// and when a package of records opens and closes:
//
//   LoggerAbreCupomFiscal          kind 2; opens a package if none is open
//   LoggerGenericoSemData          kind 1; opens a package if none is open
//   LoggerGenericoComDataDeInicio  kind 2; opens a package if none is open
//   LoggerGenericoComDataDeTermino kind 3 (1 without end time); closes it after
//   LoggerGenericoComDataDeInicioETermino
//                                  kind 4 (2 without end time); closes it after
//   LoggerGenericoComLZW           kind 5; 20 opens a package, 34 closes it after
//   LoggerRegistroDeItem           kind 0
//   LoggerIniciaFechamentoCF       kind 6
//   LoggerCancelamentoDeCupomFiscal  in a package: kind 3 (or 1) and closes it;
//                                  else as ...DeInicioETermino
//   LoggerLeituraMF                nothing when byte 14 is 'R', else as
//                                  ...DeInicioETermino
//   LoggerAbreSecao, LoggerReducaoZ  kind 4 with a 32-bit second time (2
//                                  without end time), closes the package and
//                                  starts a new section
//   LoggerDataEHora                as kind 1 with code 191 and length 2;
//                                  nothing when FiscalData::pass()[0] is set
//   the others                     nothing
//
// A logger that fails makes LoggerFn start a new section instead (up to five
// attempts), whose state block holds the command's effect.
#pragma once

#include "fiscal/command_table.h"

namespace teskmfd {

class MFDInterface;
class CLoggerCompress;
class FiscalData;
struct FiscalCommand;

class Logger {
 public:
  using LoggerFunction = bool (Logger::*)(FiscalCommand&, FiscalData&);

  // Attempts at starting a section after a failure.
  static constexpr int kSectionAttempts = 5;

  // Logs into `journal`'s cartridge through its writer.
  explicit Logger(MFDInterface& journal) : journal_(journal) {}

  // Logs one executed command; true on success.  The journal writer's
  // device messages are printed when it returns.
  bool LoggerFn(FiscalCommand& command, FiscalData& fiscal);

  // The logger function of a table entry's LoggerId.
  static LoggerFunction FunctionOf(LoggerId id);

  bool LoggerNothing(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerAbreCupomFiscal(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerGenericoSemData(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerDataEHora(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerGenericoComDataDeInicio(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerGenericoComDataDeTermino(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerGenericoComDataDeInicioETermino(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerGenericoComLZW(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerAbreSecao(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerReducaoZ(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerLeituraMF(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerCancelamentoDeCupomFiscal(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerRegistroDeItem(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerIniciaFechamentoCF(FiscalCommand& command, FiscalData& fiscal);
  // These release a print buffer in the printer; nothing is logged.
  bool LoggerPrint(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerImprimeFitaDetalhePelaSerial(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerDownload(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerMFDownload(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerSBDownload(FiscalCommand& command, FiscalData& fiscal);
  bool LoggerMTDownload(FiscalCommand& command, FiscalData& fiscal);

 private:
  CLoggerCompress& Writer();
  // LoggerFn without the messages.
  bool Log(FiscalCommand& command, FiscalData& fiscal);
  // Opens a package unless one is open.
  void OpenPackage();

  MFDInterface& journal_;
};

}  // namespace teskmfd
