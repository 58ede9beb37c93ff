#include "app/fiscal_logger.h"

namespace teskmfd::Fiscal {

MFDInterface logger;

}  // namespace teskmfd::Fiscal
