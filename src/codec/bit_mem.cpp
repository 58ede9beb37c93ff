#include "codec/bit_mem.h"

#include <cstring>
#include <new>

namespace teskmfd {

bool BitMem::Open(unsigned size, unsigned char* buf) {
  if (buf == nullptr) {
    buf = new (std::nothrow) unsigned char[size == 0 ? 1 : size];
    if (buf == nullptr) return false;
    std::memset(buf, 0, size == 0 ? 1 : size);
    ownsBuffer = true;
  } else {
    ownsBuffer = false;
  }
  buffer = buf;
  capacityBits = static_cast<std::uint32_t>(size) * 8u;
  bitMask = 1;
  byteIndex = 0;
  current = buffer;
  usedBits = 0;
  return true;
}

bool BitMem::Close() {
  if (!ownsBuffer) return false;
  delete[] buffer;
  buffer = nullptr;
  current = nullptr;
  ownsBuffer = false;
  capacityBits = 0;
  return true;
}

unsigned BitMem::BitOffset() const {
  unsigned off = 0;
  for (unsigned m = bitMask; m > 1; m >>= 1) ++off;
  return off;
}

void BitMem::Advance(unsigned bits) {
  unsigned off = BitOffset() + bits;
  byteIndex += off / 8;
  current += off / 8;
  bitMask = static_cast<std::uint8_t>(1u << (off % 8));
  usedBits += bits;
}

// Moves whole source or destination bytes at a time; the result is the same
// as stepping one bit at a time with the mask.  Stream bytes are touched only
// where the field's bits lie.
bool BitMem::BitIO(unsigned char* data, unsigned bits, bool write) {
  // A cursor that reads past its capacity has no room left for writing.
  if (write && (usedBits > capacityBits || capacityBits - usedBits < bits)) return false;
  unsigned off = BitOffset();
  unsigned char* p = current;
  unsigned left = bits;
  for (unsigned i = 0; left > 0; ++i) {
    unsigned n = left < 8 ? left : 8;  // bits of this memory byte
    unsigned fieldMask = (1u << n) - 1u;
    if (write) {
      unsigned v = data[i] & fieldMask;
      // Low part: bits off..min(off+n,8)-1 of p[0].
      unsigned lowBits = 8 - off < n ? 8 - off : n;
      unsigned lowMask = ((1u << lowBits) - 1u) << off;
      p[0] = static_cast<unsigned char>((p[0] & ~lowMask) | ((v << off) & lowMask));
      if (lowBits < n) {
        unsigned highBits = n - lowBits;
        unsigned highMask = (1u << highBits) - 1u;
        p[1] = static_cast<unsigned char>((p[1] & ~highMask) | ((v >> lowBits) & highMask));
      }
    } else {
      unsigned v = p[0] >> off;
      if (off + n > 8) v |= static_cast<unsigned>(p[1]) << (8 - off);
      data[i] = static_cast<unsigned char>(v & fieldMask);
    }
    left -= n;
    // Advance the local pointer by n bits.
    off += n;
    p += off / 8;
    off %= 8;
  }
  Advance(bits);
  return true;
}

}  // namespace teskmfd
