// mfdinspect: looks inside a journal dump.
//
//   mfdinspect sectors FILE    the type of every sector of the device
//   mfdinspect commands FILE   the commands of every section, decoded
//
// A verb is a name and a function taking the arguments that follow it; add
// one by declaring it in verbs.h and listing it below.
#include <cstdio>
#include <cstring>
#include <vector>

#include "teskmfd/teskmfd.h"
#include "verbs.h"

namespace {

struct Verb {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

const Verb kVerbs[] = {
    {"sectors", teskmfd::mfdinspect::RunSectors, "sectors FILE"},
    {"commands", teskmfd::mfdinspect::RunCommands, "commands FILE"},
};

// One status list of the commands listing: its title, then a "value Name"
// line per status.
void PrintStatuses(const char* title, const std::vector<teskmfd::StatusName>& statuses) {
  std::fprintf(stderr, "%s\n", title);
  for (const teskmfd::StatusName& s : statuses) std::fprintf(stderr, "  %2u %s\n", s.value, s.name);
}

int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const Verb& v : kVerbs) std::fprintf(stderr, "  mfdinspect %s\n", v.usage);
  std::fprintf(stderr, "\nstatuses of the commands listing\n");
  PrintStatuses("state=R, restoring the section's saved state:", teskmfd::StateStatusNames());
  PrintStatuses("end status=S, decoding the section (R when R is not 0):",
                teskmfd::SectionEndStatusNames());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const Verb& v : kVerbs)
    if (std::strcmp(argv[1], v.name) == 0) return v.run(argc - 2, argv + 2);
  return Usage();
}
