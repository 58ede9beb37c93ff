// mfdinspect: looks inside a journal dump.
//
//   mfdinspect sectors FILE    the type of every sector of the device
//   mfdinspect commands FILE   the commands of every section, decoded
//
// A verb is a name and a function taking the arguments that follow it; add
// one by declaring it in verbs.h and listing it below.
#include <cstdio>
#include <cstring>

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

int Usage() {
  std::fprintf(stderr, "usage:\n");
  for (const Verb& v : kVerbs) std::fprintf(stderr, "  mfdinspect %s\n", v.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const Verb& v : kVerbs)
    if (std::strcmp(argv[1], v.name) == 0) return v.run(argc - 2, argv + 2);
  return Usage();
}
