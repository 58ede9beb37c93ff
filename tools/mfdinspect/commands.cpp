// mfdinspect commands FILE: the commands of every section, decoded as the
// replay meets them, without running the fiscal logic.
//
//   section sector=<s> coo=<coo> time=<t> user=<u> state=<r> crc=<c>
//   cmd code=<code> len=<length> start=<startTime> end=<endTime> data=<hex>
//   ...
//   end status=<status>
//   ...
//   journal end
//
// s is the reader's sector when the header was read; r the status of the
// state restore and c the CRC-32 of the 19483 restored state bytes (or '-'
// when r is not 0, in which case no cmd lines follow and the end line carries
// r).  One cmd line per command delivered (status 0 or 12), data being
// buffer[0 .. length - 1].  The end status is 12 when the last command ended
// the section, else the first status other than 0.  The next section: after
// 12 the reader stands on it, after 2 the listing ends, after anything else
// the next section start is searched for.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "common/crc.h"
#include "fiscal/fiscal_data.h"
#include "journal/logger_decompress.h"
#include "journal/mfd_interface.h"
#include "storage/cartridge.h"
#include "storage/flash_device.h"
#include "verbs.h"

namespace teskmfd::mfdinspect {

namespace {

void PrintCommand(const FiscalCommand& command) {
  std::printf("cmd code=%u len=%u start=%u end=%u data=", static_cast<unsigned>(command.buffer[1]),
              static_cast<unsigned>(command.length), static_cast<unsigned>(command.startTime),
              static_cast<unsigned>(command.endTime));
  const unsigned n = command.length <= kCommandBufferSize ? command.length : kCommandBufferSize;
  for (unsigned i = 0; i < n; ++i) std::printf("%02x", static_cast<unsigned>(command.buffer[i]));
  std::printf("\n");
}

// Lists one section whose header the reader stands on; false when the header
// cannot be read.  `ended` is the status that ended the section.
bool ListSection(MFDInterface& journal, std::uint16_t& ended) {
  CMFDSector& reader = journal.Cartridge().Reader();
  const std::uint32_t sector = reader.GetSectorNumber();
  unsigned long coo = 0;
  AbsoluteTimeRtc time;
  unsigned char user = 0;
  if (journal.GetSectionHeader(coo, time, user) != 0) return false;

  auto state = std::make_unique<FiscalData>();
  auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &state->lastRecordedTime);
  const std::uint16_t restored = journal.Retrieve(state->Record(), decoder.get());
  std::printf("section sector=%u coo=%lu time=%u user=%u state=%u crc=", static_cast<unsigned>(sector),
              coo, static_cast<unsigned>(time), static_cast<unsigned>(user),
              static_cast<unsigned>(restored));
  if (restored == 0)
    std::printf("%08x\n", static_cast<unsigned>(CCRC::CalcCRC32(state->Bytes(), FiscalState::kSize)));
  else
    std::printf("-\n");

  ended = restored;
  if (restored == 0) {
    auto command = std::make_unique<FiscalCommand>();
    for (;;) {
      const std::uint16_t st = decoder->Retrieve(*command);
      if (st == kLoggerOk || st == kLoggerSectionEnded) PrintCommand(*command);
      if (st != kLoggerOk) {
        ended = st;
        break;
      }
    }
  }
  std::printf("end status=%u\n", static_cast<unsigned>(ended));
  return true;
}

}  // namespace

int RunCommands(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: mfdinspect commands FILE\n");
    return 2;
  }
  const char* fileName = argv[0];
  std::FILE* probe = std::fopen(fileName, "rb");
  if (!probe) {
    std::fprintf(stderr, "mfdinspect: cannot open %s\n", fileName);
    return 2;
  }
  std::fclose(probe);

  // The cartridge areas are not needed: the walk starts at sector 6 whatever
  // the cartridge status.
  auto journal = std::make_unique<MFDInterface>();
  journal->Cartridge().InitWithDevice(kMFDDeviceFile, std::make_unique<CFlashFile>(fileName));
  CMFDSector& reader = journal->Cartridge().Reader();
  if (reader.SetReadSection(kFirstSectionSector) == 4) {
    for (;;) {
      std::uint16_t ended = 0;
      if (!ListSection(*journal, ended)) break;
      if (ended == kLoggerSectionEnded) continue;
      if (ended == kLoggerEndOfData) break;
      if (reader.JumpNextSection() != 4) break;
    }
  }
  std::printf("journal end\n");
  journal->Cartridge().Exit();
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace teskmfd::mfdinspect
