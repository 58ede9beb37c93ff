// Byte run-length coder with the marker byte 0xFE.
//
// Codes, read left to right:
//   b              any byte but 0xFE: the byte once
//   FE FE          the byte 0xFE once
//   FE n X         n neither 0 nor 0xFE: X, n + 1 times
//   FE 00 lo hi X  X, 1 + lo + 256 * hi times
// The encoder writes the short form for n = 1 to 253 and the long form from
// 254 on; two equal bytes other than 0xFE stay as they are.  The decoder
// accepts any short n, 255 included.
//
// One object is either an encoder (Compress may be called several times over
// consecutive pieces; CloseCompression writes what is pending) or a decoder (a
// state machine that can stop at its output limit inside a run and resume in
// a later call).
#pragma once

#include <cstdint>

namespace teskmfd {

class RLE {
 public:
  static constexpr unsigned char kMarker = 0xFE;

  RLE() = default;

  // Output buffer of `limit` bytes for either direction; neither writes past
  // it.  An encoder that meets the limit drops the rest and says so through
  // Overflowed (callers size the buffer for the longest code: 3/2 of the
  // input, rounded up, plus 2).
  void SetOutput(unsigned char* out, unsigned limit);

  void Compress(const unsigned char* in, unsigned len, unsigned maxRun = 0xFFFF);
  void CloseCompression();

  void StartDecompression(const unsigned char* in, unsigned len);
  // Expands codes until the input is used up or the output is full; false
  // when there was nothing to expand.
  bool Decompress(bool resetOutput);

  static unsigned Repetitions(const unsigned char* p, unsigned char c, unsigned len);

  unsigned OutputCount() const { return outCount_; }
  bool Overflowed() const { return overflow_; }
  // Decoder: input consumed, and no code or run left unfinished.
  bool InputUsedUp() const { return inPos_ == inLen_; }
  bool Idle() const { return state_ == 0; }

 private:
  void Put(unsigned char b) {
    if (outCount_ < limit_) out_[outCount_++] = b;
    else overflow_ = true;
  }
  void PutRun(unsigned char b, unsigned extra);  // b, extra + 1 times, as code

  unsigned char* out_ = nullptr;
  std::uint32_t outCount_ = 0;
  // Encoder: 1 while a byte is pending.  Decoder: position within a code:
  // 0 start, 1 after the marker, 2 and 3 long count, 4 the byte, 5 repeating.
  std::uint16_t state_ = 0;
  unsigned char current_ = 0;    // pending byte / byte being repeated
  std::uint32_t runCount_ = 0;   // repeats beyond the first / copies still due
  const unsigned char* in_ = nullptr;
  std::uint32_t inLen_ = 0;
  std::uint32_t inPos_ = 0;
  std::uint32_t limit_ = 0;
  bool overflow_ = false;
};

}  // namespace teskmfd
