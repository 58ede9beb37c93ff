// Writes the seed corpora of the fuzz targets (formats in fuzz_targets.h):
//
//   fuzz_seed_corpus OUTDIR   ->   OUTDIR/<target>/<seed>
//
// Seeds come from the fixture journals (their cells, section state blocks,
// commands, texts, items and fiscal memory cells) and from this system's own
// encoders: the fixture commands logged again by the journal writer into a
// fresh journal, texts, descriptions, packages and fiscal memory cells coded
// by the coders that write them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/adaptive_huffman.h"
#include "codec/lzw.h"
#include "codec/rle.h"
#include "commands/command_logger.h"
#include "commands/printer_context.h"
#include "fiscal/fiscal_data.h"
#include "fiscalmem/fiscal_memory.h"
#include "fuzz/journal_walk.h"
#include "journal/commands_package.h"
#include "journal/logger_compress.h"
#include "journal/logger_decompress.h"
#include "journal/mfd_interface.h"
#include "storage/cartridge.h"
#include "storage/flash_device.h"

namespace teskmfd::fuzzing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path g_out;

void SaveOne(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = g_out / target;
  std::filesystem::create_directories(dir);
  std::FILE* f = std::fopen((dir / name).string().c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A journal for the replay is one for the readers built on it too: the
// document index and the COTEPE file.
void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
  SaveOne(target, name, bytes);
  if (target != "replay") return;
  SaveOne("index", name, bytes);
  SaveOne("cotepe", name, bytes);
}

Bytes ReadFile(const std::string& path) {
  Bytes b;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  return b;
}

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A bit stream being built, least significant bit first.
struct BitWriter {
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(1 << 16, 0);
  BitMem bits;
  BitWriter() { bits.Open(static_cast<unsigned>(buffer.size()), buffer.data()); }
  void Put(unsigned value, unsigned n) {
    std::uint8_t v[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    bits.BitIO(v, n, true);
  }
  Bytes Done() const { return Bytes(buffer.begin(), buffer.begin() + bits.GetOutputSize()); }
};

// What a fixture journal holds, decoded.
struct Section {
  Bytes stateRecord;  // u16 L and L bytes of coded state
  Bytes stateRle;     // the run-length coded state
  std::unique_ptr<FiscalData> state;
  std::vector<FiscalCommand> commands;
};

std::vector<Section> DecodeSections(const Bytes& cells) {
  std::vector<Section> out;
  MFDInterface journal;
  journal.Cartridge().InitWithDevice(kMFDDeviceFile, JournalDevice(cells.data(), cells.size()));
  CMFDSector& reader = journal.Cartridge().Reader();
  if (reader.SetReadSection(kFirstSectionSector) != SectionMoveStatus::SectionFound) return out;
  for (int guard = 0; guard < 1000; ++guard) {
    unsigned long coo;
    AbsoluteTimeRtc time;
    unsigned char user;
    if (journal.GetSectionHeader(coo, time, user) != SectionReadStatus::Done) break;
    Section s;
    // The state record, read raw from a copy of the cursor.
    {
      CMFDSector copy = reader;
      unsigned char lengthBytes[2];
      unsigned count = 0;
      if (copy.Read(lengthBytes, 2, count) == SectorReadStatus::Done) {
        const unsigned length = LoadLe16(lengthBytes);
        Bytes coded(length);
        if (copy.Read(coded.data(), length, count) == SectorReadStatus::Done) {
          s.stateRecord.assign(lengthBytes, lengthBytes + 2);
          s.stateRecord.insert(s.stateRecord.end(), coded.begin(), coded.end());
          Bytes rle(CLoggerCompress::kStateRleBytes);
          CAHuffman h;
          const std::uint16_t n = h.Decompress(coded.data(), rle.data(), length, static_cast<unsigned>(rle.size()));
          if (n != CAHuffman::kFailed) s.stateRle.assign(rle.begin(), rle.begin() + n);
        }
      }
    }
    s.state = std::make_unique<FiscalData>();
    auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &s.state->lastRecordedTime);
    const SectionReadStatus restored = journal.Retrieve(s.state->Record(), decoder.get());
    LoggerStatus ended = LoggerStatus::Done;
    if (restored == SectionReadStatus::Done) {
      auto command = std::make_unique<FiscalCommand>();
      for (;;) {
        ended = decoder->Retrieve(*command);
        if (ended == LoggerStatus::Done || ended == LoggerStatus::SectionEnded)
          s.commands.push_back(*command);
        if (ended != LoggerStatus::Done) break;
      }
    }
    out.push_back(std::move(s));
    if (ended == LoggerStatus::SectionEnded) continue;
    if (restored == SectionReadStatus::EndOfData || ended == LoggerStatus::EndOfData ||
        reader.JumpNextSection() != SectionMoveStatus::SectionFound)
      break;
  }
  journal.Cartridge().Exit();
  return out;
}

// Text of a command with text (20, 34, 67 from byte 2; 178 from byte 16).
bool CommandText(const FiscalCommand& c, Bytes& text) {
  const unsigned code = c.buffer[1];
  if (code == kCodeRelatorioGerencial || code == kCodeFechaCupom || code == kCodeUsaCNFVinculado) {
    if (c.length < 2) return false;
    text.assign(c.buffer + 2, c.buffer + c.length);
    return true;
  }
  if (code == kCodeEfetuaFP) {
    const std::uint8_t* t = c.buffer + efetua_fp::kText;
    text.assign(t, t + strnlen(reinterpret_cast<const char*>(t), kCommandBufferSize - efetua_fp::kText));
    return !text.empty();
  }
  return false;
}

// ---- Journals -----------------------------------------------------------

// The decoded commands logged again by the journal writer into a fresh
// journal, one section per fixture section.
Bytes Relogged(const std::vector<Section>& sections, unsigned sectorCount) {
  auto journal = std::make_unique<MFDInterface>();
  auto mem = std::make_unique<CFlashMemory>(sectorCount * kCellsPerSector);
  CFlashMemory* device = mem.get();
  journal->Cartridge().InitWithDevice(kMFDDeviceFile, std::move(mem));
  Logger logger(*journal);
  for (const Section& s : sections) {
    if (s.commands.empty()) continue;
    auto state = std::make_unique<FiscalData>();
    std::memcpy(state->Bytes(), s.state->Bytes(), FiscalState::kSize);
    FiscalCommand first = s.commands.front();
    journal->Store(state->Journal(), first, true);
    for (FiscalCommand c : s.commands) logger.LoggerFn(c, *state);
  }
  // Close the open package, if any, with the last command's time.
  if (!sections.empty() && !sections.back().commands.empty()) {
    FiscalCommand last = sections.back().commands.back();
    auto state = std::make_unique<FiscalData>();
    journal->Writer().LoggerClosePackage(last, state->Journal());
  }
  const std::uint32_t used = (journal->Cartridge().Writer().GetSectorNumber() + 1) * kCellsPerSector;
  Bytes cells(device->CellBytes(), device->CellBytes() + std::min(used, device->CellCount()) * kCellSize);
  journal->Cartridge().Exit();
  return cells;
}

// ---- Codec seeds --------------------------------------------------------

void HuffmanSeeds(const std::string& name, const std::vector<Section>& sections) {
  // State blocks, each on its own with a fresh model.
  int k = 0;
  for (const Section& s : sections) {
    if (s.stateRecord.size() < 2) continue;
    Bytes seed{1};  // output room of a state block
    Put16(seed, static_cast<unsigned>(s.stateRecord.size() - 2));
    seed.insert(seed.end(), s.stateRecord.begin() + 2, s.stateRecord.end());
    Save("huffman", name + "_state" + std::to_string(k++), seed);
  }
  // Item descriptions of a section, coded one after another with one model.
  CAHuffman model;
  Bytes seed{0};  // output room of a description
  for (const Section& s : sections)
    for (const FiscalCommand& c : s.commands) {
      if (c.buffer[1] != kCodeRegItem) continue;
      const char* d = reinterpret_cast<const char*>(c.buffer + reg_item::kDescription);
      const unsigned len = static_cast<unsigned>(strnlen(d, 200));
      Bytes code(CAHuffman::MaxCompressedSize(len));
      const unsigned n = model.Compress(reinterpret_cast<const std::uint8_t*>(d), len, code.data());
      Put16(seed, n);
      seed.insert(seed.end(), code.begin(), code.begin() + n);
    }
  if (seed.size() > 1) Save("huffman", name + "_descriptions", seed);
}

void TextSeeds(const std::string& name, const std::vector<Section>& sections) {
  // Every text of a section in order, through the writer's own text coder.
  auto writer = std::make_unique<CLoggerCompress>();
  BitWriter w;
  auto lzwWriter = std::make_unique<CLoggerCompress>();
  Bytes lzwSeed;
  for (const Section& s : sections) {
    for (const FiscalCommand& c : s.commands) {
      Bytes text;
      if (!CommandText(c, text)) continue;
      const unsigned code = c.buffer[1];
      if (code == kCodeEfetuaFP) {
        w.Put(3, 2);
        writer->StoreLZWString(w.bits, text.data(), static_cast<unsigned>(text.size()));
      } else {
        const STR_QUEUES q = code == kCodeRelatorioGerencial ? STR_QUEUE_REL_GER
                             : code == kCodeUsaCNFVinculado ? STR_QUEUE_USA_CNFV
                                                            : STR_QUEUE_FECHA_CF;
        w.Put(q, 2);
        writer->StoreString(w.bits, text.data(), static_cast<unsigned>(text.size()), q);
      }
      // The same text's run-length code, LZW coded, for the LZW target.
      Bytes rle(text.size() * 3 / 2 + 4);
      const unsigned rleLen = RunLengthCode(text.data(), static_cast<unsigned>(text.size()), rle.data());
      if (rleLen == 0) continue;
      Bytes lzw(rleLen * 2 + 2);
      const std::uint32_t bits = lzwWriter->lzw.Compress(rle.data(), rleLen, lzw.data());
      Put16(lzwSeed, bits);
      Put16(lzwSeed, rleLen);
      Put16(lzwSeed, (bits + 7) / 8);
      lzwSeed.insert(lzwSeed.end(), lzw.begin(), lzw.begin() + (bits + 7) / 8);
    }
  }
  if (w.bits.usedBits > 0) Save("text", name, w.Done());
  if (!lzwSeed.empty()) Save("lzw", name, lzwSeed);
}

// Synthetic texts: repeats, same-length variations and long texts, which
// give the identical and difference forms and cross widen and clear codes.
void SyntheticTextSeeds() {
  auto writer = std::make_unique<CLoggerCompress>();
  BitWriter w;
  std::string lines[] = {"TOTAL DO DIA", "TOTAL DO DIA", "TOTAL DO DIB", "ABCDEFGHIJ", "ABCDEFGHIK",
                         std::string(300, '='), std::string(1000, '-'), "VOLTE SEMPRE", ""};
  unsigned q = 0;
  for (const std::string& l : lines) {
    w.Put(q % 3, 2);
    writer->StoreString(w.bits, reinterpret_cast<const std::uint8_t*>(l.data()), static_cast<unsigned>(l.size()),
                        static_cast<STR_QUEUES>(q % 3));
    ++q;
  }
  Save("text", "synthetic", w.Done());

  CLZW lzw;
  Bytes seed;
  std::string varied;
  for (int i = 0; i < 9000; ++i) varied.push_back(static_cast<char>((i * 7919) % 251));
  for (const std::string& t : {std::string("AB", 2), varied.substr(0, 3000), varied.substr(2000, 1500)}) {
    Bytes code(t.size() * 2 + 2);
    const std::uint32_t bits = lzw.Compress(reinterpret_cast<const std::uint8_t*>(t.data()),
                                            static_cast<unsigned>(t.size()), code.data());
    Put16(seed, bits);
    Put16(seed, static_cast<unsigned>(t.size()));
    Put16(seed, (bits + 7) / 8);
    seed.insert(seed.end(), code.begin(), code.begin() + (bits + 7) / 8);
  }
  Save("lzw", "widen_and_clear", seed);
}

void RleSeeds(const std::string& name, const std::vector<Section>& sections) {
  int k = 0;
  for (const Section& s : sections) {
    if (s.stateRle.empty()) continue;
    Bytes seed{static_cast<std::uint8_t>(6 + 7 * k), 0, 0};  // a large output room
    seed.insert(seed.end(), s.stateRle.begin(), s.stateRle.end());
    Save("rle", name + "_state" + std::to_string(k++), seed);
  }
  // The records of a fixture's first commands stored as a package.
  CommandsPackage package;
  package.Open();
  for (const Section& s : sections)
    for (const FiscalCommand& c : s.commands) {
      const unsigned bits = 8u * std::min<unsigned>(c.length, 200) + 3;
      if (!package.cursor.BitIO(const_cast<std::uint8_t*>(c.buffer), bits, true)) break;
    }
  if (package.cursor.usedBits > 0 && package.RLECompress()) {
    const unsigned stored = package.LengthBits();
    Bytes seed{5};
    Put16(seed, stored);
    seed.insert(seed.end(), package.data, package.data + (stored + 7) / 8);
    Save("rle", name + "_package", seed);
  }
}

void ItemSeeds(const std::string& name, const std::vector<Section>& sections) {
  // Item records as the writer codes them (with its item cache), without
  // their record kind, back to back; then the streams for the cache.
  auto writer = std::make_unique<CLoggerCompress>();
  auto state = std::make_unique<FiscalData>();
  writer->LoggerOpenPackage();
  BitWriter w;
  Bytes streams;
  for (const Section& s : sections)
    for (FiscalCommand c : s.commands) {
      if (c.buffer[1] != kCodeRegItem) continue;
      writer->package.Open();
      if (!writer->LoggerRegistroDeItem(c, state->Journal())) continue;
      const BitMem& rec = writer->package.cursor;
      if (w.bits.usedBits + rec.usedBits > CLoggerDecompress::kSingleCommandBytes * 8) break;
      BitMem r;
      r.Open(CommandsPackage::kMaxExpanded, writer->package.data);
      std::uint8_t kind = 0;
      r.BitIO(&kind, kRecordKindBits, false);
      for (unsigned b = kRecordKindBits; b < rec.usedBits; ++b) {
        std::uint8_t bit = 0;
        r.BitIO(&bit, 1, false);
        w.Put(bit, 1);
      }
      std::uint8_t stream[CLoggerRegItem::kMaxCommandStream];
      unsigned len = 0;
      CLoggerRegItem::MakeStreamFromCommand(c, stream, len);
      streams.push_back(static_cast<std::uint8_t>(len));
      streams.insert(streams.end(), stream, stream + len);
    }
  if (w.bits.usedBits == 0) return;
  Bytes seed = w.Done();
  seed.resize(CLoggerDecompress::kSingleCommandBytes, 0);
  seed.insert(seed.end(), streams.begin(), streams.end());
  Save("item_stream", name, seed);
}

void StateSeeds(const std::string& name, const std::vector<Section>& sections) {
  int k = 0;
  for (const Section& s : sections) {
    if (!s.stateRecord.empty()) Save("state_restore", name + "_" + std::to_string(k), s.stateRecord);
    // The restored state coded again by the writer's own coders.
    Bytes rle(CLoggerCompress::kStateRleBytes);
    RLE coder;
    coder.SetOutput(rle.data(), static_cast<unsigned>(rle.size()));
    coder.Compress(s.state->Bytes(), FiscalState::kSize, 0xFFFF);
    coder.CloseCompression();
    auto writer = std::make_unique<CLoggerCompress>();
    Bytes block(CLoggerCompress::kStateHuffmanBytes + 2);
    unsigned blockLen = 0;
    if (writer->HuffmanCompress(rle.data(), coder.OutputCount(), block.data(), blockLen)) {
      block.resize(blockLen);
      Save("state_restore", name + "_recoded" + std::to_string(k), block);
    }
    ++k;
  }
}

// ---- Fiscal memory --------------------------------------------------------

constexpr MfArea kAreas[] = {kAreaInicial, kAreaNSMFD, kAreaMain, kAreaStatusMFD, kAreaLeituraMFD, kAreaVersao};

// The written cells of a stored image, as the target's cell records.
Bytes CellRecords(const std::uint8_t* stored, std::size_t n) {
  Bytes seed;
  for (unsigned a = 0; a < std::size(kAreas); ++a) {
    const MfArea& area = kAreas[a];
    for (unsigned i = 0; i < area.cells; ++i) {
      const std::uint32_t at = area.CellOffset(i);
      if (at + area.cellSize > n) break;
      bool written = false;
      for (unsigned k = 0; k < area.cellSize; ++k) written |= stored[at + k] != 0xFF;
      if (!written) continue;
      seed.push_back(static_cast<std::uint8_t>(a));
      Put16(seed, i);
      for (unsigned k = 0; k < area.cellSize; ++k) seed.push_back(static_cast<std::uint8_t>(~stored[at + k]));
    }
  }
  return seed;
}

void Fill(char* dst, std::size_t n, const char* text) {
  std::memset(dst, ' ', n);
  std::memcpy(dst, text, std::min(n, std::strlen(text)));
}

void WrittenFiscalMemorySeeds() {
  auto mf = std::make_unique<MemoriaFiscal>();
  mf->InitBlank();
  SPrinterInfo info{};
  Fill(info.serialNumber, sizeof info.serialNumber, "FAB0000000000012345");
  Fill(info.brand, sizeof info.brand, "MARCA");
  Fill(info.model, sizeof info.model, "MODELO");
  Fill(info.printerType, sizeof info.printerType, "ECF-IF");
  MfStamp stamp;
  stamp.time = 1100000000;
  mf->SetPrinterInfo(info, stamp);
  const std::uint8_t version[3] = {1, 0, 2};
  mf->WriteCelVersao(version, stamp);
  char serial[20];
  std::memset(serial, 'S', sizeof serial);
  mf->WriteCelNSMFD(serial, stamp);
  SCelulaCNPJ_IE cnpj{};
  cnpj.cro = 1;
  Fill(cnpj.cnpj, sizeof cnpj.cnpj, "11.111.111/0001-11");
  std::memcpy(cnpj.currencySymbol, " R", 2);
  cnpj.state = 2;
  stamp.time += 10;
  mf->WriteCelCNPJ_IE(cnpj, stamp);
  for (std::uint16_t z = 1; z <= 5; ++z) {
    SCelulaReducaoZ red{};
    red.coo = 100u * z;
    red.cro = 1;
    red.grandTotal = Financial(static_cast<long long>(z) * 1234500);
    red.partials[0] = Financial(static_cast<long long>(z) * 1234500);
    stamp.crz = z;
    stamp.time += 86400;
    mf->WriteCelReducao(red, stamp);
    mf->WriteCelLeituraMFD(100u * z - 99, 100u * z, z, stamp);
  }
  stamp.time += 100;
  mf->WriteCelIntervencao(2, false, stamp);
  mf->WriteCelStatusMFD('A', stamp);
  const auto& stored = mf->device.Stored();
  Save("fiscal_memory", "written", CellRecords(stored.data(), stored.size()));
}

void Fixture(const std::string& name) {
  const Bytes dump = ReadFile(std::string(TESKMFD_TEST_DATA) + "/journals/" + name + ".mfd");
  if (dump.size() <= kFiscalMemoryImageSize) {
    std::fprintf(stderr, "fuzz_seed_corpus: fixture %s missing\n", name.c_str());
    return;
  }
  const Bytes cells(dump.begin() + kFiscalMemoryImageSize, dump.end());
  // Journal seeds: a mode byte (1 = reseal the sectors' CRCs), then the cells.
  Bytes seed{1};
  seed.insert(seed.end(), cells.begin(), cells.end());
  Save("journal", name, seed);
  Save("replay", name, seed);
  seed[0] = 3;  // and with an intact section after it
  Save("journal", name + "_sentinel", seed);
  Save("replay", name + "_sentinel", seed);
  Save("fiscal_memory", name, CellRecords(dump.data(), kFiscalMemoryImageSize));
  const std::vector<Section> sections = DecodeSections(cells);
  const unsigned sectors = static_cast<unsigned>(cells.size() / kSectorBytes) + 64;
  const Bytes relogged = Relogged(sections, sectors);
  seed.assign(1, 1);
  seed.insert(seed.end(), relogged.begin(), relogged.end());
  Save("journal", name + "_relogged", seed);
  HuffmanSeeds(name, sections);
  TextSeeds(name, sections);
  RleSeeds(name, sections);
  ItemSeeds(name, sections);
  StateSeeds(name, sections);
}

// The fixtures' sections joined into one journal of several sections.
void JoinedSeed() {
  std::vector<Bytes> fixtures;
  for (const char* name : {"b_sales", "a_generic", "a2_journal_end", "b_sales"}) {
    const Bytes dump = ReadFile(std::string(TESKMFD_TEST_DATA) + "/journals/" + name + ".mfd");
    if (dump.size() > kFiscalMemoryImageSize) fixtures.emplace_back(dump.begin() + kFiscalMemoryImageSize, dump.end());
  }
  Bytes joined = JoinedJournals(fixtures);
  if (!joined.empty()) {
    joined.insert(joined.begin(), 1);
    Save("journal", "joined", joined);
    Save("replay", "joined", joined);
    joined[0] = 3;
    Save("journal", "joined_sentinel", joined);
    Save("replay", "joined_sentinel", joined);
  }
}

// The shop journal of the damage fixtures (five sections, three days) with
// the intact section after it: resealed, and with the sectors' CRCs kept,
// so that changed bytes make their sectors defective.
void ShopSeeds() {
  const Bytes dump = ReadFile(std::string(TESKMFD_TEST_DATA) + "/damage/shop_intact.mfd");
  if (dump.size() <= kFiscalMemoryImageSize) {
    std::fprintf(stderr, "fuzz_seed_corpus: the shop journal is missing\n");
    return;
  }
  Bytes seed{3};
  seed.insert(seed.end(), dump.begin() + kFiscalMemoryImageSize, dump.end());
  Save("journal", "shop_sentinel", seed);
  Save("replay", "shop_sentinel", seed);
  seed[0] = 2;
  Save("journal", "shop_sentinel_crc", seed);
  Save("replay", "shop_sentinel_crc", seed);
}

}  // namespace
}  // namespace teskmfd::fuzzing

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_corpus OUTDIR\n");
    return 2;
  }
  using namespace teskmfd::fuzzing;
  // The printer the written journals come from.
  teskmfd::PrinterContext printer;
  teskmfd::PrinterContext::Scope scope(printer);
  g_out = argv[1];
  for (const char* name : {"a_generic", "a2_journal_end", "b_sales"}) Fixture(name);
  SyntheticTextSeeds();
  WrittenFiscalMemorySeeds();
  Save("journal", "empty", {0});
  JoinedSeed();
  ShopSeeds();
  Save("rle", "plain", Bytes{0x13, 0x05, 0x00, 0x41, 0x41, 0x41, 0xFE, 0x42, 0x42, 0xFE, 0xFE, 0x00, 0x01});
  return 0;
}
