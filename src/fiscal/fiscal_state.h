// The fiscal state of the printer.
//
// FiscalState is the 19483-byte record that the journal stores whole at the
// start of every section: identity, counters, grand total, configuration, the
// day's totalizers, the document being issued and the flags of what is open.
// Its layout is a storage format, fixed field by field below; all integers are
// little-endian (LeU16 / LeU32), amounts are Financial, times AbsoluteTimeRtc,
// and texts are fixed-width CP850 bytes, space-padded, not NUL-terminated
// unless noted.  Reserved regions are kept byte for byte and never
// interpreted.
//
// The checksum at offset 0 covers bytes 196..19482 (from `instanceType` on):
// either their CRC-32 or their 16-bit word sum.
//
// The command handlers derive from this record (FiscalData) and add no data,
// so the state and the handlers share one object of exactly this size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "common/cartridge_status.h"
#include "common/fiscal_memory_status.h"
#include "common/le_int.h"
#include "common/status_list.h"
#include "common/money.h"
#include "common/rtc_time.h"
#include "fiscal/totalizers.h"
#include "journal/journal_state.h"

namespace teskmfd {

struct FiscalCommand;

// Who runs the fiscal logic: the printer itself (0; 3 and other values are
// treated alike), a silent replay (1) or a replay that prints (2).
enum InstanceType : std::uint16_t {
  kInstancePrinter = 0,
  kInstanceSilentReplay = 1,
  kInstancePrintingReplay = 2,
};

// What FiscalState::CheckValidData finds of a date and time.
#define TESKMFD_DATE_CHECKS(X)                                                                     \
  X(Valid, 0)                                                                                      \
  X(Invalid, 1)             /* no calendar date and time, or time 0 */                             \
  X(BeforeLastRecorded, 2)  /* earlier than lastRecordedTime */

TESKMFD_DEFINE_STATUS_LIST(DateCheck, std::uint8_t, TESKMFD_DATE_CHECKS)

struct TaxRate {
  LeU16 rate;          // hundredths of a percent
  std::uint8_t isIss;  // 1 = service tax (ISSQN), 0 = ICMS
};
static_assert(sizeof(TaxRate) == 3 && alignof(TaxRate) == 1);

struct PaymentMethod {
  char name[16];          // first byte 0 = free entry
  std::uint8_t linkable;  // 1 = may be used in a linked receipt
};
static_assert(sizeof(PaymentMethod) == 17 && alignof(PaymentMethod) == 1);

// The fiscal coupon being issued.
struct CupomFiscal {
  TotalizadoresFiscais totals;
  LeU16 itemCount;
  LeU32 coo;
  FilaParaCancelamentoTotalDeItem cancelQueue;
  std::uint8_t lastDocWasCoupon;  // the last document closed was a fiscal coupon
  LeU16 linkedCooCount;           // +2 per linked receipt or reversal after it
};
static_assert(sizeof(CupomFiscal) == 6961 && alignof(CupomFiscal) == 1);
static_assert(offsetof(CupomFiscal, itemCount) == 348);
static_assert(offsetof(CupomFiscal, coo) == 350);
static_assert(offsetof(CupomFiscal, cancelQueue) == 354);
static_assert(offsetof(CupomFiscal, lastDocWasCoupon) == 6958);
static_assert(offsetof(CupomFiscal, linkedCooCount) == 6959);

// The non-fiscal receipt being issued.  Entries 28 and 29 of
// `itemsPerTotalizer` count withdrawals and supplies.
struct ComprovanteNaoFiscal {
  TotalizadoresNF totals;
  LeU32 coo;
  LeU32 gnf;
  LeU16 itemCount;
  LeU16 itemsPerTotalizer[30];
};
static_assert(sizeof(ComprovanteNaoFiscal) == 478 && alignof(ComprovanteNaoFiscal) == 1);
static_assert(offsetof(ComprovanteNaoFiscal, coo) == 408);
static_assert(offsetof(ComprovanteNaoFiscal, gnf) == 412);
static_assert(offsetof(ComprovanteNaoFiscal, itemCount) == 416);
static_assert(offsetof(ComprovanteNaoFiscal, itemsPerTotalizer) == 418);

// Bookkeeping of the COO range of a journal print (18 bytes): CRC-32 of the
// 14 bytes after it, first COO, last COO, 6 further bytes.
struct GerenciadorParaGravacaoNaMFDeImpressaoMFD {
  LeU32 crc;
  LeU32 cooIni;
  LeU32 cooFim;
  std::uint8_t rest[6];

