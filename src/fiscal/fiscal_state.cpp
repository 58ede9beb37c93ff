#include "fiscal/fiscal_state.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/crc.h"
#include "fiscal/fiscal_context.h"
#include "fiscalmem/fiscal_memory.h"
#include "journal/fiscal_command.h"

namespace teskmfd {

namespace {

// CP850 texts.
constexpr char kDinheiro[] = "Dinheiro        ";               // 16 bytes
constexpr char kRelatorioGeral[] = "Relat\xA2rio Geral  ";     // 17 bytes, 0xA2 = o acute
constexpr char kDefaultCliche[] =                              // 0xD2 = E circumflex
    "CLICH\xD2 linha 1\nCLICH\xD2 linha 2\nCLICH\xD2 linha 3\n";
constexpr unsigned kDefaultClicheField = 48;  // bytes written, NUL padded
static_assert(sizeof(kDinheiro) - 1 == 16 && sizeof(kRelatorioGeral) - 1 == 17);
static_assert(sizeof(kDefaultCliche) <= kDefaultClicheField);

constexpr std::size_t kConfigFrom = 257;     // configuration and day area
constexpr std::size_t kConfigTo = 10848;     // last byte, inclusive
constexpr std::size_t kDayCountersFrom = 1943;
constexpr std::size_t kDayCountersTo = 2072;
constexpr std::size_t kCoveredBytes = FiscalState::kSize - FiscalState::kChecksumFrom;

template <typename T>
void Zero(T& field) {
  std::memset(static_cast<void*>(&field), 0, sizeof(T));
}

Financial Sum(const Financial* v, unsigned n) {
  Financial s;
  for (unsigned i = 0; i < n; ++i) s += v[i];
  return s;
}

}  // namespace

// --- values of the running printer ------------------------------------------------

CartridgeStatus& FiscalState::cS() { return FiscalContext::Current().cS; }
FiscalMemoryStatus& FiscalState::mFS() { return FiscalContext::Current().mFS; }
bool& FiscalState::foreignCartridge() { return FiscalContext::Current().foreignCartridge; }
GerenciadorParaGravacaoNaMFDeImpressaoMFD& FiscalState::gPG() { return FiscalContext::Current().gPG; }
PassArea& FiscalState::pass() { return FiscalContext::Current().pass; }
std::uint8_t& FiscalState::erroNaRam() { return FiscalContext::Current().erroNaRam; }
std::uint8_t& FiscalState::motivoTrocaMFD() { return FiscalContext::Current().motivoTrocaMFD; }
std::uint8_t& FiscalState::novaMFD() { return FiscalContext::Current().novaMFD; }
std::uint8_t& FiscalState::considerOnLineStatus() {
  return FiscalContext::Current().considerOnLineStatus;
}
std::uint32_t (&FiscalState::perdaMemoriaTrabalho())[4] {
  return FiscalContext::Current().perdaMemoriaTrabalho;
}
std::uint32_t (&FiscalState::perdaMemoriaTrabalhoData())[4] {
  return FiscalContext::Current().perdaMemoriaTrabalhoData;
}

// --- GerenciadorParaGravacaoNaMFDeImpressaoMFD ------------------------------------

std::uint32_t GerenciadorParaGravacaoNaMFDeImpressaoMFD::MakeCRC() const {
  return CCRC::CalcCRC32(reinterpret_cast<const std::uint8_t*>(this) + sizeof(crc),
                         sizeof(*this) - sizeof(crc));
}

void GerenciadorParaGravacaoNaMFDeImpressaoMFD::SetCooIni(std::uint32_t c) {
  const bool crcWasValid = crc == MakeCRC();
  cooIni = c;
  cooFim = c;
  if (!crcWasValid) crc = MakeCRC();
}

void GerenciadorParaGravacaoNaMFDeImpressaoMFD::SetCooFim(std::uint32_t c) {
  cooFim = c;
  crc = MakeCRC();
}

void GerenciadorParaGravacaoNaMFDeImpressaoMFD::Clear() { Zero(*this); }

// --- PassArea ----------------------------------------------------------------------

void PassArea::Clear(unsigned offset, unsigned n) {
  if (offset >= kSize) return;
  if (n > kSize - offset) n = kSize - offset;
  std::memset(bytes + offset, 0, n);
}

Financial PassArea::GetFinancial(unsigned offset) const {
  Financial v;
  if (offset <= kSize - sizeof(Financial)) std::memcpy(v.bytes, bytes + offset, sizeof(v.bytes));
  return v;
}

void PassArea::SetFinancial(unsigned offset, const Financial& v) {
  if (offset <= kSize - sizeof(Financial)) std::memcpy(bytes + offset, v.bytes, sizeof(v.bytes));
}

std::uint16_t PassArea::GetU16(unsigned offset) const {
  return offset <= kSize - 2 ? LoadLe16(bytes + offset) : 0;
}

void PassArea::SetU16(unsigned offset, std::uint16_t v) {
  if (offset <= kSize - 2) StoreLe16(bytes + offset, v);
}

std::uint32_t PassArea::GetU32(unsigned offset) const {
  return offset <= kSize - 4 ? LoadLe32(bytes + offset) : 0;
}

void PassArea::SetU32(unsigned offset, std::uint32_t v) {
  if (offset <= kSize - 4) StoreLe32(bytes + offset, v);
}

// --- the journal's view --------------------------------------------------------------

JournalState FiscalState::Journal() {
  JournalState view;
  view.record = Bytes();
  view.checksum = &checksum;
  view.checksumFrom = kChecksumFrom;
  view.lastRecordedTime = &lastRecordedTime;
  view.coo = &coo;
  view.userWord = &mfIndex[10];
  view.scaledPercentages = VersionHigherOrEqualThan("010002");
  return view;
}

// --- FiscalState: initialisation and clearing ----------------------------------------

FiscalState::FiscalState() { std::memset(static_cast<void*>(this), 0, kSize); }

void FiscalState::Init() {
  TotalizadoresFiscais::ptrFData() = this;
  std::memcpy(paymentMethods[0].name, kDinheiro, 16);
  if (currencySymbol[0] == 0) {
    currencySymbol[0] = ' ';
    currencySymbol[1] = 'R';
  } else if (static_cast<unsigned char>(currencySymbol[1]) < ' ') {
    currencySymbol[1] = ' ';
  }
  if (instanceType == 0) std::memcpy(firmwareVersion, "010303", 6);
  std::memcpy(reportNames[0], kRelatorioGeral, 17);
  SetInstanceType(kInstancePrinter);
  if (ecfNumber == 0) ecfNumber = 1;
  if (storeNumber == 0) storeNumber = 1;
}

void FiscalState::WriteDefaultCliche() {
  std::memset(cliche, 0, kDefaultClicheField);
  std::memcpy(cliche, kDefaultCliche, sizeof(kDefaultCliche) - 1);
}

void FiscalState::ClearParcial() {
  std::memset(Bytes() + kConfigFrom, 0, kConfigTo - kConfigFrom + 1);
  movementDate = 0;
  lineSpacing = 18;
  couponSpacing = 4;
  if (VersionHigherOrEqualThan("010002")) taxRates[15].isIss = 1;
  Init();
  WriteDefaultCliche();
  SetNewDefaultConfigurations();
}

void FiscalState::Clear() {
  std::memset(Bytes(), 0, kSize);
  Init();
  WriteDefaultCliche();
  gPG().Clear();
  ClearParcial();
  checksum = MakeCS();
}

void FiscalState::ClearAfterRZ(AbsoluteTimeRtc t) {
  std::memset(Bytes() + kDayCountersFrom, 0, kDayCountersTo - kDayCountersFrom + 1);
  Zero(cupom);
  Zero(cnf);
  Zero(dayTotals);
  Zero(dayNonFiscal);
  Zero(dayPayments);
  Zero(docPayments);
  Zero(fiscalDocTime);
  Zero(documentOpenedAt);
  Zero(linkedPayments);
  pass().Clear();
  Zero(linkedReprint);
  movementDate = 0;

  operationStart = 0;
  if (!blockedByZ) operationStart = t;

  Zero(firstCooOfDay);
  Zero(lastCoo);
  Zero(gtAtFirstCoo);

  checksum = MakeCRC();
}

void FiscalState::ClearAfterCnpj() {
  const std::uint16_t keptCro = cro;
  const std::uint16_t keptCrz = crz;
  const AbsoluteTimeRtc keptLastRecorded = lastRecordedTime;
  const std::uint8_t keptInIntervention = inIntervention;
  std::uint8_t keptIdentity[kChecksumFrom - 4];
  std::memcpy(keptIdentity, Bytes() + 4, sizeof(keptIdentity));

  std::memset(Bytes(), 0, kSize);
  cro = keptCro;
  crz = keptCrz;
  lastRecordedTime = keptLastRecorded;
  inIntervention = keptInIntervention;
  std::memcpy(Bytes() + 4, keptIdentity, sizeof(keptIdentity));

  memoriaFiscal().ClearWorkArea();

  couponSpacing = 4;
  Init();
  WriteDefaultCliche();
  Zero(firstCooOfDay);
  Zero(lastCoo);
  Zero(gtAtFirstCoo);
  if (VersionHigherOrEqualThan("010002")) taxRates[15].isIss = 1;
  SetNewDefaultConfigurations();
  if (instanceType == 0) InitPerdaMTVars();

  checksum = MakeCS();
}

void FiscalState::SetNewDefaultConfigurations() {
  partialCutBeforeAdditional = 1;
  leftAlignment = 0;
  viulEnabled = 1;
  sppEnabled = 0;
  fullCutEnabled = 0;
  autoZDisabled = 0;
  autoCancelDisabled = 0;
  considerOnLineStatus() = 0;
}

void FiscalState::InitPerdaMTVars() {
  for (unsigned i = 0; i < 4; ++i) {
    perdaMemoriaTrabalho()[i] = 123456;
    perdaMemoriaTrabalhoData()[i] = 123456;
  }
}

// --- checksum ------------------------------------------------------------------------

std::uint32_t FiscalState::MakeCRC() const {
  return CCRC::CalcCRC32(Bytes() + kChecksumFrom, kCoveredBytes);
}

std::uint32_t FiscalState::MakeCS() const {
  return CCRC::CalcCS16(Bytes() + kChecksumFrom, kCoveredBytes);
}

// The printer recomputes until two passes agree, guarding against a change of
// the record under way; here the record cannot change during the check, so the
// second pass only confirms the first.
bool FiscalState::CheckCRC() const {
  std::uint32_t c = MakeCRC();
  if (c == checksum) return true;
  for (std::uint32_t prev = ~c; prev != c;) {
    prev = c;
    c = MakeCRC();
  }
  return c == checksum;
}

bool FiscalState::CheckCS() const {
  if (checksum == MakeCS() || checksum == MakeCRC()) return true;
  std::uint32_t c = MakeCS();
  for (std::uint32_t prev = ~c; prev != c;) {
    prev = c;
    c = MakeCS();
  }
  return c == checksum;
}

// --- consistency -------------------------------------------------------------------

bool FiscalState::CheckOverflowEmTotalizadores() const {
  if (grandTotal > fin18Dig) return false;
  if (dayTotals.gross > fin14Dig) return false;
  for (const Financial& p : dayTotals.partial)
    if (p > fin13Dig) return false;
  const Financial* adjustments[] = {&dayTotals.discountIcms,  &dayTotals.discountIss,
                                    &dayTotals.surchargeIcms, &dayTotals.surchargeIss,
                                    &dayTotals.cancelIcms,    &dayTotals.cancelIss};
  for (const Financial* a : adjustments)
    if (*a > fin13Dig) return false;
  for (unsigned i = 0; i < 20; ++i)
    if (dayPayments[i] > fin13Dig) return false;
  if (dayNonFiscal.withdrawals > fin13Dig || dayNonFiscal.supplies > fin13Dig) return false;
  for (const Financial& t : dayNonFiscal.total)
    if (t > fin13Dig) return false;
  if (dayNonFiscal.discountNf > fin13Dig || dayNonFiscal.surchargeNf > fin13Dig ||
      dayNonFiscal.cancelNf > fin13Dig)
    return false;
  return true;
}

bool FiscalState::CheckCmosByRules(bool skip) const {
  if (skip) return true;
  if (!CheckOverflowEmTotalizadores()) return false;
  if (Sum(dayTotals.partial, kTaxSlots) != dayTotals.TotalLiquido()) return false;
  if (Sum(cupom.totals.partial, kTaxSlots) != cupom.totals.TotalLiquido()) return false;
  // A document in progress is not balanced yet.
  if (couponOpen || cnfOpen) return true;

  const Financial dayPaid = Sum(dayPayments, 20);
  if (dayPaid != dayPaymentsTotal()) return false;
  if (dayNonFiscal.TotalLiquido() + dayTotals.TotalLiquido() - dayNonFiscal.withdrawals !=
      dayPaid - dayChangeTotal())
    return false;

  const Financial docPaid = Sum(docPayments, 20);
  if (docPaid != amountPaid()) return false;
  if (cnf.totals.TotalLiquido() + cupom.totals.TotalLiquido() - cnf.totals.withdrawals !=
      docPaid - change())
    return false;
  return true;
}

namespace {

// The single pass works on the 96-bit values as 128-bit integers: sums wrap
// modulo 2^128 and are compared on their low 96 bits, which is the 96-bit
// arithmetic of the rules.  For the limits it gathers the bits at and above
// bit 49 of every value checked against the 13-digit limit: a value without
// them is below 2^49, under the limit, so only when one has them (a value
// near the limit, above it, or negative) are the limits compared one by one.
constexpr Unsigned128 kLow96 = (static_cast<Unsigned128>(1) << 96) - 1;
constexpr unsigned kBelowLimit13Bits = 49;
static_assert((1ull << kBelowLimit13Bits) <= 999999999999900ull, "2^49 is at most fin13Dig");

bool Equal96(Unsigned128 a, Unsigned128 b) { return ((a ^ b) & kLow96) == 0; }

// Sum of n values; their bits from bit 49 up are gathered into `high`.
Unsigned128 SumGathering(const Financial* v, unsigned n, std::uint64_t& high) {
  Unsigned128 sum = 0;
  std::uint64_t bits = 0;
  for (unsigned i = 0; i < n; ++i) {
    // The two halves loaded apart, so that the sum is an add with carry
    // and the gathering needs no 128-bit shift.
    std::uint64_t low;
    std::uint32_t top;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&low, v[i].bytes, 8);
      std::memcpy(&top, v[i].bytes + 8, 4);
    } else {
      const Unsigned128 r = v[i].Raw();
      low = static_cast<std::uint64_t>(r);
      top = static_cast<std::uint32_t>(r >> 64);
    }
    sum += (static_cast<Unsigned128>(top) << 64) | low;
    bits |= (low >> kBelowLimit13Bits) | top;
  }
  high |= bits;
  return sum;
}

