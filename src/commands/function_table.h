// The printer's command table: FiscalData::functions(), 208 entries binding
// every Check, Fiscal and Print handler (entry selection and the entry
// layout: fiscal/command_table.h).
//
// It sits above the handlers it binds (documents and service), and the
// handlers that run another entry reach it through the printer context,
// which PrinterContext gives this table.
#pragma once

#include "fiscal/command_table.h"

namespace teskmfd {

const FunctionTable& CommandTable();

}  // namespace teskmfd
