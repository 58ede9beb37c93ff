// Bodies of the fuzz targets: one per decoder entry point.  Each takes an
// arbitrary byte string and returns an empty text, or the description of
// something a damaged input must never cause (a status outside the
// documented set, a round trip that loses data, a walk that does not end).
// Crashes and out-of-bounds accesses are left to the sanitizers.  The
// libFuzzer entries (fuzz_*.cpp) abort on a description; the regression tests
// replay saved inputs through the same bodies.
//
// Buffers handed to the decoders are heap blocks of exactly the room the
// decoder is told about, so that any access beyond it is caught.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/adaptive_huffman.h"
#include "codec/bit_mem.h"
#include "codec/lzw.h"
#include "codec/rle.h"
#include "codec/string_queue.h"
#include "fiscal/fiscal_data.h"
#include "fiscalmem/fiscal_memory.h"
#include "fuzz/journal_walk.h"
#include "journal/commands_package.h"
#include "journal/item_cache.h"
#include "journal/logger_compress.h"
#include "journal/logger_decompress.h"
#include "journal/mfd_interface.h"
#include "storage/cartridge.h"
#include "storage/flash_device.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::fuzzing {

// Reads little pieces off the front of the input.
class InputCursor {
 public:
  InputCursor(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}
  std::size_t Left() const { return left_; }
  const std::uint8_t* Here() const { return p_; }
  std::uint8_t Byte() {
    if (left_ == 0) return 0;
    --left_;
    return *p_++;
  }
  std::uint16_t U16() {
    const unsigned lo = Byte();
    return static_cast<std::uint16_t>(lo | (Byte() << 8));
  }
  // Up to n bytes; fewer when the input ends.
  std::vector<std::uint8_t> Take(std::size_t n) {
    n = std::min(n, left_);
    std::vector<std::uint8_t> v(p_, p_ + n);
    p_ += n;
    left_ -= n;
    return v;
  }

 private:
  const std::uint8_t* p_;
  std::size_t left_;
};

// ---------------------------------------------------------------------------
// Whole journal: the input is a mode byte, then the journal cells of a dump
// (what follows the fiscal memory image).  Mode bit 0 seals every closed
// sector (cell 31 written) with its CRC again, so that changed data reach the
// decoders instead of making their sectors defective.  Mode bit 1 puts an
// intact section (a fixture's) after the input's whole sectors: however
// damaged the sections before it, the walk must list it as the fixture
// lists it, and so must a walk from the section that the searches for its
// COO and for its moment find (see CheckSentinel).  The walk of the replay
// (twice: the listings must agree), then the two section searches with
// values from the input's last bytes, and a section's restore after each.

// The journal cells of the sales fixture.
inline const std::vector<std::uint8_t>& SalesFixtureCells() {
  static const std::vector<std::uint8_t> cells = [] {
    std::vector<std::uint8_t> b;
    const std::string path = std::string(TESKMFD_TEST_DATA) + "/journals/b_sales.mfd";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      std::uint8_t buf[65536];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
      std::fclose(f);
    }
    if (b.size() <= kFiscalMemoryImageSize) return std::vector<std::uint8_t>{};
    return std::vector<std::uint8_t>(b.begin() + kFiscalMemoryImageSize, b.end());
  }();
  return cells;
}

// The sectors of the intact section put after the input.
inline const std::vector<std::uint8_t>& SentinelSectors() {
  static const std::vector<std::uint8_t> sectors = [] {
    const auto& cells = SalesFixtureCells();
    if (cells.size() <= kFirstSectionSector * kSectorBytes) return std::vector<std::uint8_t>{};
    return std::vector<std::uint8_t>(cells.begin() + kFirstSectionSector * kSectorBytes, cells.end());
  }();
  return sectors;
}

// Mode byte and cells to journal cells: sealed, and with the sentinel
// section after them from `sentinelSector` on (0 when there is none).
inline std::vector<std::uint8_t> ModedJournalCells(const std::uint8_t* data, std::size_t size,
                                                   std::uint32_t& sentinelSector) {
  const std::uint8_t mode = size > 0 ? data[0] : 0;
  std::vector<std::uint8_t> cells(size > 0 ? data + 1 : data, data + size);
  sentinelSector = 0;
  if (mode & 2) {
    const std::size_t whole = std::max<std::size_t>(cells.size() / kSectorBytes, kFirstSectionSector);
    cells.resize(whole * kSectorBytes, 0xFF);
    sentinelSector = static_cast<std::uint32_t>(whole);
  }
  if (mode & 1) {
    for (std::size_t s = 0; (s + 1) * kSectorBytes <= cells.size(); ++s) {
      std::uint8_t* sector = cells.data() + s * kSectorBytes;
      if (sector[(kCellsPerSector - 1) * kCellSize] & kFreeMark) continue;
      StoreLe16(sector + kSectorBytes - 2, CCRC::CalcCRC16(sector, kSectorBytes - 2));
    }
  }
  if (mode & 2) cells.insert(cells.end(), SentinelSectors().begin(), SentinelSectors().end());
  return cells;
}

