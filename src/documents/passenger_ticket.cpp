// Passenger ticket: opening (command 37, "BILHETE DE PASSAGEM").
//
// A printer in ticket mode (`emissionMode` 'B') opens tickets instead of
// fiscal coupons.  A ticket is a fiscal coupon in every other respect (COO,
// CCF, items, totalization, payment and closing are the coupon's, under the
// ticket rules of the item sale and the closing); the opening prints the
// travel data and keeps the whole command in the scratch area, where the
// additional coupon finds the route and the seat.
//
// Parameters (length 262..404; the fields from 262 on are optional):
//   5..44    origin (40)
//   45..84   destination (40)
//   85..204  route (120; the first 39 characters are printed)
//   205..244 agency (40)
//   245..250 boarding date DDMMYY (year 2000 + YY)
//   251..256 boarding time hhmmss
//   257..258 seat
//   259..261 platform
//   262      kind of transport, '0'..'8'
//   263..264 destination state (UF)
//   265..293 buyer's RG (29)
//   294..323 buyer's name (30)
//   324..403 buyer's address (80)
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/fixed_texts.h"
#include "fiscal/text_helpers.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kMinLength = 262, kMaxLength = 404;
constexpr unsigned kOrigin = 5, kDestination = 45, kRoute = 85, kAgency = 205;
constexpr unsigned kTextsEnd = 245;  // one past the agency
constexpr unsigned kBoardingDate = 245, kBoardingTime = 251;
constexpr unsigned kSeat = 257, kPlatform = 259;
constexpr unsigned kKind = 262, kDestinationState = 263;
constexpr unsigned kRg = 265, kRgWidth = 29;
constexpr unsigned kName = 294, kNameWidth = 30;
constexpr unsigned kAddress = 324, kAddressWidth = 80;
constexpr unsigned kEnd = 404;  // one past the address
// Lengths that end right after the kind of transport / the destination state.
constexpr unsigned kWithKind = 263, kWithState = 265;

const char kMsgTicket[] = "BILHETE DE PASSAGEM";
const char kMsgRoute[] = "PERCURSO:%.39s\n";
const char kMsgOrigin[] = "ORIGEM:%.36sUF:%.2s\n";
const char kMsgDestination[] = "DESTINO:%.34s UF:%.2s\n";
const char kMsgAgency[] = "AG\xD2NCIA:%.40s\n";  // AGÊNCIA:
const char kMsgBoarding[] =
    "DATA DE EMBARQUE:%.2s/%.2s/%.2s  HORA:\x1BW1%.2s:%.2s:%.2s\x1BW0\n";
const char kMsgSeat[] = "POLTRONA:\x1BW1%.2s\x1BW0                     PLATAFORMA:%.3s\n";

// Kinds of transport '0'..'8'; any other value prints as '0'.
const char* const kKinds[] = {
    "Rodovi\xA0rio Intermunicipal",        // Rodoviário Intermunicipal
    "Ferrovi\xA0rio Intermunicipal",       // Ferroviário Intermunicipal
    "Aq\x81" "avi\xA0rio Intermunicipal",  // Aqüaviário Intermunicipal
    "Rodovi\xA0rio Interestadual",
    "Ferrovi\xA0rio Interestadual",
    "Aq\x81" "avi\xA0rio Interestadual",
    "Rodovi\xA0rio Internacional",
    "Ferrovi\xA0rio Internacional",
    "Aq\x81" "avi\xA0rio Internacional",
};

bool KindInRange(std::uint8_t kind) { return kind >= '0' && kind <= '8'; }
bool Intermunicipal(std::uint8_t kind) { return kind >= '0' && kind <= '2'; }
bool Interstate(std::uint8_t kind) { return kind >= '3' && kind <= '5'; }

char* At(FiscalCommand& c, unsigned offset) { return reinterpret_cast<char*>(c.buffer + offset); }

}  // namespace

