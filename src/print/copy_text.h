// A copy of a short text (a line, a printf call's text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace teskmfd {

// Copies n bytes of a short text: a few word moves instead of the block move
// the compiler may put in a memcpy of unknown length, slow to start on short
// texts.
inline void CopyText(char* to, const char* from, std::size_t n) {
  if (n > 64) {
    std::memmove(to, from, n);
  } else if (n >= 8) {
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&w, from + i, 8);
      std::memcpy(to + i, &w, 8);
    }
    std::memcpy(&w, from + n - 8, 8);
    std::memcpy(to + n - 8, &w, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n != 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace teskmfd