inline std::unique_ptr<CFlashMemory> SealedJournalDevice(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sentinel = 0;
  const std::vector<std::uint8_t> cells = ModedJournalCells(data, size, sentinel);
  return JournalDevice(cells.data(), cells.size());
}

// The sentinel section as the fixture lists it.
inline const SectionListing& SentinelListing() {
  static const SectionListing listing = [] {
    MFDInterface journal;
    const auto& cells = SalesFixtureCells();
    journal.Cartridge().InitWithDevice(kMFDDeviceFile, JournalDevice(cells.data(), cells.size()));
    JournalListing l = WalkJournal(journal);
    journal.Cartridge().Exit();
    return l.sections.empty() ? SectionListing{} : l.sections[0];
  }();
  return listing;
}

// Whether the sentinel section is listed as it should be.  Nothing the
// input holds may end the walk before it: an erased cell or sector with the
// sentinel written after it is damage, not the end of the written journal,
// and the walk goes on past every damaged section and every section start
// whose header does not read.
inline std::string CheckSentinel(const JournalListing& listing, std::uint32_t sentinelSector) {
  SectionListing want = SentinelListing();
  want.sector = sentinelSector;
  for (const SectionListing& s : listing.sections)
    if (s.sector == sentinelSector) return s == want ? "" : "the intact last section is listed otherwise";
  using Stop = JournalListing::Stop;
  switch (listing.stop) {
    case Stop::kNotStarted:
      return "the walk finds no section start, not even the intact last section's";
    case Stop::kEndOfData:
      return "the walk meets the end of the data before the intact last section";
    case Stop::kSearch:
      return listing.lastSearchFrom < sentinelSector
                 ? "the search for the next section stops before the intact last section"
                 : "the search for the next section passes the intact last section";
  }
  return {};
}

// The searches for the sentinel's COO and for its moment must succeed, and
// the walk from the section they find must list the sentinel: whatever the
// sections before it hold, it lies at or after the section found.
inline std::string CheckSentinelSearches(MFDInterface& journal, std::uint32_t sentinelSector) {
  const SectionListing& sentinel = SentinelListing();
  for (int search = 0; search < 2; ++search) {
    const bool found = search == 0 ? journal.Search(sentinel.coo, sentinel.user)
                                   : journal.Search(AbsoluteTimeRtc(sentinel.time));
    const char* what = search == 0 ? "by COO" : "by time";
    if (!found) return std::string("the search ") + what + " for the intact last section fails";
    const std::uint32_t from = journal.Cartridge().Reader().GetSectorNumber();
    if (from > sentinelSector) return std::string("the search ") + what + " ends after the intact last section";
    const JournalListing listing = WalkJournal(journal, true, from);
    if (!listing.problem.empty()) return listing.problem;
    if (std::string p = CheckSentinel(listing, sentinelSector); !p.empty())
      return p + " (walking from the section the search " + what + " finds)";
  }
  return {};
}

inline std::string FuzzJournal(const std::uint8_t* data, std::size_t size) {
  MFDInterface journal;
  std::uint32_t sentinel = 0;
  const std::vector<std::uint8_t> cells = ModedJournalCells(data, size, sentinel);
  const CartridgeStatus status =
      journal.Cartridge().InitWithDevice(kMFDDeviceFile, JournalDevice(cells.data(), cells.size()));
  if (*ToString(status) == '\0') return "cartridge status " + std::to_string(Wire(status));
  JournalListing listing = WalkJournal(journal);
  if (!listing.problem.empty()) return listing.problem;
  if (sentinel != 0)
    if (std::string p = CheckSentinel(listing, sentinel); !p.empty()) return p;
  // Decoding depends on the journal alone: a second walk lists the same.
  if (!(WalkJournal(journal).sections == listing.sections)) return "a second walk lists otherwise";
  if (sentinel != 0)
    if (std::string p = CheckSentinelSearches(journal, sentinel); !p.empty()) return p;

  std::uint8_t tail[9] = {};
  for (std::size_t i = 0; i < 9 && i < size; ++i) tail[i] = data[size - 1 - i];
  const std::uint32_t coo = LoadLe32(tail);
  const std::uint32_t time = LoadLe32(tail + 4);
  for (int search = 0; search < 2; ++search) {
    const bool found = search == 0 ? journal.Search(coo % 4 == 0 ? 0 : coo, tail[8])
                                   : journal.Search(AbsoluteTimeRtc(time));
    if (!found) continue;
    auto state = std::make_unique<FiscalData>();
    auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &state->lastRecordedTime);
    const SectionReadStatus restored = journal.Retrieve(state->Record(), decoder.get());
    if (!KnownStateStatus(restored))
      return "state restore status after a search " + std::to_string(Wire(restored));
    if (restored != SectionReadStatus::Done) continue;
    auto command = std::make_unique<FiscalCommand>();
    for (int k = 0; k < 64; ++k) {
      const LoggerStatus st = decoder->Retrieve(*command);
      if (!KnownDecoderStatus(st)) return "decoder status after a search " + std::to_string(Wire(st));
      if (st != LoggerStatus::Done) break;
    }
  }
  journal.Cartridge().Exit();
  return {};
}

