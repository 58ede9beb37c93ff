// Free texts of the journal: string queues and the three text forms.
//
// A coded text, least significant bit first:
//   1 1 index                    identical to text `index` of its queue
//   1 0 index n <n bytes>        same length as text `index`; the bytes are the
//                                run-length code of (new - old) byte by byte,
//                                modulo 256.  Index 65535: no old text, the
//                                bytes are the run-length code of the text.
//   0 L R <L bits>               new text: its run-length code (R bytes),
//                                LZW coded with the section's dictionary (L bits)
// where index, n, L and R are size fields.  A payment's text is the new-text
// form without the flag bit and without a queue.
//
// Each kind of text has its queue of recent texts (oldest first).  Encoder
// and decoder add every text that is not an identical copy, in journal order,
// so both queues stay the same; like the LZW dictionary they belong to one
// section.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "codec/bit_mem.h"
#include "codec/lzw.h"
#include "common/string_queue_status.h"

namespace teskmfd {

// The queue a text belongs to.
enum STR_QUEUES : std::uint8_t {
  STR_QUEUE_REL_GER = 0,    // management report lines (command 20)
  STR_QUEUE_USA_CNFV = 1,   // linked credit/debit receipt lines (command 67)
  STR_QUEUE_FECHA_CF = 2,   // coupon closing message (command 34)
  STR_QUEUE_COUNT = 3,
};

// Recent texts of one kind, packed oldest first as a 16-bit little-endian
// length followed by the bytes.
class CStrQueue {
 public:
  static constexpr unsigned kSize = 1024;
  static constexpr unsigned kMaxText = kSize - 2;

  CStrQueue() { Init(); }

  void Init();
  // Appends a text, dropping the oldest until it fits; its index, or -1 when
  // it can never fit (over 1022 bytes).
  int Insert(const std::uint8_t* text, unsigned len);
  // Drops the oldest text.
  void Remove();
  // Text `index` (0 = oldest); false when there is none.
  bool Get(unsigned index, const std::uint8_t*& text, unsigned& len) const;

  unsigned Count() const { return count; }
  unsigned Used() const { return used; }

 private:
  std::uint8_t entries[kSize];
  std::uint16_t used;
  std::uint16_t count;
};

// Chooses and undoes the queue-based forms of a text over one queue.
class CStrCompression {
 public:
  // Room a difference code may expand into.
  static constexpr unsigned kScratch = 1024;

  explicit CStrCompression(CStrQueue& queue) : queue_(queue) {}

  // Encoder.  `out` holds len * 3 / 2 + 4 bytes.  An identical queued text:
  // its index with outLen 0; the queue is not changed.  Otherwise the text
  // enters the queue and the result is the index of the queued text of the
  // same length whose difference codes shortest, with that code in `out`, or
  // -1 with the text's own run-length code in `out` when no difference is
  // shorter.
  int Compress(const std::uint8_t* text, unsigned len, std::uint8_t* out, unsigned& outLen);

  // Decoder.  codes null: the identical form (the queue is not changed).
  // Otherwise the difference form (index -1: the codes are the text's own
  // run-length code), and the text enters the queue.  The text goes to `out`
  // (room for `outRoom` bytes).  False when the index names no text, the
  // codes do not expand to a text of the named text's length, the text
  // would not fit `out`, or it cannot enter the queue.
  bool Decompress(int index, const std::uint8_t* codes, unsigned codesLen, std::uint8_t* out,
                  unsigned outRoom, unsigned& len);

  // out[i] = a[i] - b[i] and a[i] + b[i], modulo 256.
  static void SubString(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                        unsigned len);
  static void AddString(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                        unsigned len);

