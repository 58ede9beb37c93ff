// The fiscal state together with every command handler.
//
// FiscalData adds behaviour only: the stored record is FiscalState, and a
// journal section restores it byte for byte, so FiscalData must not add a
// single data member.  The handlers are members so that the command table
// can bind them by member-function pointer.
#pragma once

#include <cstdint>

#include "fiscal/command_table.h"
#include "fiscal/fiscal_state.h"
#include "journal/fiscal_command.h"

namespace teskmfd {

class FiscalData : public FiscalState {
 public:
  // The command table, indexed by entry number (see command_table.h): the
  // one the installed printer context runs (commands/function_table.h).
  static const FunctionTable& functions();

  // True unless a replay runs the logic (instance types 1 and 2); any other
  // value counts as the printer itself.
  bool RunsInPrinter() const {
    const unsigned t = instanceType;
    return t != kInstanceSilentReplay && t != kInstancePrintingReplay;
  }

  // Fiscal memory index trailer.  SaveIndexMF appends a copy of mfIndex at
  // buffer[length] and adds 22 to length; false, with the command untouched,
  // when the trailer does not fit.  RestoreIndexMF copies the command's last
  // 22 bytes back into mfIndex; false, with mfIndex untouched, when length
  // cannot hold a trailer.
  bool SaveIndexMF(FiscalCommand& command) const;
  bool RestoreIndexMF(FiscalCommand& command);

  // ---- Generic handlers -------------------------------------------------

  // The attribute-word check of the command's entry; 0 when nothing
  // refuses, always 0 outside the printer.
  ProtocolStatus CheckDefault(FiscalCommand& command);
  // CheckDefault for an explicit attribute word.
  ProtocolStatus CheckAttributes(std::uint32_t attributes, FiscalCommand& command);

  ProtocolStatus CheckNothing(FiscalCommand& command);         // 0
  ProtocolStatus CheckCmdInexistente(FiscalCommand& command);  // 1
  bool FiscalNothing(FiscalCommand& command);                 // true, no effect
  bool PrintNothing(FiscalCommand& command);                  // true, prints nothing

  // ---- Document frame ---------------------------------------------------
  // Header and footer of every printed document, and the small helpers the
  // documents share (document_frame.cpp).