// ---------------------------------------------------------------------------
// Adaptive Huffman.  The input is a run of blocks [u16 length][bytes] after
// one byte that picks the output room.  As coded data: every block is decoded
// in order with one model, as a section's descriptions are.  As plain data:
// the blocks are coded with one model and decoded with another, which must
// give them back and end in the same model.

inline std::string FuzzHuffman(const std::uint8_t* data, std::size_t size) {
  InputCursor in(data, size);
  static constexpr unsigned kRooms[] = {kDescriptionReadRoom, CLoggerCompress::kStateRleBytes, 0, 1, 7, 64};
  const unsigned room = kRooms[in.Byte() % std::size(kRooms)];
  std::vector<std::vector<std::uint8_t>> blocks;
  while (in.Left() > 0 && blocks.size() < 64) blocks.push_back(in.Take(in.U16() % 4096));

  auto decoder = std::make_unique<CAHuffman>();
  for (const auto& b : blocks) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[room ? room : 1]);
    const std::uint16_t n = decoder->Decompress(b.data(), out.get(), static_cast<unsigned>(b.size()), room);
    if (n != CAHuffman::kFailed && n > room) return "decoded past the output room";
  }

  auto encoder = std::make_unique<CAHuffman>();
  auto back = std::make_unique<CAHuffman>();
  for (const auto& b : blocks) {
    const unsigned len = static_cast<unsigned>(b.size());
    const unsigned capacity = CAHuffman::MaxCompressedSize(len);
    std::unique_ptr<std::uint8_t[]> code(new std::uint8_t[capacity]());
    const unsigned coded = encoder->Compress(b.data(), len, code.get(), capacity);
    if (coded == 0 || coded > capacity) return "a block does not code into its longest size";
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[len ? len : 1]);
    const std::uint16_t n = back->Decompress(code.get(), out.get(), coded, len);
    if (n != len || (len > 0 && std::memcmp(out.get(), b.data(), len) != 0))
      return "a coded block does not decode to itself";
    if (!(*encoder == *back)) return "encoder and decoder models differ after a block";
  }
  return {};
}

// ---------------------------------------------------------------------------
// LZW.  The input is a run of texts [u16 bits][u16 length][bytes].  As code:
// each is decoded in order with one dictionary, from at most `bits` bits, into
// a buffer of `length` bytes.  As plain data: the texts are coded with one
// dictionary and decoded with another, and must come back.

inline std::string FuzzLzw(const std::uint8_t* data, std::size_t size) {
  InputCursor in(data, size);
  struct Text {
    std::uint32_t bits;
    unsigned expected;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Text> texts;
  while (in.Left() > 0 && texts.size() < 64) {
    Text t;
    t.bits = in.U16();
    t.expected = in.U16() % 4096;
    t.bytes = in.Take(in.U16() % 4096);
    texts.push_back(std::move(t));
  }

  auto decoder = std::make_unique<CLZW>();
  for (const Text& t : texts) {
    const std::uint32_t bits = std::min<std::uint32_t>(t.bits, static_cast<std::uint32_t>(t.bytes.size() * 8));
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[t.expected ? t.expected : 1]);
    const unsigned n = decoder->Decompress(t.bytes.data(), bits, out.get(), t.expected);
    if (n > t.expected) return "decoded past the expected length";
  }

  auto encoder = std::make_unique<CLZW>();
  auto back = std::make_unique<CLZW>();
  for (const Text& t : texts) {
    const unsigned len = static_cast<unsigned>(t.bytes.size());
    if (len == 0) continue;  // the coders never code an empty text
    std::unique_ptr<std::uint8_t[]> code(new std::uint8_t[len * 2 + 2]());
    const std::uint32_t bits = encoder->Compress(t.bytes.data(), len, code.get());
    if (bits > (len * 2 + 2) * 8u) return "a text codes past its buffer";
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[len]);
    const unsigned n = back->Decompress(code.get(), bits, out.get(), len);
    if (n != len || std::memcmp(out.get(), t.bytes.data(), len) != 0)
      return "a coded text does not decode to itself";
  }
  return {};
}