 private:
  CStrQueue& queue_;
};

// Longest difference code the decoder accepts.
inline constexpr unsigned kMaxDifferenceCode = 2048;

// Run-length codes `len` bytes into `out` (room len * 3 / 2 + 4); the code
// length.
unsigned RunLengthCode(const std::uint8_t* in, unsigned len, std::uint8_t* out);

// Expands a run-length code into `out` (room `outRoom`); false when the
// expansion would pass that room.
bool RunLengthExpand(const std::uint8_t* codes, unsigned codesLen, std::uint8_t* out,
                     unsigned outRoom, unsigned& len);

// Undoes the LZW and run-length stages of a new text: `bits` bits of LZW code
// that must give exactly `rleLen` bytes of run-length code, expanded into
// `out` (room `outRoom`).
StringQueueStatus ExpandLZWText(CLZW& lzw, const std::uint8_t* code, std::uint32_t bits,
                            unsigned rleLen, std::uint8_t* out, unsigned outRoom, unsigned& len);

// The journal side.  `Reader` is the decoder's item reader and supplies
//   Status BitIO(std::uint8_t* data, unsigned bits)  bits of the item, a status
//   Status GetSize(unsigned& value)                  one size field, a status
// where Status (ReaderStatus<Reader>) is 0 for bits read and carries the
// StringQueueStatus values under the same meaning, as the decoder's
// LoggerStatus does.  `Writer` is the encoder and supplies
// StoreSize(BitMem&, unsigned), which appends one size field (returning bool
// or nothing).

template <class Reader>
using ReaderStatus =
    decltype(std::declval<Reader&>().BitIO(std::declval<std::uint8_t*>(), 0u));

// A text reader's own status as its reader's.
template <class Status>
constexpr Status AsReaderStatus(StringQueueStatus status) {
  return static_cast<Status>(Wire(status));
}

// Reads `bits` bits of LZW code and expands them through `rleLen` bytes of
// run-length code into `out`.  Reader statuses pass through; else Done,
// MemoryExhausted or BadText.
template <class Reader>
ReaderStatus<Reader> GetLZWString(Reader& reader, CLZW& lzw, std::uint8_t* out, unsigned outRoom,
                                  unsigned rleLen, unsigned bits, unsigned& len) {
  using Status = ReaderStatus<Reader>;
  std::unique_ptr<std::uint8_t[]> code(new (std::nothrow) std::uint8_t[bits / 8 + 1]());
  if (!code) return AsReaderStatus<Status>(StringQueueStatus::MemoryExhausted);
  if (const Status st = reader.BitIO(code.get(), bits);
      st != AsReaderStatus<Status>(StringQueueStatus::Done))
    return st;
  return AsReaderStatus<Status>(ExpandLZWText(lzw, code.get(), bits, rleLen, out, outRoom, len));
}

// Reads one coded text of `queue` into `out` (room `outRoom`: 1022 for a text
// at byte 2 of a command).  Reader statuses pass through; else Done,
// MemoryExhausted or BadText.
template <class Reader>
ReaderStatus<Reader> GetString(Reader& reader, CLZW& lzw, CStrQueue& queue, std::uint8_t* out,
                               unsigned outRoom, unsigned& len) {
  using Status = ReaderStatus<Reader>;
  constexpr Status kRead = AsReaderStatus<Status>(StringQueueStatus::Done);
  constexpr Status kBadText = AsReaderStatus<Status>(StringQueueStatus::BadText);
  std::uint8_t flag = 0;
  if (const Status st = reader.BitIO(&flag, 1); st != kRead) return st;
  CStrCompression texts(queue);
  if (flag) {
    std::uint8_t identical = 0;
    if (const Status st = reader.BitIO(&identical, 1); st != kRead) return st;
    unsigned index = 0;
    if (const Status st = reader.GetSize(index); st != kRead) return st;
    const int i = index == 0xFFFF ? -1 : static_cast<int>(index);
    if (identical) return texts.Decompress(i, nullptr, 0, out, outRoom, len) ? kRead : kBadText;
    unsigned n = 0;
    if (const Status st = reader.GetSize(n); st != kRead) return st;
    if (n > kMaxDifferenceCode) return kBadText;
    std::uint8_t codes[kMaxDifferenceCode];
    if (const Status st = reader.BitIO(codes, n * 8); st != kRead) return st;
    return texts.Decompress(i, codes, n, out, outRoom, len) ? kRead : kBadText;
  }
  unsigned bits = 0, rleLen = 0;
  if (const Status st = reader.GetSize(bits); st != kRead) return st;
  if (const Status st = reader.GetSize(rleLen); st != kRead) return st;
  if (const Status st = GetLZWString(reader, lzw, out, outRoom, rleLen, bits, len); st != kRead)
    return st;
  return queue.Insert(out, len) < 0 ? kBadText : kRead;
}

namespace detail {

template <class Writer>
bool PutSize(Writer& writer, BitMem& bits, unsigned value) {
  if constexpr (std::is_same_v<decltype(writer.StoreSize(bits, value)), void>) {
    writer.StoreSize(bits, value);
    return true;
  } else {
    return static_cast<bool>(writer.StoreSize(bits, value));
  }
}

inline bool PutBits(BitMem& bits, const std::uint8_t* data, unsigned count) {
  // Writing only reads from `data`.
  return bits.BitIO(const_cast<std::uint8_t*>(data), count, true);
}

// Size L, size R, then the L bits of LZW code of the R bytes of run-length
// code in `rle`.
template <class Writer>
bool PutLZWCode(Writer& writer, BitMem& bits, CLZW& lzw, const std::uint8_t* rle, unsigned rleLen) {
  std::unique_ptr<std::uint8_t[]> code(new (std::nothrow) std::uint8_t[rleLen * 2 + 2]());
  if (!code) return false;
  const std::uint32_t codeBits = lzw.Compress(rle, rleLen, code.get());
  if (codeBits > 0xFFFF || rleLen > 0xFFFF) return false;  // a size field holds 16 bits
  return PutSize(writer, bits, codeBits) && PutSize(writer, bits, rleLen) &&
         PutBits(bits, code.get(), codeBits);
}

}  // namespace detail

// Writes the shortest coded form of a text of `queue`; false when the item
// buffer refuses the bits.
template <class Writer>
bool StoreString(Writer& writer, BitMem& bits, CLZW& lzw, CStrQueue& queue,
                 const std::uint8_t* text, unsigned len) {
  std::unique_ptr<std::uint8_t[]> scratch(new (std::nothrow) std::uint8_t[len * 3 / 2 + 4]());
  if (!scratch) return false;
  unsigned outLen = 0;
  const int index = CStrCompression(queue).Compress(text, len, scratch.get(), outLen);
  const std::uint8_t one = 1, zero = 0;
  if (index < 0)
    return detail::PutBits(bits, &zero, 1) && detail::PutLZWCode(writer, bits, lzw, scratch.get(), outLen);
  if (outLen > 0)
    return detail::PutBits(bits, &one, 1) && detail::PutBits(bits, &zero, 1) &&
           detail::PutSize(writer, bits, static_cast<unsigned>(index)) &&
           detail::PutSize(writer, bits, outLen) && detail::PutBits(bits, scratch.get(), outLen * 8);
  return detail::PutBits(bits, &one, 1) && detail::PutBits(bits, &one, 1) &&
         detail::PutSize(writer, bits, static_cast<unsigned>(index));
}

// Writes a text as size L, size R and L bits of LZW code of its run-length
// code, with no flag and no queue (the text of a payment).
template <class Writer>
bool StoreLZWString(Writer& writer, BitMem& bits, CLZW& lzw, const std::uint8_t* text,
                    unsigned len) {
  std::unique_ptr<std::uint8_t[]> rle(new (std::nothrow) std::uint8_t[len * 3 / 2 + 4]());
  if (!rle) return false;
  const unsigned rleLen = RunLengthCode(text, len, rle.get());
  return detail::PutLZWCode(writer, bits, lzw, rle.get(), rleLen);
}

}  // namespace teskmfd
