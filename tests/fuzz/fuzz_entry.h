// The libFuzzer entry of one target body: a body's complaint aborts, so that
// libFuzzer keeps the input as it keeps a crash.  Each input runs in a
// printer of its own, as each test does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/printer_context.h"
#include "fuzz/fuzz_targets.h"

#define TESKMFD_FUZZ_ENTRY(body)                                                   \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    teskmfd::PrinterContext printer;                                               \
    teskmfd::PrinterContext::Scope scope(printer);                                 \
    const std::string problem = teskmfd::fuzzing::body(data, size);                \
    if (!problem.empty()) {                                                        \
      std::fprintf(stderr, "%s: %s\n", #body, problem.c_str());                    \
      std::abort();                                                                \
    }                                                                              \
    return 0;                                                                      \
  }
