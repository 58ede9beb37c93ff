// A running printer: everything one printer has, in one object.
//
// A PrinterContext owns one piece of per-printer state from each layer that
// has any:
//
//   PrinterEmulation  print/printer_emulation.h   interpreter state and the
//                                                 document (with its sink)
//   EmulatedClock     device/dd_rtc.h             the time the clock shows
//   MemoriaFiscal     fiscalmem/fiscal_memory.h   the fiscal memory
//   FiscalContext     fiscal/fiscal_context.h     FiscalState's values of the
//                                                 running printer, the
//                                                 journal of the fiscal logic
//                                                 (Fiscal::logger), the host
//                                                 return path
//
// Each lower layer knows only its own piece and reaches it through the
// piece's thread-local current pointer (common/current_on_thread.h); no
// lower layer knows this class.  A PrinterContext::Scope installs all the
// pieces on the calling thread for its lifetime, so the fiscal logic below
// it (pass(), cS(), memoriaFiscal(), Fiscal::logger(), printf, DdRtc) works
// on this printer.  Two contexts on two threads are two independent
// printers.  The fiscal state itself (FiscalData) is not part of the context:
// whoever runs the printer holds it.
//
//   PrinterContext printer;
//   PrinterContext::Scope scope(printer);
//   textFile().Attach(&sink);   // where its print goes
//   ... run commands ...
#pragma once

#include <memory>

#include "common/current_on_thread.h"
#include "device/dd_rtc.h"
#include "fiscal/fiscal_context.h"
#include "fiscalmem/fiscal_memory.h"
#include "print/printer_emulation.h"

namespace teskmfd {

class PrinterContext : public CurrentOnThread<PrinterContext> {
 public:
  // A printer with nothing set up: no sink for its print (standard output),
  // clock at 0, no fiscal memory, no cartridge.
  PrinterContext();
  ~PrinterContext();
  PrinterContext(const PrinterContext&) = delete;
  PrinterContext& operator=(const PrinterContext&) = delete;

  PrinterEmulation& Printer() { return *printer_; }
  EmulatedClock& Clock() { return *clock_; }
  MemoriaFiscal& FiscalMemory() { return *fiscalMemory_; }
  FiscalContext& Fiscal() { return *fiscal_; }

  // Installs every piece of `context` (and the context itself) on the
  // calling thread; what was installed before comes back when it ends.
  class Scope {
   public:
    explicit Scope(PrinterContext& context);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    PrinterEmulation::Scope printer_;
    EmulatedClock::Scope clock_;
    MemoriaFiscal::Scope fiscalMemory_;
    FiscalContext::Scope fiscal_;
    CurrentOnThread<PrinterContext>::Scope context_;
  };

 private:
  // On the heap: the pieces are large (the fiscal logic's journal alone holds
  // a journal writer's whole adaptive state).
  std::unique_ptr<PrinterEmulation> printer_;
  std::unique_ptr<EmulatedClock> clock_;
  std::unique_ptr<MemoriaFiscal> fiscalMemory_;
  std::unique_ptr<FiscalContext> fiscal_;
};

}  // namespace teskmfd