ProtocolStatus FiscalData::CheckAbreBilheteDePassagem(FiscalCommand& command) {
  if (emissionMode != 'B') return ProtocolStatus::NotPassengerTicketPrinter;
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  const unsigned length = command.length;
  if (length < kMinLength || length > kMaxLength) return ProtocolStatus::WrongLength;
  if (!CheckAscii(At(command, kOrigin), kTextsEnd - kOrigin)) {
    return ProtocolStatus::InvalidCharacter;
  }
  if (!CheckAsciiNum(At(command, kBoardingDate), 12)) return ProtocolStatus::NotDigits;
  if (!CheckAscii(At(command, kSeat), kKind - kSeat)) return ProtocolStatus::InvalidCharacter;

  const std::uint8_t kind = command.buffer[kKind];
  if (length == kWithKind && !KindInRange(kind)) return ProtocolStatus::TransportKindOutOfRange;
  if (length == kWithState) {
    if (!CheckAscii(At(command, kDestinationState), 2)) {
      return ProtocolStatus::InvalidDestinationState;
    }
    if (!KindInRange(kind)) return ProtocolStatus::TransportKindOutOfRange;
  }

  if (length == kWithKind) {
    // Beyond the municipality a trip needs a destination state.
    if (kind > '2') return ProtocolStatus::TransportKindContradictsStates;
  } else if (length > kWithKind) {
    const bool sameState = std::memcmp(command.buffer + kDestinationState, uf, 2) == 0;
    if (sameState && Interstate(kind)) return ProtocolStatus::TransportKindContradictsStates;
    if (!sameState && Intermunicipal(kind)) return ProtocolStatus::TransportKindContradictsStates;
  }

  CalendarRtc boarding;
  boarding.day = Ascii2Byte(At(command, kBoardingDate));
  boarding.month = Ascii2Byte(At(command, kBoardingDate + 2));
  boarding.year = static_cast<std::uint16_t>(2000 + Ascii2Byte(At(command, kBoardingDate + 4)));
  boarding.hours = Ascii2Byte(At(command, kBoardingTime));
  boarding.minutes = Ascii2Byte(At(command, kBoardingTime + 2));
  boarding.seconds = Ascii2Byte(At(command, kBoardingTime + 4));
  if (CheckValidData(boarding) == DateCheck::Invalid) return ProtocolStatus::InvalidDateTime;
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalAbreBilheteDePassagem(FiscalCommand& command) {
  FiscalAbreFis(command);
  std::memcpy(pass().data(), command.buffer, kCommandBufferSize);
  return true;
}

bool FiscalData::PrintAbreBilheteDePassagem(FiscalCommand& command) {
  // Absent optional fields read as empty.
  if (command.length < kEnd) std::memset(command.buffer + command.length, 0, kEnd - command.length);
  static constexpr unsigned kBuyer[3][2] = {
      {kRg, kRgWidth}, {kName, kNameWidth}, {kAddress, kAddressWidth}};
  for (const auto& f : kBuyer) {
    if (command.buffer[f[0]] != 0) AsciiFilter(At(command, f[0]), f[1]);
  }

  Cabecalho(command, FI_msgCupomFiscal, coo, ccf, At(command, kRg), At(command, kName),
            At(command, kAddress));
  CenterExpand(kMsgTicket, ' ', kPaperWidth);

  const std::uint8_t kind = command.buffer[kKind];
  Center(kKinds[KindInRange(kind) ? kind - '0' : 0], ' ', kPaperWidth);

  printf(kMsgRoute, At(command, kRoute));
  printf(kMsgOrigin, At(command, kOrigin), uf);
  // The destination state is printed when one was given and is not the
  // printer's own.
  const char* destinationState = uf;
  if (command.length > kDestinationState &&
      std::memcmp(command.buffer + kDestinationState, uf, 2) != 0) {
    destinationState = At(command, kDestinationState);
  }
  printf(kMsgDestination, At(command, kDestination), destinationState);
  printf(kMsgAgency, At(command, kAgency));
  printf(kMsgBoarding, At(command, kBoardingDate), At(command, kBoardingDate + 2),
         At(command, kBoardingDate + 4), At(command, kBoardingTime),
         At(command, kBoardingTime + 2), At(command, kBoardingTime + 4));
  printf(kMsgSeat, At(command, kSeat), At(command, kPlatform));
  return true;
}

}  // namespace teskmfd
