// Fiscal memory cells: the areas of the 524288-byte image, the cell records
// and the compression of the main cells.
//
// Areas (byte offsets in the image):
//   initial            0       3 x 241  kind 64, printer identification (three copies)
//   journal serials    723    26 x  50  kind 80, SNumeroSerieMFD
//   main               2048 2047 x 241  kinds 48 (Z reduction), 3 (intervention),
//                                       12 (CNPJ/IE), compressed
//   journal status     495616 10 x  16  kind 128, SCelulaStatusMFD
//   journal readings   500224 1000 x 23 kind 96, SLeituraMFD
//   firmware versions  523264 44 x  23  kind 112, SVersaoFirmware
//
// Every cell starts with SCellHeader: u16 CRC-16 of the rest of the cell, u16
// CRZ, kind, u32 time.  A cell reads 6 when every byte is 0 (unwritten), 2 when
// the CRC matches, 5 when it does not (or the index is out of range).
//
// Main and initial cells are stored compressed (SCelulaMFCompactada, 241
// bytes) and used unpacked (SCelulaMFOriginal, 637 bytes), whose regions are
// laid out per kind:
//   9        CRC matched (1) or not (0), set by unpacking
//   10-98    kind 64: printer identification (89 bytes)
//   99-543   kind 48: Z reduction (SCelulaReducaoZ)
//   544-547  kind 3: intervention
//   548-636  kind 12: CNPJ/IE
// Kinds 64 and 12 store their 89 bytes at 9-97 of the compressed cell, kind 3
// its 4 bytes at 9-12.  Kind 48 stores from byte 9 a bit stream, least
// significant bit first: summer time (1 bit, 'V' = 1), COO (20), CRO (14), the
// 22 partials, the 6 adjustments (44 bits each), the non-fiscal total (47) and
// the grand total (60), all amounts in cents (value / 100, cut), then 16 times
// rate (14) and isIss (1): 1614 bits in 202 bytes; then the 30 further bytes.
// Unpacking multiplies the amounts by 100 again, so the third and fourth
// decimals are lost.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/le_int.h"
#include "common/money.h"
#include "common/rtc_time.h"

