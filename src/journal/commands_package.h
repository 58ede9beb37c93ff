// A package of command records: the records of one document written back to
// back, run-length coded and stored in the journal as one item.
//
// Stored form: a 16-bit header, bit 0 first (0 marks a package; a single
// command starts with 1), whose bits 1-15 give the stored length L in bits,
// then ceil(L / 8) data bytes: the run-length code of the records' whole
// bytes, followed, when the records end inside a byte, by that partial byte
// uncoded.  L = 8 * (code bytes) + (record bits mod 8).  Expanded, the data
// holds at most 2047 bytes of records and the header gives their length.
// A header of length 0 is not a package: it ends a section's command data.
//
// Header and data are adjacent, so the item is written and read as the bytes
// from `header` on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/bit_mem.h"
#include "common/le_int.h"

namespace teskmfd {

struct CommandsPackage {
  static constexpr unsigned kDataSize = 4094;
  static constexpr unsigned kMaxExpanded = 2047;  // bytes of records

  LeU16 header;                   // bit 0: 0; bits 1-15: data length in bits
  unsigned char data[kDataSize];  // expanded records, or their stored code
  BitMem cursor;                  // the writer's cursor over `data`

  // Starts an empty package: header cleared, data zeroed, cursor over the
  // 2047 record bytes.
  void Open();

  unsigned LengthBits() const { return header.Get() >> 1; }
  void SetLengthBits(unsigned bits) {
    header = static_cast<std::uint16_t>((header.Get() & 1u) | ((bits % 32768u) << 1));
  }
  // The stored item: header and data as one byte string of 16 + L bits.
  unsigned char* ItemBytes() { return reinterpret_cast<unsigned char*>(this); }

  // Replaces the records the cursor wrote by their stored form and sets the
  // header length; false when they are longer than 2047 whole bytes.
  bool RLECompress();
  // Expands a stored form of `bits` bits, already in `data`, in place and
  // sets the header length to the expanded length.  False when the stored
  // bytes do not fit the data area, the code is cut short, or the records
  // would pass 2047 bytes.
  bool RLEDecompress(unsigned bits);
};

static_assert(offsetof(CommandsPackage, header) == 0);
static_assert(offsetof(CommandsPackage, data) == 2);

}  // namespace teskmfd
