#include "journal/mfd_interface.h"

#include <memory>
#include <new>

#include "codec/adaptive_huffman.h"
#include "codec/rle.h"
#include "common/le_int.h"
#include "journal/logger_decompress.h"

namespace teskmfd {

namespace {

// Status of a section read that stopped: the end of the data stays the
// end, anything else is an unreadable section.
SectionReadStatus StopStatus(SectorReadStatus st) {
  return st == SectorReadStatus::EndOfData ? SectionReadStatus::EndOfData
                                           : SectionReadStatus::Unreadable;
}

// The reader must stand in a section-start sector.
SectionReadStatus SectionStartStatus(CMFDSector& reader) {
  const MFDSectorType type = reader.GetSectorType(reader.GetSectorNumber());
  if (type == kSectorSectionStart) return SectionReadStatus::Done;
  return type == kSectorErased ? SectionReadStatus::EndOfData : SectionReadStatus::Unreadable;
}

// A read that met the next section's start leaves that sector loaded, and
// the search for the next section starts after the loaded sector: step back
// one sector so that it finds the section the record ran into.
SectionReadStatus StopBeforeSection(CMFDSector& reader, SectorReadStatus st) {
  if (st == SectorReadStatus::SectionStart) reader.JumpSector(reader.GetSectorNumber() - 1);
  return StopStatus(st);
}

}  // namespace

SectionReadStatus MFDInterface::GetSectionHeader(unsigned long& coo, AbsoluteTimeRtc& time,
                                                 unsigned char& user) {
  constexpr SectorReadStatus kRead = SectorReadStatus::Done;
  CMFDSector& reader = cartridge.Reader();
  if (const SectionReadStatus st = SectionStartStatus(reader); st != SectionReadStatus::Done)
    return st;
  unsigned char bytes[4];
  unsigned count = 0;
  SectorReadStatus st = reader.Read(bytes, 4, count);
  if (st != kRead) return StopStatus(st);
  if (count < 4) return SectionReadStatus::Unreadable;
  coo = LoadLe32(bytes);
  st = reader.Read(bytes, 4, count);
  if (st != kRead || count < 4) return SectionReadStatus::Unreadable;
  time = LoadLe32(bytes);
  st = reader.Read(bytes, 1, count);
  if (st != kRead || count < 1) return SectionReadStatus::Unreadable;
  user = bytes[0];
  return AsSectionReadStatus(reader.ResyncRead());
}

bool MFDInterface::ProbeSection(std::uint32_t sector, SectionHeader& header) {
  // Journal sections begin at sector 6: a sector of the cartridge areas whose
  // type byte reads 3 starts none.
  CMFDSector& reader = cartridge.Reader();
  if (reader.SetReadSection(sector) != SectionMoveStatus::SectionFound ||
      reader.GetSectorNumber() < kFirstSectionSector)
    return false;
  unsigned long coo = 0;
  AbsoluteTimeRtc time;
  unsigned char user = 0;
  if (GetSectionHeader(coo, time, user) != SectionReadStatus::Done) return false;
  header.coo = static_cast<std::uint32_t>(coo);
  header.time = time;
  header.user = user;
  return true;
}

bool MFDInterface::ReadSectionAt(std::uint32_t sector, SectionHeader& header) {
  CMFDSector& reader = cartridge.Reader();
  if (!reader.SetReadSector(sector) || reader.GetSectorType() != kSectorSectionStart) return false;
  unsigned long coo = 0;
  AbsoluteTimeRtc time;
  unsigned char user = 0;
  if (GetSectionHeader(coo, time, user) != SectionReadStatus::Done) return false;
  header.coo = static_cast<std::uint32_t>(coo);
  header.time = time;
  header.user = user;
  return true;
}

bool MFDInterface::PreviousReadableSection(std::uint32_t sector, SectionHeader& header) {
  for (std::uint32_t s = sector; s-- > kFirstSectionSector;)
    if (ReadSectionAt(s, header)) return true;
  return false;
}

bool MFDInterface::NextReadableSection(std::uint32_t sector, SectionHeader& header) {
  CMFDSector& reader = cartridge.Reader();
  if (!reader.JumpSector(sector)) return false;
  while (reader.JumpNextSection() == SectionMoveStatus::SectionFound)
    if (ReadSectionAt(reader.GetSectorNumber(), header)) return true;
  return false;
}

// A probe that damage stops (a damaged sector ends the backward search, or
// the section start it finds does not read) takes the nearest readable
// section start before the probed sector, stepping over the damage, or when
// there is none the first one after it.  Where the probe as such succeeds
// both give the same section, so a search of a sound journal is unchanged;
// the probes stay in sector order, so the binary search stays sound.  Fails
// only when the journal holds no readable section start at all.
bool MFDInterface::ProbeReadableSection(std::uint32_t sector, SectionHeader& header) {
  return ProbeSection(sector, header) || PreviousReadableSection(sector + 1, header) ||
         NextReadableSection(sector, header);
}

bool MFDInterface::Search(unsigned long coo, unsigned char user) {
  SectionHeader h{};
  if (coo == 0 && user == 0) return ProbeReadableSection(kFirstSectionSector, h);

  std::uint32_t low = kFirstSectionSector;
  std::uint32_t high = cartridge.Writer().GetSectorNumber();
  std::uint32_t mid = 0, previous = 0;
  do {
    previous = mid;
    mid = static_cast<std::uint32_t>((static_cast<std::uint64_t>(low) + high) / 2);
    if (!ProbeReadableSection(mid, h)) return false;
    if ((h.coo >= coo && h.user == user) || h.user > user) high = mid;
    else low = mid;
  } while (mid != previous);
  if (low == high) return true;
  if (ProbeReadableSection(low, h) && h.coo <= coo && h.user == user) return true;
  ProbeReadableSection(high, h);
  return true;
}

bool MFDInterface::Search(AbsoluteTimeRtc time) {
  SectionHeader h{};
  std::uint32_t low = kFirstSectionSector;
  std::uint32_t high = cartridge.Writer().GetSectorNumber();
  std::uint32_t mid = 0, previous = 0;
  do {
    previous = mid;
    mid = static_cast<std::uint32_t>((static_cast<std::uint64_t>(low) + high) / 2);
    if (!ProbeReadableSection(mid, h)) return false;
    if (static_cast<std::uint32_t>(h.time) > static_cast<std::uint32_t>(time)) high = mid;
    else low = mid;
  } while (mid != previous);
  if (low == high) return true;
  if (ProbeReadableSection(high, h) &&
      static_cast<std::uint32_t>(h.time) <= static_cast<std::uint32_t>(time))
    return true;
  ProbeReadableSection(low, h);
  return true;
}

SectionReadStatus MFDInterface::Retrieve(std::span<std::uint8_t> record,
                                         CLoggerDecompress* decoder) {
  CMFDSector& reader = cartridge.Reader();
  if (const SectionReadStatus st = SectionStartStatus(reader); st != SectionReadStatus::Done)
    return st;
  unsigned char lengthBytes[2];
  unsigned count = 0;
  SectorReadStatus st = reader.Read(lengthBytes, 2, count);
  if (st != SectorReadStatus::Done) return StopBeforeSection(reader, st);
  if (count < 2) return SectionReadStatus::Unreadable;
  const unsigned length = LoadLe16(lengthBytes);

  std::unique_ptr<unsigned char[]> coded(new (std::nothrow) unsigned char[length ? length : 1]);
  std::unique_ptr<unsigned char[]> rle(new (std::nothrow) unsigned char[CLoggerCompress::kStateRleBytes]);
  if (!coded || !rle) return SectionReadStatus::MemoryExhausted;
  st = reader.Read(coded.get(), length, count);
  if (st != SectorReadStatus::Done) return StopBeforeSection(reader, st);
  if (count < length) return SectionReadStatus::Unreadable;

  std::unique_ptr<CAHuffman> own;
  CAHuffman* huffman = nullptr;
  if (decoder) {
    huffman = &decoder->Huffman();
  } else {
    own.reset(new (std::nothrow) CAHuffman());
    if (!own) return SectionReadStatus::MemoryExhausted;
    huffman = own.get();
  }
  const std::uint16_t produced =
      huffman->Decompress(coded.get(), rle.get(), length, CLoggerCompress::kStateRleBytes);
  // The section's descriptions start from a fresh model.
  huffman->Init();
  if (produced == CAHuffman::kFailed) return SectionReadStatus::StateUndecodable;

  RLE expander;
  expander.SetOutput(record.data(), static_cast<unsigned>(record.size()));
  expander.StartDecompression(rle.get(), produced);
  expander.Decompress(true);
  return AsSectionReadStatus(reader.ResyncRead());
}

SectionStoreStatus MFDInterface::Store(const JournalState& state, FiscalCommand& command,
                                       bool closeCurrent) {
  const SectionStoreStatus result = writer.Store(state, command, closeCurrent);
  writer.Clear();
  return result;
}

}  // namespace teskmfd
