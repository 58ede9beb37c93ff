// LZW coder for the texts of a journal section.
//
// Format: codes of 9 to 12 bits, least significant bit first, packed without
// gaps.  0-255 are single bytes, 256 ends a text, 257 widens the following
// codes by one bit, 258 clears the dictionary, 259.. name strings (at most
// 4095).  The encoder widens when the next free code passes 511, 1023, 2047 and
// clears after it has given code 4095, each time writing the control code.
//
// One object codes (or decodes) all texts of a section in order: the
// dictionary, the next free code and the width carry over from text to text;
// each text starts a new string, so no entry links two texts.  The encoder
// finds strings through an open-addressing hash table of 5021 slots keyed by
// (parent code, byte); the decoder indexes the same array by code.
#pragma once

#include <cstdint>

namespace teskmfd {

class CLZW {
 public:
  static constexpr unsigned kTableSize = 5021;  // prime; load stays below 4096/5021
  static constexpr unsigned kEndCode = 256;
  static constexpr unsigned kWidenCode = 257;
  static constexpr unsigned kClearCode = 258;
  static constexpr unsigned kFirstCode = 259;
  static constexpr unsigned kMaxCode = 4095;
  static constexpr unsigned kMinWidth = 9;
  static constexpr unsigned kMaxWidth = 12;

  CLZW() { Init(); }

  struct Entry {
    std::int16_t code;     // encoder: the string's code, -1 = free slot
    std::uint16_t parent;  // code of the string without its last byte
    std::uint8_t byte;     // the last byte
  };

  // Zeroes the whole dictionary, then InitializeDictionary().
  void Init();
  // Marks every slot free and restarts at code 259 with 9-bit codes.
  void InitializeDictionary();

  // Codes `len` bytes of `in`, then the end code, into `out`, which must hold
  // len * 2 + 2 bytes (the coded size never exceeds that).  Bits of `out`
  // past the code are left as they were.  Returns the number of bits written,
  // control codes included.
  std::uint32_t Compress(const std::uint8_t* in, unsigned len, std::uint8_t* out);

  // Decodes one text from the first `inBits` bits of `in` into `out` (room
  // for `len` bytes).  Returns the number of bytes produced; 0 when the text
  // would grow past `len` bytes or the code is damaged (input exhausted before
  // the end code, an undefined code, a widen past 12 bits, a full dictionary
  // without a clear code).  The caller compares the result with the length it
  // expects.
  unsigned Decompress(const std::uint8_t* in, std::uint32_t inBits, std::uint8_t* out,
                      unsigned len);

  // Hash slot of (parent, byte): the slot holding it, or the free slot where
  // it belongs.
  unsigned FindChildNode(unsigned parent, unsigned byte) const;

  // Spells string `code` onto the decode stack from position `count`, last
  // byte first; returns the new count, or kTableSize + 1 when the stack would
  // overflow (only a damaged dictionary can do that).
  unsigned DecodeString(unsigned count, unsigned code);

  // Makes this encoder continue where `decoder` (which has just decoded the
  // texts of a section so far) stands: the decoder's strings are placed in
  // hashed form in code order, exactly as an encoder that coded those texts
  // would hold them; next code, width and widen point are taken over.
  void AssignDecoderState(const CLZW& decoder);

  unsigned NextCode() const { return nextCode_; }
  unsigned CodeWidth() const { return codeWidth_; }
  const Entry& EntryAt(unsigned i) const { return dictionary_[i]; }

 private:
  Entry dictionary_[kTableSize];
  std::uint8_t decodeStack_[kTableSize];
  std::uint16_t nextCode_;
  std::uint16_t codeWidth_;
  std::uint16_t nextWiden_;
};

}  // namespace teskmfd