Unsigned128 SumOf(const Financial* v, unsigned n) {
  Unsigned128 sum = 0;
  for (unsigned i = 0; i < n; ++i) sum += v[i].Raw();
  return sum;
}

// gross - (cancellations) - (discounts): TotalizadoresFiscais::TotalLiquido.
Unsigned128 NetFiscal(const TotalizadoresFiscais& t) {
  return t.gross.Raw() - t.cancelIcms.Raw() - t.cancelIss.Raw() - t.discountIcms.Raw() -
         t.discountIss.Raw();
}

bool SinglePassCheck(const FiscalState& s) {
  const TotalizadoresFiscais& day = s.dayTotals;
  const TotalizadoresNF& dayNf = s.dayNonFiscal;
  const TotalizadoresFiscais& coupon = s.cupom.totals;
  const TotalizadoresNF& receipt = s.cnf.totals;

  // Rule 1, the limits, with the sums that the later rules need.
  std::uint64_t high = 0;
  const Unsigned128 dayPartials = SumGathering(day.partial, kTaxSlots, high);
  const Unsigned128 dayPaid = SumGathering(s.dayPayments, 20, high);
  const Unsigned128 dayNonFiscalTotals = SumGathering(dayNf.total, kNonFiscalTotals, high);
  // Six adjustments in a row, then withdrawals and supplies, then the
  // cancellations, discounts and surcharges of the non-fiscal day.
  SumGathering(&day.discountIcms, 6, high);
  SumGathering(&dayNf.withdrawals, 5, high);
  static_assert(offsetof(TotalizadoresFiscais, cancelIss) ==
                offsetof(TotalizadoresFiscais, discountIcms) + 5 * sizeof(Financial));
  static_assert(offsetof(TotalizadoresNF, surchargeNf) ==
                offsetof(TotalizadoresNF, withdrawals) + 4 * sizeof(Financial));
  if (s.grandTotal.Value() > fin18Dig.Value() || day.gross.Value() > fin14Dig.Value()) return false;
  if (high != 0 && !s.CheckOverflowEmTotalizadores()) return false;

  // Rules 2 and 3: the partials add up to the net totals.
  const Unsigned128 dayNet = NetFiscal(day);
  const Unsigned128 couponNet = NetFiscal(coupon);
  if (!Equal96(dayPartials, dayNet)) return false;
  if (!Equal96(SumOf(coupon.partial, kTaxSlots), couponNet)) return false;
  // A document in progress is not balanced yet.
  if (s.couponOpen || s.cnfOpen) return true;

  // The day: payments against their total, sales and non-fiscal operations
  // (TotalizadoresNF::TotalLiquido counts withdrawals and supplies) against
  // what was paid less the change.
  if (!Equal96(dayPaid, s.dayPaymentsTotal().Raw())) return false;
  const Unsigned128 dayNonFiscalNet =
      dayNonFiscalTotals + dayNf.withdrawals.Raw() + dayNf.supplies.Raw();
  if (!Equal96(dayNonFiscalNet + dayNet - dayNf.withdrawals.Raw(),
               dayPaid - s.dayChangeTotal().Raw()))
    return false;

  // The same for the last document.
  const Unsigned128 docPaid = SumOf(s.docPayments, 20);
  if (!Equal96(docPaid, s.amountPaid().Raw())) return false;
  const Unsigned128 receiptNet = SumOf(receipt.total, kNonFiscalTotals) +
                                 receipt.withdrawals.Raw() + receipt.supplies.Raw();
  return Equal96(receiptNet + couponNet - receipt.withdrawals.Raw(), docPaid - s.change().Raw());
}

}  // namespace