namespace teskmfd {

// Cell kinds.
enum : std::uint8_t {
  kCelIntervencao = 3,
  kCelCNPJ_IE = 12,
  kCelReducaoZ = 48,
  kCelInicial = 64,
  kCelNSMFD = 80,
  kCelLeituraMFD = 96,
  kCelVersao = 112,
  kCelStatusMFD = 128,
};

// Results of reading a cell, and of writing one.
enum : int {
  kMfCellValid = 2,
  kMfCellDamaged = 5,
  kMfCellEmpty = 6,
  kMfWritten = 2,
  kMfWrittenNowFull = 3,
  kMfWriteFailed = 4,
};

struct MfArea {
  std::uint32_t offset;
  std::uint16_t cells;
  std::uint16_t cellSize;
  constexpr std::uint32_t CellOffset(std::uint32_t i) const { return offset + i * cellSize; }
  constexpr std::uint32_t End() const { return offset + std::uint32_t{cells} * cellSize; }
};

inline constexpr MfArea kAreaInicial{0, 3, 241};
inline constexpr MfArea kAreaNSMFD{723, 26, 50};
inline constexpr MfArea kAreaMain{2048, 2047, 241};
inline constexpr MfArea kAreaStatusMFD{0x79000, 10, 16};
inline constexpr MfArea kAreaLeituraMFD{500224, 1000, 23};
inline constexpr MfArea kAreaVersao{0x7FC00, 44, 23};

static_assert(kAreaInicial.End() <= kAreaNSMFD.offset);
static_assert(kAreaNSMFD.End() <= kAreaMain.offset);
static_assert(kAreaMain.End() <= kAreaStatusMFD.offset);
static_assert(kAreaStatusMFD.End() <= kAreaLeituraMFD.offset);
static_assert(kAreaLeituraMFD.End() <= kAreaVersao.offset);
static_assert(kAreaVersao.End() <= 0x80000);

struct SCellHeader {
  LeU16 crc;   // CRC-16 of the cell's bytes after this field
  LeU16 crz;   // CRZ when the cell was written
  std::uint8_t kind;
  AbsoluteTimeRtc time;  // when the cell was written
};
static_assert(sizeof(SCellHeader) == 9 && alignof(SCellHeader) == 1);
static_assert(offsetof(SCellHeader, crz) == 2 && offsetof(SCellHeader, kind) == 4 &&
              offsetof(SCellHeader, time) == 5);

struct SNumeroSerieMFD {
  SCellHeader header;
  std::uint8_t summerTime;
  char serialNumber[20];  // journal cartridge serial number
  std::uint8_t reserved[20];
};
static_assert(sizeof(SNumeroSerieMFD) == 50 && alignof(SNumeroSerieMFD) == 1);
static_assert(offsetof(SNumeroSerieMFD, serialNumber) == 10);

struct SLeituraMFD {
  SCellHeader header;
  std::uint8_t summerTime;
  LeU32 firstCoo;
  LeU32 lastCoo;
  LeU16 cnpjCell;  // index of the CNPJ/IE cell in force plus 1
  LeU16 cfd;       // journal print counter after the print
  std::uint8_t reserved;
};
static_assert(sizeof(SLeituraMFD) == 23 && alignof(SLeituraMFD) == 1);
static_assert(offsetof(SLeituraMFD, firstCoo) == 10 && offsetof(SLeituraMFD, lastCoo) == 14 &&
              offsetof(SLeituraMFD, cnpjCell) == 18 && offsetof(SLeituraMFD, cfd) == 20);

struct SVersaoFirmware {
  SCellHeader header;
  std::uint8_t summerTime;
  std::uint8_t version[3];  // the three two-digit parts, as numbers
  std::uint8_t zero[10];
};
static_assert(sizeof(SVersaoFirmware) == 23 && alignof(SVersaoFirmware) == 1);
static_assert(offsetof(SVersaoFirmware, version) == 10);

struct SCelulaStatusMFD {
  SCellHeader header;
  std::uint8_t summerTime;
  std::uint8_t status;  // status character
  std::uint8_t zero[5];
};
static_assert(sizeof(SCelulaStatusMFD) == 16 && alignof(SCelulaStatusMFD) == 1);
static_assert(offsetof(SCelulaStatusMFD, status) == 10);

// Printer identification, 89 bytes.
struct SPrinterInfo {
  char serialNumber[20];
  char brand[15];
  char model[20];
  char printerType[7];
  std::uint8_t reserved[2];
  char ident[15];          // the field kept in bytes 86-100 of the fiscal state
  std::uint8_t stamp[10];  // stamp of the programming
};
static_assert(sizeof(SPrinterInfo) == 89 && alignof(SPrinterInfo) == 1);
static_assert(offsetof(SPrinterInfo, brand) == 20 && offsetof(SPrinterInfo, model) == 35 &&
              offsetof(SPrinterInfo, printerType) == 55 && offsetof(SPrinterInfo, ident) == 64 &&
              offsetof(SPrinterInfo, stamp) == 79);

// The reduction part of an unpacked kind-48 cell, from its summer-time mark on.
struct SCelulaReducaoZ {
  std::uint8_t summerTime;  // 'V' or ' '
  LeU32 coo;
  LeU16 cro;
  Financial partials[22];    // the day's partial per tax slot
  Financial adjustments[6];  // ICMS/ISS discounts, ICMS/ISS surcharges, ICMS/ISS cancellations
  Financial nonFiscal;       // the day's non-fiscal total
  Financial grandTotal;
  LeU16 taxRates[16];        // hundredths of a percent
  std::uint8_t isIss[16];
  std::uint8_t extra[30];
};
static_assert(sizeof(SCelulaReducaoZ) == 445 && alignof(SCelulaReducaoZ) == 1);
static_assert(offsetof(SCelulaReducaoZ, coo) == 1 && offsetof(SCelulaReducaoZ, cro) == 5 &&
              offsetof(SCelulaReducaoZ, partials) == 7 &&
              offsetof(SCelulaReducaoZ, adjustments) == 271 &&
              offsetof(SCelulaReducaoZ, nonFiscal) == 343 &&
              offsetof(SCelulaReducaoZ, grandTotal) == 355 &&
              offsetof(SCelulaReducaoZ, taxRates) == 367 && offsetof(SCelulaReducaoZ, isIss) == 399 &&
              offsetof(SCelulaReducaoZ, extra) == 415);

// Order of SCelulaReducaoZ::adjustments.
enum : int {
  kAdjDiscountIcms = 0,
  kAdjDiscountIss = 1,
  kAdjSurchargeIcms = 2,
  kAdjSurchargeIss = 3,
  kAdjCancelIcms = 4,
  kAdjCancelIss = 5,
};

struct SCelulaIntervencao {
  std::uint8_t summerTime;
  LeU16 cro;
  std::uint8_t memoryLost;  // the working memory was lost
};
static_assert(sizeof(SCelulaIntervencao) == 4 && alignof(SCelulaIntervencao) == 1);

struct SCelulaCNPJ_IE {
  std::uint8_t summerTime;
  LeU16 cro;
  char cnpj[20];
  char ie[20];
  char im[20];
  char gtSymbols[10];
  std::uint8_t emissionMode;
  char uf[2];
  std::uint8_t reserved[10];
  char currencySymbol[2];
  std::uint8_t state;  // programming state: decimals of quantities, 2 or 3
};
static_assert(sizeof(SCelulaCNPJ_IE) == 89 && alignof(SCelulaCNPJ_IE) == 1);
static_assert(offsetof(SCelulaCNPJ_IE, cnpj) == 3 && offsetof(SCelulaCNPJ_IE, ie) == 23 &&
              offsetof(SCelulaCNPJ_IE, im) == 43 && offsetof(SCelulaCNPJ_IE, gtSymbols) == 63 &&
              offsetof(SCelulaCNPJ_IE, emissionMode) == 73 && offsetof(SCelulaCNPJ_IE, uf) == 74 &&
              offsetof(SCelulaCNPJ_IE, currencySymbol) == 86 &&
              offsetof(SCelulaCNPJ_IE, state) == 88);

struct SCelulaMFOriginal {
  SCellHeader header;
  std::uint8_t crcOk;
  SPrinterInfo printerInfo;          // kind 64
  SCelulaReducaoZ reducao;           // kind 48
  SCelulaIntervencao intervencao;    // kind 3
  SCelulaCNPJ_IE cnpjIe;             // kind 12
};
static_assert(sizeof(SCelulaMFOriginal) == 637 && alignof(SCelulaMFOriginal) == 1);
static_assert(offsetof(SCelulaMFOriginal, crcOk) == 9 &&
              offsetof(SCelulaMFOriginal, printerInfo) == 10 &&
              offsetof(SCelulaMFOriginal, reducao) == 99 &&
              offsetof(SCelulaMFOriginal, intervencao) == 544 &&
              offsetof(SCelulaMFOriginal, cnpjIe) == 548);

struct SCelulaMFCompactada {
  SCellHeader header;
  std::uint8_t data[232];
};
static_assert(sizeof(SCelulaMFCompactada) == 241 && alignof(SCelulaMFCompactada) == 1);

// Bits of the kind-48 stream and the bytes it takes.
inline constexpr unsigned kReducaoZBits = 1 + 20 + 14 + 22 * 44 + 6 * 44 + 47 + 60 + 16 * 15;
inline constexpr unsigned kReducaoZStreamBytes = (kReducaoZBits + 7) / 8;
static_assert(kReducaoZBits == 1614 && kReducaoZStreamBytes == 202);
static_assert(kReducaoZStreamBytes + sizeof(SCelulaReducaoZ::extra) == sizeof(SCelulaMFCompactada::data));

// The fiscal memory index, 11 u16 words; also bytes 4-25 of the fiscal state.
struct MfData {
  LeU16 lastNSMFD;        // 0: last valid journal serial cell
  LeU16 lastReducao;      // 1: last Z reduction cell
  LeU16 lastIntervencao;  // 2: last intervention cell
  LeU16 lastCNPJ_IE;      // 3: last CNPJ/IE cell
  LeU16 lastLeituraMFD;   // 4: last valid journal reading cell
  LeU16 lastVersao;       // 5: last valid firmware version cell
  LeU16 usedNSMFD;        // 6: journal serial cells used (26 = full)
  LeU16 usedMain;         // 7: main cells used (2047 = full)
  LeU16 usedLeituraMFD;   // 8: journal reading cells used (1000 = full)
  LeU16 usedVersao;       // 9: firmware version cells used (44 = full)
  LeU16 cnpjCount;        // 10: CNPJ/IE cells written
};
static_assert(sizeof(MfData) == 22 && alignof(MfData) == 1);
static_assert(offsetof(MfData, usedMain) == 14 && offsetof(MfData, cnpjCount) == 20);

// Bytes 4-195 of the fiscal state: the index and the identity that the fiscal
// memory provides.
struct MfStateBlock {
  MfData mfIndex;
  char cnpj[20];
  char ie[20];
  char im[20];
  char ident[15];
  char serialNumber[20];
  char brand[15];
  char model[20];
  char printerType[7];
  char mfdSerialNumber[20];
  char gtSymbols[10];
  std::uint8_t emissionMode;
  char uf[2];
};
static_assert(sizeof(MfStateBlock) == 192 && alignof(MfStateBlock) == 1);
static_assert(offsetof(MfStateBlock, cnpj) == 22 && offsetof(MfStateBlock, ident) == 82 &&
              offsetof(MfStateBlock, serialNumber) == 97 &&
              offsetof(MfStateBlock, mfdSerialNumber) == 159 &&
              offsetof(MfStateBlock, gtSymbols) == 179 && offsetof(MfStateBlock, uf) == 190);

// CRC-16 of a cell's bytes after its CRC field.
std::uint16_t CellCrc(const void* cell, std::size_t size);
// Stores that CRC in the cell's header.
void SealCell(void* cell, std::size_t size);
// 6 when every byte is 0, 2 when the CRC matches, else 5.
int CheckCell(const void* cell, std::size_t size);

// Compresses a main or initial cell (kinds 64, 3, 12, 48) and seals it.
// False, and a zeroed output, for any other kind.
bool PackMF(SCelulaMFCompactada& compressed, const SCelulaMFOriginal& cell);
// Expands a compressed cell and records in crcOk whether its CRC matched.
// False for any other kind (the output then holds the header only).
bool UnpackMF(SCelulaMFOriginal& cell, const SCelulaMFCompactada& compressed);

}  // namespace teskmfd
