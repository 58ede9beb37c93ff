// Where the document handlers leave values for their Print stage: places in
// the scratch area (FiscalState::pass()) and in the linked receipt's record
// that a Fiscal handler writes and its Print handler reads.
//
// They are named here, beside the handlers that write them, so that what
// watches a replay (the document index) reads the values the printed
// document shows from the same places.  Each place holds its value from the
// command's Fiscal stage until the next command changes the scratch area.
#pragma once

namespace teskmfd {

// ---- closing of a coupon or non-fiscal receipt (34) --------------------------
// 0 the payments of the document, 1 whether the closing found it underpaid,
// 2..13 the amount the closing paid with method 0 (Financial).
inline constexpr unsigned kPassPayments = 0;
inline constexpr unsigned kPassUnderpaid = 1;
inline constexpr unsigned kPassCompleted = 2;

// ---- cancellation of a coupon (14) ----------------------------------------------
// 0 whether the coupon was open, 1..12 its net total, 13..24 its ICMS
// discounts, 25..36 its ISS discounts.
inline constexpr unsigned kPassCouponWasOpen = 0;
inline constexpr unsigned kPassCouponNet = 1;
inline constexpr unsigned kPassCouponDiscountIcms = 13;
inline constexpr unsigned kPassCouponDiscountIss = 25;

// ---- cancellation of a non-fiscal receipt (81) ----------------------------------
// 0 whether the receipt was open, 1..12 its total, 13..24 its discount
// totalizer, 25..360 its 28 totals, 361..372 its withdrawal, 373..384 its
// supply.
inline constexpr unsigned kPassReceiptWasOpen = 0;
inline constexpr unsigned kPassReceiptTotal = 1;
inline constexpr unsigned kPassReceiptDiscount = 13;
inline constexpr unsigned kPassReceiptTotals = 25;
inline constexpr unsigned kPassReceiptWithdrawal = 361;
inline constexpr unsigned kPassReceiptSupply = 373;

// ---- one-shot non-fiscal receipt (25) -------------------------------------------
// The script of the receipt, from byte 32: 32 the number of payments, 33 the
// totalizer (0..29), 34..47 the amount's 14 digits, then per payment one byte
// of method (0xFF: none of that name) and 12 of amount (Financial).  The
// script's own handlers use bytes 0..13; the bytes up to 563 are cleared.
inline constexpr unsigned kScriptPayments = 32;
inline constexpr unsigned kScriptTotalizer = 33;
inline constexpr unsigned kScriptAmount = 34;
inline constexpr unsigned kScriptFirstPayment = 48;
inline constexpr unsigned kScriptPaymentSize = 13;
inline constexpr unsigned kScriptCleared = 564;

// ---- linked receipt record (179), kept whole in linkedReprint ---------------------
// 2..32 the payment (FpUsed: 2 instalments still due, 3 method, 4..7 COO of
// the paid document, 8..19 amount, 20..31 document total, 32 instalments),
// 33..34 the index of its linkedPayments entry, 35..63 buyer's CNPJ/CPF,
// 64..93 name, 94..173 address, 174 reversal flag.
inline constexpr unsigned kCcdLength = 175;
inline constexpr unsigned kCcdPayment = 2, kCcdUses = 2, kCcdMethod = 3, kCcdCoo = 4,
                          kCcdAmount = 8, kCcdInstalments = 32, kCcdIndex = 33;
inline constexpr unsigned kCcdBuyerId = 35, kCcdBuyerName = 64, kCcdBuyerAddress = 94,
                          kCcdReversal = 174;

}  // namespace teskmfd