bool FiscalState::CheckCmos(bool skip) const {
  if (skip) return true;
  const bool consistent = SinglePassCheck(*this);
#ifndef NDEBUG
  // Debug builds run both forms after every command; the replays of the
  // example and damaged journals in the test suite go through here.
  if (consistent != CheckCmosByRules(false)) {
    std::fprintf(stderr, "CheckCmos: single pass %d, rule by rule %d (COO %u)\n", consistent,
                 !consistent, static_cast<unsigned>(coo));
    std::abort();
  }
#endif
  return consistent;
}

// --- helpers -----------------------------------------------------------------------

bool FiscalState::CheckDescontoISS(unsigned char slot) const {
  if (!issDiscountBlocked) return true;
  if (slot < kTaxRates) return !taxRates[slot].isIss;
  if (slot >= kSlotSF && slot <= kSlotSN) return false;
  return true;
}

bool FiscalState::VersionHigherOrEqualThan(const char* v) const {
  return std::memcmp(firmwareVersion, v, 6) >= 0;
}

bool FiscalState::DocumentoAberto() const {
  return couponOpen || cnfOpen || ccdOpen || reportOpen;
}

DateCheck FiscalState::CheckValidData(const CalendarRtc& c) const {
  AbsoluteTimeRtc t;
  t = c;
  CalendarRtc back;
  back = t;
  if (back.day != c.day || back.month != c.month || back.year != c.year ||
      back.hours != c.hours || back.minutes != c.minutes || back.seconds != c.seconds ||
      c.day > 31 || c.month > 12)
    return DateCheck::Invalid;
  if (static_cast<std::uint32_t>(t) < static_cast<std::uint32_t>(lastRecordedTime)) {
    return DateCheck::BeforeLastRecorded;
  }
  if (t == 0) return DateCheck::Invalid;
  return DateCheck::Valid;
}

