#include <cstdio>

#include "options.h"

namespace teskmfd::mfd {

int RunDocuments(const DocumentsOptions&) {
  std::fprintf(stderr, "mfd documents: not built yet\n");
  return kExitFailure;
}

}  // namespace teskmfd::mfd