// ---------------------------------------------------------------------------
// Run-length coder and command packages.  The first byte picks an output
// limit and how the plain data is cut into pieces, the next two give a
// package's stored length in bits; the rest is the data.

inline std::string FuzzRle(const std::uint8_t* data, std::size_t size) {
  InputCursor in(data, size);
  const std::uint8_t mode = in.Byte();
  const unsigned packageBits = in.U16() & 0x7FFF;
  const std::vector<std::uint8_t> body = in.Take(in.Left());
  const unsigned len = static_cast<unsigned>(body.size());

  // As codes, drained through a small output that is emptied after each call.
  static constexpr unsigned kLimits[] = {1, 2, 10, 255, 1024, 2047, 29224};
  const unsigned limit = kLimits[mode % std::size(kLimits)];
  {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[limit]);
    RLE rle;
    rle.SetOutput(out.get(), limit);
    rle.StartDecompression(body.data(), len);
    std::uint64_t total = 0;
    for (unsigned calls = 0; rle.Decompress(true); ++calls) {
      if (rle.OutputCount() > limit) return "expanded past the output limit";
      total += rle.OutputCount();
      // A code expands to at most 65536 bytes per 5 code bytes.
      if (total > (static_cast<std::uint64_t>(len) + 5) * 65536u) return "the expansion does not end";
      // A call that stops short of its limit has used up its input.
      if (rle.OutputCount() < limit && !rle.InputUsedUp()) return "the expansion stops early";
      if (calls > total + len + 1) return "the expansion makes no progress";
    }
  }

  // As the stored form of a package.
  {
    auto package = std::make_unique<CommandsPackage>();
    if (len > 0) std::memcpy(package->data, body.data(), std::min<std::size_t>(len, CommandsPackage::kDataSize));
    if (package->RLEDecompress(packageBits) && package->LengthBits() > CommandsPackage::kMaxExpanded * 8u + 7u)
      return "a package expands past 2047 bytes";
  }

  // As plain data: coded in pieces, expanded back.
  {
    const unsigned capacity = len * 3 / 2 + 4;
    std::unique_ptr<std::uint8_t[]> code(new std::uint8_t[capacity]);
    RLE enc;
    enc.SetOutput(code.get(), capacity);
    const unsigned piece = 1u + (mode >> 3);
    for (unsigned at = 0; at < len; at += piece) enc.Compress(body.data() + at, std::min(piece, len - at), 0xFFFF);
    enc.CloseCompression();
    if (enc.Overflowed()) return "a code passes 3/2 of its input plus 4";
    const unsigned coded = enc.OutputCount();
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[len + 1]);
    RLE dec;
    dec.SetOutput(out.get(), len + 1);
    dec.StartDecompression(code.get(), coded);
    dec.Decompress(true);
    if (dec.OutputCount() != len || (len > 0 && std::memcmp(out.get(), body.data(), len) != 0))
      return "a code does not expand to its input";
  }

  // As the records of a package: stored and expanded back.
  {
    auto package = std::make_unique<CommandsPackage>();
    package->Open();
    const unsigned bits = std::min<unsigned>(len * 8, CommandsPackage::kMaxExpanded * 8) - (len > 0 ? mode % 8 : 0);
    std::vector<std::uint8_t> records(body.begin(), body.begin() + (bits + 7) / 8);
    if (bits % 8 != 0) records.back() &= static_cast<std::uint8_t>((1u << (bits % 8)) - 1);
    if (!package->cursor.BitIO(records.data(), bits, true)) return "the package refuses its records";
    if (!package->RLECompress()) return "a package of 2047 bytes does not code";
    const unsigned stored = package->LengthBits();
    if (!package->RLEDecompress(stored)) return "a stored package does not expand";
    if (package->LengthBits() != bits ||
        (bits > 0 && std::memcmp(package->data, records.data(), records.size()) != 0))
      return "a stored package does not expand to its records";
  }
  return {};
}

