// Verbs of the journal inspector.  Each takes the arguments after the verb
// and returns the process exit code: 0 done, 2 bad arguments or an input that
// cannot be opened (with a one-line message on standard error).
#pragma once

namespace teskmfd::mfdinspect {

// sectors FILE: one line "sector <n> type <t>" per sector of the device.
int RunSectors(int argc, char** argv);

// commands FILE: every section from sector 6 on with the commands decoded
// from it (format at the top of commands.cpp).
int RunCommands(int argc, char** argv);

}  // namespace teskmfd::mfdinspect
