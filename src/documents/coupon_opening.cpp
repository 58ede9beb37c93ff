// Fiscal coupon: opening (command 0).
//
// The opening takes a new COO and CCF, starts an empty coupon and prints the
// header with "CUPOM FISCAL", the optional buyer block and the column
// headings of the item lines.
//
// Parameters, all optional fixed-width texts (the command may stop after any
// field, length at most 141; a byte 2 of 0 means no buyer data):
//   2..30   buyer's CNPJ or CPF (29)
//   31..60  buyer's name (30)
//   61..140 buyer's address (80)
#include <cstring>

#include "documents/coupon_helpers.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

void PrepareBuyerFields(FiscalCommand& c) {
  if (c.length < kBuyerEnd) std::memset(c.buffer + c.length, 0, kBuyerEnd - c.length);
  static constexpr unsigned kFields[3][2] = {
      {kBuyerId, kBuyerIdWidth}, {kBuyerName, kBuyerNameWidth}, {kBuyerAddress, kBuyerAddressWidth}};
  for (const auto& f : kFields) {
    if (c.buffer[f[0]] != 0) AsciiFilter(Text(c, f[0]), f[1]);
  }
}

ProtocolStatus FiscalData::CheckAbreFis(FiscalCommand& command) {
  if (emissionMode == 'B') return ProtocolStatus::PassengerTicketPrinter;
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (command.length > kBuyerEnd) return ProtocolStatus::WrongLength;
  if (command.buffer[2] == 0) command.length = 2;
  if (command.length > 2 && !CheckAscii(Text(command, 2), command.length - 2u)) {
    return ProtocolStatus::InvalidCharacter;
  }
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalAbreFis(FiscalCommand& command) {
  IncrementCounter6(coo);
  IncrementCounter6(ccf);
  couponOpen = 1;
  dayHasMovement = 1;

  std::memset(static_cast<void*>(&cupom), 0, sizeof cupom);
  std::memset(static_cast<void*>(&cnf), 0, sizeof cnf);
  std::memset(static_cast<void*>(docPayments), 0, sizeof docPayments);
  pass().Clear();

  cupom.coo = static_cast<std::uint32_t>(coo);
  AtualizaDataDoMovimento(command.startTime);
  documentOpenedAt = command.startTime;

  subtotalized = 0;
  subtotalDiscount = Financial(0);
  subtotalSurcharge = Financial(0);
  subtotalSurchargeCancelled = Financial(0);

  if (firstCooOfDay == 0) {
    firstCooOfDay = static_cast<std::uint32_t>(coo);
    gtAtFirstCoo = grandTotal;
  }
  lastCoo = static_cast<std::uint32_t>(coo);
  subtotalFresh = 0;

  if (RunsInPrinter()) InitPerdaMTVars();
  return true;
}

bool FiscalData::PrintAbreFis(FiscalCommand& command) {
  PrepareBuyerFields(command);
  Cabecalho(command, FI_msgCupomFiscal, coo, ccf, Text(command, kBuyerId),
            Text(command, kBuyerName), Text(command, kBuyerAddress));
  printf(FI_msgGabaritoCF, currencySymbol[0], currencySymbol[1], currencySymbol[0],
         currencySymbol[1]);
  Center("", '-', 48);
  return true;
}

}  // namespace teskmfd
