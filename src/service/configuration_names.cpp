// Names of the non-fiscal totalizers (code 40) and of the management
// reports (code 82).
//
//   40  length 19 or 23: bytes 2-3 the totalizer number 1 to 28 (a '#' in
//       byte 2 stands for '0'), bytes 4.. the name (15 or 19 characters;
//       a short name is kept with four 0 bytes after it)
//   82  length 21: bytes 2-3 the report number 2 to 30 (report 1 is the
//       general report and keeps its name), bytes 4-20 the name
// Outside technical intervention a programmed name cannot change, and a name
// may not be given twice.  Each prints one programming line.
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kNonFiscalName = 19;
constexpr unsigned kNonFiscalCount = 28;
constexpr unsigned kReportName = 17;
constexpr unsigned kReportCount = 30;

const char* Param(const FiscalCommand& command, unsigned at) {
  return reinterpret_cast<const char*>(command.buffer + at);
}

bool AllSpaces(const char* s, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    if (s[i] != ' ') return false;
  }
  return true;
}

// The 19 name bytes of a code-40 command: the command's name bytes, then 0.
void NonFiscalNameOf(const FiscalCommand& command, char (&name)[kNonFiscalName]) {
  std::memset(name, 0, sizeof name);
  const unsigned given = command.length > 4 ? command.length - 4u : 0u;
  std::memcpy(name, command.buffer + 4, given < sizeof name ? given : sizeof name);
}

}  // namespace

// ---- non-fiscal totalizer name, code 40 ------------------------------------------

ProtocolStatus FiscalData::CheckPrgNaoFis(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (command.length != 19 && command.length != 23) return ProtocolStatus::WrongLength;
  if (command.buffer[2] == '#') command.buffer[2] = '0';
  if (!CheckAsciiNum(Param(command, 2), 2)) return ProtocolStatus::NotDigits;
  if (!CheckAscii(Param(command, 4), command.length - 4u)) return ProtocolStatus::InvalidCharacter;
  char name[kNonFiscalName];
  NonFiscalNameOf(command, name);
  if (AllSpaces(name, kNonFiscalName)) return ProtocolStatus::BlankName;
  const unsigned n = Ascii2Byte(Param(command, 2));
  if (n == 0 || n > kNonFiscalCount) return ProtocolStatus::TotalizerOutOfRange;
  if (nonFiscalNames[n - 1][0] != 0 && !inIntervention) {
    return ProtocolStatus::ChangeOutsideIntervention;
  }
  for (unsigned t = 0; t < kNonFiscalCount; ++t) {
    if (t == n - 1 || nonFiscalNames[t][0] == 0) continue;
    if (std::memcmp(nonFiscalNames[t], name, kNonFiscalName) == 0) {
      return ProtocolStatus::NonFiscalNameInUse;
    }
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalPrgNaoFis(FiscalCommand& command) {
  const unsigned n = Ascii2Byte(Param(command, 2));
  if (n == 0 || n > kNonFiscalCount) return false;
  NonFiscalNameOf(command, nonFiscalNames[n - 1]);
  return true;
}

bool FiscalData::PrintPrgNaoFis(FiscalCommand& command) {
  const unsigned n = Ascii2Byte(Param(command, 2));
  if (n == 0 || n > kNonFiscalCount) return false;
  printf(FI_msgPrgNaoFis, command.buffer[2], command.buffer[3], nonFiscalNames[n - 1]);
  return true;
}

// ---- management report name, code 82 ----------------------------------------------

ProtocolStatus FiscalData::CheckNomeiaRelatorioGerencial(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  if (command.length != 21) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Param(command, 2), 2)) return ProtocolStatus::NotDigits;
  const char* name = Param(command, 4);
  if (!CheckAscii(name, kReportName)) return ProtocolStatus::InvalidCharacter;
  if (AllSpaces(name, kReportName)) return ProtocolStatus::BlankName;
  const unsigned n = Ascii2Byte(Param(command, 2));
  if (n < 2 || n > kReportCount) return ProtocolStatus::ReportOutOfRange;
  if (reportNames[n - 1][0] != 0 && !inIntervention) {
    return ProtocolStatus::ChangeOutsideIntervention;
  }
  for (unsigned r = 0; r < kReportCount; ++r) {
    if (r == n - 1 || reportNames[r][0] == 0) continue;
    if (std::memcmp(reportNames[r], name, kReportName) == 0) return ProtocolStatus::ReportNameInUse;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalNomeiaRelatorioGerencial(FiscalCommand& command) {
  const unsigned n = Ascii2Byte(Param(command, 2));
  if (n < 2 || n > kReportCount) return false;
  std::memcpy(reportNames[n - 1], command.buffer + 4, kReportName);
  return true;
}

bool FiscalData::PrintNomeiaRelatorioGerencial(FiscalCommand& command) {
  const unsigned n = Ascii2Byte(Param(command, 2));
  if (n < 2 || n > kReportCount) return false;
  printf(FI_msgNomeiaRG, command.buffer[2], command.buffer[3], reportNames[n - 1]);
  return true;
}

}  // namespace teskmfd
