#include "journal/item_cache.h"

#include <cstring>

#include "common/le_int.h"
#include "common/money.h"

namespace teskmfd {

void CHashTable::Init() {
  std::memset(store, 0xFF, sizeof store);
  std::memset(slots, 0xFF, sizeof slots);
  std::memset(buckets, 0xFF, sizeof buckets);
  nextIndex = 0;
  highestIndex = 0;
}

unsigned CHashTable::HashKey(const std::uint8_t* data, unsigned len) {
  unsigned sum = 0;
  for (unsigned i = 0; i < len; ++i) sum += data[i];
  return sum % kBucketCount;
}

unsigned CHashTable::Link(unsigned slot) const { return LoadLe16(store + slots[slot].start); }

void CHashTable::SetLink(unsigned slot, unsigned next) {
  StoreLe16(store + slots[slot].start, static_cast<std::uint16_t>(next));
}

bool CHashTable::ItemGet(unsigned index, const std::uint8_t*& stream, unsigned& len) const {
  if (index >= kSlotCount || slots[index].start == kNone) return false;
  stream = store + slots[index].start + 2;
  len = static_cast<unsigned>(slots[index].end - slots[index].start - 2);
  return true;
}

bool CHashTable::ItemCheckAndInsert(const std::uint8_t* stream, unsigned len, unsigned& index) {
  const unsigned h = HashKey(stream, len);
  unsigned last = kNone;
  for (unsigned s = buckets[h]; s != kNone; s = Link(s)) {
    const Slot& slot = slots[s];
    if (static_cast<unsigned>(slot.end - slot.start - 2) == len &&
        (len == 0 || std::memcmp(store + slot.start + 2, stream, len) == 0)) {
      index = s;
      return true;
    }
    last = s;
  }
  if (!ItemInsert(stream, len, index)) {
    index = kNone;
    return false;
  }
  // The insertion evicts oldest entries first: if it took the chain's last
  // entry it took the whole chain, and the bucket is empty again.
  if (buckets[h] == kNone) buckets[h] = static_cast<std::uint16_t>(index);
  else SetLink(last, index);
  return false;
}

bool CHashTable::ItemInsert(const std::uint8_t* stream, unsigned len, unsigned& index) {
  const unsigned size = len + 2;
  unsigned start = nextIndex == 0 ? 0 : slots[nextIndex - 1].end;
  unsigned end = start + size;
  if (end > kStoreSize) {
    if (size > kStoreSize) return false;
    // The store is full: start over at its beginning with slot 0, dropping
    // the slots from here to the highest, which lie beyond.
    for (unsigned j = nextIndex; j <= highestIndex; ++j)
      if (slots[j].start != kNone) ExcludeItem(j);
    highestIndex = static_cast<std::uint16_t>(nextIndex == 0 ? 0 : nextIndex - 1);
    nextIndex = 0;
    start = 0;
    end = size;
  }
  if (slots[nextIndex].start != kNone) ExcludeItem(nextIndex);
  // Drop the following slots that the new entry overlaps.
  unsigned j = nextIndex + 1u;
  for (; j <= highestIndex; ++j) {
    if (slots[j].start == kNone) continue;
    if (slots[j].start >= end) break;
    ExcludeItem(j);
  }
  if (j > highestIndex) highestIndex = nextIndex;

  StoreLe16(store + start, kNone);
  if (len > 0) std::memcpy(store + start + 2, stream, len);
  slots[nextIndex] = {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end)};
  if (highestIndex < nextIndex) highestIndex = nextIndex;
  index = nextIndex;
  nextIndex = static_cast<std::uint16_t>(nextIndex + 1 == kSlotCount ? 0 : nextIndex + 1);
  return true;
}

void CHashTable::ExcludeItem(unsigned index) {
  Slot& slot = slots[index];
  if (slot.start == kNone) return;
  const unsigned h = HashKey(store + slot.start + 2, static_cast<unsigned>(slot.end - slot.start - 2));
  buckets[h] = static_cast<std::uint16_t>(Link(index));
  slot.start = kNone;
}

namespace {

constexpr unsigned kCodeAt = 2, kCodeField = 49;
constexpr unsigned kDescriptionAt = 51, kDescriptionField = 201;
constexpr unsigned kTaxSlotAt = 252;
constexpr unsigned kUnitPriceAt = 253;

unsigned FieldLength(const std::uint8_t* p, unsigned field) {
  unsigned n = 0;
  while (n < field - 1 && p[n] != 0) ++n;
  return n;
}

}  // namespace

void CLoggerRegItem::MakeStreamFromCommand(const std::uint8_t* command, std::uint8_t* stream,
                                           unsigned& len) {
  unsigned p = 0;
  const unsigned c = FieldLength(command + kCodeAt, kCodeField);
  std::memcpy(stream + p, command + kCodeAt, c);
  p += c;
  stream[p++] = 0;
  const unsigned d = FieldLength(command + kDescriptionAt, kDescriptionField);
  std::memcpy(stream + p, command + kDescriptionAt, d);
  p += d;
  stream[p++] = 0;

  Financial price;
  std::memcpy(price.bytes, command + kUnitPriceAt, BigInt::kBytes);
  price /= BigInt(10);
  const std::uint32_t thousandths = LoadLe32(price.bytes);
  const unsigned n = thousandths < 0x100u ? 1 : thousandths < 0x10000u ? 2 : thousandths < 0x1000000u ? 3 : 4;
  stream[p++] = static_cast<std::uint8_t>((command[kTaxSlotAt] & 0x1F) | (n << 5));
  for (unsigned i = 0; i < n; ++i) stream[p++] = static_cast<std::uint8_t>(thousandths >> (8 * i));
  len = p;
}

bool CLoggerRegItem::MakeCommandFromStream(std::uint8_t* command, const std::uint8_t* stream,
                                           unsigned len) {
  if (len == 0) return false;
  const void* nul = std::memchr(stream, 0, len);
  if (!nul) return false;
  const unsigned c = static_cast<unsigned>(static_cast<const std::uint8_t*>(nul) - stream);
  if (c > kCodeField - 1) return false;
  const std::uint8_t* description = stream + c + 1;
  nul = std::memchr(description, 0, len - (c + 1));
  if (!nul) return false;
  const unsigned d = static_cast<unsigned>(static_cast<const std::uint8_t*>(nul) - description);
  if (d > kDescriptionField - 1) return false;
  const unsigned taxAt = c + 1 + d + 1;
  if (taxAt >= len) return false;
  const unsigned n = stream[taxAt] >> 5;
  if (len != taxAt + 1 + n) return false;

  std::memcpy(command + kCodeAt, stream, c + 1);
  std::memcpy(command + kDescriptionAt, description, d + 1);
  command[kTaxSlotAt] = static_cast<std::uint8_t>(stream[taxAt] & 0x1F);
  Financial price;
  std::memcpy(price.bytes, stream + taxAt + 1, n);
  price *= BigInt(10);
  std::memcpy(command + kUnitPriceAt, price.bytes, BigInt::kBytes);
  return true;
}

}  // namespace teskmfd
