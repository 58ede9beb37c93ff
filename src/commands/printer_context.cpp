#include "commands/printer_context.h"

#include "commands/function_table.h"

namespace teskmfd {

PrinterContext::PrinterContext()
    : printer_(std::make_unique<PrinterEmulation>()),
      clock_(std::make_unique<EmulatedClock>()),
      fiscalMemory_(std::make_unique<MemoriaFiscal>()),
      fiscal_(std::make_unique<FiscalContext>()) {
  fiscal_->functions = &CommandTable();
}

PrinterContext::~PrinterContext() = default;

PrinterContext::Scope::Scope(PrinterContext& context)
    : printer_(context.Printer()),
      clock_(context.Clock()),
      fiscalMemory_(context.FiscalMemory()),
      fiscal_(context.Fiscal()),
      context_(context) {}

}  // namespace teskmfd
