// Integrity codes over memory blocks.
//
//   CalcCS16   sum modulo 65536 of the little-endian 16-bit words of a block
//              (an odd last byte is left out)
//   CalcCRC16  CRC-16/KERMIT: reflected polynomial 0x8408, register starts at
//              0, no final xor; guards journal sectors and fiscal memory cells
//   CalcCRC32  CRC-32 of IEEE 802.3 / zlib: reflected polynomial 0xEDB88320,
//              register starts at 0xFFFFFFFF, final xor 0xFFFFFFFF
//
// The CRCs take eight bytes a step through eight tables ("slicing by 8"),
// built at compile time; the one-table, byte-at-a-time forms are kept as the
// reference the tests and benchmarks compare against.  A length of 0 gives
// the register's initial value (0 for the sum and CRC-16, 0 for CRC-32 after
// the final xor).
#pragma once

#include <array>
#include <cstdint>

namespace teskmfd {

class CCRC {
 public:
  static std::uint16_t CalcCS16(const void* data, unsigned length);
  static std::uint16_t CalcCRC16(const void* data, unsigned length);
  static std::uint32_t CalcCRC32(const void* data, unsigned length);

  // One table step per byte: the reference forms.
  static std::uint16_t CalcCRC16Bytewise(const void* data, unsigned length);
  static std::uint32_t CalcCRC32Bytewise(const void* data, unsigned length);

  // The CRC-32 of a block of `length` bytes whose CRC-32 is `crc`, once the
  // `count` bytes at `offset` have changed from `before` to `after`.  A CRC is
  // linear in its message, so the change alone is run through the register
  // and carried over the rest of the block by a multiplication: the cost is
  // the changed bytes and about a hundred steps, whatever the block's length.
  static std::uint32_t UpdateCRC32(std::uint32_t crc, unsigned length, unsigned offset,
                                   const void* before, const void* after, unsigned count);

  static const std::array<std::uint16_t, 256> m_aryunCRC16Table;
  static const std::array<std::uint32_t, 256> m_aryulCRC32Table;
};

}  // namespace teskmfd
