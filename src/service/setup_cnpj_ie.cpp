// Taxpayer identification, code 4: CNPJ, IE, IM, grand-total coding,
// emission mode and UF of a new user of the printer.
//
//   bytes  2-21 CNPJ        22-41 IE       42-61 IM
//         62-71 GT coding (the characters for the digits 0 to 9)
//         72    emission mode ('B': passenger tickets)   73-74 UF
//         75-84 authorization code (checked inside the printer only)
//         85-86 currency symbol, 87 decimals of quantities (long form only)
// Lengths 85 (short form) and 88 (long form); 107 and 110 with the fiscal
// memory index trailer behind the parameters.
//
// A new user starts from zero: counters, day and configuration are cleared
// (FiscalState::ClearAfterCnpj); CRO, CRZ and the identification survive.
// The currency symbol is therefore always " R" afterwards, whatever a long
// form carried.
//
// Inside the printer the command must carry the authorization code
// (CNPJPassword), and the printer records the user in the fiscal memory with
// its own fixed GT coding, "PERNAMBUCO", in place of the command's; it also
// writes that coding into the command it logs.  A replay takes the command's
// coding and restores the memory's index from the trailer.  The journal
// starts a new section after this command, whose saved state carries the
// printer's coding.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/crc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"
#include "service/setup_fiscal_memory.h"

