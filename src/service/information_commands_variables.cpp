// Information command 35: one value of the printer, chosen by buffer[2].
//
// Selectors 0-34 answer in the older layout, '(' to 'B' in the current one;
// any other selector answers nothing.  Texts go at their field width;
// amounts 14 digits (the grand total 18); counters 6 or 4 digits.
//
//  old  value                          current  value
//   0   serial number                    '('    serial, brand, model, type
//   1   CNPJ                             ')'    CNPJ, IE, IM
//   2   IE                               '*'    grand total
//   3   grand total                      '+'    day: gross, 22 partials, 6 adjustments
//   4   day's gross sale                 ','    day: 28 non-fiscal totals, withdrawals,
//   5   day's cancellations                     supplies, cancellations, discounts, surcharges
//   6   day's discounts                  '-'    COO, GNF, CCF, GRG, CFD
//   7   day's surcharges                 '.'    CRZ, CRO, CFC, CDC, cancelled non-fiscal
//   8   day's net sale                   '/'    ECF and store numbers
//   9   COO                              '0'    cliché
//  10   GNF                              '1'    currency symbol
//  11   CFC                              '2'    status word (16 bits)
//  12   CRZ                              '3'    fiscal document time so far
//  13   CRO                              '4'    clock
//  14   ECF number                       '5'    the 30 CON counters
//  15   store number                     '6'    the 28 non-fiscal names
//  16   cliché                           '7'    last Z time, movement date
//  17   currency symbol                  '8'    ISS flags of the 16 rates (16 bits)
//  18   status byte                      '9'    the 20 payment methods with their
//  19   fiscal document time so far             linked-receipt byte
//  20   clock                            ':'    the day's 20 payments, total, change
//  21   the 28 CON counters              ';'    rate count, rates with their ISS byte
//  22   the 28 non-fiscal names          '<'    report names and CER counters
//  23   last Z time                      '='    free main fiscal memory cells
//  24   movement date                    '>'    journal free space (cells)
//  25   ISS flags of the 16 rates        '?'    journal cartridge serial number
//  26   payment method names (16)        '@'    firmware version
//  27   the first nine non-fiscal        'A'    first COO of the day, last COO,
//       names with their day totals             grand total at the first COO
//  28   CCF                              'B'    the fiscal memory index (11 words)
//  29   GRG
//  30   CDC
//  31   the 16 tax rates
//  32   firmware version
//  33   journal cartridge serial number (the state's copy)
//  34   the 30 report names
//
// Status byte: bit 0 coupon open, 1 in totalization, 2 summer time, 3
// blocked by Z, 4 fiscal memory full.  The status word adds bit 5
// non-fiscal receipt open, 6 linked receipt open, 7 management report
// open, 8 in intervention, 9 awaiting Z, 10 movement in the day, 11 locked
// for intervention.
#include "device/dd_rtc.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fiscal_logger.h"
#include "service/information_commands.h"
#include "storage/cartridge.h"

