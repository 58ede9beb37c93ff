// Integrity codes over memory blocks.
//
//   CalcCS16   sum modulo 65536 of the little-endian 16-bit words of a block
//              (an odd last byte is left out)
//   CalcCRC16  CRC-16/KERMIT: reflected polynomial 0x8408, register starts at
//              0, no final xor; guards journal sectors and fiscal memory cells
//   CalcCRC32  CRC-32 of IEEE 802.3 / zlib: reflected polynomial 0xEDB88320,
//              register starts at 0xFFFFFFFF, final xor 0xFFFFFFFF
//
// The tables are built at compile time.  A length of 0 gives the register's
// initial value (0 for the sum and CRC-16, 0 for CRC-32 after the final xor).
#pragma once

#include <array>
#include <cstdint>

namespace teskmfd {

class CCRC {
 public:
  static std::uint16_t CalcCS16(const void* data, unsigned length);
  static std::uint16_t CalcCRC16(const void* data, unsigned length);
  static std::uint32_t CalcCRC32(const void* data, unsigned length);

  static const std::array<std::uint16_t, 256> m_aryunCRC16Table;
  static const std::array<std::uint32_t, 256> m_aryulCRC32Table;
};

}  // namespace teskmfd
