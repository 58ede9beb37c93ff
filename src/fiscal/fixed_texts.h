// Fixed texts of the printed documents.
//
// Printer texts are CP850 bytes (the printer emulation converts them to
// Windows-1252 on output), so accented letters are written as escapes: for
// example "\x82" is 'é' and "\xC7" is 'Ã'.  Each definition in
// fixed_texts.cpp carries the readable text in a comment.  "%c%c$" is always
// filled with the two characters of `currencySymbol`; amounts (%s) are
// Financial::ToStr texts.
#pragma once

namespace teskmfd {

// ---- coupon items -------------------------------------------------------------
extern const char msg_cup_006[];
extern const char msg_cup_038[];
extern const char msg_cup_039[];
extern const char msg_cup_040[];
extern const char msg_cup_041[];
extern const char msg_cup_044[];
extern const char msg_cup_045[];

// ---- header -------------------------------------------------------------------
extern const char msg_fia_002[];

// ---- configuration documents ----------------------------------------------------
extern const char FI_msgMoeda[];
extern const char FI_msgAdAliqIcms[];
extern const char FI_msgAdAliqIss[];
extern const char FI_msgPrgVeraoIn[];
extern const char FI_msgPrgVeraoOut[];
extern const char FI_msgPrgNaoFis[];
extern const char FI_msgPrgLineSpacing[];
extern const char FI_msgPrgCupomSpacing[];
extern const char FI_msgZeraCmos[];
extern const char FI_msgNomeiaRG[];
extern const char FI_msgCabecalho[];

// ---- fiscal coupon ----------------------------------------------------------------
extern const char FI_msgCupomFiscal[];
extern const char FI_msgGabaritoCF[];
extern const char FI_msgDataEHora[];
extern const char FI_msgCliche[];
extern const char FI_msgLeituraX[];
extern const char FI_msgAcrescimoItem[];
extern const char FI_msgDescontoItem[];
extern const char FI_msgTracoTotalizacao[];
extern const char FI_msgSubtotal[];
extern const char FI_msgAcrescimoSubtotal[];
extern const char FI_msgDescontoSubtotal[];
extern const char FI_msgTotalCf[];
extern const char FI_msgSoma[];
extern const char FI_msgTroco[];
extern const char FI_msgItemCancelado[];
extern const char FI_msgCupomCancelado[];
extern const char FI_msgCupomCancelamento[];
extern const char FI_msgCooCupomCancelado[];
extern const char FI_msgCancelamentoCupomFiscal[];
extern const char FI_msgQuantidadeCCDCancelados[];
extern const char FI_msgValorTotalOperacao[];
extern const char FI_msgDescIcmsCancelado[];
extern const char FI_msgDescIssCancelado[];

// ---- linked credit/debit receipt ------------------------------------------------------
extern const char FI_msgCNFV[];
extern const char FI_msgVia1[];
extern const char FI_msgReimpressao[];
extern const char FI_msgVia2[];
extern const char FI_msgMP[];
extern const char FI_msgVlrCoo[];
extern const char FI_msgVlrCompra[];
extern const char FI_msgVlrPagto[];

// ---- non-fiscal receipt -----------------------------------------------------------------
extern const char FI_msgComprNaoFis[];
extern const char FI_msgGabaritoNaoFis[];
extern const char FI_msgCNFCancelado[];
extern const char FI_msgCNFCancelamento[];
extern const char FI_msgCooCNFCancelado[];
extern const char FI_msgGnfCNFCancelado[];
extern const char FI_msgDescCNFCancelado[];

// ---- management report and payment reversal ------------------------------------------------
extern const char FI_msgRelGer[];
extern const char FI_msgNaoEDocumentoFiscal[];
extern const char FI_msgEstornoMP[];
extern const char FI_msgEstornadoDe[];
extern const char FI_msgInseridoEm[];

// ---- front-panel menu -------------------------------------------------------------------------
extern const char msg_tur_001[];
extern const char msg_tur_002[];
extern const char msg_tur_003[];
extern const char msg_tur_004[];
extern const char msg_tur_005[];

}  // namespace teskmfd