  // Sets both COOs; the CRC is recomputed only when it did not match.
  void SetCooIni(std::uint32_t c);
  // Sets the last COO and recomputes the CRC.
  void SetCooFim(std::uint32_t c);
  void Clear();
  std::uint32_t MakeCRC() const;
};
static_assert(sizeof(GerenciadorParaGravacaoNaMFDeImpressaoMFD) == 18);

// The 4096-byte scratch area through which a Fiscal handler hands values to
// its Print handler.  Offsets are fixed by each handler; the multi-byte
// accessors ignore ranges that do not fit.
struct PassArea {
  static constexpr unsigned kSize = 4096;
  std::uint8_t bytes[kSize];

  std::uint8_t& operator[](unsigned i) { return bytes[i]; }
  std::uint8_t operator[](unsigned i) const { return bytes[i]; }
  std::uint8_t* data() { return bytes; }
  const std::uint8_t* data() const { return bytes; }

  void Clear(unsigned offset = 0, unsigned n = kSize);
  Financial GetFinancial(unsigned offset) const;
  void SetFinancial(unsigned offset, const Financial& v);
  std::uint16_t GetU16(unsigned offset) const;
  void SetU16(unsigned offset, std::uint16_t v);
  std::uint32_t GetU32(unsigned offset) const;
  void SetU32(unsigned offset, std::uint32_t v);
};

struct FiscalState {
  static constexpr std::size_t kSize = 19483;
  static constexpr std::size_t kChecksumFrom = 196;  // first byte the checksum covers

  // --- identity and counters ------------------------------------------------
  LeU32 checksum;
  LeU16 mfIndex[11];           // fiscal memory index (SaveIndexMF / RestoreIndexMF)
  char cnpj[20];
  char ie[20];
  char im[20];                 // 20 spaces = none
  std::uint8_t reserved86[15];
  char serialNumber[20];
  char brand[15];
  char model[20];
  char printerType[7];
  char mfdSerialNumber[20];
  char gtSymbols[10];          // characters for the digits 0..9 of the coded GT
  char emissionMode;           // 'B' = passenger-ticket printer
  char uf[2];
  LeU16 instanceType;          // InstanceType; first byte under the checksum
  char firmwareVersion[6];     // six ASCII digits, compared as text
  Financial grandTotal;
  LeU16 cro;
  LeU16 crz;
  LeU32 coo;
  LeU32 gnf;
  LeU32 ccf;
  LeU32 grg;
  LeU32 cfd;                   // journal print counter
  AbsoluteTimeRtc reportTimeLimit;
  AbsoluteTimeRtc lastRecordedTime;
  AbsoluteTimeRtc movementDate;   // 00:00:00 of the first movement of the day; 0 = none
  AbsoluteTimeRtc lastZTime;
  char summerTimeMark;         // 'V' in summer time, else ' ' (0 reads as ' ')

  // --- configuration (start of the area ClearParcial zeroes) ----------------
  char reportNames[30][17];
  char nonFiscalNames[28][19];  // first byte 0 = not programmed
  std::uint8_t taxRateCount;
  TaxRate taxRates[kTaxRates];
  PaymentMethod paymentMethods[20];
  char cliche[186];             // lines separated by '\n'
  LeU16 ecfNumber;
  LeU16 storeNumber;
  char currencySymbol[2];
  std::uint8_t lineSpacing;
  std::uint8_t couponSpacing;
  std::uint8_t autoZDisabled;
  std::uint8_t issDiscountBlocked;
  std::uint8_t reserved1884[59];

  // --- the day's counters ---------------------------------------------------
  LeU16 cnfCancelCount;
  LeU16 cfc;
  LeU16 con[30];               // per non-fiscal totalizer; 28 Sangria, 29 Suprimento
  LeU16 cer[30];               // per management report
  LeU16 cdc;
  LeU16 cdcPending;
  std::uint8_t reserved2071[2];

