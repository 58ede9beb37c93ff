// Journal commands: print request (99), the journal print itself (internal
// 187 / 190), download request (97) and print through the serial port
// (62 + 'E').
//
// Print and download requests, parameters from buffer[2]:
//   2       kind: 'D' by dates, any other byte by COO
//   3..14   by dates: DDMMYY DDMMYY (first day from 00:00:00, last day up to
//           23:59:59); by COO: two six-digit COO numbers
//   15..17  by COO: three more bytes (the download request wants digits)
// A print request by dates is 15 bytes long, by COO 18.
//
// The request prints a short note of what was asked.  The journal print
// itself was logged as 187 or 190, with the COO range at 3..14 and the fiscal
// memory index trailer; in the printer it wrote the journal reading cell of
// the fiscal memory.  The replay takes the index from the trailer instead
// and counts the print.
#include <cstring>

#include "fiscal/fiscal_data.h"
#include "fiscal/text_helpers.h"
#include "fiscalmem/fiscal_memory.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

constexpr unsigned kKind = 2;
constexpr unsigned kRange = 3;         // the 12 digits of the two dates or COOs
constexpr unsigned kRangeDigits = 12;
constexpr unsigned kSecond = kRange + 6;
constexpr unsigned kLengthByDate = 15;
constexpr unsigned kLengthByCoo = 18;
constexpr unsigned kDownloadCooDigits = 15;

// Index word of the journal reading cells used; the fiscal memory holds 1000.
constexpr unsigned kJournalReadingsUsed = 8;
constexpr unsigned kJournalReadingCells = 1000;

const char* Digits(const FiscalCommand& c, unsigned offset) {
  return reinterpret_cast<const char*>(c.buffer + offset);
}

// The date DDMMYY at `offset` (year 20YY) is a real date.
bool ValidDate(const FiscalCommand& c, unsigned offset) {
  CalendarRtc date;
  date.day = Ascii2Byte(Digits(c, offset));
  date.month = Ascii2Byte(Digits(c, offset + 2));
  date.year = static_cast<std::uint16_t>(2000 + Ascii2Byte(Digits(c, offset + 4)));
  return date.ValidDate();
}

// Length, digits and dates of a request by dates: 3, 98, 52 (first date),
// 53 (second date), else 0.
ProtocolStatus CheckDateRange(const FiscalCommand& c) {
  if (c.length != kLengthByDate) return ProtocolStatus::WrongLength;
  if (!CheckAsciiNum(Digits(c, kRange), kRangeDigits)) return ProtocolStatus::NotDigits;
  if (!ValidDate(c, kRange)) return ProtocolStatus::InvalidStartDate;
  if (!ValidDate(c, kSecond)) return ProtocolStatus::InvalidEndDate;
  return ProtocolStatus::Accepted;
}

}  // namespace

// ---- print request (99) ---------------------------------------------------

ProtocolStatus FiscalData::CheckLoggerPrint(FiscalCommand& command) {
  if (const auto status = CheckDefault(command); status != ProtocolStatus::Accepted) return status;
  if (journalPrintsInIntervention > 1) return ProtocolStatus::TooManyJournalPrints;
  const bool byDate = command.buffer[kKind] == 'D';
  if (command.length != (byDate ? kLengthByDate : kLengthByCoo)) return ProtocolStatus::WrongLength;
  if (mfIndex[kJournalReadingsUsed] == kJournalReadingCells) {
    return ProtocolStatus::JournalReadingCellsFull;
  }
  if (!CheckAsciiNum(Digits(command, kRange), kRangeDigits)) return ProtocolStatus::NotDigits;
  if (byDate) return CheckDateRange(command);
  return ProtocolStatus::Accepted;
}

bool FiscalData::FiscalLoggerPrint(FiscalCommand&) { return true; }

bool FiscalData::PrintLoggerPrint(FiscalCommand& command) {
  printf("Impress\xC6o da Fita Detalhe\n");  // Impressão da Fita Detalhe
  const std::uint8_t* d = command.buffer + kRange;
  if (command.buffer[kKind] == 'D') {
    // Comandada de DD/MM/20YY até DD/MM/20YY
    printf("Comandada de %c%c/%c%c/20%c%c at\x82 %c%c/%c%c/20%c%c\n", d[0], d[1], d[2], d[3],
           d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
  } else {
    // Comandada do COO nnnnnn até COO nnnnnn
    printf("Comandada do COO %.6lu at\x82 COO %.6lu\n",
           static_cast<unsigned long>(Ascii2Card32(Digits(command, kRange), 6)),
           static_cast<unsigned long>(Ascii2Card32(Digits(command, kSecond), 6)));
  }
  return true;
}

// ---- the journal print (187, 190) -----------------------------------------

bool FiscalData::FiscalImprimeFitaDetalheInterno(FiscalCommand& command) {
  if (RunsInPrinter()) {
    // The printer records the print in the fiscal memory and logs the
    // memory's new index with the command.
    const MfStamp stamp{static_cast<std::uint16_t>(crz), command.startTime, SummerTimeMark()};
    memoriaFiscal().WriteCelLeituraMFD(Ascii2Card32(Digits(command, kRange), 6),
                                     Ascii2Card32(Digits(command, kSecond), 6),
                                     static_cast<std::uint16_t>(cfd + 1), stamp);
    static_assert(sizeof mfIndex == sizeof memoriaFiscal().mfData);
    std::memcpy(&mfIndex, &memoriaFiscal().mfData, sizeof mfIndex);
    SaveIndexMF(command);
  } else {
    // A command too short for a trailer leaves the index as it is.
    RestoreIndexMF(command);
  }
  cfd = cfd + 1;
  return true;
}

// ---- download request (97) ------------------------------------------------

ProtocolStatus FiscalData::CheckLoggerDownload(FiscalCommand& command) {
  switch (command.buffer[kKind]) {
    case 'C':
      if (command.length != kLengthByCoo) return ProtocolStatus::WrongLength;
      if (!CheckAsciiNum(Digits(command, kRange), kDownloadCooDigits)) {
        return ProtocolStatus::NotDigits;
      }
      return ProtocolStatus::Accepted;
    case 'D':
      return CheckDateRange(command);
    default:
      return ProtocolStatus::Accepted;
  }
}

// ---- print through the serial port (62 + 'E') -----------------------------
// Never logged; accepted whatever it holds, and nothing prints.

ProtocolStatus FiscalData::CheckImprimeFitaDetalhePelaSerial(FiscalCommand&) {
  return ProtocolStatus::Accepted;
}

bool FiscalData::PrintImprimeFitaDetalhePelaSerial(FiscalCommand&) { return true; }

}  // namespace teskmfd
