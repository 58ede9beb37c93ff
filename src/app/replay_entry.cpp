#include "app/replay_entry.h"

namespace teskmfd {

// Hand-over point from the command line to the replay.  The replay itself
// (opening the journal, running the selection) is not built yet: for now the
// run ends here with exit code 0 and the output file stays empty.
int RunReplay(int kind, char** argv, int argc) {
  (void)kind;
  (void)argv;
  (void)argc;
  return 0;
}

}  // namespace teskmfd