  // --- documents and the day's totals ---------------------------------------
  CupomFiscal cupom;
  ComprovanteNaoFiscal cnf;
  TotalizadoresFiscais dayTotals;
  TotalizadoresNF dayNonFiscal;
  Financial dayPayments[23];   // 0..19 per method, 20 total, 21 change, 22 reserved
  Financial docPayments[23];   // 0..19 per method, 20 paid, 21 change, 22 net total
  RelativeTimeRtc fiscalDocTime;
  AbsoluteTimeRtc documentOpenedAt;
  LeU32 barcodeCoo;
  std::uint8_t barcodeFlag;
  char pendingDescription[201];
  AbsoluteTimeRtc operationStart;

  // --- document and restriction flags ---------------------------------------
  std::uint8_t couponOpen;
  std::uint8_t closingStarted;
  std::uint8_t ccdOpen;
  std::uint8_t cnfOpen;
  std::uint8_t reportOpen;
  std::uint8_t inIntervention;
  std::uint8_t dayHasMovement;
  std::uint8_t lockedForIntervention;
  std::uint8_t reserved11046[4];
  std::uint8_t mfWriteFailed;
  std::uint8_t blockedByZ;
  std::uint8_t awaitingZ;
  std::uint8_t interventionPending;
  std::uint8_t interventionDue;

  CNFVinculado linkedPayments;
  std::uint8_t journalPrintsInIntervention;
  std::uint8_t subtotalized;
  Financial subtotalDiscount;
  Financial subtotalSurcharge;
  Financial subtotalSurchargeCancelled;
  std::uint8_t reserved14197[4];
  std::uint8_t clichePrinted;
  DadosParaReimpressaoDoVinculadoPlus linkedReprintText;
  std::uint8_t partialCutBeforeAdditional;
  std::uint8_t cnpjIeState;    // decimals of quantities and prices: 2 or 3
  LeU32 firstCooOfDay;
  LeU32 lastCoo;
  Financial gtAtFirstCoo;
  std::uint8_t skipNextCut;
  std::uint8_t leftAlignment;
  std::uint8_t viulEnabled;
  std::uint8_t subtotalFresh;
  std::uint8_t sppEnabled;
  std::uint8_t interventionHold;
  std::uint8_t fullCutEnabled;
  std::uint8_t autoCancelDisabled;
  std::uint8_t reserved16280[1975];
  DadosParaReimpressaoDoVinculado linkedReprint;
  ValidationControl validationControl;

  // --- values of the running printer, not stored -------------------------------
  // Each reaches the FiscalContext installed on the calling thread
  // (fiscal_context.h).
  static CartridgeStatus& cS();        // journal cartridge status
  static FiscalMemoryStatus& mFS();    // status of the last fiscal memory operation
  static bool& foreignCartridge();     // the cartridge belongs to another printer
  static constexpr bool executingFromPowerSave = false;
  static GerenciadorParaGravacaoNaMFDeImpressaoMFD& gPG();
  static PassArea& pass();
  static std::uint8_t& erroNaRam();
  static std::uint8_t& motivoTrocaMFD();
  static std::uint8_t& novaMFD();
  static std::uint8_t& considerOnLineStatus();
  static std::uint32_t (&perdaMemoriaTrabalho())[4];
  static std::uint32_t (&perdaMemoriaTrabalhoData())[4];

  // Starts all zero.
  FiscalState();

  // --- named entries of the payment arrays ----------------------------------
  Financial& dayPaymentsTotal() { return dayPayments[20]; }
  Financial& dayChangeTotal() { return dayPayments[21]; }
  Financial& amountPaid() { return docPayments[20]; }
  Financial& change() { return docPayments[21]; }
  Financial& couponTotal() { return docPayments[22]; }
  const Financial& dayPaymentsTotal() const { return dayPayments[20]; }
  const Financial& dayChangeTotal() const { return dayPayments[21]; }
  const Financial& amountPaid() const { return docPayments[20]; }
  const Financial& change() const { return docPayments[21]; }
  const Financial& couponTotal() const { return docPayments[22]; }

  // The mark printed after every date and time: 'V' or ' ' (a 0 byte reads
  // as ' ').
  char SummerTimeMark() const { return summerTimeMark ? summerTimeMark : ' '; }

  // --- the record as bytes ---------------------------------------------------
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(this); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
  std::span<std::uint8_t> Record() { return {Bytes(), kSize}; }
  // The state as the journal stores and times it (journal/journal_state.h).
  JournalState Journal();

