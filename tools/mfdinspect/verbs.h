// Verbs of the journal inspector.  Each takes the arguments after the verb
// and returns the process exit code: 0 done, 2 bad arguments or an input that
// cannot be opened (with a one-line message on standard error).
#pragma once

#include <cstdio>

#include "teskmfd/teskmfd.h"

namespace teskmfd::mfdinspect {

// sectors FILE: one line "sector <n> type <t>" per sector of the device.
int RunSectors(int argc, char** argv);

// commands FILE: every section from sector 6 on with the commands decoded
// from it (format at the top of commands.cpp).
int RunCommands(int argc, char** argv);
// The listing of `commands` into `to`, without its last line ("journal
// end"); false when the journal cannot be opened.  `written` tells whether
// every write succeeded.
bool ListCommands(const JournalSource& journal, std::FILE* to, bool& written);

}  // namespace teskmfd::mfdinspect
