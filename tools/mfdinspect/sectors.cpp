#include <cstdint>
#include <cstdio>

#include "storage/flash_device.h"
#include "storage/mfd_sector.h"
#include "verbs.h"

namespace teskmfd::mfdinspect {

int RunSectors(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: mfdinspect sectors FILE\n");
    return 2;
  }
  const char* fileName = argv[0];
  // Checked here so that a missing file gives the tool's own message only.
  std::FILE* probe = std::fopen(fileName, "rb");
  if (!probe) {
    std::fprintf(stderr, "mfdinspect: cannot open %s\n", fileName);
    return 2;
  }
  std::fclose(probe);

  CFlashFile device(fileName);
  if (device.Init() == 0) {
    std::fprintf(stderr, "mfdinspect: cannot open %s\n", fileName);
    return 2;
  }
  CMFDSector cursor;
  cursor.Init(&device, false);
  const std::uint32_t sectors = device.GetSize() / kCellsPerSector;
  for (std::uint32_t n = 0; n < sectors; ++n) {
    cursor.JumpSector(n);
    std::printf("sector %u type %u\n", static_cast<unsigned>(n),
                static_cast<unsigned>(cursor.GetSectorType()));
  }
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace teskmfd::mfdinspect
