// The command table of the printer.
//
// One line per entry, in entry order.  BIND(name) binds an existing member
// of FiscalData; PENDING(name) records the entry's own handler while it is
// not written yet: an entry with any PENDING handler runs the
// nonexistent-command handlers instead (see command_table.h).  To bring a
// handler in, declare it in fiscal_data.h and turn its PENDING into BIND.
#include "commands/function_table.h"

#include "fiscal/fiscal_data.h"

namespace teskmfd {

namespace {

template <typename Fn>
struct HandlerRef {
  Fn fn;
  const char* name;
  bool bound;  // kept apart from fn: member pointers do not compare in every constant evaluation
};

#define BIND(name) {&FiscalData::name, #name, true}
#define PENDING(name) {nullptr, #name, false}

constexpr FunctionEntry Entry(unsigned number, HandlerRef<CheckHandler> check,
                              HandlerRef<StageHandler> fiscal, HandlerRef<StageHandler> print,
                              LoggerId logger, std::uint32_t attributes) {
  const bool built = check.bound && fiscal.bound && print.bound;
  return FunctionEntry{
      built ? check.fn : &FiscalData::CheckCmdInexistente,
      built ? fiscal.fn : &FiscalData::FiscalNothing,
      built ? print.fn : &FiscalData::PrintNothing,
      logger,
      attributes,
      check.name,
      fiscal.name,
      print.name,
      built,
      static_cast<std::uint8_t>(number),
  };
}

// An entry the printer does not know.
constexpr FunctionEntry Nonexistent(unsigned number) {
  return Entry(number, BIND(CheckCmdInexistente), BIND(FiscalNothing), BIND(PrintNothing),
               LoggerId::LoggerNothing, 0);
}

using L = LoggerId;

// clang-format off
constexpr FunctionTable kFunctions = {{
    //  entry  Check                                                   Fiscal                                                    Print                                                    Logger                                    attributes
    Entry(  0, BIND(CheckAbreFis),                                      BIND(FiscalAbreFis),                                      BIND(PrintAbreFis),                                      L::LoggerAbreCupomFiscal,                 0x084E7A),
    Entry(  1, BIND(CheckPrgMoeda),                                     BIND(FiscalPrgMoeda),                                     BIND(PrintPrgMoeda),                                     L::LoggerGenericoSemData,                 0x1842B8),
    Entry(  2, BIND(CheckPrgDataEHora),                                 BIND(FiscalPrgDataEHora),                                 BIND(PrintPrgDataEHora),                                 L::LoggerDataEHora,                       0x0ABB39),
    Entry(  3, BIND(CheckPrgCliche),                                    BIND(FiscalPrgCliche),                                    BIND(PrintPrgCliche),                                    L::LoggerGenericoComDataDeTermino,        0x0852B9),
    Entry(  4, BIND(CheckProgramaCNPJIE),                               BIND(FiscalProgramaCNPJIE),                               BIND(PrintProgramaCNPJIE),                               L::LoggerAbreSecao,                       0x08C2F9),
    Entry(  5, BIND(CheckReducaoZ),                                     BIND(FiscalReducaoZ),                                     BIND(PrintReducaoZ),                                     L::LoggerReducaoZ,                        0x0B5E78),
    Entry(  6, BIND(CheckDefault),                                      BIND(FiscalLeituraX),                                     BIND(PrintLeituraX),                                     L::LoggerGenericoComDataDeInicioETermino, 0x085B38),
    Entry(  7, BIND(CheckAdAliquota),                                   BIND(FiscalAdAliquota),                                   BIND(PrintAdAliquota),                                   L::LoggerGenericoSemData,                 0x185AB8),
    Entry(  8, BIND(CheckLeituraMF),                                    BIND(FiscalLeituraMF),                                    BIND(PrintLeituraMF),                                    L::LoggerLeituraMF,                       0x08DB38),
    Entry(  9, BIND(CheckVendaItem1),                                   BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0x085676),
    Nonexistent( 10),
    Entry( 11, BIND(CheckLeituraDosDadosDaMF),                          BIND(FiscalLeituraDosDadosDaMF),                          BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Nonexistent( 12),
    Entry( 13, BIND(CheckCancelaItemAnterior),                          BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0x085676),
    Entry( 14, BIND(CheckCancelamentoDeCupomFiscal),                    BIND(FiscalCancelamentoDeCupomFiscal),                    BIND(PrintCancelamentoDeCupomFiscal),                    L::LoggerCancelamentoDeCupomFiscal,       0x084E72),
    Nonexistent( 15),
    Entry( 16, BIND(CheckAutenticacaoDeDocumento),                      BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 17, BIND(CheckProgramaECFeLoja),                             BIND(FiscalProgramaECFeLoja),                             BIND(PrintProgramaECFeLoja),                             L::LoggerGenericoSemData,                 0x0842B9),
    Entry( 18, BIND(CheckPrgVerao),                                     BIND(FiscalPrgVerao),                                     BIND(PrintPrgVerao),                                     L::LoggerGenericoComDataDeInicio,         0x1842B8),
    Entry( 19, BIND(CheckDefault),                                      BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 20, BIND(CheckRelatorioGerencial),                           BIND(FiscalRelatorioGerencial),                           BIND(PrintRelatorioGerencial),                           L::LoggerGenericoComLZW,                  0x08523A),
    Entry( 21, BIND(CheckFechaRelatorioGerencial),                      BIND(FiscalFechaRelatorioGerencial),                      BIND(PrintFechaRelatorioGerencial),                      L::LoggerGenericoComDataDeTermino,        0x08523A),
    Entry( 22, BIND(CheckNothing),                                      BIND(FiscalAcionamentoGaveta),                            BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 23, BIND(CheckNothing),                                      BIND(FiscalLeituraDoEstadoDaGaveta),                      BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Nonexistent( 24),
    Entry( 25, BIND(CheckComprovanteNaoFiscalNaoVinculado),             BIND(FiscalComprovanteNaoFiscalNaoVinculado),             BIND(PrintComprovanteNaoFiscalNaoVinculado),             L::LoggerGenericoComDataDeInicioETermino, 0x085E7A),
    Entry( 26, BIND(CheckNothing),                                      BIND(FiscalRetornoDeAliquotas),                           BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 27, BIND(CheckNothing),                                      BIND(FiscalRetornoDosTotParciaisCompativel),              BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Nonexistent( 28),
    Entry( 29, BIND(CheckNothing),                                      BIND(FiscalRetornoDoSubtotal),                            BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 30, BIND(CheckNothing),                                      BIND(FiscalRetornoDoNumeroDoCupom),                       BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 31, BIND(CheckCancelaItemGenerico),                          BIND(FiscalCancelaItemGenerico),                          BIND(PrintCancelaItemGenerico),                          L::LoggerGenericoSemData,                 0x085676),
    Entry( 32, BIND(CheckIniciaFechamento),                             BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerGenericoSemData,                 0x085676),
    Nonexistent( 33),
    Entry( 34, BIND(CheckFechaFis),                                     BIND(FiscalFechaFis),                                     BIND(PrintFechaFis),                                     L::LoggerGenericoComLZW,                  0x004672),
    Entry( 35, BIND(CheckRetornoDeVariaveis),                           BIND(FiscalRetornoDeVariaveis),                           BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 36, BIND(CheckTrocaSituacaoTributaria),                      BIND(FiscalTrocaSituacaoTributaria),                      BIND(PrintNothing),                                      L::LoggerGenericoSemData,                 0x0842B9),
    Entry( 37, BIND(CheckAbreBilheteDePassagem),                        BIND(FiscalAbreBilheteDePassagem),                        BIND(PrintAbreBilheteDePassagem),                        L::LoggerGenericoComDataDeInicio,         0x084E7A),
    Entry( 38, BIND(CheckVinculacaoIss),                                BIND(FiscalVinculacaoIss),                                BIND(PrintVinculacaoIss),                                L::LoggerGenericoSemData,                 0x0842B9),
    Nonexistent( 39),
    Entry( 40, BIND(CheckPrgNaoFis),                                    BIND(FiscalPrgNaoFis),                                    BIND(PrintPrgNaoFis),                                    L::LoggerGenericoSemData,                 0x1842F8),
    Nonexistent( 41),
    Nonexistent( 42),
    Nonexistent( 43),
    Nonexistent( 44),
    Nonexistent( 45),
    Nonexistent( 46),
    Nonexistent( 47),
    Nonexistent( 48),
    Nonexistent( 49),
    Nonexistent( 50),
    Nonexistent( 51),
    Nonexistent( 52),
    Nonexistent( 53),
    Nonexistent( 54),
    Nonexistent( 55),
    Entry( 56, BIND(CheckVendaItem1),                                   BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0x085676),
    Entry( 57, BIND(CheckImpressaoDeCheque),                            BIND(FiscalNothing),                                      BIND(PrintImpressaoDeCheque),                            L::LoggerNothing,                         0),
    Entry( 58, BIND(CheckProgramacaoDaMoedaNoSingular),                 BIND(FiscalProgramacaoDaMoedaNoSingular),                 BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 59, BIND(CheckProgramacaoDaMoedaNoPlural),                   BIND(FiscalProgramacaoDaMoedaNoPlural),                   BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 60, BIND(CheckPrgLineSpacing),                               BIND(FiscalPrgLineSpacing),                               BIND(PrintPrgLineSpacing),                               L::LoggerGenericoSemData,                 0x18DA38),
    Entry( 61, BIND(CheckPrgCupomSpacing),                              BIND(FiscalPrgCupomSpacing),                              BIND(PrintPrgCupomSpacing),                              L::LoggerGenericoSemData,                 0x18DA38),
    Nonexistent( 62),
    Entry( 63, BIND(CheckVendaItem),                                    BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerGenericoComDataDeInicioETermino, 0x085676),
    Entry( 64, BIND(CheckProgramaCaracterDeAutenticacao),               BIND(FiscalProgramaCaracterDeAutenticacao),               BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Nonexistent( 65),
    Entry( 66, BIND(CheckAbreCNFVinculado),                             BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0x085E7A),
    Entry( 67, BIND(CheckUsaCNFVinculado),                              BIND(FiscalUsaCNFVinculado),                              BIND(PrintUsaCNFVinculado),                              L::LoggerGenericoComLZW,                  0x08567A),
    Nonexistent( 68),
    Entry( 69, BIND(CheckSerialLX),                                     BIND(FiscalNothing),                                      BIND(PrintSerialLX),                                     L::LoggerNothing,                         0x008210),
    Nonexistent( 70),
    Entry( 71, BIND(CheckPrgOuVerFormaDePagamento),                     BIND(FiscalPrgOuVerFormaDePagamento),                     BIND(PrintNothing),                                      L::LoggerGenericoSemData,                 0x004250),
    Entry( 72, BIND(CheckEfetuaFormaDePagamento),                       BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerGenericoSemData,                 0),
    Entry( 73, BIND(CheckProgramaDescricaoFP),                          BIND(FiscalProgramaDescricaoFP),                          BIND(PrintNothing),                                      L::LoggerGenericoSemData,                 0x004290),
    Entry( 74, BIND(CheckEstornoMeioDePagamento),                       BIND(FiscalEstornoMeioDePagamento),                       BIND(PrintEstornoMeioDePagamento),                       L::LoggerGenericoComDataDeInicioETermino, 0x085E7A),
    Nonexistent( 75),
    Entry( 76, BIND(CheckLeituraDoCheque),                              BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 77, BIND(CheckAbreComprovanteNaoFiscal),                     BIND(FiscalAbreComprovanteNaoFiscal),                     BIND(PrintAbreComprovanteNaoFiscal),                     L::LoggerGenericoComDataDeInicio,         0x085E7A),
    Entry( 78, BIND(CheckEfetuaRecebimentoNaoFiscal),                   BIND(FiscalEfetuaRecebimentoNaoFiscal),                   BIND(PrintEfetuaRecebimentoNaoFiscal),                   L::LoggerGenericoSemData,                 0x04567A),
    Entry( 79, BIND(CheckIniciaFechamentoNF),                           BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0x04567A),
    Nonexistent( 80),
    Entry( 81, BIND(CheckCancelaComprovanteNaoFiscal),                  BIND(FiscalCancelaComprovanteNaoFiscal),                  BIND(PrintCancelaComprovanteNaoFiscal),                  L::LoggerGenericoComDataDeInicioETermino, 0x004E7A),
    Entry( 82, BIND(CheckNomeiaRelatorioGerencial),                     BIND(FiscalNomeiaRelatorioGerencial),                     BIND(PrintNomeiaRelatorioGerencial),                     L::LoggerGenericoSemData,                 0x1842F8),
    Entry( 83, BIND(CheckAbreRelatorioGerencial),                       BIND(FiscalAbreRelatorioGerencial),                       BIND(PrintAbreRelatorioGerencial),                       L::LoggerGenericoComDataDeInicio,         0x085E7A),
    Entry( 84, BIND(CheckHabilitaDesabilitaRZAutomatica),               BIND(FiscalHabilitaDesabilitaRZAutomatica),               BIND(PrintHabilitaDesabilitaRZAutomatica),               L::LoggerGenericoSemData,                 0x085A39),
    Entry( 85, BIND(CheckCupomAdicional),                               BIND(FiscalCupomAdicional),                               BIND(PrintCupomAdicional),                               L::LoggerGenericoComDataDeInicioETermino, 0x08463A),
    Entry( 86, BIND(CheckInicializaMFD),                                BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0x03A320),
    Entry( 87, BIND(CheckNothing),                                      BIND(FiscalRetornoDosTotalizadoresParciais),              BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 88, BIND(CheckNothing),                                      BIND(FiscalLeituraDosDadosDaUltimaReducao),               BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 89, BIND(CheckBarcodeCustomized),                            BIND(FiscalBarcodeCustomized),                            BIND(PrintBarcodeCustomized),                            L::LoggerNothing,                         0),
    Entry( 90, BIND(CheckEfetuaFormaDePagamentoNovo),                   BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerGenericoSemData,                 0),
    Entry( 91, BIND(CheckImprimeSegundaViaCNFVinculado),                BIND(FiscalImprimeSegundaViaCNFVinculado),                BIND(PrintImprimeSegundaViaCNFVinculado),                L::LoggerGenericoSemData,                 0x085E7A),
    Entry( 92, BIND(CheckReimprimeCNFVinculado),                        BIND(FiscalReimprimeCNFVinculado),                        BIND(PrintReimprimeCNFVinculado),                        L::LoggerGenericoSemData,                 0x085E7A),
    Entry( 93, BIND(CheckAcrescimoOuDescontoEmItemPosterior),           BIND(FiscalAcrescimoOuDescontoEmItemPosterior),           BIND(PrintAcrescimoOuDescontoEmItemPosterior),           L::LoggerGenericoSemData,                 0x085676),
    Entry( 94, BIND(CheckImpressaoDeCheque2),                           BIND(FiscalNothing),                                      BIND(PrintImpressaoDeCheque2),                           L::LoggerNothing,                         0),
    Entry( 95, BIND(CheckNothing),                                      BIND(FiscalVerificaIntegridadeDaMFCompleta),              BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 96, BIND(CheckAutenticacaoDeDocumento),                      BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry( 97, BIND(CheckLoggerDownload),                               BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerDownload,                        0),
    Entry( 98, BIND(CheckNothing),                                      BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerMFDownload,                      0),
    Entry( 99, BIND(CheckLoggerPrint),                                  BIND(FiscalLoggerPrint),                                  BIND(PrintLoggerPrint),                                  L::LoggerPrint,                           0x089B79),
    Entry(100, BIND(CheckNothing),                                      BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerSBDownload,                      0),
    Entry(101, BIND(CheckDefault),                                      BIND(FiscalZeraConfiguracoes),                            BIND(PrintZeraConfiguracoes),                            L::LoggerGenericoSemData,                 0x0053B9),
    Entry(102, BIND(CheckEstornoDeCDC),                                 BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerNothing,                         0x085E7A),
    Entry(103, BIND(CheckSubtotalizaCupomFiscal),                       BIND(FiscalSubtotalizaCupomFiscal),                       BIND(PrintSubtotalizaCupomFiscal),                       L::LoggerGenericoSemData,                 0x085676),
    Entry(104, BIND(CheckAcrescimoDescontoEmSubtotal),                  BIND(FiscalAcrescimoDescontoEmSubtotal),                  BIND(PrintAcrescimoDescontoEmSubtotal),                  L::LoggerGenericoSemData,                 0x085676),
    Entry(105, BIND(CheckCancelamentoAcrescimoDescontoEmSubtotal),      BIND(FiscalCancelamentoAcrescimoDescontoEmSubtotal),      BIND(PrintCancelamentoAcrescimoDescontoEmSubtotal),      L::LoggerGenericoSemData,                 0x085676),
    Entry(106, BIND(CheckTotalizaCupomFiscal),                          BIND(FiscalTotalizaCupomFiscal),                          BIND(PrintTotalizaCupomFiscal),                          L::LoggerGenericoSemData,                 0x085676),
    Entry(107, BIND(CheckSubtotalizaComprovanteNaoFiscal),              BIND(FiscalSubtotalizaComprovanteNaoFiscal),              BIND(PrintSubtotalizaComprovanteNaoFiscal),              L::LoggerGenericoSemData,                 0x04567A),
    Entry(108, BIND(CheckAcrescimoDescontoEmSubtotalDeCNF),             BIND(FiscalAcrescimoDescontoEmSubtotalDeCNF),             BIND(PrintAcrescimoDescontoEmSubtotalDeCNF),             L::LoggerGenericoSemData,                 0x04567A),
    Entry(109, BIND(CheckCancelamentoAcrescimoDescontoEmSubtotal),      BIND(FiscalCancelamentoAcrescimoDescontoEmSubtotal),      BIND(PrintCancelamentoAcrescimoDescontoEmSubtotal),      L::LoggerGenericoSemData,                 0x04567A),
    Entry(110, BIND(CheckTotalizaComprovanteNaoFiscal),                 BIND(FiscalTotalizaComprovanteNaoFiscal),                 BIND(PrintTotalizaComprovanteNaoFiscal),                 L::LoggerGenericoSemData,                 0x04567A),
    Nonexistent(111),
    Nonexistent(112),
    Nonexistent(113),
    Entry(114, BIND(CheckCancelaAcrescimoOuDescontoEmItem),             BIND(FiscalCancelaAcrescimoOuDescontoEmItem),             BIND(PrintCancelaAcrescimoOuDescontoEmItem),             L::LoggerGenericoSemData,                 0x085676),
    Entry(115, BIND(CheckNothing),                                      BIND(FiscalNothing),                                      BIND(PrintNothing),                                      L::LoggerMTDownload,                      0),
    Entry(116, BIND(CheckCancelaItemNaoFiscal),                         BIND(FiscalCancelaItemNaoFiscal),                         BIND(PrintCancelaItemNaoFiscal),                         L::LoggerGenericoSemData,                 0x04567A),
    Entry(117, BIND(CheckAcrescimoOuDescontoEmItemNaoFiscal),           BIND(FiscalAcrescimoOuDescontoEmItemNaoFiscal),           BIND(PrintAcrescimoOuDescontoEmItemNaoFiscal),           L::LoggerGenericoSemData,                 0x04567A),
    Entry(118, BIND(CheckCancelaAcrescimoOuDescontoEmItemNaoFiscal),    BIND(FiscalCancelaAcrescimoOuDescontoEmItemNaoFiscal),    BIND(PrintCancelaAcrescimoOuDescontoEmItemNaoFiscal),    L::LoggerGenericoSemData,                 0x04567A),
    Entry(119, BIND(CheckImprimeCliche),                                BIND(FiscalImprimeCliche),                                BIND(PrintImprimeCliche),                                L::LoggerNothing,                         0x084E7A),
    Entry(120, BIND(CheckImprimeInfoAdicionalNoCheque),                 BIND(FiscalNothing),                                      BIND(PrintImprimeInfoAdicionalNoCheque),                 L::LoggerNothing,                         0),
    Entry(121, BIND(CheckHabilitaDesabilitaCorteParcial),               BIND(FiscalHabilitaDesabilitaCorteParcial),               BIND(PrintHabilitaDesabilitaCorteParcial),               L::LoggerGenericoComDataDeInicio,         0x1842B8),
    Entry(122, BIND(CheckImpressaoDeCheque3),                           BIND(FiscalNothing),                                      BIND(PrintImpressaoDeCheque3),                           L::LoggerNothing,                         0),
    Entry(123, BIND(CheckHabilitaDesabilitaDescontoEmISS),              BIND(FiscalHabilitaDesabilitaDescontoEmISS),              BIND(PrintHabilitaDesabilitaDescontoEmISS),              L::LoggerGenericoSemData,                 0x085A39),
    Nonexistent(124),
    Nonexistent(125),
    Entry(126, BIND(CheckNothing),                                      BIND(FiscalVerificaIntegridadeDaMF),                      BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Nonexistent(127),
    Entry(128, BIND(CheckNothing),                                      BIND(FiscalStatusDoCheque),                               BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry(129, BIND(CheckNothing),                                      BIND(FiscalCancelaImpressaoDoCheque),                     BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Nonexistent(130),
    Nonexistent(131),
    Entry(132, BIND(CheckAumentaDescricao),                             BIND(FiscalAumentaDescricao),                             BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Nonexistent(133),
    Entry(134, BIND(CheckNothing),                                      BIND(FiscalComandosEsc3e),                                BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry(135, BIND(CheckNothing),                                      BIND(FiscalComandosEsc3e),                                BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry(136, BIND(CheckConfiguraBaudRate),                            BIND(FiscalConfiguraBaudRate),                            BIND(PrintConfiguraBaudRate),                            L::LoggerNothing,                         0),
    Entry(137, BIND(CheckAtivaDesativaTratamentoDeOffLine),             BIND(FiscalAtivaDesativaTratamentoDeOffLine),             BIND(PrintAtivaDesativaTratamentoDeOffLine),             L::LoggerGenericoSemData,                 0x1842F8),
    Entry(138, BIND(CheckNothing),                                      BIND(FiscalAtivaDesativaCorteDoProximoDocumento),         BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry(139, BIND(CheckAtivaDesativaAlinhamentoAEsquerda),            BIND(FiscalAtivaDesativaAlinhamentoAEsquerda),            BIND(PrintAtivaDesativaAlinhamentoAEsquerda),            L::LoggerGenericoSemData,                 0x1842F8),
    Entry(140, BIND(CheckHabilitaDesabilitaVIUL),                       BIND(FiscalHabilitaDesabilitaVIUL),                       BIND(PrintNothing),                                      L::LoggerGenericoSemData,                 0x1842F8),
    Entry(141, BIND(CheckHabilitaDesabilitaSPP),                        BIND(FiscalHabilitaDesabilitaSPP),                        BIND(PrintHabilitaDesabilitaSPP),                        L::LoggerGenericoSemData,                 0x1842F8),
    Entry(142, BIND(CheckParametrizaBitMap),                            BIND(FiscalParametrizaBitMap),                            BIND(PrintNothing),                                      L::LoggerGenericoSemData,                 0x085A39),
    Entry(143, BIND(CheckHabilitaDesabilitaCorteTotal),                 BIND(FiscalHabilitaDesabilitaCorteTotal),                 BIND(PrintHabilitaDesabilitaCorteTotal),                 L::LoggerGenericoComDataDeInicio,         0x1842B8),
    Nonexistent(144),
    Nonexistent(145),
    Nonexistent(146),
    Nonexistent(147),
    Nonexistent(148),
    Entry(149, BIND(CheckImprimeFitaDetalhePelaSerial),                 BIND(FiscalNothing),                                      BIND(PrintImprimeFitaDetalhePelaSerial),                 L::LoggerImprimeFitaDetalhePelaSerial,    0),
    Entry(150, BIND(CheckHabilitaDesabilitaCancelamentoAutomatico),     BIND(FiscalHabilitaDesabilitaCancelamentoAutomatico),     BIND(PrintNothing),                                      L::LoggerGenericoSemData,                 0x1842B8),
    Nonexistent(151),
    Nonexistent(152),
    Nonexistent(153),
    Nonexistent(154),
    Nonexistent(155),
    Nonexistent(156),
    Nonexistent(157),
    Nonexistent(158),
    Nonexistent(159),
    Nonexistent(160),
    Nonexistent(161),
    Nonexistent(162),
    Nonexistent(163),
    Nonexistent(164),
    Nonexistent(165),
    Nonexistent(166),
    Nonexistent(167),
    Nonexistent(168),
    Nonexistent(169),
    Nonexistent(170),
    Nonexistent(171),
    Nonexistent(172),
    Nonexistent(173),
    Nonexistent(174),
    Nonexistent(175),
    Entry(176, BIND(CheckVendaDeItemInterna),                           BIND(FiscalVendaDeItemInterna),                           BIND(PrintVendaDeItemInterna),                           L::LoggerRegistroDeItem,                  0x085676),
    Entry(177, BIND(CheckIniciaFechamentoInterno),                      BIND(FiscalIniciaFechamentoInterno),                      BIND(PrintIniciaFechamentoInterno),                      L::LoggerIniciaFechamentoCF,              0x085676),
    Entry(178, BIND(CheckEfetuaFormaDePagamentoInterno),                BIND(FiscalEfetuaFormaDePagamentoInterno),                BIND(PrintEfetuaFormaDePagamentoInterno),                L::LoggerGenericoComLZW,                  0x004672),
    Entry(179, BIND(CheckAbreCNFVinculadoInterno),                      BIND(FiscalAbreCNFVinculadoInterno),                      BIND(PrintAbreCNFVinculadoInterno),                      L::LoggerGenericoComDataDeInicio,         0x085E7A),
    Entry(180, BIND(CheckDefault),                                      BIND(FiscalResetBloqueioRZ),                              BIND(PrintNothing),                                      L::LoggerGenericoComDataDeInicio,         0x004210),
    Entry(181, BIND(CheckEntraEmIntervencaoTecnica),                    BIND(FiscalEntraEmIntervencaoTecnica),                    BIND(PrintEntraEmIntervencaoTecnica),                    L::LoggerGenericoComDataDeInicioETermino, 0x02C860),
    Entry(182, BIND(CheckDefault),                                      BIND(FiscalSaidaDeIntervencaoTecnica),                    BIND(PrintSaidaDeIntervencaoTecnica),                    L::LoggerGenericoComDataDeInicioETermino, 0x00C060),
    Entry(183, BIND(CheckGravaVersaoSB),                                BIND(FiscalGravaVersaoSB),                                BIND(PrintGravaVersaoSB),                                L::LoggerAbreSecao,                       0x08DA58),
    Entry(184, BIND(CheckDefault),                                      BIND(FiscalSetAguardandoRZ),                              BIND(PrintSetAguardandoRZ),                              L::LoggerGenericoSemData,                 0x004210),
    Entry(185, BIND(CheckIniciaFechamentoNFInterno),                    BIND(FiscalIniciaFechamentoNFInterno),                    BIND(PrintIniciaFechamentoNFInterno),                    L::LoggerGenericoSemData,                 0x04567A),
    Entry(186, BIND(CheckPrgDataEHoraInterno),                          BIND(FiscalPrgDataEHora),                                 BIND(PrintPrgDataEHora),                                 L::LoggerNothing,                         0),
    Entry(187, BIND(CheckNothing),                                      BIND(FiscalImprimeFitaDetalheInterno),                    BIND(PrintNothing),                                      L::LoggerGenericoComDataDeInicio,         0),
    Entry(188, BIND(CheckEntraEmIntervencaoTecnicaII),                  BIND(FiscalEntraEmIntervencaoTecnicaII),                  BIND(PrintEntraEmIntervencaoTecnicaII),                  L::LoggerNothing,                         0),
    Entry(189, BIND(CheckNothing),                                      BIND(FiscalSaidaDeIntervencaoTecnicaII),                  BIND(PrintSaidaDeIntervencaoTecnicaII),                  L::LoggerNothing,                         0),
    Entry(190, BIND(CheckNothing),                                      BIND(FiscalImprimeFitaDetalheInterno),                    BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry(191, BIND(CheckNothing),                                      BIND(FiscalAtualizaHorarioDeVeraoInterno),                BIND(PrintNothing),                                      L::LoggerNothing,                         0),
    Entry(192, BIND(CheckNothing),                                      BIND(FiscalNothing),                                      BIND(PrintFaltaDeEnergia),                               L::LoggerGenericoSemData,                 0),
    Entry(193, BIND(CheckNothing),                                      BIND(FiscalRGParametrosInterno),                          BIND(PrintRGParametrosInterno),                          L::LoggerGenericoComDataDeInicioETermino, 0),
    Nonexistent(194),
    Nonexistent(195),
    Nonexistent(196),
    Nonexistent(197),
    Nonexistent(198),
    Nonexistent(199),
    Nonexistent(200),
    Nonexistent(201),
    Nonexistent(202),
    Nonexistent(203),
    Nonexistent(204),
    Nonexistent(205),
    Nonexistent(206),
    Nonexistent(207),
}};
// clang-format on

#undef BIND
#undef PENDING

constexpr bool EntriesInOrder(const FunctionTable& table) {
  for (unsigned i = 0; i < table.size(); ++i) {
    if (table[i].number != i) return false;
  }
  return true;
}
static_assert(EntriesInOrder(kFunctions), "a line of the command table is missing or out of place");

}  // namespace

const FunctionTable& CommandTable() { return kFunctions; }

}  // namespace teskmfd