  // --- initialisation and clearing --------------------------------------------
  void Init();
  void ClearParcial();
  void Clear();
  void ClearAfterRZ(AbsoluteTimeRtc t);
  void ClearAfterCnpj();
  void SetNewDefaultConfigurations();
  static void InitPerdaMTVars();
  void SetInstanceType(InstanceType type) { instanceType = type; }

  // --- checksum ----------------------------------------------------------------
  std::uint32_t MakeCRC() const;
  std::uint32_t MakeCS() const;
  bool CheckCRC() const;
  bool CheckCS() const;

  // --- consistency -------------------------------------------------------------
  // Runs after every command.  One pass over the totalizers in 128-bit
  // arithmetic: every limit and every sum at once, then the rules.
  bool CheckCmos(bool skip) const;
  // The same check rule by rule, each stopping at its first failure; the
  // reference the single pass is tested against (and, in debug builds,
  // compared with after every command).
  bool CheckCmosByRules(bool skip) const;
  bool CheckOverflowEmTotalizadores() const;

  // --- helpers shared by the handlers ------------------------------------------
  bool CheckDescontoISS(unsigned char slot) const;
  bool VersionHigherOrEqualThan(const char* v) const;
  bool DocumentoAberto() const;
  DateCheck CheckValidData(const CalendarRtc& c) const;
  void AtualizaDataDoMovimento(AbsoluteTimeRtc t);
  // Adds the time from the document's opening to the command's end to the day's
  // time issuing fiscal documents (when both are set) and stops the timing.
  void CalculaTempoEmitindoDocFiscais(const FiscalCommand& cmd);
  void CalculaTempoEmitindoDocFiscais(AbsoluteTimeRtc endTime);
  // Time since the start of the operating period, 0 when it is not set or not
  // earlier than the command's start.
  RelativeTimeRtc TempoOperacional(const FiscalCommand& cmd) const;
  RelativeTimeRtc TempoOperacional(AbsoluteTimeRtc startTime) const;
  bool MaxSTbyCFBilhete(const CupomFiscal& cupom, unsigned char slot) const;

  // --- payment method table ------------------------------------------------------
  int FPInsert(const char* name, char linkable);
  int FPCheck(const char* name) const;
  bool FPFull() const;

  // --- counters ------------------------------------------------------------------
  // Six-digit counters (COO, CCF, GNF, GRG) go from 999998 to 0 and four-digit
  // ones (CRO and the per-day counters) from 9998 to 0.
  static void IncrementCounter6(LeU32& c);
  static void IncrementCounter4(LeU16& c);

