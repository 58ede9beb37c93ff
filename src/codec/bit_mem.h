// Bit cursor over a buffer in memory.
//
// Bit order shared by every coder of the command log: bit k of a stream is bit
// (k mod 8) of byte (k div 8), bit 0 being the least significant bit of a byte.
// A field of n bits moves least significant bit first, and is taken from (or
// put into) memory as a little-endian integer: its bits 0-7 are the first
// byte's, bits 8-15 the second byte's, and so on.
//
// Writing checks the room left and refuses (false, nothing moved) a field that
// does not fit.  Reading does not check: every reader of these streams bounds
// its reads against the length it knows.  A read replaces whole destination
// bytes (the bits above a partial last byte become 0) and leaves the bytes
// beyond ceil(bits / 8) alone, so a caller reading an n-bit field into a wider
// integer clears the integer first.
#pragma once

#include <cstdint>

namespace teskmfd {

struct BitMem {
  unsigned char* buffer = nullptr;  // first byte of the memory
  // The position and size fields are 32 bits wide so that a cursor can serve
  // a buffer of any size the coders use (a fiscal state block codes into
  // tens of kilobytes); within 8191 bytes they behave as 16-bit counters would.
  std::uint32_t byteIndex = 0;     // byte that holds the cursor
  std::uint8_t bitMask = 1;        // the one bit of that byte at the cursor
  std::uint32_t capacityBits = 0;  // size of the memory in bits
  unsigned char* current = nullptr;  // buffer + byteIndex
  bool ownsBuffer = false;         // allocated by Open, freed by Close
  std::uint32_t usedBits = 0;      // bits read or written since Open

  BitMem() = default;
  BitMem(const BitMem&) = default;
  BitMem& operator=(const BitMem&) = default;

  // With a buffer: use it, not owned.  With null: allocate `size` zeroed
  // bytes and own them (false when memory is exhausted).  The cursor starts at
  // bit 0.
  bool Open(unsigned size, unsigned char* buf);
  // Frees owned memory (true); a cursor over a caller's buffer is left as it
  // is (false).
  bool Close();

  // Bytes touched: usedBits rounded up to whole bytes.
  std::uint32_t GetOutputSize() const { return (usedBits + 7) / 8; }

  bool BitIO(unsigned char* data, unsigned bits, bool write);
  bool ByteIO(unsigned char* data, unsigned bytes, bool write) {
    return BitIO(data, bytes * 8, write);
  }

  // Single-bit access for the coders that walk a tree bit by bit.  ReadBit
  // does not check the capacity, like BitIO.
  unsigned ReadBit() {
    unsigned b = (*current & bitMask) ? 1u : 0u;
    Advance(1);
    return b;
  }
  bool WriteBit(unsigned b) {
    if (usedBits >= capacityBits) return false;
    if (b) *current = static_cast<unsigned char>(*current | bitMask);
    else *current = static_cast<unsigned char>(*current & ~bitMask);
    Advance(1);
    return true;
  }

  // Bit offset of the cursor within its byte (0 to 7).
  unsigned BitOffset() const;

 private:
  void Advance(unsigned bits);
};

}  // namespace teskmfd
