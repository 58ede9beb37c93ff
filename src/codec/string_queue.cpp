#include "codec/string_queue.h"

#include <cstring>

#include "codec/rle.h"
#include "common/le_int.h"

namespace teskmfd {

void CStrQueue::Init() {
  std::memset(entries, 0, sizeof entries);
  used = 0;
  count = 0;
}

int CStrQueue::Insert(const std::uint8_t* text, unsigned len) {
  if (len + 2 > kSize) return -1;
  while (kSize - used < len + 2) Remove();
  StoreLe16(entries + used, static_cast<std::uint16_t>(len));
  if (len > 0) std::memcpy(entries + used + 2, text, len);
  used = static_cast<std::uint16_t>(used + len + 2);
  return count++;
}

void CStrQueue::Remove() {
  if (count == 0) return;
  const unsigned s = LoadLe16(entries) + 2u;
  std::memmove(entries, entries + s, kSize - s);
  std::memset(entries + kSize - s, 0, s);
  used = static_cast<std::uint16_t>(used - s);
  --count;
}

bool CStrQueue::Get(unsigned index, const std::uint8_t*& text, unsigned& len) const {
  if (index >= count) return false;
  unsigned at = 0;
  for (unsigned i = 0; i < index; ++i) at += LoadLe16(entries + at) + 2u;
  len = LoadLe16(entries + at);
  text = entries + at + 2;
  return true;
}

void CStrCompression::SubString(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                                unsigned len) {
  for (unsigned i = 0; i < len; ++i) out[i] = static_cast<std::uint8_t>(a[i] - b[i]);
}

void CStrCompression::AddString(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                                unsigned len) {
  for (unsigned i = 0; i < len; ++i) out[i] = static_cast<std::uint8_t>(a[i] + b[i]);
}

unsigned RunLengthCode(const std::uint8_t* in, unsigned len, std::uint8_t* out) {
  RLE rle;
  rle.SetOutput(out, len * 3 / 2 + 4);
  rle.Compress(in, len, 0xFFFF);
  rle.CloseCompression();
  return rle.OutputCount();
}

bool RunLengthExpand(const std::uint8_t* codes, unsigned codesLen, std::uint8_t* out,
                     unsigned outRoom, unsigned& len) {
  // Expand one byte further than the room allows, so that a text that would
  // not fit is told from one that fills the room exactly.
  constexpr unsigned kRoom = CStrCompression::kScratch;
  std::uint8_t scratch[kRoom + 1];
  const unsigned room = outRoom < kRoom ? outRoom : kRoom;
  RLE rle;
  rle.SetOutput(scratch, room + 1);
  rle.StartDecompression(codes, codesLen);
  rle.Decompress(true);  // false only for an empty code, which gives an empty text
  const unsigned n = rle.OutputCount();
  if (n > room) return false;
  std::memcpy(out, scratch, n);
  len = n;
  return true;
}

StringQueueStatus ExpandLZWText(CLZW& lzw, const std::uint8_t* code, std::uint32_t bits,
                                unsigned rleLen, std::uint8_t* out, unsigned outRoom,
                                unsigned& len) {
  std::unique_ptr<std::uint8_t[]> rle(new (std::nothrow) std::uint8_t[rleLen + 1]);
  if (!rle) return StringQueueStatus::MemoryExhausted;
  if (lzw.Decompress(code, bits, rle.get(), rleLen) != rleLen) return StringQueueStatus::BadText;
  return RunLengthExpand(rle.get(), rleLen, out, outRoom, len) ? StringQueueStatus::Done
                                                               : StringQueueStatus::BadText;
}

int CStrCompression::Compress(const std::uint8_t* text, unsigned len, std::uint8_t* out,
                              unsigned& outLen) {
  int best = -1;
  unsigned bestLen = 0;
  std::uint8_t diff[CStrQueue::kMaxText];
  if (len <= CStrQueue::kMaxText) {
    for (unsigned i = 0; i < queue_.Count(); ++i) {
      const std::uint8_t* entry = nullptr;
      unsigned entryLen = 0;
      queue_.Get(i, entry, entryLen);
      if (entryLen != len) continue;
      if (len == 0 || std::memcmp(entry, text, len) == 0) {
        outLen = 0;
        return static_cast<int>(i);
      }
      SubString(diff, text, entry, len);
      const unsigned n = RunLengthCode(diff, len, out);
      if (best == -1 || n < bestLen) {
        best = static_cast<int>(i);
        bestLen = n;
      }
    }
  }
  const unsigned plain = RunLengthCode(text, len, out);
  int result = -1;
  if (best == -1 || bestLen >= plain) {
    outLen = plain;
  } else {
    const std::uint8_t* entry = nullptr;
    unsigned entryLen = 0;
    queue_.Get(static_cast<unsigned>(best), entry, entryLen);
    SubString(diff, text, entry, len);
    outLen = RunLengthCode(diff, len, out);
    result = best;
  }
  queue_.Insert(text, len);
  return result;
}

bool CStrCompression::Decompress(int index, const std::uint8_t* codes, unsigned codesLen,
                                 std::uint8_t* out, unsigned outRoom, unsigned& len) {
  const std::uint8_t* entry = nullptr;
  unsigned entryLen = 0;
  const bool known = index >= 0 && queue_.Get(static_cast<unsigned>(index), entry, entryLen);
  if (!codes) {
    if (!known || entryLen > CStrQueue::kMaxText || entryLen > outRoom) return false;
    std::memcpy(out, entry, entryLen);
    len = entryLen;
    return true;
  }
  unsigned n = 0;
  if (index == -1) {
    if (!RunLengthExpand(codes, codesLen, out, outRoom, n)) return false;
  } else {
    if (!known) return false;
    std::uint8_t scratch[kScratch];
    if (!RunLengthExpand(codes, codesLen, scratch, kScratch, n)) return false;
    // A difference is taken between texts of the same length; any other
    // length would add bytes from beyond the old text.
    if (n != entryLen || n > outRoom) return false;
    AddString(out, scratch, entry, n);
  }
  len = n;
  return queue_.Insert(out, n) >= 0;
}

}  // namespace teskmfd
