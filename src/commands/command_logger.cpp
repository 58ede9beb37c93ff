#include "commands/command_logger.h"

#include "commands/function_table.h"
#include "fiscal/fiscal_data.h"
#include "journal/command_fields.h"
#include "journal/logger_compress.h"
#include "journal/mfd_interface.h"
#include "fiscal/fiscal_logger.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

// Byte of command 8 that asks for the reading to be sent, not printed.
constexpr unsigned kLeituraMFOutputByte = 14;

}  // namespace

Logger::LoggerFunction Logger::FunctionOf(LoggerId id) {
  switch (id) {
    case LoggerId::LoggerNothing: return &Logger::LoggerNothing;
    case LoggerId::LoggerAbreCupomFiscal: return &Logger::LoggerAbreCupomFiscal;
    case LoggerId::LoggerGenericoSemData: return &Logger::LoggerGenericoSemData;
    case LoggerId::LoggerDataEHora: return &Logger::LoggerDataEHora;
    case LoggerId::LoggerGenericoComDataDeInicio: return &Logger::LoggerGenericoComDataDeInicio;
    case LoggerId::LoggerGenericoComDataDeTermino: return &Logger::LoggerGenericoComDataDeTermino;
    case LoggerId::LoggerGenericoComDataDeInicioETermino:
      return &Logger::LoggerGenericoComDataDeInicioETermino;
    case LoggerId::LoggerGenericoComLZW: return &Logger::LoggerGenericoComLZW;
    case LoggerId::LoggerAbreSecao: return &Logger::LoggerAbreSecao;
    case LoggerId::LoggerReducaoZ: return &Logger::LoggerReducaoZ;
    case LoggerId::LoggerLeituraMF: return &Logger::LoggerLeituraMF;
    case LoggerId::LoggerCancelamentoDeCupomFiscal: return &Logger::LoggerCancelamentoDeCupomFiscal;
    case LoggerId::LoggerRegistroDeItem: return &Logger::LoggerRegistroDeItem;
    case LoggerId::LoggerIniciaFechamentoCF: return &Logger::LoggerIniciaFechamentoCF;
    case LoggerId::LoggerPrint: return &Logger::LoggerPrint;
    case LoggerId::LoggerImprimeFitaDetalhePelaSerial:
      return &Logger::LoggerImprimeFitaDetalhePelaSerial;
    case LoggerId::LoggerDownload: return &Logger::LoggerDownload;
    case LoggerId::LoggerMFDownload: return &Logger::LoggerMFDownload;
    case LoggerId::LoggerSBDownload: return &Logger::LoggerSBDownload;
    case LoggerId::LoggerMTDownload: return &Logger::LoggerMTDownload;
  }
  return &Logger::LoggerNothing;
}

CLoggerCompress& Logger::Writer() { return journal_.Writer(); }

void Logger::OpenPackage() {
  if (!Writer().PackageOpen()) Writer().LoggerOpenPackage();
}

bool Logger::LoggerFn(FiscalCommand& command, FiscalData& fiscal) {
  const bool logged = Log(command, fiscal);
  Fiscal::PrintJournalNotices(Writer().Notices());
  return logged;
}

bool Logger::Log(FiscalCommand& command, FiscalData& fiscal) {
  const FunctionEntry* entry = SelectEntry(CommandTable(), command);
  // A command with no table entry is never logged.
  if (entry == nullptr || entry->logger == LoggerId::LoggerNothing) return true;
  if ((this->*FunctionOf(entry->logger))(command, fiscal)) {
    Writer().StoreCRC();
    return true;
  }
  for (int attempt = 0; attempt < kSectionAttempts; ++attempt)
    if (journal_.Store(fiscal.Journal(), command, false) == SectionStoreStatus::Stored) return true;
  return false;
}

// ---- Records and packages ---------------------------------------------------

bool Logger::LoggerAbreCupomFiscal(FiscalCommand& command, FiscalData& fiscal) {
  OpenPackage();
  return Writer().LoggerGenericoComDataDeInicio(command, fiscal.Journal());
}

bool Logger::LoggerGenericoSemData(FiscalCommand& command, FiscalData& fiscal) {
  OpenPackage();
  return Writer().LoggerGenericoSemData(command, fiscal.Journal());
}

bool Logger::LoggerGenericoComDataDeInicio(FiscalCommand& command, FiscalData& fiscal) {
  OpenPackage();
  return Writer().LoggerGenericoComDataDeInicio(command, fiscal.Journal());
}

