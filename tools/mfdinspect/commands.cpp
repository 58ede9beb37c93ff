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

#include "listing_out.h"
#include "teskmfd/teskmfd.h"
#include "verbs.h"

namespace teskmfd::mfdinspect {

namespace {

class Listing final : public SectionVisitor {
 public:
  explicit Listing(ListingOut& out) : out_(out) {}

  void Section(const SectionInfo& s) override {
    out_.Text("section sector=").Number(s.sector).Text(" coo=").Number(s.coo)
        .Text(" time=").Number(s.time).Text(" user=").Number(s.user)
        .Text(" state=").Number(s.stateStatus).Text(" crc=");
    if (s.stateStatus == 0) {
      out_.Hex8(s.stateCrc).Text("\n");
    } else {
      out_.Text("-\n");
    }
  }
  void Command(const CommandInfo& c) override {
    out_.Text("cmd code=").Number(c.code).Text(" len=").Number(c.length)
        .Text(" start=").Number(c.startTime).Text(" end=").Number(c.endTime).Text(" data=")
        .HexBytes(c.bytes, c.size).Text("\n");
  }
  void SectionEnd(unsigned status) override { out_.Text("end status=").Number(status).Text("\n"); }

 private:
  ListingOut& out_;
};

}  // namespace

bool ListCommands(const JournalSource& journal, std::FILE* to, bool& written) {
  const auto out = std::make_unique<ListingOut>(to);
  Listing listing(*out);
  const bool opened = WalkSections(journal, listing);
  written = out->Flush();
  return opened;
}

int RunCommands(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: mfdinspect commands FILE\n");
    return 2;
  }
  const char* fileName = argv[0];
  bool written = false;
  if (!ListCommands(JournalSource::File(fileName), stdout, written)) {
    std::fprintf(stderr, "mfdinspect: cannot open %s\n", fileName);
    return 2;
  }
  written = std::fputs("journal end\n", stdout) >= 0 && written;
  return std::fflush(stdout) == 0 && written ? 0 : 2;
}

}  // namespace teskmfd::mfdinspect
