// mfd: the journal tool with subcommands (cli.cpp defines them).
#include "options.h"

int main(int argc, char** argv) { return teskmfd::mfd::Main(argc, argv); }
