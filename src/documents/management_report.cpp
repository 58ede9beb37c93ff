// Management reports: opening (83), the one-step report (20) and the report
// the printer issued by itself (193).
//
// A management report ("RELATÓRIO GERENCIAL") is a free-text, non-fiscal
// document under one of 30 programmed names.  83 opens it; its text arrives
// through 67 and 21 closes it, the two commands a linked receipt uses as well.
// 20 opens report 01 when nothing is open and prints its text, or, with a
// report or linked receipt already open, becomes a plain text command 67.
// 193 is a whole report 01 (open, text, close) logged as one command.  The
// shared text and closing commands run through the command table.
//
// Command 83: 2..3 the report number, 01..30 (length 4).
// Commands 20 and 193: 2 .. length - 1 the text, which may carry printer
// control sequences (at most 1024 bytes in all).
//
// While a report is open its text lines carry, every 10 lines, the line
// "NÃO É DOCUMENTO FISCAL" (set by the text command, switched off by the
// closing).  A report of command 193 is closed before it prints, so its text
// goes out without that line.
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/escape_filter.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr std::uint8_t kCodeOpenReport = 83;
constexpr std::uint8_t kCodeReportText = 67;
constexpr std::uint8_t kCodeCloseReport = 21;
constexpr std::uint8_t kCodeOneStepReport = 20;

constexpr unsigned kOpenLength = 4;
constexpr unsigned kReports = 30;
constexpr unsigned kReportNameWidth = 17;
constexpr unsigned kMaxTextLength = 1024;
constexpr std::uint32_t kReportTimeLimit = 120;  // seconds after the opening

// A copy of `command` that opens report 01.
FiscalCommand OpenReport01(const FiscalCommand& command) {
  FiscalCommand open = command;
  open.buffer[1] = kCodeOpenReport;
  open.buffer[2] = '0';
  open.buffer[3] = '1';
  open.length = kOpenLength;
  return open;
}

// A copy of `command` whose text goes to the open document (code 67).
FiscalCommand AsText(const FiscalCommand& command) {
  FiscalCommand text = command;
  text.buffer[1] = kCodeReportText;
  return text;
}

// The command 21 that closes the report of a command 193.
FiscalCommand CloseFor(const FiscalCommand& command) {
  FiscalCommand close{};
  close.buffer[0] = kCommandLeadByte;
  close.buffer[1] = kCodeCloseReport;
  close.length = 2;
  close.startTime = command.startTime;
  close.endTime = command.endTime;
  return close;
}

// The report number of a command 83; the check has made sure of its digits.
unsigned ReportNumber(const FiscalCommand& command) {
  return Ascii2Byte(reinterpret_cast<const char*>(command.buffer + 2));
}

}  // namespace

// ---- handlers of the shared text and closing commands, through the table ------

bool FiscalData::RunFiscalOf(FiscalCommand& command) {
  const FunctionEntry* entry = SelectEntry(functions(), command);
  return entry != nullptr && (this->*(entry->fiscal))(command);
}

bool FiscalData::RunPrintOf(FiscalCommand& command) {
  const FunctionEntry* entry = SelectEntry(functions(), command);
  return entry != nullptr && (this->*(entry->print))(command);
}

// ---- 83 -------------------------------------------------------------------------

ProtocolStatus FiscalData::CheckAbreRelatorioGerencial(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length != kOpenLength) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(reinterpret_cast<const char*>(command.buffer + 2), 2)) {
    return ProtocolStatus::NotDigits;
  }
  const unsigned n = ReportNumber(command);
  if (n == 0 || n > kReports) return ProtocolStatus::ReportOutOfRange;
  return reportNames[n - 1][0] != 0 ? ProtocolStatus::Accepted
                                    : ProtocolStatus::ReportNameNotProgrammed;
}

bool FiscalData::FiscalAbreRelatorioGerencial(FiscalCommand& command) {
  reportOpen = 1;
  IncrementCounter6(coo);
  IncrementCounter6(gnf);
  IncrementCounter6(grg);
  const unsigned n = ReportNumber(command);
  if (n >= 1 && n <= kReports) IncrementCounter4(cer[n - 1]);
  reportTimeLimit = command.startTime + kReportTimeLimit;
  return true;
}

bool FiscalData::PrintAbreRelatorioGerencial(FiscalCommand& command) {
  const unsigned n = ReportNumber(command);
  if (n == 0 || n > kReports) return true;
  Cabecalho(command, FI_msgRelGer, coo, gnf, grg, static_cast<int>(cer[n - 1]));
  char name[kReportNameWidth + 1] = {};
  std::memcpy(name, reportNames[n - 1], kReportNameWidth);
  CenterExpand(name, ' ', kPaperWidth);
  return true;
}

// ---- 20 -------------------------------------------------------------------------

ProtocolStatus FiscalData::CheckRelatorioGerencial(FiscalCommand& command) {
  // The text is checked before anything else, even when no report could open.
  const unsigned length = command.length < kMaxTextLength ? command.length : kMaxTextLength;
  if (length > 2) {
    CmdFilter filter;
    if (!filter.CheckInvalidSequence(command.buffer + 2, length - 2u)) {
      return filter.InRoot() ? ProtocolStatus::InvalidControlSequence
                             : ProtocolStatus::UnterminatedControlSequence;
    }
  }
  // With a document already open the command only adds text to it.
  if (ccdOpen || reportOpen) {
    command.buffer[1] = kCodeReportText;
    return CheckConverted(command);
  }
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length > kMaxTextLength) return ProtocolStatus::WrongLength;
  FiscalCommand open = OpenReport01(command);
  return CheckAbreRelatorioGerencial(open);
}

bool FiscalData::FiscalRelatorioGerencial(FiscalCommand& command) {
  FiscalCommand open = OpenReport01(command);
  FiscalAbreRelatorioGerencial(open);
  FiscalCommand text = AsText(command);
  RunFiscalOf(text);
  return true;
}

bool FiscalData::PrintRelatorioGerencial(FiscalCommand& command) {
  FiscalCommand open = OpenReport01(command);
  PrintAbreRelatorioGerencial(open);
  FiscalCommand text = AsText(command);
  RunPrintOf(text);
  command.endTime = text.endTime;
  return true;
}

// ---- 193 ------------------------------------------------------------------------

bool FiscalData::FiscalRGParametrosInterno(FiscalCommand& command) {
  FiscalCommand report = command;
  report.buffer[1] = kCodeOneStepReport;
  FiscalRelatorioGerencial(report);
  FiscalCommand close = CloseFor(command);
  RunFiscalOf(close);
  return true;
}

bool FiscalData::PrintRGParametrosInterno(FiscalCommand& command) {
  FiscalCommand report = command;
  report.buffer[1] = kCodeOneStepReport;
  PrintRelatorioGerencial(report);
  FiscalCommand close = CloseFor(command);
  RunPrintOf(close);
  command.endTime = close.endTime;
  return true;
}

}  // namespace teskmfd
