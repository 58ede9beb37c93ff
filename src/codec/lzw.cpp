#include "codec/lzw.h"

#include <cstring>

namespace teskmfd {
namespace {

// Codes are laid into the stream least significant bit first, at any bit
// position; only the bits of the code itself are changed.
void PutCode(std::uint8_t* buf, std::uint32_t pos, unsigned value, unsigned width) {
  while (width > 0) {
    const unsigned shift = pos & 7;
    const unsigned take = width < 8 - shift ? width : 8 - shift;
    const unsigned mask = ((1u << take) - 1) << shift;
    std::uint8_t& b = buf[pos >> 3];
    b = static_cast<std::uint8_t>((b & ~mask) | ((value << shift) & mask));
    value >>= take;
    pos += take;
    width -= take;
  }
}

unsigned GetCode(const std::uint8_t* buf, std::uint32_t pos, unsigned width) {
  unsigned value = 0;
  unsigned got = 0;
  while (got < width) {
    const unsigned shift = pos & 7;
    const unsigned take = width - got < 8 - shift ? width - got : 8 - shift;
    const unsigned bits = (buf[pos >> 3] >> shift) & ((1u << take) - 1);
    value |= bits << got;
    got += take;
    pos += take;
  }
  return value;
}

}  // namespace

void CLZW::Init() {
  std::memset(dictionary_, 0, sizeof dictionary_);
  InitializeDictionary();
}

void CLZW::InitializeDictionary() {
  for (Entry& e : dictionary_) e.code = -1;
  nextCode_ = kFirstCode;
  codeWidth_ = kMinWidth;
  nextWiden_ = 511;
}

unsigned CLZW::FindChildNode(unsigned parent, unsigned byte) const {
  int i = static_cast<int>((byte << 4) ^ parent);
  const int step = i == 0 ? 1 : static_cast<int>(kTableSize) - i;
  for (;;) {
    const Entry& e = dictionary_[i];
    if (e.code == -1 || (e.parent == parent && e.byte == byte)) return static_cast<unsigned>(i);
    i -= step;
    if (i < 0) i += static_cast<int>(kTableSize);
  }
}

std::uint32_t CLZW::Compress(const std::uint8_t* in, unsigned len, std::uint8_t* out) {
  const std::uint32_t capacity = (static_cast<std::uint32_t>(len) * 2 + 2) * 8;
  std::uint32_t used = 0;
  // A code that would pass the capacity is refused, as by a bounded bit
  // cursor; only an empty text comes close (its end code does not fit).
  auto write = [&](unsigned code) {
    if (capacity - used < codeWidth_) return;
    PutCode(out, used, code, codeWidth_);
    used += codeWidth_;
  };

  // An empty text has no first byte; it is coded as the byte 0.
  unsigned s = len > 0 ? in[0] : 0;
  for (unsigned k = 1; k < len; ++k) {
    const unsigned c = in[k];
    const unsigned i = FindChildNode(s, c);
    Entry& e = dictionary_[i];
    if (e.code != -1) {
      s = static_cast<unsigned>(e.code);
      continue;
    }
    e.code = static_cast<std::int16_t>(nextCode_++);
    e.parent = static_cast<std::uint16_t>(s);
    e.byte = static_cast<std::uint8_t>(c);
    write(s);
    s = c;
    if (nextCode_ > kMaxCode) {
      write(kClearCode);
      InitializeDictionary();
    } else if (nextCode_ > nextWiden_) {
      write(kWidenCode);
      ++codeWidth_;
      nextWiden_ = static_cast<std::uint16_t>(nextWiden_ * 2 + 1);
    }
  }
  write(s);
  write(kEndCode);
  return used;
}

unsigned CLZW::DecodeString(unsigned count, unsigned code) {
  while (code > 255) {
    if (count >= kTableSize) return kTableSize + 1;
    decodeStack_[count++] = dictionary_[code].byte;
    code = dictionary_[code].parent;
    if (code >= kTableSize) return kTableSize + 1;
  }
  if (count >= kTableSize) return kTableSize + 1;
  decodeStack_[count++] = static_cast<std::uint8_t>(code);
  return count;
}

unsigned CLZW::Decompress(const std::uint8_t* in, std::uint32_t inBits, std::uint8_t* out,
                          unsigned len) {
  std::uint32_t pos = 0;
  unsigned produced = 0;
  auto read = [&](unsigned& code) {
    if (inBits - pos < codeWidth_) return false;
    code = GetCode(in, pos, codeWidth_);
    pos += codeWidth_;
    return true;
  };
  // Outputs the spelled string (the stack in reverse); false past `len`.
  auto emit = [&](unsigned count) {
    while (count > 0) {
      if (produced == len) return false;
      out[produced++] = decodeStack_[--count];
    }
    return true;
  };

  for (;;) {
    // First code of a cycle (start of the text, or after a clear code): a
    // byte or a string already defined; it adds no entry.
    unsigned old;
    if (!read(old)) return 0;
    if (old > 255 && (old < kFirstCode || old >= nextCode_)) return 0;
    unsigned count = DecodeString(0, old);
    if (count > kTableSize) return 0;
    unsigned c = decodeStack_[count - 1];
    if (!emit(count)) return 0;

    for (;;) {
      unsigned code;
      if (!read(code)) return 0;
      if (code == kEndCode) return produced;
      if (code == kClearCode) {
        InitializeDictionary();
        break;
      }
      if (code == kWidenCode) {
        if (codeWidth_ >= kMaxWidth) return 0;
        ++codeWidth_;
        continue;
      }
      if (code >= nextCode_) {
        // Only the string being defined right now may be named before it
        // exists: the previous string followed by its own first byte.
        if (code != nextCode_) return 0;
        decodeStack_[0] = static_cast<std::uint8_t>(c);
        count = DecodeString(1, old);
      } else {
        count = DecodeString(0, code);
      }
      if (count > kTableSize) return 0;
      c = decodeStack_[count - 1];
      if (!emit(count)) return 0;
      if (nextCode_ > kMaxCode) return 0;  // the encoder clears before this
      Entry& e = dictionary_[nextCode_++];
      e.parent = static_cast<std::uint16_t>(old);
      e.byte = static_cast<std::uint8_t>(c);
      old = code;
    }
  }
}

void CLZW::AssignDecoderState(const CLZW& decoder) {
  struct Pair {
    std::uint16_t parent;
    std::uint8_t byte;
  };
  static_assert(kMaxCode < kTableSize);
  Pair strings[kMaxCode + 1];
  const unsigned next = decoder.nextCode_ <= kMaxCode + 1 ? decoder.nextCode_ : kMaxCode + 1;
  for (unsigned k = kFirstCode; k < next; ++k)
    strings[k] = {decoder.dictionary_[k].parent, decoder.dictionary_[k].byte};
  const unsigned width = decoder.codeWidth_;

  Init();
  for (unsigned k = kFirstCode; k < next; ++k) {
    Entry& e = dictionary_[FindChildNode(strings[k].parent, strings[k].byte)];
    e.code = static_cast<std::int16_t>(k);
    e.parent = strings[k].parent;
    e.byte = strings[k].byte;
  }
  nextCode_ = static_cast<std::uint16_t>(next);
  codeWidth_ = static_cast<std::uint16_t>(width);
  for (unsigned w = kMinWidth; w < width; ++w)
    nextWiden_ = static_cast<std::uint16_t>(nextWiden_ * 2 + 1);
}

}  // namespace teskmfd
