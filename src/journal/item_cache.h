// Item cache of a journal section, and the item stream that names an item.
//
// Item stream (bytes, no alignment):
//   code (c bytes) NUL, description (d bytes) NUL,
//   1 byte: tax slot in bits 0-4, price byte count n (1-4) in bits 5-7,
//   n bytes: unit price in thousandths, little-endian, fewest bytes that hold it.
//
// The encoder looks every sold item up and writes a 14-bit slot index when it
// is cached, the item in full (and adds it) when it is not; the decoder adds
// every item it reads in full, in the same order.  Insertion and eviction are
// deterministic, so both caches stay identical and an index read from the
// journal names the item it named when it was written.
//
// Cache layout: entries are laid into a 15360-byte store one after another in
// slot order (each a 16-bit link to the next slot of its hash chain, then the
// stream); store and slot numbers wrap around together, so entries leave the
// cache oldest first and the oldest entry of every chain is its head.
#pragma once

#include <cstdint>

#include "common/journal_status.h"
#include "journal/fiscal_command.h"

namespace teskmfd {

class CHashTable {
 public:
  static constexpr unsigned kStoreSize = 15360;
  static constexpr unsigned kSlotCount = 512;
  static constexpr unsigned kBucketCount = 2048;
  static constexpr std::uint16_t kNone = 0xFFFF;

  CHashTable() { Init(); }

  // All slots and buckets empty.
  void Init();

  // Sum of the bytes, modulo 2048.
  static unsigned HashKey(const std::uint8_t* data, unsigned len);

  // The stream cached in slot `index`; false when index >= 512 or the slot is
  // empty.
  bool ItemGet(unsigned index, const std::uint8_t*& stream, unsigned& len) const;

  // True with the slot of an identical cached stream.  Otherwise the stream is
  // inserted and linked into its chain, `index` is its new slot and the result
  // is false (index = kNone when the stream can never fit).
  bool ItemCheckAndInsert(const std::uint8_t* stream, unsigned len, unsigned& index);

  // Places a stream in the next slot, evicting what it overlaps; it is not
  // linked into a chain.  False when it can never fit (over 15358 bytes).
  bool ItemInsert(const std::uint8_t* stream, unsigned len, unsigned& index);

  // Drops the entry of slot `index`, the head of its chain.
  void ExcludeItem(unsigned index);

  unsigned NextIndex() const { return nextIndex; }
  unsigned HighestIndex() const { return highestIndex; }
  bool SlotEmpty(unsigned index) const { return slots[index].start == kNone; }
  unsigned SlotStart(unsigned index) const { return slots[index].start; }

 private:
  struct Slot {
    std::uint16_t start;  // position of the entry (link included); kNone = empty
    std::uint16_t end;    // position just after it
  };

  unsigned Link(unsigned slot) const;
  void SetLink(unsigned slot, unsigned next);

  std::uint8_t store[kStoreSize];
  Slot slots[kSlotCount];
  std::uint16_t nextIndex;
  std::uint16_t highestIndex;
  std::uint16_t buckets[kBucketCount];
};

// Conversion between an item registration command (internal code 176) and
// its item stream.  `command` is the command record's 1024-byte buffer:
// code at 2-50, description at 51-251 (both NUL-terminated), tax slot at 252,
// unit price (Financial) at 253-264.
class CLoggerRegItem {
 public:
  // Longest stream of an item registration: 48 + 1 + 200 + 1 + 1 + 4.
  static constexpr unsigned kMaxCommandStream = 255;

  // Encoder: the item's stream (at most kMaxCommandStream bytes).  A code or
  // description that fills its field without a NUL is cut at the field's end.
  static void MakeStreamFromCommand(const std::uint8_t* command, std::uint8_t* stream,
                                    unsigned& len);

  // Decoder: fills bytes 2-264 of a cleared command from a stream.  False,
  // with the command untouched, when the stream is not a well-formed item
  // stream or its code (over 48 characters) or description (over 200) does
  // not fit its field.
  static bool MakeCommandFromStream(std::uint8_t* command, const std::uint8_t* stream,
                                    unsigned len);

  static void MakeStreamFromCommand(const FiscalCommand& command, std::uint8_t* stream,
                                    unsigned& len) {
    MakeStreamFromCommand(command.buffer, stream, len);
  }
  static bool MakeCommandFromStream(FiscalCommand& command, const std::uint8_t* stream,
                                    unsigned len) {
    return MakeCommandFromStream(command.buffer, stream, len);
  }
};

// Room for the item stream that GetStreamCommand assembles.
inline constexpr unsigned kCodeReadRoom = 128;          // product code reader, NUL included
inline constexpr unsigned kDescriptionReadRoom = 1515;  // description reader
inline constexpr unsigned kItemStreamRoom = kCodeReadRoom + kDescriptionReadRoom + 1 + 1 + 8;

// Reads an item stream's three fields through the journal's field readers
// and writes the two NULs itself.  `FieldReader` supplies, each returning a
// LoggerStatus (Done = read):
//   GetCodigo(std::uint8_t* out, unsigned& len)      at most kCodeReadRoom bytes
//   GetDescricao(std::uint8_t* out, unsigned& len)   at most kDescriptionReadRoom bytes
//   GetSTUnitario(std::uint8_t* out, unsigned& len)  tax byte and up to 7 price bytes
// `stream` holds kItemStreamRoom bytes.  Any failed read gives InvalidRecord.
template <class FieldReader>
LoggerStatus GetStreamCommand(FieldReader& reader, std::uint8_t* stream, unsigned& len) {
  constexpr LoggerStatus kRead = LoggerStatus::Done;
  constexpr LoggerStatus kBadField = LoggerStatus::InvalidRecord;
  std::uint8_t code[kCodeReadRoom];
  std::uint8_t description[kDescriptionReadRoom];
  std::uint8_t taxAndPrice[8];
  unsigned c = 0, d = 0, t = 0;
  if (reader.GetCodigo(code, c) != kRead || c >= kCodeReadRoom) return kBadField;
  if (reader.GetDescricao(description, d) != kRead || d > kDescriptionReadRoom) return kBadField;
  if (reader.GetSTUnitario(taxAndPrice, t) != kRead || t < 1 || t > 8) return kBadField;
  unsigned p = 0;
  for (unsigned i = 0; i < c; ++i) stream[p++] = code[i];
  stream[p++] = 0;
  for (unsigned i = 0; i < d; ++i) stream[p++] = description[i];
  stream[p++] = 0;
  for (unsigned i = 0; i < t; ++i) stream[p++] = taxAndPrice[i];
  len = p;
  return kRead;
}

}  // namespace teskmfd
