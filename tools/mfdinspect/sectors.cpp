#include <cstdint>
#include <cstdio>

#include "teskmfd/teskmfd.h"
#include "verbs.h"

namespace teskmfd::mfdinspect {

int RunSectors(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: mfdinspect sectors FILE\n");
    return 2;
  }
  const char* fileName = argv[0];
  const bool opened = WalkSectors(JournalSource::File(fileName), [](const SectorInfo& sector) {
    std::printf("sector %u type %u\n", static_cast<unsigned>(sector.number), sector.type);
  });
  if (!opened) {
    std::fprintf(stderr, "mfdinspect: cannot open %s\n", fileName);
    return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace teskmfd::mfdinspect
