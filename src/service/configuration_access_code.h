// The VIUL access code: the eight characters a command that switches VIUL on
// or off must carry.
//
// The code is a setting of this installation, not a constant of the program:
// the environment variable TESKMFD_VIUL_CODE, read once at start-up, gives
// it; without the variable the printers' factory code applies.  A value that
// is not exactly eight characters long is no valid code, and then no command
// carries it.  The code itself is never handed out, printed or logged: the
// only question answered is whether a command's bytes match it.
#pragma once

#include <cstdint>

namespace teskmfd {

inline constexpr unsigned kViulCodeLength = 8;
inline constexpr char kViulCodeVariable[] = "TESKMFD_VIUL_CODE";

// Whether the eight bytes at `candidate` are the access code.
bool ViulCodeMatches(const std::uint8_t* candidate);

// Reads the setting from the environment again.  Start-up does this once;
// tests call it after changing the variable.
void LoadViulAccessCode();

}  // namespace teskmfd