// ---------------------------------------------------------------------------
// String queues and text coding.  The input is a bit stream of coded texts,
// each introduced by 2 bits: 0 to 2 a text of that queue (as a command's text
// at byte 2 of its buffer), 3 a payment's text (size L, size R, L bits of LZW
// code, at byte 16).  All texts share one dictionary and the three queues, as
// in a section; the first failure ends the stream, as it ends a section.

// Item bits from memory, with the journal's size field.
class MemoryBitReader {
 public:
  MemoryBitReader(const std::uint8_t* data, std::size_t size)
      : copy_(data, data + size), total_(static_cast<std::uint32_t>(std::min<std::size_t>(size, 0x1FFFFFFF) * 8)) {
    copy_.push_back(0);  // never empty, so the cursor always runs over this copy
    bits_.Open(static_cast<unsigned>(copy_.size()), copy_.data());
  }
  LoggerStatus BitIO(std::uint8_t* out, unsigned n) {
    if (n > total_ - bits_.usedBits) return LoggerStatus::EndOfData;
    bits_.BitIO(out, n, false);
    return LoggerStatus::Done;
  }
  LoggerStatus GetSize(unsigned& value) {
    static constexpr unsigned kWidths[4] = {2, 6, 8, 16};
    value = 0;
    std::uint8_t selector = 0, v[2] = {};
    if (const LoggerStatus st = BitIO(&selector, 2); st != LoggerStatus::Done) return st;
    if (const LoggerStatus st = BitIO(v, kWidths[selector]); st != LoggerStatus::Done) return st;
    value = v[0] | (v[1] << 8u);
    return LoggerStatus::Done;
  }

 private:
  std::vector<std::uint8_t> copy_;
  BitMem bits_;
  std::uint32_t total_;
};

inline constexpr unsigned kCommandTextRoom = kCommandBufferSize - 2;
inline constexpr unsigned kPaymentTextRoom = kCommandBufferSize - 16 - 1;

inline std::string FuzzText(const std::uint8_t* data, std::size_t size) {
  MemoryBitReader reader(data, size);
  auto lzw = std::make_unique<CLZW>();
  auto queues = std::make_unique<CStrQueue[]>(STR_QUEUE_COUNT);
  for (int k = 0; k < 256; ++k) {
    std::uint8_t op = 0;
    if (reader.BitIO(&op, 2) != LoggerStatus::Done) break;
    unsigned len = 0;
    LoggerStatus st = LoggerStatus::Done;
    unsigned room = kCommandTextRoom;
    if (op < 3) {
      std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[room]);
      st = GetString(reader, *lzw, queues[op], out.get(), room, len);
    } else {
      room = kPaymentTextRoom;
      std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[room]);
      unsigned bits = 0, rleLen = 0;
      st = reader.GetSize(bits);
      if (st == LoggerStatus::Done) st = reader.GetSize(rleLen);
      if (st == LoggerStatus::Done) st = GetLZWString(reader, *lzw, out.get(), room, rleLen, bits, len);
    }
    // The reader's end of data, or a text reader's own status.
    if (st != LoggerStatus::Done && st != LoggerStatus::EndOfData &&
        st != LoggerStatus::MemoryExhausted && st != LoggerStatus::BadText)
      return "text status " + std::to_string(Wire(st));
    if (st != LoggerStatus::Done) break;
    if (len > room) return "a text longer than its room";
    for (unsigned q = 0; q < STR_QUEUE_COUNT; ++q)
      if (queues[q].Used() > CStrQueue::kSize) return "a queue holds more than its bytes";
  }
  return {};
}

// ---------------------------------------------------------------------------
// Item stream reader.  The input's first 1047 bytes are one single-command
// item of a section; item records (kind 0 without its 3-bit kind) are
// decoded from it one after another with one item cache, as a section's
// items are.  The rest of the input drives the cache directly: streams
// [u8 length][bytes] are looked up and inserted, and each must then be found
// in the slot the cache gives for it; each is also converted into a command.