void FiscalState::AtualizaDataDoMovimento(AbsoluteTimeRtc t) {
  if (movementDate == 0) movementDate = static_cast<std::uint32_t>(t) / matlong[4] * matlong[4];
  novaMFD() = 0;
}

void FiscalState::CalculaTempoEmitindoDocFiscais(AbsoluteTimeRtc endTime) {
  if (documentOpenedAt == 0 || endTime == 0) return;
  fiscalDocTime = fiscalDocTime + (endTime - documentOpenedAt);
  documentOpenedAt = 0;
}

void FiscalState::CalculaTempoEmitindoDocFiscais(const FiscalCommand& cmd) {
  CalculaTempoEmitindoDocFiscais(cmd.endTime);
}

RelativeTimeRtc FiscalState::TempoOperacional(const FiscalCommand& cmd) const {
  return TempoOperacional(cmd.startTime);
}

RelativeTimeRtc FiscalState::TempoOperacional(AbsoluteTimeRtc startTime) const {
  if (operationStart == 0 || operationStart >= startTime) return 0;
  return startTime - operationStart;
}

bool FiscalState::MaxSTbyCFBilhete(const CupomFiscal& c, unsigned char slot) const {
  unsigned others = 0;
  for (unsigned s = 0; s < kTaxSlots; ++s) {
    if (!c.totals.partial[s]) continue;
    if (s == slot) return true;
    if (++others == 2) return false;
  }
  return true;
}

// --- payment method table -------------------------------------------------------------

bool FiscalState::FPFull() const { return paymentMethods[19].name[0] != 0; }

int FiscalState::FPInsert(const char* name, char linkable) {
  if (FPFull()) return -1;
  for (int i = 0; i < 20; ++i) {
    PaymentMethod& m = paymentMethods[i];
    if (m.name[0] == 0) {
      std::memcpy(m.name, name, 16);
      m.linkable = (static_cast<unsigned char>(linkable) & 1) ? 1 : 0;
      return i;
    }
    if (std::memcmp(m.name, name, 16) == 0) return i;
  }
  return -1;
}

int FiscalState::FPCheck(const char* name) const {
  for (int i = 0; i < 20 && paymentMethods[i].name[0] != 0; ++i)
    if (std::memcmp(paymentMethods[i].name, name, 16) == 0) return i;
  return -1;
}

// --- counters ------------------------------------------------------------------------

void FiscalState::IncrementCounter6(LeU32& c) {
  ++c;
  if (c == 999999u) c = 0;
}

void FiscalState::IncrementCounter4(LeU16& c) {
  ++c;
  if (c == 9999u) c = 0;
}

}  // namespace teskmfd
