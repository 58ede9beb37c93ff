// Miscellaneous commands: customised bar code (89), printing the cliché ahead
// of the next document (119), serial speed (62 + '8'), and the internal
// commands of the Z-reduction block (180), the awaiting-Z state (184) and the
// return from a power failure (192).
//
// Customised bar code, parameters from buffer[2]:
//   2        n
//   3..n+3   n + 1 bytes of bar code data (length n + 4)
// At most five bar codes per document (COO); the bytes go to the printer's
// bar code device, which here is standard output, never the output file.
//
// Cliché ahead: the cliché and the taxpayer identification print now and
// the next document header leaves them out.
//
// Power failure: buffer[2] holds the text printed under the banner,
// NUL-terminated.
#include <cstdio>
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kBarcodeSize = 2;
constexpr unsigned kBarcodesPerDocument = 5;
constexpr unsigned kPowerFailText = 2;

// ESC 0x40 and ESC '3' n: printer reset and line spacing.
void ResetWithSpacing(unsigned char spacing) { printf("\x1B@\x1B" "3%c", spacing); }

}  // namespace

// ---- customised bar code (89) ---------------------------------------------

ProtocolStatus FiscalData::CheckBarcodeCustomized(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length < 4 || command.length - 4u != command.buffer[kBarcodeSize]) {
    return ProtocolStatus::WrongLength;
  }
  if (barcodeCoo == coo && barcodeFlag >= kBarcodesPerDocument) {
    return ProtocolStatus::TooManyBarcodes;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalBarcodeCustomized(FiscalCommand&) {
  if (barcodeCoo != coo) {
    barcodeCoo = static_cast<std::uint32_t>(coo);
    barcodeFlag = 0;
  }
  ++barcodeFlag;
  return true;
}

bool FiscalData::PrintBarcodeCustomized(FiscalCommand& command) {
  // GS F 0xFF '2' switches the line-count control off.
  printf("\x1D" "F\xFF" "2");
  // n and its n + 1 data bytes; n is at most 255, well inside the buffer.
  const unsigned n = command.buffer[kBarcodeSize];
  std::fwrite(command.buffer + kBarcodeSize, 1, n + 2, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return true;
}

// ---- cliché ahead (119) ---------------------------------------------------

ProtocolStatus FiscalData::CheckImprimeCliche(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (clichePrinted) return ProtocolStatus::ClicheAlreadyPrinted;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalImprimeCliche(FiscalCommand&) {
  clichePrinted = 1;
  return true;
}

bool FiscalData::PrintImprimeCliche(FiscalCommand&) {
  ResetWithSpacing(lineSpacing);
  // The cliché field need not end in a NUL.
  printf("%.*s", static_cast<int>(sizeof cliche), cliche);
  ResetWithSpacing(lineSpacing);
  printf("CNPJ:%.20s\n", cnpj);
  printf(msg_fia_002, ie, uf);
  static const char kNoIm[sizeof im + 1] = "                    ";
  if (std::memcmp(im, kNoIm, sizeof im) != 0) printf("IM:%.20s\n", im);
  Center("", '-', kPaperWidth);
  return true;
}

// ---- serial speed (62 + '8') ----------------------------------------------
// The replay has no serial line to set.

ProtocolStatus FiscalData::CheckConfiguraBaudRate(FiscalCommand&) {
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalConfiguraBaudRate(FiscalCommand&) { return true; }

bool FiscalData::PrintConfiguraBaudRate(FiscalCommand&) { return true; }

// ---- Z reduction block and awaiting Z (180, 184) --------------------------

bool FiscalData::FiscalResetBloqueioRZ(FiscalCommand& command) {
  blockedByZ = 0;
  operationStart = command.startTime;
  return true;
}

bool FiscalData::FiscalSetAguardandoRZ(FiscalCommand&) {
  awaitingZ = 1;
  return true;
}

bool FiscalData::PrintSetAguardandoRZ(FiscalCommand&) {
  printf("ECF Aguardando Redu\x87\xC6o Z\n");  // ECF Aguardando Redução Z
  return true;
}

// ---- return from a power failure (192) ------------------------------------

bool FiscalData::PrintFaltaDeEnergia(FiscalCommand& command) {
  printf("\x1B" "3%c", lineSpacing);
  CenterExpand("FALTA DE ENERGIA - RETORNO", '*', kPaperWidth);
  // A damaged record need not hold the NUL: the text ends with the buffer.
  const char* text = reinterpret_cast<const char*>(command.buffer + kPowerFailText);
  const std::size_t n = strnlen(text, kCommandBufferSize - kPowerFailText);
  printf("%.*s\n\n", static_cast<int>(n), text);
  return true;
}

}  // namespace teskmfd
