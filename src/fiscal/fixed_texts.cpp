// Fixed texts of the printed documents, in CP850 (see fixed_texts.h).  The
// comment above each text shows it readable; <ESC> is the escape byte 0x1B.
#include "fiscal/fixed_texts.h"

namespace teskmfd {

// Item Cancelado:%.3d%s\n
const char msg_cup_006[] = "Item Cancelado:%.3d%s\n";
// Acréscimo item %.3d  %s %s
const char msg_cup_038[] = "Acr\x82scimo item %.3d  %s %s";
// Desconto item %.3d  %s  %s\n
const char msg_cup_039[] = "Desconto item %.3d  %s  %s\n";
// Acréscimo item %.3d       %s
const char msg_cup_040[] = "Acr\x82scimo item %.3d       %s";
// Desconto item %.3d        %s\n
const char msg_cup_041[] = "Desconto item %.3d        %s\n";
// Cancelamento Acréscimo item %.3d%s\n
const char msg_cup_044[] = "Cancelamento Acr\x82scimo item %.3d%s\n";
// Cancelamento Desconto item %.3d %s\n
const char msg_cup_045[] = "Cancelamento Desconto item %.3d %s\n";
// IE:%.20s                    UF:%.2s\n
const char msg_fia_002[] = "IE:%.20s                    UF:%.2s\n";
// ALTERAÇÃO DA MOEDA %c%c$\n\n
const char FI_msgMoeda[] = "ALTERA\x80\xC7O DA MOEDA %c%c$\n\n";
// PROGRAMADO TOTALIZADOR T%c%c,%c%c%%\n\n
const char FI_msgAdAliqIcms[] = "PROGRAMADO TOTALIZADOR T%c%c,%c%c%%\n\n";
// PROGRAMADO TOTALIZADOR S%c%c,%c%c%%\n\n
const char FI_msgAdAliqIss[] = "PROGRAMADO TOTALIZADOR S%c%c,%c%c%%\n\n";
// ENTRADA NO HORÁRIO DE VERÃO\n%s%c\n\n
const char FI_msgPrgVeraoIn[] = "ENTRADA NO HOR\xB5RIO DE VER\xC7O\n%s%c\n\n";
// SAÍDA DO HORÁRIO DE VERÃO\n%s%c\n\n
const char FI_msgPrgVeraoOut[] = "SA\xD6" "DA DO HOR\xB5RIO DE VER\xC7O\n%s%c\n\n";
// PROGRAMADO TOTALIZADOR %c%c - %.19s\n\n
const char FI_msgPrgNaoFis[] = "PROGRAMADO TOTALIZADOR %c%c - %.19s\n\n";
// ESPAÇAMENTO ENTRE LINHAS %.2d dots\n\n
const char FI_msgPrgLineSpacing[] = "ESPA\x80" "AMENTO ENTRE LINHAS %.2d dots\n\n";
// ESPAÇAMENTO ENTRE CUPONS %.2d linhas\n\n
const char FI_msgPrgCupomSpacing[] = "ESPA\x80" "AMENTO ENTRE CUPONS %.2d linhas\n\n";
// CMOS ZERADA
const char FI_msgZeraCmos[] = "CMOS ZERADA";
// PROGRAMADO RELATÓRIO %c%c - %.17s\n\n
const char FI_msgNomeiaRG[] = "PROGRAMADO RELAT\xE0RIO %c%c - %.17s\n\n";
// %s\n%s <ESC>ECOO:%06lu GNF:%06lu\n
const char FI_msgCabecalho[] = "%s\n%s \x1B" "ECOO:%06lu GNF:%06lu\n";
// CUPOM FISCAL
const char FI_msgCupomFiscal[] = "CUPOM FISCAL";
// ITEM   CÓDIGO             DESCRIÇÃO\nQTD.UN. VL UNITÁRIO(%c%c$)  ST        VL ITEM(%c%c$)\n
const char FI_msgGabaritoCF[] = "ITEM   C\xE0" "DIGO             DESCRI\x80\xC7O\nQTD.UN. VL UNIT\xB5RIO(%c%c$)  ST        VL ITEM(%c%c$)\n";
// Data e Hora: %s%c\n\n\n\n
const char FI_msgDataEHora[] = "Data e Hora: %s%c\n\n\n\n";
// Clichê:\n%s
const char FI_msgCliche[] = "Clich\x88:\n%s";
// LEITURA X
const char FI_msgLeituraX[] = "LEITURA X";
// acréscimo %s\n, then 24 spaces
const char FI_msgAcrescimoItem[] = "acr\x82scimo %s\n                        ";
// desconto %s
const char FI_msgDescontoItem[] = "desconto %s";
// 30 spaces, 18 '-', \n
const char FI_msgTracoTotalizacao[] = "                              ------------------\n";
// Subtotal %c%c$                 %s\n
const char FI_msgSubtotal[] = "Subtotal %c%c$                 %s\n";
// acréscimo                    %s
const char FI_msgAcrescimoSubtotal[] = "acr\x82scimo                    %s";
// desconto                     %s\n
const char FI_msgDescontoSubtotal[] = "desconto                     %s\n";
// <ESC>ETOTAL %c%c$                    %s<ESC>F\n
const char FI_msgTotalCf[] = "\x1B" "ETOTAL %c%c$                    %s\x1B" "F\n";
// SOMA%s\n
const char FI_msgSoma[] = "SOMA%s\n";
// TROCO %c%c$ %s\n
const char FI_msgTroco[] = "TROCO %c%c$ %s\n";
// Item Cancelado:%.3d%s\n
const char FI_msgItemCancelado[] = "Item Cancelado:%.3d%s\n";
// CUPOM FISCAL CANCELADO
const char FI_msgCupomCancelado[] = "CUPOM FISCAL CANCELADO";
// CANCELAMENTO
const char FI_msgCupomCancelamento[] = "CANCELAMENTO";
// COO do Cupom Fiscal Cancelado:            %06lu\n
const char FI_msgCooCupomCancelado[] = "COO do Cupom Fiscal Cancelado:            %06lu\n";
// Cancelamento de Cupom Fiscal(CFC):          %04d\n
const char FI_msgCancelamentoCupomFiscal[] = "Cancelamento de Cupom Fiscal(CFC):          %04d\n";
// Quantidade de CCD cancelados:               %04d\n
const char FI_msgQuantidadeCCDCancelados[] = "Quantidade de CCD cancelados:               %04d\n";
// Valor Total da Operação %c%c$%s\n
const char FI_msgValorTotalOperacao[] = "Valor Total da Opera\x87\xC6o %c%c$%s\n";
// Descontos ICMS Cancelado %c%c$  %s
const char FI_msgDescIcmsCancelado[] = "Descontos ICMS Cancelado %c%c$  %s";
// Descontos ISS Cancelado  %c%c$  %s
const char FI_msgDescIssCancelado[] = "Descontos ISS Cancelado  %c%c$  %s";
// COMPROVANTE DE CRÉDITO OU DÉBITO
const char FI_msgCNFV[] = "COMPROVANTE DE CR\x90" "DITO OU D\x90" "BITO";
// 1ªVIA
const char FI_msgVia1[] = "1\xA6VIA";
// REIMPRESSÃO
const char FI_msgReimpressao[] = "REIMPRESS\xC7O";
// 2ªVIA
const char FI_msgVia2[] = "2\xA6VIA";
// Meio de Pagamento: <ESC>d1<ESC>E%.16s<ESC>F<ESC>d0\n
const char FI_msgMP[] = "Meio de Pagamento: \x1B" "d1\x1B" "E%.16s\x1B" "F\x1B" "d0\n";
// COO do documento vinculado:               %06lu\n
const char FI_msgVlrCoo[] = "COO do documento vinculado:               %06lu\n";
// Valor da compra %c%c$%s\n
const char FI_msgVlrCompra[] = "Valor da compra %c%c$%s\n";
// Valor do pagamento %c%c$%s\n
const char FI_msgVlrPagto[] = "Valor do pagamento %c%c$%s\n";
// COMPROVANTE NÃO-FISCAL
const char FI_msgComprNaoFis[] = "COMPROVANTE N\xC7O-FISCAL";
// ITEM OPERAÇÃO NÃO-FISCAL CON          VALOR(%c%c$)\n
const char FI_msgGabaritoNaoFis[] = "ITEM OPERA\x80\xC7O N\xC7O-FISCAL CON          VALOR(%c%c$)\n";
// COMPROVANTE NÃO-FISCAL CANCELADO
const char FI_msgCNFCancelado[] = "COMPROVANTE N\xC7O-FISCAL CANCELADO";
// COMPROVANTE NÃO-FISCAL CANCELAMENTO
const char FI_msgCNFCancelamento[] = "COMPROVANTE N\xC7O-FISCAL CANCELAMENTO";
// COO do Comprovante Cancelado:             %06lu\n
const char FI_msgCooCNFCancelado[] = "COO do Comprovante Cancelado:             %06lu\n";
// GNF do Comprovante Cancelado:             %06lu\n
const char FI_msgGnfCNFCancelado[] = "GNF do Comprovante Cancelado:             %06lu\n";
// Valor do desconto cancelado %c%c$%s\n
const char FI_msgDescCNFCancelado[] = "Valor do desconto cancelado %c%c$%s\n";
// RELATÓRIO GERENCIAL
const char FI_msgRelGer[] = "RELAT\xE0RIO GERENCIAL";
// NÃO É DOCUMENTO FISCAL
const char FI_msgNaoEDocumentoFiscal[] = "N\xC7O \x90 DOCUMENTO FISCAL";
// ESTORNO MEIO DE PAGAMENTO
const char FI_msgEstornoMP[] = "ESTORNO MEIO DE PAGAMENTO";
// Estornado de: %.16s%c%c$%s\n
const char FI_msgEstornadoDe[] = "Estornado de: %.16s%c%c$%s\n";
// Inserido  em: %.16s%c%c$%s\n
const char FI_msgInseridoEm[] = "Inserido  em: %.16s%c%c$%s\n";
//     %dx - para Emitir Leitura da Memória Fiscal\n
const char msg_tur_001[] = "    %dx - para Emitir Leitura da Mem\xA2ria Fiscal\n";
//     %dx - para Emitir Leitura da Memória de Fita          Detalhe\n
const char msg_tur_002[] = "    %dx - para Emitir Leitura da Mem\xA2ria de Fita          Detalhe\n";
//     %dx - para Emitir Leitura X\n
const char msg_tur_003[] = "    %dx - para Emitir Leitura X\n";
// (empty)
const char msg_tur_004[] = "";
// \n\nAguarde para NÃO Emitir Documentos.\n\n\n\n\n\n\n\n\n\n
const char msg_tur_005[] = "\n\nAguarde para N\xC7O Emitir Documentos.\n\n\n\n\n\n\n\n\n\n";

}  // namespace teskmfd