bool Logger::LoggerGenericoComDataDeTermino(FiscalCommand& command, FiscalData& fiscal) {
  const bool stored = Writer().LoggerGenericoComDataDeTermino(command, fiscal.Journal());
  return Writer().LoggerClosePackage(command, fiscal.Journal()) && stored;
}

bool Logger::LoggerGenericoComDataDeInicioETermino(FiscalCommand& command, FiscalData& fiscal) {
  const bool stored = Writer().LoggerGenericoComDataDeInicioETermino(command, fiscal.Journal());
  return Writer().LoggerClosePackage(command, fiscal.Journal()) && stored;
}

bool Logger::LoggerGenericoComLZW(FiscalCommand& command, FiscalData& fiscal) {
  const std::uint8_t code = command.buffer[1];
  if (code == kCodeRelatorioGerencial) OpenPackage();
  const bool stored = Writer().LoggerGenericoComLZW(command, fiscal.Journal());
  if (code == kCodeFechaCupom)
    return Writer().LoggerClosePackage(command, fiscal.Journal()) && stored;
  return stored;
}

bool Logger::LoggerRegistroDeItem(FiscalCommand& command, FiscalData& fiscal) {
  return Writer().LoggerRegistroDeItem(command, fiscal.Journal());
}

bool Logger::LoggerIniciaFechamentoCF(FiscalCommand& command, FiscalData& fiscal) {
  return Writer().LoggerIniciaFechamentoCF(command, fiscal.Journal());
}

bool Logger::LoggerCancelamentoDeCupomFiscal(FiscalCommand& command, FiscalData& fiscal) {
  if (!Writer().PackageOpen()) return LoggerGenericoComDataDeInicioETermino(command, fiscal);
  const bool stored = Writer().LoggerGenericoComDataDeTermino(command, fiscal.Journal());
  return Writer().LoggerClosePackage(command, fiscal.Journal()) && stored;
}

bool Logger::LoggerLeituraMF(FiscalCommand& command, FiscalData& fiscal) {
  if (command.buffer[kLeituraMFOutputByte] == 'R') return true;
  return LoggerGenericoComDataDeInicioETermino(command, fiscal);
}

bool Logger::LoggerAbreSecao(FiscalCommand& command, FiscalData& fiscal) {
  // The record and the package go to the section that ends here; a record
  // that is lost there is covered by the new section's state block.
  Writer().LoggerGenericoComDataDeInicioETerminoRZ(command, fiscal.Journal());
  Writer().LoggerClosePackage(command, fiscal.Journal());
  if (journal_.Store(fiscal.Journal(), command, true) == SectionStoreStatus::Stored) return true;
  for (int attempt = 0; attempt < kSectionAttempts; ++attempt)
    if (journal_.Store(fiscal.Journal(), command, false) == SectionStoreStatus::Stored) return true;
  // The writer's own messages come first.
  Fiscal::PrintJournalNotices(Writer().Notices());
  teskmfd::printf("\nErro abrindo nova secao!!!\n");
  return false;
}

bool Logger::LoggerReducaoZ(FiscalCommand& command, FiscalData& fiscal) {
  return LoggerAbreSecao(command, fiscal);
}

bool Logger::LoggerDataEHora(FiscalCommand& command, FiscalData& fiscal) {
  if (FiscalData::pass()[0] != 0) return true;
  FiscalCommand copy = command;
  copy.buffer[1] = kCodeDataEHora;
  copy.length = 2;
  return LoggerGenericoSemData(copy, fiscal);
}

// ---- Commands that log nothing ----------------------------------------------

bool Logger::LoggerNothing(FiscalCommand&, FiscalData&) { return true; }
bool Logger::LoggerPrint(FiscalCommand&, FiscalData&) { return true; }
bool Logger::LoggerImprimeFitaDetalhePelaSerial(FiscalCommand&, FiscalData&) { return true; }
bool Logger::LoggerDownload(FiscalCommand&, FiscalData&) { return true; }
bool Logger::LoggerMFDownload(FiscalCommand&, FiscalData&) { return true; }
bool Logger::LoggerSBDownload(FiscalCommand&, FiscalData&) { return true; }
bool Logger::LoggerMTDownload(FiscalCommand&, FiscalData&) { return true; }

}  // namespace teskmfd
