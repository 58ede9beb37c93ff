#include "fuzz/fuzz_entry.h"

TESKMFD_FUZZ_ENTRY(FuzzReplay)
