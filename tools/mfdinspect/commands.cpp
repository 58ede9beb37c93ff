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

#include "teskmfd/teskmfd.h"
#include "verbs.h"

namespace teskmfd::mfdinspect {

namespace {

class Listing final : public SectionVisitor {
 public:
  void Section(const SectionInfo& s) override {
    std::printf("section sector=%u coo=%lu time=%u user=%u state=%u crc=",
                static_cast<unsigned>(s.sector), static_cast<unsigned long>(s.coo),
                static_cast<unsigned>(s.time), s.user, s.stateStatus);
    if (s.stateStatus == 0)
      std::printf("%08x\n", static_cast<unsigned>(s.stateCrc));
    else
      std::printf("-\n");
  }
  void Command(const CommandInfo& c) override {
    std::printf("cmd code=%u len=%u start=%u end=%u data=", c.code, c.length,
                static_cast<unsigned>(c.startTime), static_cast<unsigned>(c.endTime));
    for (std::size_t i = 0; i < c.size; ++i) std::printf("%02x", static_cast<unsigned>(c.bytes[i]));
    std::printf("\n");
  }
  void SectionEnd(unsigned status) override { std::printf("end status=%u\n", status); }
};

}  // namespace

int RunCommands(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: mfdinspect commands FILE\n");
    return 2;
  }
  const char* fileName = argv[0];
  Listing listing;
  if (!WalkSections(JournalSource::File(fileName), listing)) {
    std::fprintf(stderr, "mfdinspect: cannot open %s\n", fileName);
    return 2;
  }
  std::printf("journal end\n");
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace teskmfd::mfdinspect