 protected:
  // "CLICHÊ linha 1\nCLICHÊ linha 2\nCLICHÊ linha 3\n" in the first 48 bytes of
  // the cliché, NUL padded.
  void WriteDefaultCliche();
};

static_assert(sizeof(FiscalState) == FiscalState::kSize);
static_assert(FiscalState::kSize == kStateRecordBytes, "the journal stores the whole state");
static_assert(alignof(FiscalState) == 1);
static_assert(std::is_standard_layout_v<FiscalState>);
static_assert(std::is_trivially_copyable_v<FiscalState>);

#define TESKMFD_AT(field, off) static_assert(offsetof(FiscalState, field) == (off), #field)
TESKMFD_AT(checksum, 0);
TESKMFD_AT(mfIndex, 4);
TESKMFD_AT(cnpj, 26);
TESKMFD_AT(ie, 46);
TESKMFD_AT(im, 66);
TESKMFD_AT(reserved86, 86);
TESKMFD_AT(serialNumber, 101);
TESKMFD_AT(brand, 121);
TESKMFD_AT(model, 136);
TESKMFD_AT(printerType, 156);
TESKMFD_AT(mfdSerialNumber, 163);
TESKMFD_AT(gtSymbols, 183);
TESKMFD_AT(emissionMode, 193);
TESKMFD_AT(uf, 194);
TESKMFD_AT(instanceType, 196);
TESKMFD_AT(firmwareVersion, 198);
TESKMFD_AT(grandTotal, 204);
TESKMFD_AT(cro, 216);
TESKMFD_AT(crz, 218);
TESKMFD_AT(coo, 220);
TESKMFD_AT(gnf, 224);
TESKMFD_AT(ccf, 228);
TESKMFD_AT(grg, 232);
TESKMFD_AT(cfd, 236);
TESKMFD_AT(reportTimeLimit, 240);
TESKMFD_AT(lastRecordedTime, 244);
TESKMFD_AT(movementDate, 248);
TESKMFD_AT(lastZTime, 252);
TESKMFD_AT(summerTimeMark, 256);
TESKMFD_AT(reportNames, 257);
TESKMFD_AT(nonFiscalNames, 767);
TESKMFD_AT(taxRateCount, 1299);
TESKMFD_AT(taxRates, 1300);
TESKMFD_AT(paymentMethods, 1348);
TESKMFD_AT(cliche, 1688);
TESKMFD_AT(ecfNumber, 1874);
TESKMFD_AT(storeNumber, 1876);
TESKMFD_AT(currencySymbol, 1878);
TESKMFD_AT(lineSpacing, 1880);
TESKMFD_AT(couponSpacing, 1881);
TESKMFD_AT(autoZDisabled, 1882);
TESKMFD_AT(issDiscountBlocked, 1883);
TESKMFD_AT(reserved1884, 1884);
TESKMFD_AT(cnfCancelCount, 1943);
TESKMFD_AT(cfc, 1945);
TESKMFD_AT(con, 1947);
TESKMFD_AT(cer, 2007);
TESKMFD_AT(cdc, 2067);
TESKMFD_AT(cdcPending, 2069);
TESKMFD_AT(reserved2071, 2071);
TESKMFD_AT(cupom, 2073);
TESKMFD_AT(cnf, 9034);
TESKMFD_AT(dayTotals, 9512);
TESKMFD_AT(dayNonFiscal, 9860);
TESKMFD_AT(dayPayments, 10268);
TESKMFD_AT(docPayments, 10544);
TESKMFD_AT(fiscalDocTime, 10820);
TESKMFD_AT(documentOpenedAt, 10824);
TESKMFD_AT(barcodeCoo, 10828);
TESKMFD_AT(barcodeFlag, 10832);
TESKMFD_AT(pendingDescription, 10833);
TESKMFD_AT(operationStart, 11034);
TESKMFD_AT(couponOpen, 11038);
TESKMFD_AT(closingStarted, 11039);
TESKMFD_AT(ccdOpen, 11040);
TESKMFD_AT(cnfOpen, 11041);
TESKMFD_AT(reportOpen, 11042);
TESKMFD_AT(inIntervention, 11043);
TESKMFD_AT(dayHasMovement, 11044);
TESKMFD_AT(lockedForIntervention, 11045);
TESKMFD_AT(reserved11046, 11046);
TESKMFD_AT(mfWriteFailed, 11050);
TESKMFD_AT(blockedByZ, 11051);
TESKMFD_AT(awaitingZ, 11052);
TESKMFD_AT(interventionPending, 11053);
TESKMFD_AT(interventionDue, 11054);
TESKMFD_AT(linkedPayments, 11055);
TESKMFD_AT(journalPrintsInIntervention, 14159);
TESKMFD_AT(subtotalized, 14160);
TESKMFD_AT(subtotalDiscount, 14161);
TESKMFD_AT(subtotalSurcharge, 14173);
TESKMFD_AT(subtotalSurchargeCancelled, 14185);
TESKMFD_AT(reserved14197, 14197);
TESKMFD_AT(clichePrinted, 14201);
TESKMFD_AT(linkedReprintText, 14202);
TESKMFD_AT(partialCutBeforeAdditional, 16250);
TESKMFD_AT(cnpjIeState, 16251);
TESKMFD_AT(firstCooOfDay, 16252);
TESKMFD_AT(lastCoo, 16256);
TESKMFD_AT(gtAtFirstCoo, 16260);
TESKMFD_AT(skipNextCut, 16272);
TESKMFD_AT(leftAlignment, 16273);
TESKMFD_AT(viulEnabled, 16274);
TESKMFD_AT(subtotalFresh, 16275);
TESKMFD_AT(sppEnabled, 16276);
TESKMFD_AT(interventionHold, 16277);
TESKMFD_AT(fullCutEnabled, 16278);
TESKMFD_AT(autoCancelDisabled, 16279);
TESKMFD_AT(reserved16280, 16280);
TESKMFD_AT(linkedReprint, 18255);
TESKMFD_AT(validationControl, 19466);
#undef TESKMFD_AT

}  // namespace teskmfd
