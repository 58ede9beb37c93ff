// Replay entry: continues the command line once it has been validated and the
// output file is open.
#pragma once

namespace teskmfd {

// Opens the journal named by g_szMfdFileName and replays the selection of the
// given kind (0 whole journal, 1 dates, 2 COO range of one user; any other
// kind replays nothing).  argv/argc are the whole command line, program name
// included, so argv[4] to argv[6] are the selection's parameters.  Returns the
// process exit code; the caller closes the output file and frees the file
// names afterwards.
int RunReplay(int kind, char** argv, int argc);

}  // namespace teskmfd