namespace teskmfd {

namespace {

constexpr unsigned kSelector = 2;
constexpr unsigned kMainCells = 2047;
constexpr unsigned kMainCellsUsed = 7;  // index word of the main cells used

// The journal cartridge the answers report on: the fiscal logic's own
// (Fiscal::logger()), null when it has no device.  Its free space is counted
// from its writer's position (in a replay the cartridge copied at the start,
// whose writer stands at the end of the written journal); without a
// cartridge the free space answers 0 and the serial number is the state's
// copy.
MFD* JournalCartridge() {
  MFD& cartridge = Fiscal::logger().cartridge;
  return cartridge.GetDevice() != nullptr ? &cartridge : nullptr;
}

std::uint32_t Clock() {
  CalendarRtc now;
  DdRtc::ReadRTC(now);
  AbsoluteTimeRtc t;
  t = now;
  return t;
}

bool MemoryFull(const FiscalData& fd) { return fd.mfIndex[kMainCellsUsed] >= kMainCells; }

unsigned StatusWord(const FiscalData& fd) {
  unsigned s = 0;
  const bool bits[] = {
      fd.couponOpen != 0,     fd.closingStarted != 0, fd.summerTimeMark == 'V',
      fd.blockedByZ != 0,     MemoryFull(fd),         fd.cnfOpen != 0,
      fd.ccdOpen != 0,        fd.reportOpen != 0,     fd.inIntervention != 0,
      fd.awaitingZ != 0,      fd.dayHasMovement != 0, fd.lockedForIntervention != 0,
  };
  for (unsigned i = 0; i < sizeof bits; ++i)
    if (bits[i]) s |= 1u << i;
  return s;
}

// Seconds spent issuing fiscal documents today, the open one included.
std::uint32_t DocumentTime(const FiscalData& fd) {
  RelativeTimeRtc t = fd.fiscalDocTime;
  if (fd.documentOpenedAt != 0) t = t + (AbsoluteTimeRtc(Clock()) - fd.documentOpenedAt);
  return t;
}

unsigned IssFlags(const FiscalData& fd) {
  unsigned mask = 0;
  for (unsigned i = 0; i < kTaxRates; ++i)
    if (fd.taxRates[i].isIss) mask |= 1u << i;
  return mask;
}

void CartridgeSerial(Answer& a, const FiscalData& fd) {
  // Static: the answer refers to the bytes until its next value is added.
  static unsigned char serial[sizeof fd.mfdSerialNumber];
  MFD* cartridge = JournalCartridge();
  if (cartridge != nullptr && cartridge->GetCartridgeSerialNumber(serial, sizeof serial)) {
    a.Bytes(serial, sizeof serial);
  } else {
    a.Bytes(fd.mfdSerialNumber, sizeof fd.mfdSerialNumber);
  }
}

// The older layout, selectors 0-34.
void OldLayout(Answer& a, const FiscalData& fd, unsigned selector) {
  const TotalizadoresFiscais& day = fd.dayTotals;
  switch (selector) {
    case 0: a.Bytes(fd.serialNumber, sizeof fd.serialNumber); break;
    case 1: a.Bytes(fd.cnpj, sizeof fd.cnpj); break;
    case 2: a.Bytes(fd.ie, sizeof fd.ie); break;
    case 3: a.Amount(fd.grandTotal, Answer::kGrandTotalWidth); break;
    case 4: a.Amount(day.gross); break;
    case 5: a.Amount(day.cancelIcms + day.cancelIss); break;
    case 6: a.Amount(day.discountIcms + day.discountIss); break;
    case 7: a.Amount(day.surchargeIcms + day.surchargeIss); break;
    case 8: a.Amount(day.TotalLiquido()); break;
    case 9: a.Counter(fd.coo, 6); break;
    case 10: a.Counter(fd.gnf, 6); break;
    case 11: a.Counter(fd.cfc, 4); break;
    case 12: a.Counter(fd.crz, 4); break;
    case 13: a.Counter(fd.cro, 4); break;
    case 14: a.Counter(fd.ecfNumber, 4); break;
    case 15: a.Counter(fd.storeNumber, 4); break;
    case 16: a.Bytes(fd.cliche, sizeof fd.cliche); break;
    case 17: a.Bytes(fd.currencySymbol, sizeof fd.currencySymbol); break;
    case 18: a.Byte(static_cast<std::uint8_t>(StatusWord(fd) & 0x1F)); break;
    case 19: a.Time(DocumentTime(fd)); break;
    case 20: a.Time(Clock()); break;
    case 21:
      for (unsigned i = 0; i < kNonFiscalTotals; ++i) a.Counter(fd.con[i], 4);
      break;
    case 22:
      for (const auto& name : fd.nonFiscalNames) a.Bytes(name, sizeof name);
      break;
    case 23: a.Time(fd.lastZTime); break;
    case 24: a.Time(fd.movementDate); break;
    case 25: a.VarInt(IssFlags(fd)); break;
    case 26:
      for (const PaymentMethod& m : fd.paymentMethods) a.Bytes(m.name, sizeof m.name);
      break;
    case 27:
      for (unsigned i = 0; i < 9; ++i) {
        a.Bytes(fd.nonFiscalNames[i], sizeof fd.nonFiscalNames[i]);
        a.Amount(fd.dayNonFiscal.total[i]);
      }
      break;
    case 28: a.Counter(fd.ccf, 6); break;
    case 29: a.Counter(fd.grg, 6); break;
    case 30: a.Counter(fd.cdc, 4); break;
    case 31:
      for (const TaxRate& r : fd.taxRates) a.Counter(r.rate, 4);
      break;
    case 32: a.Bytes(fd.firmwareVersion, sizeof fd.firmwareVersion); break;
    case 33: a.Bytes(fd.mfdSerialNumber, sizeof fd.mfdSerialNumber); break;
    case 34:
      for (const auto& name : fd.reportNames) a.Bytes(name, sizeof name);
      break;
    default: break;
  }
}

// The current layout, selectors '(' to 'B'.
void CurrentLayout(Answer& a, const FiscalData& fd, unsigned selector) {
  const TotalizadoresFiscais& day = fd.dayTotals;
  const TotalizadoresNF& dayNf = fd.dayNonFiscal;
  switch (selector) {
    case '(':
      a.Bytes(fd.serialNumber, sizeof fd.serialNumber);
      a.Bytes(fd.brand, sizeof fd.brand);
      a.Bytes(fd.model, sizeof fd.model);
      a.Bytes(fd.printerType, sizeof fd.printerType);
      break;
    case ')':
      a.Bytes(fd.cnpj, sizeof fd.cnpj);
      a.Bytes(fd.ie, sizeof fd.ie);
      a.Bytes(fd.im, sizeof fd.im);
      break;
    case '*': a.Amount(fd.grandTotal, Answer::kGrandTotalWidth); break;
    case '+':
      a.Amount(day.gross);
      for (const Financial& p : day.partial) a.Amount(p);
      a.Amount(day.discountIcms);
      a.Amount(day.discountIss);
      a.Amount(day.surchargeIcms);
      a.Amount(day.surchargeIss);
      a.Amount(day.cancelIcms);
      a.Amount(day.cancelIss);
      break;
    case ',':
      for (const Financial& t : dayNf.total) a.Amount(t);
      a.Amount(dayNf.withdrawals);
      a.Amount(dayNf.supplies);
      a.Amount(dayNf.cancelNf);
      a.Amount(dayNf.discountNf);
      a.Amount(dayNf.surchargeNf);
      break;
    case '-':
      a.Counter(fd.coo, 6);
      a.Counter(fd.gnf, 6);
      a.Counter(fd.ccf, 6);
      a.Counter(fd.grg, 6);
      a.Counter(fd.cfd, 6);
      break;
    case '.':
      a.Counter(fd.crz, 4);
      a.Counter(fd.cro, 4);
      a.Counter(fd.cfc, 4);
      a.Counter(fd.cdc, 4);
      a.Counter(fd.cnfCancelCount, 4);
      break;
    case '/':
      a.Counter(fd.ecfNumber, 4);
      a.Counter(fd.storeNumber, 4);
      break;
    case '0': a.Bytes(fd.cliche, sizeof fd.cliche); break;
    case '1': a.Bytes(fd.currencySymbol, sizeof fd.currencySymbol); break;
    case '2': a.VarInt(StatusWord(fd)); break;
    case '3': a.Time(DocumentTime(fd)); break;
    case '4': a.Time(Clock()); break;
    case '5':
      for (const LeU16& c : fd.con) a.Counter(c, 4);
      break;
    case '6':
      for (const auto& name : fd.nonFiscalNames) a.Bytes(name, sizeof name);
      break;
    case '7':
      a.Time(fd.lastZTime);
      a.Time(fd.movementDate);
      break;
    case '8': a.VarInt(IssFlags(fd)); break;
    case '9':
      for (const PaymentMethod& m : fd.paymentMethods) a.Bytes(&m, sizeof m);
      break;
    case ':':
      for (unsigned i = 0; i < 22; ++i) a.Amount(fd.dayPayments[i]);
      break;
    case ';':
      a.Counter(fd.taxRateCount, 2);
      for (const TaxRate& r : fd.taxRates) {
        a.Counter(r.rate, 4);
        a.Byte(r.isIss);
      }
      break;
    case '<':
      for (unsigned i = 0; i < 30; ++i) {
        a.Bytes(fd.reportNames[i], sizeof fd.reportNames[i]);
        a.Counter(fd.cer[i], 4);
      }
      break;
    case '=': {
      // A damaged index may count more cells than the memory has.
      const unsigned used = fd.mfIndex[kMainCellsUsed];
      a.VarInt(used < kMainCells ? kMainCells - used : 0);
      break;
    }
    case '>': {
      MFD* cartridge = JournalCartridge();
      a.Counter(cartridge != nullptr ? cartridge->FreeSpace() : 0, 10);
      break;
    }
    case '?': CartridgeSerial(a, fd); break;
    case '@': a.Bytes(fd.firmwareVersion, sizeof fd.firmwareVersion); break;
    case 'A':
      a.Counter(fd.firstCooOfDay, 6);
      a.Counter(fd.lastCoo, 6);
      a.Amount(fd.gtAtFirstCoo, Answer::kGrandTotalWidth);
      break;
    case 'B':
      for (const LeU16& w : fd.mfIndex) a.VarInt(w);
      break;
    default: break;
  }
}

}  // namespace

ProtocolStatus FiscalData::CheckRetornoDeVariaveis(FiscalCommand& command) {
  return command.length == 3 ? ProtocolStatus::Accepted : ProtocolStatus::WrongLength;
}

bool FiscalData::FiscalRetornoDeVariaveis(FiscalCommand& command) {
  const unsigned selector = command.buffer[kSelector];
  Answer a(*this);
  if (selector < 35) {
    OldLayout(a, *this, selector);
  } else if (selector >= '(' && selector <= 'B') {
    CurrentLayout(a, *this, selector);
  }
  return true;
}

}  // namespace teskmfd