  // The document header.  A counter of -1 is not printed; a null or empty
  // consumer text leaves its line out.  The counter line shows the command's
  // start time and the bold COO, with CCF or GNF; with a GNF the header adds
  // the not-a-fiscal-document line (except for the fiscal memory reading).
  void Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo, long ccf,
                 long gnf, long cmv, int cdc, long grg, int cer, const char* consumerId,
                 const char* consumerName, const char* consumerAddress);
  // A fiscal document with CCF, without / with consumer lines.
  void Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo, long ccf);
  void Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo, long ccf,
                 const char* consumerId, const char* consumerName, const char* consumerAddress);
  // A non-fiscal document; a cdc of 0 is not printed.
  void Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo, long gnf,
                 int cdc, const char* consumerId, const char* consumerName,
                 const char* consumerAddress);
  // A management report: GNF, then GRG and CER.
  void Cabecalho(const FiscalCommand& cmd, const char* title, unsigned long coo, long gnf,
                 long grg, int cer);
  // The document footer: printer identification, serial number with the end
  // time, coded grand total (" BR " after it when br).  Sets the command's
  // endTime from the clock when it is 0.
  void Rodape(FiscalCommand& cmd, bool br);
  // The grand total's 16 integer digits and 2 decimals, each as its symbol
  // of gtSymbols; no line feed.
  void PrintGT(const Financial& gt);
  // "dd dia  " / "dd dias " or eight spaces, then HH:MM:SS.
  void PrintDuration(RelativeTimeRtc d);
  // The same, after the current `column`, right-aligned to end at column 48.
  void PrintDuration(RelativeTimeRtc d, unsigned char column);
  // The warning box of a failed fiscal memory write.
  void PrintMFWriteError();
  // The command's start time as calendar fields: the time every header prints.
  void GetDocTime(CalendarRtc& out, const FiscalCommand& cmd) const;
  // summerTimeMark as printed after a time: 'V', or ' ' (also for 0).
  char SummerTimeMark() const;
  // The day's partials of the ISS rates and of SF, SI, SN.
  Financial TotalISS() const;
  // The day's partials of the ICMS rates and of F, I, N: the day's net sale.
  Financial VendaLiquida() const;
  // Tax slot of a two-character code ("01".."16", "F", "I", "N", "SF", "SI",
  // "SN"); 255 for an invalid code or a rate that is not programmed.
  unsigned char CheckAliPro(const char* code) const;
  // Whether tax slot `slot` is a service-tax (ISS) slot.
  bool CheckIss(unsigned char slot) const;

  // ---- Command handlers -------------------------------------------------
  // Each family declares its Check/Fiscal/Print members here; the command
  // table (commands/function_table.cpp) binds them to their entries.

  // ---- Fiscal coupon ------------------------------------------------------
  // Opening (0), item sale (9, 56, 63 -> 176) and description extension (132).
  ProtocolStatus CheckAbreFis(FiscalCommand& command);
  bool FiscalAbreFis(FiscalCommand& command);
  bool PrintAbreFis(FiscalCommand& command);
  ProtocolStatus CheckVendaItem1(FiscalCommand& command);
  ProtocolStatus CheckVendaItem(FiscalCommand& command);
  ProtocolStatus CheckVendaDeItemInterna(FiscalCommand& command);
  bool FiscalVendaDeItemInterna(FiscalCommand& command);
  bool PrintVendaDeItemInterna(FiscalCommand& command);
  ProtocolStatus CheckAumentaDescricao(FiscalCommand& command);
  bool FiscalAumentaDescricao(FiscalCommand& command);
  // Item and subtotal adjustments (93, 114, 104, 105/109).
  ProtocolStatus CheckAcrescimoOuDescontoEmItemPosterior(FiscalCommand& command);
  bool FiscalAcrescimoOuDescontoEmItemPosterior(FiscalCommand& command);
  bool PrintAcrescimoOuDescontoEmItemPosterior(FiscalCommand& command);
  ProtocolStatus CheckCancelaAcrescimoOuDescontoEmItem(FiscalCommand& command);
  bool FiscalCancelaAcrescimoOuDescontoEmItem(FiscalCommand& command);
  bool PrintCancelaAcrescimoOuDescontoEmItem(FiscalCommand& command);
  ProtocolStatus CheckAcrescimoDescontoEmSubtotal(FiscalCommand& command);
  bool FiscalAcrescimoDescontoEmSubtotal(FiscalCommand& command);
  bool PrintAcrescimoDescontoEmSubtotal(FiscalCommand& command);
  ProtocolStatus CheckCancelamentoAcrescimoDescontoEmSubtotal(FiscalCommand& command);
  bool FiscalCancelamentoAcrescimoDescontoEmSubtotal(FiscalCommand& command);
  bool PrintCancelamentoAcrescimoDescontoEmSubtotal(FiscalCommand& command);
  // Cancellations: item (31, 13 -> 31) and coupon (14).
  ProtocolStatus CheckCancelaItemGenerico(FiscalCommand& command);
  bool FiscalCancelaItemGenerico(FiscalCommand& command);
  bool PrintCancelaItemGenerico(FiscalCommand& command);
  ProtocolStatus CheckCancelaItemAnterior(FiscalCommand& command);
  ProtocolStatus CheckCancelamentoDeCupomFiscal(FiscalCommand& command);
  bool FiscalCancelamentoDeCupomFiscal(FiscalCommand& command);
  bool PrintCancelamentoDeCupomFiscal(FiscalCommand& command);
  // Totalization (32 -> 177, 103, 106), payment (72, 90 -> 178), closing (34),
  // payment methods (71), additional coupon (85), next cut (62 + ':').
  ProtocolStatus CheckIniciaFechamento(FiscalCommand& command);
  ProtocolStatus CheckIniciaFechamentoInterno(FiscalCommand& command);
  bool FiscalIniciaFechamentoInterno(FiscalCommand& command);
  bool PrintIniciaFechamentoInterno(FiscalCommand& command);
  ProtocolStatus CheckSubtotalizaCupomFiscal(FiscalCommand& command);
  bool FiscalSubtotalizaCupomFiscal(FiscalCommand& command);
  bool PrintSubtotalizaCupomFiscal(FiscalCommand& command);
  ProtocolStatus CheckTotalizaCupomFiscal(FiscalCommand& command);
  bool FiscalTotalizaCupomFiscal(FiscalCommand& command);
  bool PrintTotalizaCupomFiscal(FiscalCommand& command);
  ProtocolStatus CheckEfetuaFormaDePagamento(FiscalCommand& command);
  ProtocolStatus CheckEfetuaFormaDePagamentoNovo(FiscalCommand& command);
  ProtocolStatus CheckEfetuaFormaDePagamentoInterno(FiscalCommand& command);
  bool FiscalEfetuaFormaDePagamentoInterno(FiscalCommand& command);
  bool PrintEfetuaFormaDePagamentoInterno(FiscalCommand& command);
  ProtocolStatus CheckFechaFis(FiscalCommand& command);
  bool FiscalFechaFis(FiscalCommand& command);
  bool PrintFechaFis(FiscalCommand& command);
  ProtocolStatus CheckPrgOuVerFormaDePagamento(FiscalCommand& command);
  bool FiscalPrgOuVerFormaDePagamento(FiscalCommand& command);
  ProtocolStatus CheckCupomAdicional(FiscalCommand& command);
  bool FiscalCupomAdicional(FiscalCommand& command);
  bool PrintCupomAdicional(FiscalCommand& command);
  bool FiscalAtivaDesativaCorteDoProximoDocumento(FiscalCommand& command);
  // Runs the Check of the entry the command now selects (after a conversion).
  ProtocolStatus CheckConverted(FiscalCommand& command);

  // ---- Readings ---------------------------------------------------------
  // X reading (6), Z reduction (5), fiscal memory reading (8) and the serial
  // X reading (69): src/documents/reading_x_z.cpp; the fiscal memory reading
  // report itself: src/documents/reading_report.cpp.

  // X reading: a new COO; the report of the day so far.
  bool FiscalLeituraX(FiscalCommand& cmd);
  bool PrintLeituraX(FiscalCommand& cmd);
  // The body shared by the X reading, the Z reduction and the intervention
  // documents: counters, fiscal and non-fiscal totalizers, tax rates, reports,
  // payment methods, times, journal serial and the reductions left.
  void PrintLeituraXOuReducaoZ(FiscalCommand& cmd);

  // Z reduction.  Length 2 (none), 14 (date and time DDMMYYhhmmss at
  // [2..13]) or 36 (the same plus the fiscal memory index trailer).  Inside
  // the printer the Fiscal step writes the reduction cell and appends the
  // index trailer to the command; a replay restores the trailer instead.  A
  // silent replay clears the day in the Fiscal step, otherwise the Print step
  // clears it after the report.
  ProtocolStatus CheckReducaoZ(FiscalCommand& cmd);
  bool FiscalReducaoZ(FiscalCommand& cmd);
  bool PrintReducaoZ(FiscalCommand& cmd);

  // Fiscal memory reading: length 15; [2..13] two dates DDMMYY, or "00" and
  // two four-digit reduction numbers at [4..7] and [10..13]; [14] 'I'/'i'
  // printed (complete / simplified), 'R'/'r' for the serial port.
  ProtocolStatus CheckLeituraMF(FiscalCommand& cmd);
  bool FiscalLeituraMF(FiscalCommand& cmd);
  bool PrintLeituraMF(FiscalCommand& cmd);

  // Serial X reading: nothing is printed here.
  ProtocolStatus CheckSerialLX(FiscalCommand& cmd);
  bool PrintSerialLX(FiscalCommand& cmd);
  // ---- end of Readings --------------------------------------------------

  // ---- Management reports, payment reversal and passenger ticket -----------
  // Management report opening (83), the one-step report (20) and the report
  // the printer issued by itself (193).
  ProtocolStatus CheckAbreRelatorioGerencial(FiscalCommand& command);
  bool FiscalAbreRelatorioGerencial(FiscalCommand& command);
  bool PrintAbreRelatorioGerencial(FiscalCommand& command);
  ProtocolStatus CheckRelatorioGerencial(FiscalCommand& command);
  bool FiscalRelatorioGerencial(FiscalCommand& command);
  bool PrintRelatorioGerencial(FiscalCommand& command);
  bool FiscalRGParametrosInterno(FiscalCommand& command);
  bool PrintRGParametrosInterno(FiscalCommand& command);
  // Runs the Fiscal / Print handler of the entry the command selects.
  bool RunFiscalOf(FiscalCommand& command);
  bool RunPrintOf(FiscalCommand& command);
  // Payment reversal (74); the COO of the document whose payment it moves:
  // the last coupon's, or the last non-fiscal receipt's when no coupon.
  ProtocolStatus CheckEstornoMeioDePagamento(FiscalCommand& command);
  bool FiscalEstornoMeioDePagamento(FiscalCommand& command);
  bool PrintEstornoMeioDePagamento(FiscalCommand& command);
  std::uint32_t CooDoDocumentoEstornado() const;
  // Passenger ticket opening (37).
  ProtocolStatus CheckAbreBilheteDePassagem(FiscalCommand& command);
  bool FiscalAbreBilheteDePassagem(FiscalCommand& command);
  bool PrintAbreBilheteDePassagem(FiscalCommand& command);
  // ---- end of Management reports, payment reversal and passenger ticket --

  // ---- Journal, miscellaneous and information commands --------------------
  // Journal print request (99, printed as 187 / 190), journal download (97),
  // journal print through the serial port (62 + 'E').
  ProtocolStatus CheckLoggerPrint(FiscalCommand& command);
  bool FiscalLoggerPrint(FiscalCommand& command);
  bool PrintLoggerPrint(FiscalCommand& command);
  bool FiscalImprimeFitaDetalheInterno(FiscalCommand& command);
  ProtocolStatus CheckLoggerDownload(FiscalCommand& command);
  ProtocolStatus CheckImprimeFitaDetalhePelaSerial(FiscalCommand& command);
  bool PrintImprimeFitaDetalhePelaSerial(FiscalCommand& command);
  // Customised bar code (89), cliché ahead (119), serial speed (62 + '8'),
  // release of the Z block (180), awaiting Z (184), power failure (192).
  ProtocolStatus CheckBarcodeCustomized(FiscalCommand& command);
  bool FiscalBarcodeCustomized(FiscalCommand& command);
  bool PrintBarcodeCustomized(FiscalCommand& command);
  ProtocolStatus CheckImprimeCliche(FiscalCommand& command);
  bool FiscalImprimeCliche(FiscalCommand& command);
  bool PrintImprimeCliche(FiscalCommand& command);
  ProtocolStatus CheckConfiguraBaudRate(FiscalCommand& command);
  bool FiscalConfiguraBaudRate(FiscalCommand& command);
  bool PrintConfiguraBaudRate(FiscalCommand& command);
  bool FiscalResetBloqueioRZ(FiscalCommand& command);
  bool FiscalSetAguardandoRZ(FiscalCommand& command);
  bool PrintSetAguardandoRZ(FiscalCommand& command);
  bool PrintFaltaDeEnergia(FiscalCommand& command);
  // Information commands: they read the state and answer through the host
  // return path; none changes the state or prints.
  bool FiscalRetornoDeAliquotas(FiscalCommand& command);                // 26
  bool FiscalRetornoDosTotParciaisCompativel(FiscalCommand& command);   // 27
  bool FiscalRetornoDoSubtotal(FiscalCommand& command);                 // 29
  bool FiscalRetornoDoNumeroDoCupom(FiscalCommand& command);            // 30
  ProtocolStatus CheckRetornoDeVariaveis(FiscalCommand& command);        // 35
  bool FiscalRetornoDeVariaveis(FiscalCommand& command);
  bool FiscalRetornoDosTotalizadoresParciais(FiscalCommand& command);   // 87
  bool FiscalLeituraDosDadosDaUltimaReducao(FiscalCommand& command);    // 88
  ProtocolStatus CheckLeituraDosDadosDaMF(FiscalCommand& command);       // 11
  bool FiscalLeituraDosDadosDaMF(FiscalCommand& command);
  bool FiscalVerificaIntegridadeDaMF(FiscalCommand& command);           // 126
  bool FiscalVerificaIntegridadeDaMFCompleta(FiscalCommand& command);   // 95
  // Drawer (22, 23) and the cheque commands (62 + '0', '1'; 62 + '6', '7'):
  // accepted, nothing happens.
  bool FiscalAcionamentoGaveta(FiscalCommand& command);
  bool FiscalLeituraDoEstadoDaGaveta(FiscalCommand& command);
  bool FiscalStatusDoCheque(FiscalCommand& command);
  bool FiscalCancelaImpressaoDoCheque(FiscalCommand& command);
  bool FiscalComandosEsc3e(FiscalCommand& command);
  // Functions this printer does not have (authentication 16 / 96, cheque
  // 57, 76, 94, 120, 122, currency names 58, 59, authentication character
  // 64): refused with status 1; their Fiscal and Print do nothing.
  ProtocolStatus CheckAutenticacaoDeDocumento(FiscalCommand& command);
  ProtocolStatus CheckImpressaoDeCheque(FiscalCommand& command);
  bool PrintImpressaoDeCheque(FiscalCommand& command);
  ProtocolStatus CheckImpressaoDeCheque2(FiscalCommand& command);
  bool PrintImpressaoDeCheque2(FiscalCommand& command);
  ProtocolStatus CheckImpressaoDeCheque3(FiscalCommand& command);
  bool PrintImpressaoDeCheque3(FiscalCommand& command);
  ProtocolStatus CheckLeituraDoCheque(FiscalCommand& command);
  ProtocolStatus CheckImprimeInfoAdicionalNoCheque(FiscalCommand& command);
  bool PrintImprimeInfoAdicionalNoCheque(FiscalCommand& command);
  ProtocolStatus CheckProgramacaoDaMoedaNoSingular(FiscalCommand& command);
  bool FiscalProgramacaoDaMoedaNoSingular(FiscalCommand& command);
  ProtocolStatus CheckProgramacaoDaMoedaNoPlural(FiscalCommand& command);
  bool FiscalProgramacaoDaMoedaNoPlural(FiscalCommand& command);
  ProtocolStatus CheckProgramaCaracterDeAutenticacao(FiscalCommand& command);
  bool FiscalProgramaCaracterDeAutenticacao(FiscalCommand& command);

  // Host return path.  An answer is a sequence of values, each with a type,
  // the width it takes in the answer, and a flag set on the answer's last
  // value.  `data` points to `size` bytes for type 1, to a std::uint32_t for
  // types 2 and 3, to a Financial for type 4; it is read only while the value
  // is sent.  No host is connected: the sender hands each value to the return
  // listener when one is set (tests watch the answers through it), else to
  // nobody.
  static constexpr unsigned char kRetornoBytes = 1;     // bytes or text
  static constexpr unsigned char kRetornoCounter = 2;   // a counter
  static constexpr unsigned char kRetornoDateTime = 3;  // a date and time (seconds)
  static constexpr unsigned char kRetornoAmount = 4;    // an amount
  struct Retorno {
    unsigned char type;
    const void* data;
    unsigned size;
    bool flag;
  };
  using ReturnListener = void (*)(const Retorno& value, bool flag);
  // Installs `listener` (nullptr: none) in the installed FiscalContext and
  // returns the previous one.
  static ReturnListener SetReturnListener(ReturnListener listener);

  void RetornaVariavel(unsigned char type, const void* data, unsigned size, bool flag) const;
  void SendInfoVariavel(Retorno& value, bool flag) const;
  // A 16-bit value as two one-byte values, the low byte first.
  void SendVarInt(unsigned value) const;
  // Answers of their own; nothing is sent.
  void RetornoNulo(unsigned size) const;
  void RetornoVersaoSB(bool flag) const;
  void RetornaFlagIT() const;
  void RetornaFlagMFDesconectada() const;
  // ---- end of Journal, miscellaneous and information commands ---------
  // ---- Configuration and setup commands ---------------------------------
  // Programming of the configuration (src/service/configuration_*.cpp) and
  // the setup and service events (src/service/setup_*.cpp,
  // src/service/intervention_*.cpp).

  // Payment method names, code 73.
  ProtocolStatus CheckProgramaDescricaoFP(FiscalCommand& command);
  bool FiscalProgramaDescricaoFP(FiscalCommand& command);
  // Currency symbol (1), new tax rate (7), summer time (18).
  ProtocolStatus CheckPrgMoeda(FiscalCommand& command);
  bool FiscalPrgMoeda(FiscalCommand& command);
  bool PrintPrgMoeda(FiscalCommand& command);
  ProtocolStatus CheckAdAliquota(FiscalCommand& command);
  bool FiscalAdAliquota(FiscalCommand& command);
  bool PrintAdAliquota(FiscalCommand& command);
  ProtocolStatus CheckPrgVerao(FiscalCommand& command);
  bool FiscalPrgVerao(FiscalCommand& command);
  bool PrintPrgVerao(FiscalCommand& command);
  // Non-fiscal totalizer names (40), management report names (82).
  ProtocolStatus CheckPrgNaoFis(FiscalCommand& command);
  bool FiscalPrgNaoFis(FiscalCommand& command);
  bool PrintPrgNaoFis(FiscalCommand& command);
  ProtocolStatus CheckNomeiaRelatorioGerencial(FiscalCommand& command);
  bool FiscalNomeiaRelatorioGerencial(FiscalCommand& command);
  bool PrintNomeiaRelatorioGerencial(FiscalCommand& command);
  // Line spacing (60), blank lines after a document (61).
  ProtocolStatus CheckPrgLineSpacing(FiscalCommand& command);
  bool FiscalPrgLineSpacing(FiscalCommand& command);
  bool PrintPrgLineSpacing(FiscalCommand& command);
  ProtocolStatus CheckPrgCupomSpacing(FiscalCommand& command);
  bool FiscalPrgCupomSpacing(FiscalCommand& command);
  bool PrintPrgCupomSpacing(FiscalCommand& command);
  // On/off settings: partial cut (121), off-line handling (62 '9'), left
  // alignment (62 ';'), VIUL (62 '<'), low-paper sensor (62 '='), full cut
  // (62 '?'), automatic cancellation (62 'F').
  ProtocolStatus CheckHabilitaDesabilitaCorteParcial(FiscalCommand& command);
  bool FiscalHabilitaDesabilitaCorteParcial(FiscalCommand& command);
  bool PrintHabilitaDesabilitaCorteParcial(FiscalCommand& command);
  ProtocolStatus CheckAtivaDesativaTratamentoDeOffLine(FiscalCommand& command);
  bool FiscalAtivaDesativaTratamentoDeOffLine(FiscalCommand& command);
  bool PrintAtivaDesativaTratamentoDeOffLine(FiscalCommand& command);
  ProtocolStatus CheckAtivaDesativaAlinhamentoAEsquerda(FiscalCommand& command);
  bool FiscalAtivaDesativaAlinhamentoAEsquerda(FiscalCommand& command);
  bool PrintAtivaDesativaAlinhamentoAEsquerda(FiscalCommand& command);
  ProtocolStatus CheckHabilitaDesabilitaVIUL(FiscalCommand& command);
  bool FiscalHabilitaDesabilitaVIUL(FiscalCommand& command);
  ProtocolStatus CheckHabilitaDesabilitaSPP(FiscalCommand& command);
  bool FiscalHabilitaDesabilitaSPP(FiscalCommand& command);
  bool PrintHabilitaDesabilitaSPP(FiscalCommand& command);
  ProtocolStatus CheckHabilitaDesabilitaCorteTotal(FiscalCommand& command);
  bool FiscalHabilitaDesabilitaCorteTotal(FiscalCommand& command);
  bool PrintHabilitaDesabilitaCorteTotal(FiscalCommand& command);
  ProtocolStatus CheckHabilitaDesabilitaCancelamentoAutomatico(FiscalCommand& command);
  bool FiscalHabilitaDesabilitaCancelamentoAutomatico(FiscalCommand& command);

  // Technical intervention: entry (181) and exit (182), and the pair that
  // takes no COO (188, 189).
  ProtocolStatus CheckEntraEmIntervencaoTecnica(FiscalCommand& command);
  bool FiscalEntraEmIntervencaoTecnica(FiscalCommand& command);
  bool PrintEntraEmIntervencaoTecnica(FiscalCommand& command);
  bool FiscalSaidaDeIntervencaoTecnica(FiscalCommand& command);
  bool PrintSaidaDeIntervencaoTecnica(FiscalCommand& command);
  ProtocolStatus CheckEntraEmIntervencaoTecnicaII(FiscalCommand& command);
  bool FiscalEntraEmIntervencaoTecnicaII(FiscalCommand& command);
  bool PrintEntraEmIntervencaoTecnicaII(FiscalCommand& command);
  bool FiscalSaidaDeIntervencaoTecnicaII(FiscalCommand& command);
  bool PrintSaidaDeIntervencaoTecnicaII(FiscalCommand& command);
  // 157 when the fiscal memory has no room for the reductions left up to
  // reduction 1825.
  ProtocolStatus CheckRoomForIntervention() const;
  // Date and time (2, and 186 generated by the printer), summer-time toggle
  // of the journal (191).
  ProtocolStatus CheckPrgDataEHora(FiscalCommand& command);
  ProtocolStatus CheckPrgDataEHoraInterno(FiscalCommand& command);
  bool FiscalPrgDataEHora(FiscalCommand& command);
  bool PrintPrgDataEHora(FiscalCommand& command);
  bool FiscalAtualizaHorarioDeVeraoInterno(FiscalCommand& command);
  // Cliché (3).
  ProtocolStatus CheckPrgCliche(FiscalCommand& command);
  bool FiscalPrgCliche(FiscalCommand& command);
  bool PrintPrgCliche(FiscalCommand& command);
  // Taxpayer identification (4).
  ProtocolStatus CheckProgramaCNPJIE(FiscalCommand& command);
  bool FiscalProgramaCNPJIE(FiscalCommand& command);
  bool PrintProgramaCNPJIE(FiscalCommand& command);
  // The authorization code of a CNPJ/IE programming: ten digits derived
  // from serialNumber, brand and the new CNPJ (20 bytes); out holds 11 bytes.
  void CNPJPassword(const char* newCnpj, char* out) const;
  // ECF and store numbers (17).
  ProtocolStatus CheckProgramaECFeLoja(FiscalCommand& command);
  bool FiscalProgramaECFeLoja(FiscalCommand& command);
  bool PrintProgramaECFeLoja(FiscalCommand& command);
  // Tax rates (36) and their ICMS/ISS binding (38).
  ProtocolStatus CheckTrocaSituacaoTributaria(FiscalCommand& command);
  bool FiscalTrocaSituacaoTributaria(FiscalCommand& command);
  ProtocolStatus CheckVinculacaoIss(FiscalCommand& command);
  bool FiscalVinculacaoIss(FiscalCommand& command);
  bool PrintVinculacaoIss(FiscalCommand& command);
  // Automatic Z reduction (84), ISS discount (123), bit map (62 '>').
  ProtocolStatus CheckHabilitaDesabilitaRZAutomatica(FiscalCommand& command);
  bool FiscalHabilitaDesabilitaRZAutomatica(FiscalCommand& command);
  bool PrintHabilitaDesabilitaRZAutomatica(FiscalCommand& command);
  ProtocolStatus CheckHabilitaDesabilitaDescontoEmISS(FiscalCommand& command);
  bool FiscalHabilitaDesabilitaDescontoEmISS(FiscalCommand& command);
  bool PrintHabilitaDesabilitaDescontoEmISS(FiscalCommand& command);
  ProtocolStatus CheckParametrizaBitMap(FiscalCommand& command);
  bool FiscalParametrizaBitMap(FiscalCommand& command);
  // Configuration reset (101).
  bool FiscalZeraConfiguracoes(FiscalCommand& command);
  bool PrintZeraConfiguracoes(FiscalCommand& command);
  // Firmware version record (183).
  ProtocolStatus CheckGravaVersaoSB(FiscalCommand& command);
  bool FiscalGravaVersaoSB(FiscalCommand& command);
  bool PrintGravaVersaoSB(FiscalCommand& command);
  // Journal cartridge initialisation (86): the check does the work
  // (intervention_cartridge.h).
  ProtocolStatus CheckInicializaMFD(FiscalCommand& command);

  // ---- Non-fiscal and linked receipts --------------------------------------
  // Non-fiscal receipt: opening (77), operations (78), totalization in one
  // step (79 -> 185) or stepwise (107, 108, 109 with the handlers of 105,
  // 110), cancellation while open or after closing (81).
  ProtocolStatus CheckAbreComprovanteNaoFiscal(FiscalCommand& command);
  bool FiscalAbreComprovanteNaoFiscal(FiscalCommand& command);
  bool PrintAbreComprovanteNaoFiscal(FiscalCommand& command);
  ProtocolStatus CheckEfetuaRecebimentoNaoFiscal(FiscalCommand& command);
  bool FiscalEfetuaRecebimentoNaoFiscal(FiscalCommand& command);
  bool PrintEfetuaRecebimentoNaoFiscal(FiscalCommand& command);
  ProtocolStatus CheckIniciaFechamentoNF(FiscalCommand& command);
  ProtocolStatus CheckIniciaFechamentoNFInterno(FiscalCommand& command);
  bool FiscalIniciaFechamentoNFInterno(FiscalCommand& command);
  bool PrintIniciaFechamentoNFInterno(FiscalCommand& command);
  ProtocolStatus CheckSubtotalizaComprovanteNaoFiscal(FiscalCommand& command);
  bool FiscalSubtotalizaComprovanteNaoFiscal(FiscalCommand& command);
  bool PrintSubtotalizaComprovanteNaoFiscal(FiscalCommand& command);
  ProtocolStatus CheckAcrescimoDescontoEmSubtotalDeCNF(FiscalCommand& command);
  bool FiscalAcrescimoDescontoEmSubtotalDeCNF(FiscalCommand& command);
  bool PrintAcrescimoDescontoEmSubtotalDeCNF(FiscalCommand& command);
  ProtocolStatus CheckTotalizaComprovanteNaoFiscal(FiscalCommand& command);
  bool FiscalTotalizaComprovanteNaoFiscal(FiscalCommand& command);
  bool PrintTotalizaComprovanteNaoFiscal(FiscalCommand& command);
  ProtocolStatus CheckCancelaComprovanteNaoFiscal(FiscalCommand& command);
  bool FiscalCancelaComprovanteNaoFiscal(FiscalCommand& command);
  bool PrintCancelaComprovanteNaoFiscal(FiscalCommand& command);
  // Operations of the open receipt: cancellation (116), surcharge or
  // discount (117) and its cancellation (118).
  ProtocolStatus CheckCancelaItemNaoFiscal(FiscalCommand& command);
  bool FiscalCancelaItemNaoFiscal(FiscalCommand& command);
  bool PrintCancelaItemNaoFiscal(FiscalCommand& command);
  ProtocolStatus CheckAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command);
  bool FiscalAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command);
  bool PrintAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command);
  ProtocolStatus CheckCancelaAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command);
  bool FiscalCancelaAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command);
  bool PrintCancelaAcrescimoOuDescontoEmItemNaoFiscal(FiscalCommand& command);
  // The one-shot receipt of one operation and its payments (25).
  ProtocolStatus CheckComprovanteNaoFiscalNaoVinculado(FiscalCommand& command);
  bool FiscalComprovanteNaoFiscalNaoVinculado(FiscalCommand& command);
  bool PrintComprovanteNaoFiscalNaoVinculado(FiscalCommand& command);
  // Linked credit/debit receipt: opening (66, reversal 102 -> 179), text
  // (67) and closing (21), both shared with the management report, reprint
  // (92) and second copy (91).
  ProtocolStatus CheckAbreCNFVinculado(FiscalCommand& command);
  ProtocolStatus CheckEstornoDeCDC(FiscalCommand& command);
  ProtocolStatus CheckAbreCNFVinculadoInterno(FiscalCommand& command);
  bool FiscalAbreCNFVinculadoInterno(FiscalCommand& command);
  bool PrintAbreCNFVinculadoInterno(FiscalCommand& command);
  ProtocolStatus CheckUsaCNFVinculado(FiscalCommand& command);
  bool FiscalUsaCNFVinculado(FiscalCommand& command);
  bool PrintUsaCNFVinculado(FiscalCommand& command);
  ProtocolStatus CheckFechaRelatorioGerencial(FiscalCommand& command);
  bool FiscalFechaRelatorioGerencial(FiscalCommand& command);
  bool PrintFechaRelatorioGerencial(FiscalCommand& command);
  ProtocolStatus CheckReimprimeCNFVinculado(FiscalCommand& command);
  bool FiscalReimprimeCNFVinculado(FiscalCommand& command);
  bool PrintReimprimeCNFVinculado(FiscalCommand& command);
  ProtocolStatus CheckImprimeSegundaViaCNFVinculado(FiscalCommand& command);
  bool FiscalImprimeSegundaViaCNFVinculado(FiscalCommand& command);
  bool PrintImprimeSegundaViaCNFVinculado(FiscalCommand& command);
  // The stored text of the last linked receipt, for its reprints.
  void PrintTextoVinculado(FiscalCommand& command);
};

static_assert(sizeof(FiscalData) == sizeof(FiscalState),
              "FiscalData must not add data to the stored record");

}  // namespace teskmfd