namespace teskmfd {

namespace {

constexpr unsigned kCnpj = 2, kIe = 22, kIm = 42, kGt = 62, kMode = 72, kUf = 73;
constexpr unsigned kAuthorization = 75, kCurrency = 85, kDecimals = 87;
constexpr unsigned kShortForm = 85, kLongForm = 88, kTrailer = 22;

// The letters that stand for the digits 0 to 9 in the printer's own coding.
constexpr char kPrinterGtCoding[] = "PERNAMBUCO";
static_assert(sizeof(kPrinterGtCoding) - 1 == 10);

bool LongForm(std::uint16_t length) {
  return length == kLongForm || length == kLongForm + kTrailer;
}

const char* Param(const FiscalCommand& command, unsigned at) {
  return reinterpret_cast<const char*>(command.buffer + at);
}

bool AllSpaces(const char* s, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    if (s[i] != ' ') return false;
  }
  return true;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void FiscalData::CNPJPassword(const char* newCnpj, char* out) const {
  // serialNumber and brand are adjacent in the record: 35 bytes.
  static_assert(offsetof(FiscalState, brand) ==
                offsetof(FiscalState, serialNumber) + sizeof(FiscalState::serialNumber));
  const unsigned printer = CCRC::CalcCRC16(Bytes() + offsetof(FiscalState, serialNumber),
                                           sizeof serialNumber + sizeof brand);
  const unsigned user = CCRC::CalcCRC16(newCnpj, sizeof cnpj);
  std::snprintf(out, 11, "%05u%05u", printer, user);
}

ProtocolStatus FiscalData::CheckProgramaCNPJIE(FiscalCommand& command) {
  if (const auto s = CheckDefault(command); s != ProtocolStatus::Accepted) return s;
  const std::uint16_t length = command.length;
  if (length != kShortForm && length != kLongForm && length != kShortForm + kTrailer &&
      length != kLongForm + kTrailer) {
    return ProtocolStatus::WrongLength;
  }
  const std::uint8_t* b = command.buffer;
  if (LongForm(length)) {
    if (!CheckAscii(Param(command, kCurrency), 2)) return ProtocolStatus::InvalidCharacter;
    if (AllSpaces(Param(command, kCurrency), 2)) return ProtocolStatus::BlankCurrencySymbol;
    if (b[kDecimals] != 2 && b[kDecimals] != 3) return ProtocolStatus::InvalidDecimals;
  }
  if (!CheckAscii(Param(command, kCnpj), kGt - kCnpj)) return ProtocolStatus::InvalidCharacter;
  if (AllSpaces(Param(command, kCnpj), sizeof cnpj) || AllSpaces(Param(command, kIe), sizeof ie)) {
    return ProtocolStatus::BlankCnpjOrIe;
  }
  if (b[kMode] < 0x20 || b[kMode] >= 0x80) return ProtocolStatus::InvalidCharacter;
  if (!CheckAscii(Param(command, kUf), 2)) return ProtocolStatus::InvalidCharacter;
  if (AllSpaces(Param(command, kUf), 2)) return ProtocolStatus::BlankUf;
  if (std::memcmp(cnpj, b + kCnpj, sizeof cnpj) == 0 && std::memcmp(ie, b + kIe, sizeof ie) == 0 &&
      std::memcmp(im, b + kIm, sizeof im) == 0 &&
      (!LongForm(length) || (std::memcmp(currencySymbol, b + kCurrency, 2) == 0 &&
                             b[kDecimals] == cnpjIeState))) {
    return ProtocolStatus::IdentificationUnchanged;
  }
  if (RunsInPrinter()) {
    char code[11];
    CNPJPassword(Param(command, kCnpj), code);
    if (std::memcmp(code, b + kAuthorization, 10) != 0) {
      return ProtocolStatus::WrongAuthorizationCode;
    }
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalProgramaCNPJIE(FiscalCommand& command) {
  const char mark = summerTimeMark;
  const bool longForm = LongForm(command.length);
  char currency[2] = {' ', 'R'};
  std::uint8_t decimals = 3;
  if (longForm) {
    std::memcpy(currency, command.buffer + kCurrency, 2);
    decimals = command.buffer[kDecimals];
  }
  command.buffer[kMode] = static_cast<std::uint8_t>(Upper(static_cast<char>(command.buffer[kMode])));

  // The printer codes the grand total its own way, and says so in the
  // command it logs, so that a replay prints and keeps the same coding.
  const bool inPrinter = RunsInPrinter();
  if (inPrinter) std::memcpy(command.buffer + kGt, kPrinterGtCoding, 10);
  const char* gtCoding = Param(command, kGt);
  int written = kMfWritten;
  if (inPrinter) {
    // The cell holds the parameters as the command carries them, with the
    // printer's coding.
    SCelulaCNPJ_IE cell{};
    cell.cro = cro;
    std::memcpy(cell.cnpj, command.buffer + kCnpj, sizeof cell.cnpj);
    std::memcpy(cell.ie, command.buffer + kIe, sizeof cell.ie);
    std::memcpy(cell.im, command.buffer + kIm, sizeof cell.im);
    std::memcpy(cell.gtSymbols, gtCoding, sizeof cell.gtSymbols);
    cell.emissionMode = command.buffer[kMode];
    std::memcpy(cell.uf, command.buffer + kUf, sizeof cell.uf);
    std::memcpy(cell.reserved, command.buffer + kAuthorization, sizeof cell.reserved);
    std::memcpy(cell.currencySymbol, currency, sizeof cell.currencySymbol);
    cell.state = decimals;
    written = memoriaFiscal().WriteCelCNPJ_IE(cell, StampForMF(*this, command));
  }
  RecordMFWrite(*this, command, written);

  if (!mfWriteFailed) {
    std::memcpy(cnpj, command.buffer + kCnpj, sizeof cnpj);
    std::memcpy(ie, command.buffer + kIe, sizeof ie);
    std::memcpy(im, command.buffer + kIm, sizeof im);
    std::memcpy(gtSymbols, gtCoding, sizeof gtSymbols);
    std::memcpy(uf, command.buffer + kUf, sizeof uf);
    emissionMode = static_cast<char>(command.buffer[kMode]);
    std::memcpy(currencySymbol, currency, sizeof currencySymbol);
    ClearAfterCnpj();  // also leaves the instance type at 0
    cnpjIeState = decimals;
    summerTimeMark = mark;
    novaMFD() = 0;
  }
  operationStart = command.startTime;
  command.endTime = command.startTime;
  return true;
}

bool FiscalData::PrintProgramaCNPJIE(FiscalCommand& command) {
  printf("ALTERA\x80\xC7O DE USU\xB5RIO\n");  // ALTERAÇÃO DE USUÁRIO
  printf("CNPJ:%.20s\n", cnpj);
  printf("IE:  %.20s\n", ie);
  printf("IM:  %.20s\n", im);
  printf("UF:  %.2s\n", uf);
  printf("Codifica\x87\xC6o GT:%.10s\n", gtSymbols);  // Codificação GT:
  printf(emissionMode == 'B' ? "Emite BILHETE DE PASSAGEM\n" : "Emite CUPOM FISCAL\n");
  if (LongForm(command.length)) {
    printf("MOEDA:  %.2s\n", currencySymbol);
    // CASAS DECIMAIS NA QUANTIDADE E VALOR UNITÁRIO:
    printf("CASAS DECIMAIS NA QUANTIDADE E VALOR UNIT\xB5RIO: %.2d\n",
           static_cast<int>(cnpjIeState));
  }
  return true;
}

}  // namespace teskmfd
