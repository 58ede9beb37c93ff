// Fields of a logged command record.
//
// A record is a sequence of bit fields (least significant bit first, see
// bit_mem.h).  Most fields are prefix codes: a selector says how many value
// bits follow, and the writer always takes the smallest form that holds the
// value.
//
//   record kind      3 bits (LOGGER_TOKEN)
//   second token     4 bits after kind 5 (CMD_LZW_TOKEN)
//   command size     sel 2 bits: 0 -> size 2, no bits; 1 -> 6 bits;
//                    2 -> 8 bits; 3 -> 10 bits
//   size             sel 2 bits: 0 -> 2 bits; 1 -> 6; 2 -> 8; 3 -> 16
//   time difference  sel 2 bits: 0 -> 6 bits; 1 -> 11; 2 -> 16; 3 -> 32
//                    (seconds after lastRecordedTime; the second time of a
//                    section-opening record always takes the 32-bit form)
//   money            k in 3 bits, then 12 * (k + 1) bits of the value in
//                    thousandths (raw / 10); read back cut to hundredths
//   quantity         sel 2 bits: 0 -> 10 bits; 1 -> 14; 2 -> 17; 3 -> 24,
//                    the low 32 raw bits / 10 (thousandths)
//   product code     sel 2 bits: 0 -> 13 packed digits; 1 -> 8 packed
//                    digits; 2 -> length code 10 * (n / 3) + 4 * (n % 3) in
//                    8 bits, then n packed digits; 3 -> bytes up to and
//                    including the NUL
//   packed digits    each group of three as 10 bits, then one digit left as
//                    4 bits or two as 8 bits
//   description      size n, then n bytes of the section's adaptive Huffman
//                    code of the text (n at most 606)
//   tax slot, price  one byte: slot in bits 0-4, count c in bits 5-7; then c
//                    price bytes
#pragma once

#include <cstdint>

namespace teskmfd {

// Record kind, the first field of every record.
enum LOGGER_TOKEN : std::uint8_t {
  LT_REG_ITEM = 0,                           // item registration (176)
  LT_GEN_SEM_DATA = 1,                       // command bytes, no time
  LT_GEN_COM_DATA_DE_INICIO = 2,             // command bytes, start time
  LT_GEN_COM_DATA_DE_TERMINO = 3,            // command bytes, end time
  LT_GEN_COM_DATA_DE_INICIO_E_TERMINO = 4,   // command bytes, both times
  LT_GEN_COM_LZW = 5,                        // a command with text; second token follows
  LT_INICIA_FECHAMENTO_CF = 6,               // coupon totalization (177)
};

// Second token of a record of kind 5.
enum CMD_LZW_TOKEN : std::uint8_t {
  LZW_REL_GER = 0,             // 20, management report line
  LZW_USA_CNFV = 2,            // 67, linked credit/debit receipt line
  LZW_EMPTY_RECORD = 3,        // never written; decodes as an empty record
  LZW_EFETUA_FP = 4,           // 178, payment
  LZW_FECHA_CF = 5,            // 34, coupon closing with message text
  LZW_FECHA_CF_SEM_TEXTO = 6,  // 34, coupon closing without text
};

inline constexpr unsigned kRecordKindBits = 3;
inline constexpr unsigned kSecondTokenBits = 4;
inline constexpr unsigned kItemIndexBits = 14;
inline constexpr unsigned kPaymentFieldBits = 5;

// The buffer every record is built in, and the longest single-command item.
inline constexpr unsigned kRecordBufferBytes = 1047;

// Longest description code a reader accepts.
inline constexpr unsigned kMaxDescriptionCode = 606;
// Characters a product code may have before its NUL.
inline constexpr unsigned kMaxCodeChars = 49;

// Internal commands the journal decodes into.
inline constexpr std::uint8_t kCodeRegItem = 176;
inline constexpr std::uint8_t kCodeIniciaFechamento = 177;
inline constexpr std::uint8_t kCodeEfetuaFP = 178;
inline constexpr std::uint8_t kCodeDataEHora = 191;
inline constexpr std::uint16_t kLengthRegItem = 303;
inline constexpr std::uint16_t kLengthIniciaFechamento = 50;
inline constexpr std::uint16_t kLengthEfetuaFP = 96;

// Protocol commands with records of their own.
inline constexpr std::uint8_t kCodeRelatorioGerencial = 20;
inline constexpr std::uint8_t kCodeFechaCupom = 34;
inline constexpr std::uint8_t kCodeUsaCNFVinculado = 67;

// Parameter offsets of the item registration command (176).
namespace reg_item {
inline constexpr unsigned kCode = 2;          // product code, NUL-terminated (49 bytes)
inline constexpr unsigned kDescription = 51;  // description, NUL-terminated (201 bytes)
inline constexpr unsigned kTaxSlot = 252;
inline constexpr unsigned kUnitPrice = 253;
inline constexpr unsigned kQuantity = 265;
inline constexpr unsigned kUnit = 277;        // two characters, both 0 when none
inline constexpr unsigned kSurcharge = 279;
inline constexpr unsigned kDiscount = 291;
}  // namespace reg_item

// Parameter offsets of the totalization command (177): four amounts.
namespace fechamento {
inline constexpr unsigned kSurcharge = 2;
inline constexpr unsigned kDiscount = 14;
inline constexpr unsigned kSurchargePercent = 26;
inline constexpr unsigned kDiscountPercent = 38;
}  // namespace fechamento

// Parameter offsets of the payment command (178).
namespace efetua_fp {
inline constexpr unsigned kMethod = 2;       // 0-based payment method (5 bits)
inline constexpr unsigned kAmount = 3;
inline constexpr unsigned kInstalments = 15; // 5 bits
inline constexpr unsigned kText = 16;        // additional text, NUL-terminated
}  // namespace efetua_fp

}  // namespace teskmfd