inline std::string FuzzItemStream(const std::uint8_t* data, std::size_t size) {
  const std::size_t itemBytes = std::min<std::size_t>(size, CLoggerDecompress::kSingleCommandBytes);
  {
    MFD mfd;
    mfd.InitWithDevice(kMFDDeviceFile, std::make_unique<CFlashMemory>(16 * kCellsPerSector));
    CMFDSector& writer = mfd.Writer();
    unsigned written = 0;
    if (!writer.StartWriteSection(true) || writer.Write(data, static_cast<unsigned>(itemBytes), written) != SectorWriteStatus::Written)
      return "the item does not fit the journal";
    if (mfd.Reader().SetReadSection(kFirstSectionSector) != SectionMoveStatus::SectionFound) return "the item's section is not found";
    auto decoder = std::make_unique<CLoggerDecompress>(&mfd, nullptr);
    auto command = std::make_unique<FiscalCommand>();
    decoder->StartBitRead(0);
    for (int k = 0; k < 4096; ++k) {
      std::memset(static_cast<void*>(command.get()), 0, sizeof(FiscalCommand));
      const LoggerStatus st = decoder->GetCommandRegItem(*command);
      if (!KnownDecoderStatus(st)) return "item status " + std::to_string(Wire(st));
      if (st != LoggerStatus::Done) break;
      if (command->length != kLengthRegItem) return "an item record of the wrong length";
    }
    decoder->StopBitRead();
    mfd.Exit();
  }

  InputCursor in(data + itemBytes, size - itemBytes);
  auto cache = std::make_unique<CHashTable>();
  auto command = std::make_unique<FiscalCommand>();
  while (in.Left() > 0) {
    const std::vector<std::uint8_t> stream = in.Take(in.Byte());
    const unsigned len = static_cast<unsigned>(stream.size());
    unsigned index = 0;
    cache->ItemCheckAndInsert(stream.data(), len, index);
    const std::uint8_t* got = nullptr;
    unsigned gotLen = 0;
    if (!cache->ItemGet(index, got, gotLen) || gotLen != len ||
        (len > 0 && std::memcmp(got, stream.data(), len) != 0))
      return "a stream is not in the slot the cache gives for it";
    std::memset(static_cast<void*>(command.get()), 0, sizeof(FiscalCommand));
    CLoggerRegItem::MakeCommandFromStream(*command, stream.data(), len);
  }
  return {};
}

// ---------------------------------------------------------------------------
// Fiscal memory image.  The input is a run of cells [u8 area][u16 index]
// [cell bytes] laid into an empty image (memory values; the image stores
// their complement).  The image is indexed and checked, every kind of cell
// is read, the fiscal state is rebuilt from it, and every main or initial
// cell given is unpacked, packed and unpacked again, which must change
// nothing.

