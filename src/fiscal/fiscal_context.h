// The fiscal logic's own part of a running printer.
//
// What the printer keeps beside its stored fiscal state: the statuses of its
// memories, the scratch area through which a Fiscal handler hands values to
// its Print handler, the journal through which the fiscal logic reaches its
// cartridge (Fiscal::logger), the host return path, and the few counters the
// record structures share.  None of it is stored in the journal.
//
// The fiscal logic reaches the FiscalContext installed on its thread, each
// value through the accessor of its old name: FiscalState::pass(),
// FiscalState::cS(), ..., Fiscal::logger(), TotalizadoresFiscais::ptrFData(),
// DadosParaReimpressaoDoVinculado::sizeTextIns(), FiscalData::functions().
// A printer context (commands/printer_context.h) owns one and installs it.
#pragma once

#include <cstdint>

#include "common/current_on_thread.h"
#include "fiscal/command_table.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fiscal_state.h"
#include "fiscal/frame_observer.h"
#include "journal/mfd_interface.h"
#include "print/printer_emulation.h"

namespace teskmfd {

class FiscalContext : public CurrentOnThread<FiscalContext> {
 public:
  FiscalContext() = default;
  FiscalContext(const FiscalContext&) = delete;
  FiscalContext& operator=(const FiscalContext&) = delete;

  // ---- FiscalState's values of the running printer ---------------------------
  CartridgeStatus cS = CartridgeStatus::NoDevice;             // journal cartridge status
  FiscalMemoryStatus mFS = FiscalMemoryStatus::Uninitialised;  // last fiscal memory operation
  bool foreignCartridge = false;   // the cartridge belongs to another printer
  GerenciadorParaGravacaoNaMFDeImpressaoMFD gPG{};
  PassArea pass{};
  std::uint8_t erroNaRam = 0;
  std::uint8_t motivoTrocaMFD = 0;
  std::uint8_t novaMFD = 0;
  std::uint8_t considerOnLineStatus = 0;
  std::uint32_t perdaMemoriaTrabalho[4] = {};
  std::uint32_t perdaMemoriaTrabalhoData[4] = {};

  // ---- shared by the record structures -------------------------------------------
  FiscalState* ptrFData = nullptr;  // the record FiscalState::Init ran on last
  unsigned sizeTextIns = 0;         // text bytes of the linked receipt inserted
  unsigned sizeTextInsPlus = 0;     // ... and of its continuation

  // ---- the printer's surroundings ------------------------------------------------
  const FunctionTable* functions = nullptr;  // FiscalData::functions()
  FiscalData::ReturnListener returnListener = nullptr;  // the host return path
  MFDInterface logger;  // the fiscal logic's journal (Fiscal::logger())
  unsigned documentsPrinted = 0;  // footers printed (FiscalData::Rodape)
  FrameObserver* frameObserver = nullptr;  // told of every header and footer; none by default

  // ---- print kept for the next documents (document_frame.cpp) --------------------
  PrintMemo taxpayerLines;  // the header's cliché and taxpayer identification
  PrintMemo printerLines;   // the footer's printer identification and version
};

}  // namespace teskmfd
