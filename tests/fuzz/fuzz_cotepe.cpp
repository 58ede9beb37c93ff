#include "fuzz/document_targets.h"
#include "fuzz/fuzz_entry.h"

TESKMFD_FUZZ_ENTRY(FuzzCotepe)