inline std::string FuzzFiscalMemory(const std::uint8_t* data, std::size_t size) {
  static constexpr MfArea kAreas[] = {kAreaInicial, kAreaNSMFD, kAreaMain, kAreaStatusMFD, kAreaLeituraMFD, kAreaVersao};
  std::vector<std::uint8_t> stored(DdMf::kSize, 0xFF);
  std::vector<int> given[std::size(kAreas)];
  InputCursor in(data, size);
  while (in.Left() > 0) {
    const unsigned a = in.Byte() % std::size(kAreas);
    const MfArea& area = kAreas[a];
    const unsigned i = in.U16() % area.cells;
    const std::vector<std::uint8_t> cell = in.Take(area.cellSize);
    for (std::size_t k = 0; k < cell.size(); ++k) stored[area.CellOffset(i) + k] = static_cast<std::uint8_t>(~cell[k]);
    given[a].push_back(static_cast<int>(i));
  }

  auto mf = std::make_unique<MemoriaFiscal>();
  const FiscalMemoryStatus status = mf->InitImage(stored.data(), stored.size(), false);
  if (*ToString(status) == '\0') return "fiscal memory status " + std::to_string(Wire(status));
  mf->CheckIndexes();
  mf->GetStatus();
  MfDiagnosis diagnosis;
  mf->Diagnose(diagnosis);
  SPrinterInfo info;
  mf->GetPrinterInfo(info);

  // Cells the index names, the cells given, and the indexes just outside.
  const MfData& x = mf->mfData;
  std::vector<int> nsmfd = given[1], main = given[2], leitura = given[4], versao = given[5];
  for (int w : {int(x.lastNSMFD.Get()), int(x.usedNSMFD.Get()) - 1, -1, 26}) nsmfd.push_back(w);
  for (int w : {int(x.lastReducao.Get()), int(x.lastIntervencao.Get()), int(x.lastCNPJ_IE.Get()),
                int(x.usedMain.Get()) - 1, -1, 2047})
    main.push_back(w);
  for (int w : {int(x.lastLeituraMFD.Get()), int(x.usedLeituraMFD.Get()) - 1, -1, 1000}) leitura.push_back(w);
  for (int w : {int(x.lastVersao.Get()), int(x.usedVersao.Get()), -1, 44}) versao.push_back(w);
  auto cell = std::make_unique<SCelulaMFOriginal>();
  for (int i : {-1, 0, 1, 2, 3}) mf->ReadCelInicial(*cell, i);
  for (int i : main) {
    SCellHeader header;
    mf->ReadHeader(header, i);
    mf->ReadCelRedZ(*cell, i);
  }
  SNumeroSerieMFD ns;
  for (int i : nsmfd) mf->ReadCelNSMFD(ns, i);
  SLeituraMFD leituraCell;
  for (int i : leitura) mf->ReadCelLeituraMFD(leituraCell, i);
  SVersaoFirmware versaoCell;
  for (int i : versao) mf->ReadCelVersao(versaoCell, i);
  SCelulaStatusMFD statusCell;
  for (int i : {-1, 0, 9, 10}) mf->ReadCelStatusMFD(statusCell, i);

  auto state = std::make_unique<FiscalState>();
  std::memset(static_cast<void*>(state.get()), 0, sizeof(FiscalState));
  const FiscalMemoryStatus restored = mf->RestoreFiscalData(*state);
  if (*ToString(restored) == '\0') {
    return "fiscal state restore status " + std::to_string(Wire(restored));
  }
  mf->RestoreCFGMoeda(*state);
  std::uint8_t dump[64];
  mf->Dump(DdMf::kSize - 32, dump, sizeof dump);

  // Unpacking is undone by packing for every kind it accepts.
  for (unsigned a : {0u, 2u}) {
    for (int i : given[a]) {
      SCelulaMFCompactada raw;
      for (std::size_t k = 0; k < sizeof raw; ++k)
        reinterpret_cast<std::uint8_t*>(&raw)[k] = static_cast<std::uint8_t>(~stored[kAreas[a].CellOffset(i) + k]);
      auto once = std::make_unique<SCelulaMFOriginal>();
      if (!UnpackMF(*once, raw)) continue;
      SCelulaMFCompactada packed;
      if (!PackMF(packed, *once)) return "an unpacked cell does not pack";
      auto twice = std::make_unique<SCelulaMFOriginal>();
      if (!UnpackMF(*twice, packed)) return "a packed cell does not unpack";
      // Packing seals the cell with its own CRC.
      once->crcOk = twice->crcOk;
      once->header.crc = twice->header.crc;
      if (std::memcmp(once.get(), twice.get(), sizeof(SCelulaMFOriginal)) != 0)
        return "packing an unpacked cell changes it";
    }
  }
  return {};
}

// ---------------------------------------------------------------------------
// State restore.  The input is the state record of a section (u16 length L,
// then L bytes of coded state), written after a section header; it is
// restored with a section decoder's model and with a model of its own.

inline std::string FuzzStateRestore(const std::uint8_t* data, std::size_t size) {
  size = std::min<std::size_t>(size, 0x10002);
  const std::size_t sectors = kFirstSectionSector + 4 + size * 8 / kSectorDataBits + 4;
  MFDInterface journal;
  journal.Cartridge().InitWithDevice(kMFDDeviceFile,
                                     std::make_unique<CFlashMemory>(static_cast<std::uint32_t>(sectors * kCellsPerSector)));
  CMFDSector& writer = journal.Cartridge().Writer();
  const std::uint8_t header[9] = {1, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 1};
  unsigned written = 0;
  if (!writer.StartWriteSection(true) || writer.Write(header, 9, written) != SectorWriteStatus::Written ||
      writer.Write(data, static_cast<unsigned>(size), written) != SectorWriteStatus::Written)
    return "the state record does not fit the journal";

  for (int own = 0; own < 2; ++own) {
    CMFDSector& reader = journal.Cartridge().Reader();
    if (reader.SetReadSection(kFirstSectionSector) != SectionMoveStatus::SectionFound) return "the section is not found";
    unsigned long coo = 0;
    AbsoluteTimeRtc time;
    unsigned char user = 0;
    if (journal.GetSectionHeader(coo, time, user) != SectionReadStatus::Done) return "the section header does not read";
    auto state = std::make_unique<FiscalData>();
    auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &state->lastRecordedTime);
    const SectionReadStatus st = journal.Retrieve(state->Record(), own ? nullptr : decoder.get());
    if (!KnownStateStatus(st)) return "state restore status " + std::to_string(Wire(st));
    if (st == SectionReadStatus::Done && !own) {
      // The decoder's model starts afresh for the section's descriptions.
      CAHuffman fresh;
      if (!(decoder->Huffman() == fresh)) return "the decoder's model is not fresh after the state";
    }
  }
  journal.Cartridge().Exit();
  return {};
}

