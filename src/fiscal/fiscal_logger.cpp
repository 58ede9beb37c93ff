#include "fiscal/fiscal_logger.h"

#include "fiscal/fiscal_context.h"
#include "print/printer_emulation.h"

namespace teskmfd::Fiscal {

MFDInterface& logger() { return FiscalContext::Current().logger; }

void PrintJournalNotices(JournalNotices& notices) {
  for (unsigned i = 0; i < notices.count; ++i) printf("%s", JournalNoticeText(notices.list[i]));
  notices.Clear();
}

}  // namespace teskmfd::Fiscal
