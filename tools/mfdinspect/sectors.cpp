#include <cstdint>
#include <cstdio>
#include <memory>

#include "listing_out.h"
#include "teskmfd/teskmfd.h"
#include "verbs.h"

namespace teskmfd::mfdinspect {

int RunSectors(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: mfdinspect sectors FILE\n");
    return 2;
  }
  const char* fileName = argv[0];
  const auto out = std::make_unique<ListingOut>();
  const bool opened = WalkSectors(JournalSource::File(fileName), [&](const SectorInfo& sector) {
    out->Text("sector ").Number(sector.number).Text(" type ").Number(sector.type).Text("\n");
  });
  if (!opened) {
    out->Flush();
    std::fprintf(stderr, "mfdinspect: cannot open %s\n", fileName);
    return 2;
  }
  const bool written = out->Flush();
  return std::fflush(stdout) == 0 && written ? 0 : 2;
}

}  // namespace teskmfd::mfdinspect