// ---------------------------------------------------------------------------
// Whole replay.  The input is a journal as for FuzzJournal (mode byte, then
// the cells), put behind the fiscal memory image of a fixture journal into a
// dump in memory and replayed whole (selection kind 0) through the library,
// by a printer of its own as in the tool, into a document and a log in
// memory: no file is written.  The replay must end, and every line the
// printer hands over must stay within the 48 columns of the paper, its line
// feed after them (see PrintedLines).  With the intact section
// after the input (mode bit 1), the replay must print that section's
// documents as the fixture's own replay prints them, and end at the end of
// its data: a failed search, a damaged section or a damaged date before it
// may cost the damaged sections, never the intact one.  (A journal whose
// cartridge areas do not read is unusable and replays nothing: the input's
// first six sectors decide that, not the sections.)

inline const std::vector<std::uint8_t>& ReplayFiscalMemory() {
  static const std::vector<std::uint8_t> image = [] {
    std::vector<std::uint8_t> b(kFiscalMemoryImageSize, 0xFF);
    const std::string path = std::string(TESKMFD_TEST_DATA) + "/journals/b_sales.mfd";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      if (std::fread(b.data(), 1, b.size(), f) != b.size()) b.assign(kFiscalMemoryImageSize, 0xFF);
      std::fclose(f);
    }
    return b;
  }();
  return image;
}

// The whole replay of a dump of the fixture's fiscal memory and `cells`.
struct ReplayRun {
  std::string document;
  std::string lines;  // what is wrong with the printed lines (PrintedLines)
  std::string log;
  ReplayResult result;
};

// A dump of the fixture's fiscal memory and the whole cells of `cells`.
inline std::vector<std::uint8_t> DumpOfCells(const std::vector<std::uint8_t>& cells) {
  std::vector<std::uint8_t> dump = ReplayFiscalMemory();
  dump.insert(dump.end(), cells.begin(), cells.begin() + cells.size() / kCellSize * kCellSize);
  return dump;
}

// The document as the printer hands it over, a line a call.  Each line is
// at most 49 characters, a CR LF counting as one: a printed line of up to 48
// columns and its line feed, or a repeat line the journal's data defined (GS
// F 0xFF '1': up to 49 bytes inserted as they stand, a line feed among them
// written as CR LF), which runs into the next line of the file when it does
// not end in a line feed of its own.
class PrintedLines final : public LineSink {
 public:
  void Write(std::string_view line) override {
    text.append(line);
    std::size_t characters = line.size();
    for (std::size_t at = line.find("\r\n"); at != std::string_view::npos; at = line.find("\r\n", at + 2))
      --characters;
    if (problem.empty() && (characters == 0 || characters > 49))
      problem = "a printed line of " + std::to_string(characters) + " characters";
  }
  std::string text;
  std::string problem;
};

inline ReplayRun ReplayCells(const std::vector<std::uint8_t>& cells) {
  const std::vector<std::uint8_t> dump = DumpOfCells(cells);
  PrintedLines output;
  StringLogSink log;
  ReplayRun run;
  run.result = Replay(JournalSource::Memory(dump.data(), dump.size()), Selection::WholeJournal(), output, &log);
  run.document = std::move(output.text);
  run.lines = std::move(output.problem);
  run.log = std::move(log.text);
  return run;
}

// The sentinel section's documents as the fixture's own replay prints them,
// from the end of their first line on (a line left unfinished by a section
// before them runs into that first line).
inline const std::string& SentinelDocuments() {
  static const std::string documents = [] {
    const ReplayRun run = ReplayCells(SalesFixtureCells());
    const std::size_t firstLine = run.document.find("\r\n");
    return firstLine == std::string::npos ? std::string{} : run.document.substr(firstLine);
  }();
  return documents;
}

inline std::string FuzzReplay(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sentinel = 0;
  const std::vector<std::uint8_t> cells = ModedJournalCells(data, size, sentinel);
  const ReplayRun run = ReplayCells(cells);

  const std::string& text = run.document;
  if (!run.lines.empty()) return run.lines;

  if (sentinel != 0 && run.result.end != ReplayEnd::kUnusableJournal) {
    const std::string& want = SentinelDocuments();
    if (want.empty()) return "the intact section's own replay prints nothing";
    if (text.size() < want.size() || text.compare(text.size() - want.size(), want.size(), want) != 0)
      return "the documents of the intact last section are not printed as its own replay prints them";
    if (run.result.end != ReplayEnd::kEndOfData)
      return "the replay ends before the end of the intact last section";
  }
  return {};
}

}  // namespace teskmfd::fuzzing
