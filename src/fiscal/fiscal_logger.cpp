#include "fiscal/fiscal_logger.h"

#include "fiscal/fiscal_context.h"

namespace teskmfd::Fiscal {

MFDInterface& logger() { return FiscalContext::Current().logger; }

}  // namespace teskmfd::Fiscal
