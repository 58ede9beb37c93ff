// mfdinspect: looks inside a journal dump.
//
//   mfdinspect sectors FILE    the type of every sector of the device
//   mfdinspect commands FILE   the commands of every section, decoded
//   mfdinspect --help | -h     the usage
//   mfdinspect --version       the version
//
// The listings' format: tools/common/listing.h (mfd sectors and mfd
// commands print the same).  Exit codes: 0 done (and after --help and
// --version), 2 bad arguments or an input that cannot be opened (with a
// one-line message on standard error).  Add a verb by listing it below.
#include <cstdio>
#include <cstring>
#include <vector>

#include "listing.h"
#include "teskmfd/teskmfd.h"

namespace {

using teskmfd::tools::ListingEnd;

struct Verb {
  const char* name;
  ListingEnd (*list)(const teskmfd::JournalSource&, std::FILE*,
                     const teskmfd::tools::ListingOptions&);
  const char* usage;
};

const Verb kVerbs[] = {
    {"sectors", teskmfd::tools::ListSectors, "sectors FILE"},
    {"commands", teskmfd::tools::ListCommands, "commands FILE"},
};

// One status list of the commands listing: its title, then a "value Name"
// line per status.
void PrintStatuses(std::FILE* out, const char* title,
                   const std::vector<teskmfd::StatusName>& statuses) {
  std::fprintf(out, "%s\n", title);
  for (const teskmfd::StatusName& s : statuses) std::fprintf(out, "  %2u %s\n", s.value, s.name);
}

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage:\n");
  for (const Verb& v : kVerbs) std::fprintf(out, "  mfdinspect %s\n", v.usage);
  std::fprintf(out, "\nstatuses of the commands listing\n");
  PrintStatuses(out, "state=R, restoring the section's saved state:", teskmfd::StateStatusNames());
  PrintStatuses(out, "end status=S, decoding the section (R when R is not 0):",
                teskmfd::SectionEndStatusNames());
}

int Usage() {
  PrintUsage(stderr);
  return 2;
}

int Run(const Verb& verb, int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: mfdinspect %s\n", verb.usage);
    return 2;
  }
  const char* fileName = argv[0];
  switch (verb.list(teskmfd::JournalSource::File(fileName), stdout, {})) {
    case ListingEnd::kListed: return 0;
    case ListingEnd::kCannotOpen:
      std::fprintf(stderr, "mfdinspect: cannot open %s\n", fileName);
      return 2;
    case ListingEnd::kWriteFailed: return 2;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("mfdinspect %s\n", teskmfd::Version());
    return 0;
  }
  for (const Verb& v : kVerbs)
    if (std::strcmp(argv[1], v.name) == 0) return Run(v, argc - 2, argv + 2);
  return Usage();
}
