// Protocol statuses: what a Check handler, and so the command layer, answers
// the host for a command.
//
// Accepted and AcceptedWithDateWarning let the command run (the dispatch
// then calls its Fiscal handler); every other value refuses it, and the
// command changes nothing.  The values are the printer's protocol codes, so
// each is written out; a value missing from the list is one that no handler
// returns.  The dispatch stores the status of every command in
// FiscalCommand::checkResult.
#pragma once

#include "common/status_list.h"

namespace teskmfd {

#define TESKMFD_PROTOCOL_STATUSES(X)                                                               \
  X(Accepted, 0)                          /* carried out: the Fiscal handler runs */               \
  X(NonexistentCommand, 1)                /* no such command here, whatever its parameters */      \
  /* the command's length is none of its forms; also a code-62 sub-code outside '0'..'_' and */    \
  /* a short linked receipt with no document to link */                                            \
  X(WrongLength, 3)                                                                                \
  X(InvalidParameter, 4)                  /* a parameter outside its values (letter, kind) */      \
  X(TaxRateTableFull, 5)                  /* sixteen tax rates are programmed */                   \
  X(NonFiscalNameInUse, 6)                /* another non-fiscal totalizer has that name */         \
  X(CouponOpen, 7)                        /* not allowed while a fiscal coupon is open */          \
  X(CouponNotOpen, 8)                     /* needs an open coupon; at closing, any document */     \
                                                                                                   \
  /* Paper conditions of the printer mechanism, which no handler here returns; a fiscal memory */  \
  /* reading sent to the serial port ignores them. */                                              \
  X(PaperCondition10, 10)                                                                          \
  X(PaperCondition11, 11)                                                                          \
  X(PaperCondition12, 12)                                                                          \
  X(PaperCondition13, 13)                                                                          \
                                                                                                   \
  X(InvalidTaxCode, 14)                   /* invalid tax code, or its rate not programmed */       \
  X(ItemTextTooLong, 15)                  /* code over 48 or description over 200 bytes */         \
  X(AdjustmentNotBelowTotal, 16)          /* subtotal adjustment not below the net total */        \
  X(NoItems, 17)                          /* the coupon has no items */                            \
  X(AlreadyProgrammed, 18)                /* the value is programmed already */                    \
  X(PaymentTableFull, 19)                 /* no free payment method */                             \
  X(PaymentMethodNotProgrammed, 20)                                                                \
  X(PaymentMethodOutOfRange, 21)          /* a payment method number of 20 or more */              \
  X(AlreadyPaid, 22)                      /* the payments reached the coupon's total */            \
  X(ClosingNotStarted, 23)                /* payment or closing before the totalization */         \
  X(NotLastDocument, 26)                  /* the document to cancel is not the last one */         \
  X(ZeroDocumentTotal, 27)                /* cancelling a document of zero value */                \
  X(NoMatchingPayment, 28)                /* no payment of the last document matches */            \
  X(PaymentMethodNotLinkable, 29)                                                                  \
  X(ReprintNotPossible, 32)                                                                        \
  X(NonFiscalReceiptOpen, 33)             /* not allowed while a non-fiscal receipt is open */     \
  X(TotalizerNotProgrammed, 34)           /* the non-fiscal totalizer is not programmed */         \
  X(NoOperations, 35)                     /* the non-fiscal receipt has no operations */           \
  X(PaymentsDoNotAddUp, 38)               /* the payments differ from the receipt's amount */      \
  X(ReportNameInUse, 40)                  /* another management report has that name */            \
  X(ReportNameNotProgrammed, 41)                                                                   \
                                                                                                   \
  /* The journal cartridge (CartridgeStatus) and the fiscal memory (FiscalMemoryStatus). */        \
  X(CartridgeNotInitialised, 43)          /* cartridge status NoCartridgeInfo */                   \
  X(NoCartridge, 44)                      /* cartridge NoDevice, or a status out of range */       \
  X(NoCartridgeSerial, 45)                /* cartridge NoSerialNumber, or serial unreadable */     \
  X(CartridgeAlreadyInitialised, 46)      /* the fiscal memory records a cartridge already */      \
  X(CartridgeNearlyFull, 47)              /* cartridge status UsableNearlyFull */                  \
  X(FiscalMemoryUninitialised, 49)        /* memory Uninitialised, or no identification */         \
  X(NoCartridgeInFiscalMemory, 50)        /* fiscal memory status NoCartridgeSerial */             \
  X(FiscalMemoryFull, 51)                 /* fiscal memory status Full */                          \
                                                                                                   \
  X(InvalidStartDate, 52)                 /* the first date of a range is no calendar date */      \
  X(InvalidEndDate, 53)                   /* the second date of a range is no calendar date */     \
  X(InvalidClockDate, 57)                 /* the command's start time is no valid date */          \
  /* accepted: the start time is earlier than the last recorded one */                             \
  X(AcceptedWithDateWarning, 58)                                                                   \
  X(NeedsIntervention, 59)                /* allowed only in technical intervention */             \
  X(InIntervention, 60)                   /* not allowed in technical intervention */              \
  /* not allowed while the printer is locked for intervention */                                   \
  X(LockedForIntervention, 61)                                                                     \
  /* documents are blocked after a Z reduction taken inside its day */                             \
  X(BlockedByZ, 63)                                                                                \
  /* fiscal memory status NoUser: no CNPJ/IE programmed yet */                                     \
  X(NoUserProgrammed, 65)                                                                          \
  X(AwaitingZ, 66)                        /* a Z reduction is due */                               \
  X(ZeroEcfOrStoreNumber, 67)                                                                      \
  X(NoAdditionalCoupon, 68)               /* another document followed the coupon */               \
  /* a discount not below the ICMS part while ISS discounts are blocked */                         \
  X(DiscountOverIcmsPart, 69)                                                                      \
  X(ZeroOperationAmount, 70)              /* a non-fiscal operation of zero amount */              \
  /* a non-fiscal surcharge or discount not below the receipt's total */                           \
  X(ReceiptAdjustmentNotBelowTotal, 71)                                                            \
  /* the fiscal memory has no room for another cartridge serial number */                          \
  X(CartridgeSerialCellsFull, 72)                                                                  \
  /* writing the cartridge serial number into the fiscal memory failed */                          \
  X(CartridgeSerialWriteFailed, 73)                                                                \
  X(CartridgeInfoWriteFailed, 74)         /* writing the cartridge information failed */           \
  /* a date and time not later than the last recorded one */                                       \
  X(DateNotAfterLast, 75)                                                                          \
  /* the fiscal memory has no room for another journal print */                                    \
  X(JournalReadingCellsFull, 76)                                                                   \
  /* "Dinheiro" is payment method 1 and cannot be named */                                         \
  X(CashMethodReserved, 78)                                                                        \
  /* five customised bar codes in this document already */                                         \
  X(TooManyBarcodes, 79)                                                                           \
  X(SecondCopyNotPossible, 80)                                                                     \
  /* a later instalment before the receipt of the previous one */                                  \
  X(InstalmentOutOfOrder, 81)                                                                      \
  X(LinkedReceiptOpen, 82)                                                                         \
  X(InvalidControlSequence, 83)           /* an invalid control sequence in a text */              \
  X(UnterminatedControlSequence, 84)      /* a text ends inside a control sequence */              \
  X(ZeroItemValue, 85)                                                                             \
  X(ZeroReversalAmount, 86)                                                                        \
  /* a partial payment in a receipt holding a withdrawal */                                        \
  X(PartialPaymentWithWithdrawal, 87)                                                              \
  X(ZInIntervention, 88)                  /* a Z reduction in technical intervention */            \
  X(ZeroPayment, 90)                                                                               \
  /* an item surcharge or discount not below the item's value */                                   \
  X(ItemAdjustmentNotBelowItem, 91)                                                                \
  X(PassengerTicketPrinter, 94)           /* a fiscal coupon on a passenger-ticket printer */      \
  X(NotPassengerTicketPrinter, 95)                                                                 \
  X(NonFiscalReceiptNotOpen, 96)          /* needs an open non-fiscal receipt */                   \
  /* a control character, or a byte outside the allowed ones, in a text */                         \
  X(InvalidCharacter, 97)                                                                          \
  /* a non-digit where digits are required, or a count out of range */                             \
  X(NotDigits, 98)                                                                                 \
  X(TransportKindOutOfRange, 99)                                                                   \
  X(InvalidDateTime, 100)                 /* a date and time that is no calendar time */           \
  X(NoLinkedReceiptOrReportOpen, 101)                                                              \
  X(TotalizerOutOfRange, 102)             /* a non-fiscal totalizer number out of range */         \
  /* the selector letter of a non-fiscal receipt's adjustment */                                   \
  X(InvalidReceiptAdjustment, 103)                                                                 \
  /* a surcharge or discount on a withdrawal or supply receipt */                                  \
  X(AdjustmentOnWithdrawalReceipt, 104)                                                            \
  X(ReportOutOfRange, 105)                /* a management report number out of range */            \
  X(SourceMethodNotProgrammed, 106)       /* the payment method to reverse is not programmed */    \
  /* the payment method to receive the amount is not programmed */                                 \
  X(TargetMethodNotProgrammed, 107)                                                                \
  X(BlankName, 111)                                                                                \
  /* a selector letter, or an adjustment of zero, of a surcharge or discount */                    \
  X(InvalidAdjustment, 113)                                                                        \
  X(ItemOutOfReach, 114)                  /* the item was not sold, or lies too far back */        \
  X(ItemCancelledOrAbsent, 115)                                                                    \
  X(ItemWithoutCode, 116)                 /* an ICMS item without a product code */                \
  X(DescriptionWithoutLetters, 117)                                                                \
  X(SurchargeNotBelowItem, 118)                                                                    \
  X(DiscountNotBelowItem, 119)                                                                     \
  /* a discount on an ISS item while such discounts are blocked */                                 \
  X(IssDiscountBlocked, 120)                                                                       \
  X(ItemHasSurcharge, 121)                                                                         \
  X(ItemHasDiscount, 122)                                                                          \
  X(FiscalMemoryWriteFailed, 123)         /* the last fiscal memory write failed */                \
  X(ForeignCartridge, 140)                /* the cartridge belongs to another printer */           \
  /* changing a programmed name outside technical intervention */                                  \
  X(ChangeOutsideIntervention, 142)                                                                \
  X(CartridgeInfoMismatch, 146)           /* the cartridge information is another printer's */     \
  X(AmountTooLarge, 148)                  /* an amount over 99 999 999 999,99 */                   \
  X(ClicheLine1Blank, 149)                                                                         \
  X(ClicheLine2Blank, 150)                                                                         \
  X(ClicheLine3Blank, 151)                                                                         \
  X(ReversalNotPossible, 152)                                                                      \
  X(IdentificationUnchanged, 153)         /* the identification is programmed already */           \
  X(NoPaymentToReverse, 154)                                                                       \
  X(DuplicatePaymentMethod, 155)          /* the same payment method named twice */                \
  /* the fiscal memory cannot hold the reductions left */                                          \
  X(NoRoomForIntervention, 157)                                                                    \
  X(WrongAuthorizationCode, 158)                                                                   \
  /* a withdrawal or supply together with other operations */                                      \
  X(WithdrawalMixedWithOperations, 161)                                                            \
  X(PaymentMethodZero, 162)                                                                        \
  X(InvalidDestinationState, 163)                                                                  \
  X(TransportKindContradictsStates, 164)                                                           \
  /* the first item of a passenger ticket is not "TARIFA" */                                       \
  X(FirstTicketItemNotFare, 165)                                                                   \
  X(BlankCnpjOrIe, 167)                                                                            \
  X(BlankUf, 168)                                                                                  \
  /* journal prints exhausted in this technical intervention */                                    \
  X(TooManyJournalPrints, 169)                                                                     \
  /* not allowed after the subtotal (or after a subtotal adjustment) */                            \
  X(SubtotalStageOpen, 170)                                                                        \
  X(SubtotalStageNotOpen, 171)                                                                     \
  X(SubtotalSurchargeInForce, 172)                                                                 \
  X(SubtotalDiscountInForce, 173)                                                                  \
  X(ZeroSubtotalSurcharge, 174)                                                                    \
  X(ZeroSubtotalDiscount, 175)                                                                     \
  X(NoSubtotalAdjustmentToCancel, 176)                                                             \
  X(NoItemSurchargeToCancel, 181)                                                                  \
  X(NoItemDiscountToCancel, 182)                                                                   \
  X(ItemLimitReached, 183)                /* 999 items in the coupon */                            \
  /* cancelling an item adjustment in a document without items */                                  \
  X(AdjustmentCancelWithoutItems, 184)                                                             \
  X(ThirdTaxSituationOnTicket, 185)                                                                \
  X(AdjustmentOnWithdrawalOperation, 186)                                                          \
  X(AdjustmentCancelOnWithdrawalOperation, 187)                                                    \
  X(ClicheAlreadyPrinted, 188)                                                                     \
  X(BlankCurrencySymbol, 199)                                                                      \
  X(InvalidDecimals, 200)                 /* decimals neither 2 nor 3 */                           \
  X(SixteenIssRates, 205)                 /* a sixteenth rate when all fifteen are ISS rates */    \
  X(SixteenIcmsRates, 206)                /* a sixteenth rate when all fifteen are ICMS rates */   \
  X(SixteenRatesOfOneKind, 207)           /* binding all sixteen rates to one kind */

TESKMFD_DEFINE_STATUS_LIST(ProtocolStatus, std::uint16_t, TESKMFD_PROTOCOL_STATUSES)

// Whether the status accepts the command: the dispatch then runs its Fiscal
// handler.
constexpr bool Accepts(ProtocolStatus status) {
  return status == ProtocolStatus::Accepted || status == ProtocolStatus::AcceptedWithDateWarning;
}

}  // namespace teskmfd
