#include "journal/commands_package.h"

#include <cstring>

#include "codec/rle.h"

namespace teskmfd {

void CommandsPackage::Open() {
  header = 0;
  std::memset(data, 0, kMaxExpanded);
  cursor.Open(kMaxExpanded, data);
}

bool CommandsPackage::RLECompress() {
  const unsigned b = cursor.usedBits;
  const unsigned whole = b / 8;
  const unsigned rest = b % 8;
  if (whole > kMaxExpanded) return false;
  // The code of 2047 bytes takes at most 3071 bytes, well inside the area.
  unsigned char scratch[kDataSize];
  RLE rle;
  rle.SetOutput(scratch, kDataSize);
  rle.Compress(data, whole, 0xFFFF);
  rle.CloseCompression();
  unsigned m = rle.OutputCount();
  if (rest > 0) scratch[m] = data[whole];
  std::memcpy(data, scratch, m + (rest > 0 ? 1 : 0));
  SetLengthBits(8 * m + rest);
  return true;
}

bool CommandsPackage::RLEDecompress(unsigned bits) {
  const unsigned whole = bits / 8;
  const unsigned rest = bits % 8;
  if (whole + (rest > 0 ? 1 : 0) > kDataSize) return false;
  unsigned char scratch[kMaxExpanded];
  RLE rle;
  rle.SetOutput(scratch, kMaxExpanded);
  rle.StartDecompression(data, whole);
  rle.Decompress(true);
  // Code left over means the records would pass 2047 bytes; a code cut short
  // is damage (the encoder always ends its last code).
  if (!rle.InputUsedUp() || !rle.Idle()) return false;
  unsigned m = rle.OutputCount();
  if (rest > 0) {
    if (m + 1 > kMaxExpanded) return false;
    scratch[m] = data[whole];
  }
  std::memcpy(data, scratch, m + (rest > 0 ? 1 : 0));
  SetLengthBits(8 * m + rest);
  return true;
}

}  // namespace teskmfd
