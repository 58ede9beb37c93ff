// Entry point of teskmfd; the command line is handled in the app module.
#include "command_line.h"

int main(int argc, char** argv) { return teskmfd::RunCommandLine(argc, argv); }
