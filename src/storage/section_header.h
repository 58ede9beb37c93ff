// The header record that opens every journal section.
//
//   offset 0  u32 LE  COO: the fiscal state's coo when the section began
//   offset 4  u32 LE  time: start time of the command that began it
//   offset 8  u8      user: low byte of the last word of the state's mfIndex
//
// The second record of the section is the saved fiscal state: a u16 LE
// length L and L bytes, the state run-length coded and then coded with a
// fresh adaptive Huffman model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/le_int.h"
#include "common/rtc_time.h"

namespace teskmfd {

struct SectionHeader {
  LeU32 coo;
  AbsoluteTimeRtc time;
  std::uint8_t user;
};

static_assert(sizeof(SectionHeader) == 9 && alignof(SectionHeader) == 1);
static_assert(offsetof(SectionHeader, coo) == 0);
static_assert(offsetof(SectionHeader, time) == 4);
static_assert(offsetof(SectionHeader, user) == 8);

}  // namespace teskmfd
