#include "storage/mfd_sector.h"

#include <bit>
#include <cstring>

#include "common/crc.h"
#include "common/le_int.h"

namespace teskmfd {

namespace {

constexpr unsigned kLastCell = kCellsPerSector - 1;
constexpr unsigned kCrcOffset = kSectorBytes - 2;
// Sectors after a written-then-erased cell that must all be erased for the
// write-position search to accept that cell as the end of the journal.
constexpr unsigned kErasedSectorsAtEnd = 4;
// Erased sectors the section searches step over; one more ends the search.
constexpr unsigned kErasedSectorsStepped = 5;
// Sectors read at once by the scan for the written extent.
constexpr unsigned kScanSectors = 64;

constexpr unsigned SlotsIn(unsigned cell) {
  return cell == 0 ? 56 : cell == kLastCell ? 47 : 63;
}
static_assert(SlotsIn(0) + 30 * SlotsIn(1) + SlotsIn(kLastCell) == kSectorDataBits);

// The byte of a cell holding its last data bits.
constexpr unsigned LastDataByte(unsigned cell) { return cell == kLastCell ? 5 : 7; }

struct SlotPlace {
  unsigned byte;
  unsigned bit;
};

// Slot `slot` of `cell`: byte 0 of cell 0 is the type byte; in the other cells
// byte 0 carries 7 data bits below the written mark.
constexpr SlotPlace PlaceOf(unsigned cell, unsigned slot) {
  if (cell == 0) return {1 + slot / 8, 7 - slot % 8};
  if (slot < 7) return {0, 6 - slot};
  return {1 + (slot - 7) / 8, 7 - (slot - 7) % 8};
}

// First slot of the last data byte of cell 31 (byte 5).
constexpr unsigned kLastByteFirstSlot = 7 + 8 * (LastDataByte(kLastCell) - 1);
static_assert(PlaceOf(kLastCell, kLastByteFirstSlot).byte == LastDataByte(kLastCell) &&
              PlaceOf(kLastCell, kLastByteFirstSlot - 1).byte != LastDataByte(kLastCell));

// The data bits of a cell in slot order, left-aligned in 64 bits (slot 0 at
// bit 63), zero past the cell's last slot.  Slots run from the high bit of
// each byte down, byte after byte, so they are the cell read as a big-endian
// number without its type byte (cell 0), its written mark (cells 1-31) and
// the CRC (cell 31).
inline std::uint64_t CellBits(const SFlashCell& c, unsigned cell) {
  std::uint64_t be;
  std::memcpy(&be, c.bytes, kCellSize);
  if constexpr (std::endian::native == std::endian::little) be = __builtin_bswap64(be);
  if (cell == 0) return be << 8;
  be <<= 1;
  return cell == kLastCell ? be & ~((std::uint64_t{1} << (64 - SlotsIn(kLastCell))) - 1) : be;
}

inline unsigned GetSlot(const SFlashCell& c, unsigned cell, unsigned slot) {
  const SlotPlace p = PlaceOf(cell, slot);
  return (c.bytes[p.byte] >> p.bit) & 1u;
}

inline void SetSlot(SFlashCell& c, unsigned cell, unsigned slot) {
  const SlotPlace p = PlaceOf(cell, slot);
  c.bytes[p.byte] = static_cast<std::uint8_t>(c.bytes[p.byte] | (1u << p.bit));
}

}  // namespace

CMFDSector::CMFDSector() : m_firstCell(kNoSector), m_sectorNumber(kNoSector) {
  for (auto& c : m_sector) c.SetErased();
}

std::uint32_t CMFDSector::SectorCount() const {
  return m_device ? m_device->GetSize() / kCellsPerSector : 0;
}

// Reads the loaded sector's cells from the device; a cursor with no sector on
// the device holds erased cells.
void CMFDSector::LoadBuffer() {
  m_crcGood = -1;
  for (auto& c : m_sector) c.SetErased();
  if (m_device && m_sectorNumber < SectorCount())
    m_device->Read(m_firstCell, m_sector, kCellsPerSector);
}

bool CMFDSector::CellErasedOnDevice(std::uint32_t cell) {
  SFlashCell c;
  c.SetErased();
  if (m_device) m_device->Read(cell, c);
  return c.IsErased();
}

bool CMFDSector::SectorErasedOnDevice(std::uint32_t n) {
  return n < SectorCount() && CellErasedOnDevice(n * kCellsPerSector);
}

void CMFDSector::SetWriteCell(std::uint32_t cell) {
  m_sectorNumber = cell / kCellsPerSector;
  m_firstCell = m_sectorNumber * kCellsPerSector;
  m_writePosition = static_cast<std::uint16_t>(cell % kCellsPerSector);
}

void CMFDSector::SetReadStart() {
  m_readCell = 0;
  m_readBit = 0;
  m_resyncPending = false;
}

void CMFDSector::Init(CFlashDrv* device, bool writer) {
  m_device = device;
  m_writer = writer;
  if (writer) {
    if (!FreeToWrite()) ResetWritePosition();
    LoadBuffer();
    return;
  }
  if (JumpSector(0))
    while (GetSectorType() == kSectorDefective && JumpSector(m_sectorNumber + 1)) {
    }
  SetReadStart();
}

bool CMFDSector::JumpSector(std::uint32_t n) {
  if (n >= SectorCount()) return false;
  m_sectorNumber = n;
  m_firstCell = n * kCellsPerSector;
  LoadBuffer();
  std::uint16_t written = 0;
  while (written < kCellsPerSector && !m_sector[written].IsErased()) ++written;
  m_writePosition = written;
  return true;
}

MFDSectorType CMFDSector::GetSectorType() {
  const bool journal = m_sectorNumber >= kFirstSectionSector;
  if (m_sector[0].IsErased())
    return journal && ErasedStop(0) == SectorReadStatus::DefectiveSector ? kSectorDefective
                                                                         : kSectorErased;
  const std::uint8_t type = m_sector[0].bytes[0];
  // A cell 0 programmed without a type (sector never opened) reads 0x7F.
  if ((type & 0x7F) == 0x7F) return kSectorContinuation;
  // A written journal sector whose type byte says erased is damaged.
  if (journal && type == kSectorErased) return kSectorDefective;
  if (m_crcGood < 0) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_sector);
    m_crcGood = CCRC::CalcCRC16(bytes, kCrcOffset) == LoadLe16(bytes + kCrcOffset) ? 1 : 0;
  }
  if (m_crcGood) return static_cast<MFDSectorType>(type);
  // A bad CRC is damage only when a later sector was written: the sector
  // still being filled has no CRC yet.
  const std::uint32_t here = m_sectorNumber;
  if (here + 1 >= SectorCount()) return static_cast<MFDSectorType>(type);
  const std::uint16_t writePosition = m_writePosition;
  JumpSector(here + 1);
  const bool nextWritten = !m_sector[0].IsErased();
  JumpSector(here);
  m_writePosition = writePosition;
  return nextWritten ? kSectorDefective : static_cast<MFDSectorType>(type);
}

// Where a journal sector holds an erased cell, the written journal ends there
// only when nothing after it is written: no later cell of the sector and no
// later sector of the device (the device's written extent).  Anything written
// after it makes the erased cell damage, a defective sector, not the end of
// the data.
SectorReadStatus CMFDSector::ErasedStop(unsigned cell) {
  if (m_sectorNumber < kFirstSectionSector) return SectorReadStatus::EndOfData;
  for (unsigned c = cell + 1; c < kCellsPerSector; ++c)
    if (!m_sector[c].IsErased()) return SectorReadStatus::DefectiveSector;
  return m_sectorNumber + 1 < WrittenJournalEnd() ? SectorReadStatus::DefectiveSector
                                                  : SectorReadStatus::EndOfData;
}

// One past the last journal sector whose cell 0 is written (the first
// section sector when there is none).  The value is kept between calls and
// checked against the device before each use: when the sector before it is
// no longer written, or the sector at it now is (a journal is written in
// order), it is found again by a scan down from the device's end.
std::uint32_t CMFDSector::WrittenJournalEnd() {
  const std::uint32_t count = SectorCount();
  auto written = [this](std::uint32_t n) { return !CellErasedOnDevice(n * kCellsPerSector); };
  std::uint32_t end = m_writtenEnd;
  if (end >= kFirstSectionSector && end <= count &&
      (end == kFirstSectionSector || written(end - 1)) && (end == count || !written(end)))
    return end;
  end = count > kFirstSectionSector ? count : kFirstSectionSector;
  SFlashCell block[kScanSectors * kCellsPerSector];
  while (end > kFirstSectionSector) {
    const std::uint32_t from = end - kFirstSectionSector > kScanSectors ? end - kScanSectors : kFirstSectionSector;
    const unsigned n = end - from;
    for (unsigned i = 0; i < n * kCellsPerSector; ++i) block[i].SetErased();
    if (m_device) m_device->Read(from * kCellsPerSector, block, n * kCellsPerSector);
    unsigned k = n;
    while (k > 0 && block[(k - 1) * kCellsPerSector].IsErased()) --k;
    if (k > 0) {
      end = from + k;
      break;
    }
    end = from;
  }
  m_writtenEnd = end;
  return end;
}

MFDSectorType CMFDSector::GetSectorType(std::uint32_t n) {
  if (n >= SectorCount()) return kSectorDefective;
  const std::uint32_t previous = m_sectorNumber;
  const std::uint32_t previousFirstCell = m_firstCell;
  const std::uint16_t writePosition = m_writePosition;
  JumpSector(n);
  const MFDSectorType type = GetSectorType();
  m_sectorNumber = previous;
  m_firstCell = previousFirstCell;
  LoadBuffer();
  m_writePosition = writePosition;
  return type;
}

bool CMFDSector::SetReadSector(std::uint32_t n) {
  if (!JumpSector(n)) return false;
  SetReadStart();
  return true;
}

SectionMoveStatus CMFDSector::SetReadSection(std::uint32_t n) {
  if (!JumpSector(n)) return SectionMoveStatus::NoSection;
  if (GetSectorType() == kSectorSectionStart) {
    SetReadStart();
    return SectionMoveStatus::SectionFound;
  }
  return JumpPreviousSection();
}

SectionMoveStatus CMFDSector::JumpNextSection() { return JumpSection(true); }

SectionMoveStatus CMFDSector::JumpPreviousSection() { return JumpSection(false); }

// Sector by sector until a section start.  Defective sectors are stepped
// over, and so are up to kErasedSectorsStepped erased ones in a row; going
// back, a sector of the cartridge areas (or sector 0) ends the search.
SectionMoveStatus CMFDSector::JumpSection(bool forward) {
  unsigned erased = 0;
  for (;;) {
    if (!forward && m_sectorNumber == 0) return SectionMoveStatus::NoSection;
    if (!JumpSector(forward ? m_sectorNumber + 1 : m_sectorNumber - 1))
      return SectionMoveStatus::NoSection;
    switch (GetSectorType()) {
      case kSectorSectionStart:
        SetReadStart();
        return SectionMoveStatus::SectionFound;
      case kSectorSerialNumber:
      case kSectorCartridgeInfo:
      case kSectorNeverWritten:
        if (!forward) return SectionMoveStatus::NoSection;
        erased = 0;
        break;
      case kSectorErased:
        if (++erased > kErasedSectorsStepped) return SectionMoveStatus::NoSection;
        break;
      case kSectorDefective:
        break;
      default:
        erased = 0;
        break;
    }
  }
}

// Loads the sector after the loaded one for a byte that begins in the last
// data byte of cell 31.  False with the stop status when reading cannot go on
// there; the new sector stays loaded.
bool CMFDSector::ReadNextSector(SectorReadStatus& stop) {
  if (!JumpSector(m_sectorNumber + 1)) {
    stop = SectorReadStatus::EndOfData;
    return false;
  }
  const MFDSectorType type = GetSectorType();
  switch (type) {
    case kSectorSectionStart: stop = SectorReadStatus::SectionStart; return false;
    case kSectorErased: stop = SectorReadStatus::EndOfData; return false;
    case kSectorDefective: stop = SectorReadStatus::DefectiveSector; return false;
    default:
      NoteMistyped(type);
      return true;
  }
}

// A sector read on as a continuation whose type is not one: its type byte is
// damaged while its data passed the CRC.
void CMFDSector::NoteMistyped(MFDSectorType type) {
  if (type != kSectorContinuation && m_mistyped == kNoSector) m_mistyped = m_sectorNumber;
}

std::uint32_t CMFDSector::TakeMistypedSector() {
  const std::uint32_t n = m_mistyped;
  m_mistyped = kNoSector;
  return n;
}

SectorReadStatus CMFDSector::Read(unsigned char* buffer, unsigned length, unsigned& count) {
  count = 0;
  m_resyncPending = false;
  unsigned cell = m_readCell < kCellsPerSector ? m_readCell : kLastCell;
  unsigned slot = m_readBit;
  // Reading leaves the slot inside its cell; any other position takes the
  // slot-by-slot path, which defines the behaviour there.
  if (slot >= SlotsIn(cell)) return ReadSlotBySlot(buffer, length, count);
  // A stop delivers the whole bytes read so far; the rest of the buffer is 0.
  unsigned done = 0;
  auto stop = [&](SectorReadStatus status) {
    std::memset(buffer + done, 0, length - done);
    count = done;
    return status;
  };
  // The unread data bits of the cell at the read position, left-aligned, and
  // how many there are; loaded when a byte first begins in the cell.
  std::uint64_t word = 0;
  unsigned left = 0;
  bool loaded = false;
  for (; done < length; ++done) {
    if (!loaded) {
      // Each byte needs the cell it begins in to be written.
      if (m_sector[cell].IsErased()) return stop(ErasedStop(cell));
      word = CellBits(m_sector[cell], cell) << slot;
      left = SlotsIn(cell) - slot;
      loaded = true;
    }
    unsigned value;
    if (cell == kLastCell && left <= 8) {
      // A byte that begins in the last data byte of cell 31 takes its
      // remaining bits from the next sector, which is loaded for it even
      // when no bit is left to take.
      value = static_cast<unsigned>(word >> 56);
      SectorReadStatus status = SectorReadStatus::Done;
      if (!ReadNextSector(status)) return stop(status);
      if (left < 8) value |= static_cast<unsigned>(CellBits(m_sector[0], 0) >> (56 + left));
      cell = 0;
      slot = 8 - left;
      loaded = false;
    } else if (left >= 8) {
      value = static_cast<unsigned>(word >> 56);
      word <<= 8;
      left -= 8;
      slot += 8;
      if (left == 0) {
        ++cell;
        slot = 0;
        loaded = false;
      }
    } else {
      // A byte begun near the end of a cell takes its last bits from the
      // next cell.  That cell must be written too: an erased one means the
      // record was cut there, and its 1 bits would pass for data.
      ++cell;
      if (m_sector[cell].IsErased()) return stop(ErasedStop(cell));
      const std::uint64_t next = CellBits(m_sector[cell], cell);
      value = static_cast<unsigned>((word >> 56) | (next >> (56 + left)));
      slot = 8 - left;
      word = next << slot;
      left = SlotsIn(cell) - slot;
    }
    buffer[done] = static_cast<unsigned char>(value);
  }
  count = done;
  m_readCell = static_cast<std::uint16_t>(cell);
  m_readBit = static_cast<std::uint8_t>(slot);
  // The slot after the last bit read always lies in the record's last cell:
  // inside a cell, or at the start of the (empty) cell after a byte that
  // ended a cell.  A zero-length record also owns its cell.
  m_resyncPending = true;
  return SectorReadStatus::Done;
}

SectorReadStatus CMFDSector::ReadSlotBySlot(unsigned char* buffer, unsigned length,
                                            unsigned& count) {
  count = 0;
  if (length) std::memset(buffer, 0, length);
  m_resyncPending = false;
  unsigned cell = m_readCell < kCellsPerSector ? m_readCell : kLastCell;
  unsigned slot = m_readBit;
  for (unsigned i = 0; i < length; ++i) {
    // Each byte needs the cell it begins in to be written.
    if (m_sector[cell].IsErased()) return ErasedStop(cell);
    unsigned value = 0;
    unsigned taken = 0;
    if (cell == kLastCell && PlaceOf(cell, slot).byte == LastDataByte(cell)) {
      const SFlashCell last = m_sector[kLastCell];
      for (; slot < SlotsIn(cell); ++slot, ++taken) value = (value << 1) | GetSlot(last, cell, slot);
      SectorReadStatus stop = SectorReadStatus::Done;
      if (!ReadNextSector(stop)) return stop;
      cell = 0;
      slot = 0;
    }
    for (; taken < 8; ++taken) {
      // A byte begun in byte 7 takes its last bits from byte 0 of the next
      // cell.  That cell must be written too: an erased one means the record
      // was cut there, and its 1 bits would pass for data.
      if (slot == SlotsIn(cell) && cell < kLastCell) {
        ++cell;
        slot = 0;
        if (m_sector[cell].IsErased()) return ErasedStop(cell);
      }
      value = (value << 1) | GetSlot(m_sector[cell], cell, slot);
      ++slot;
    }
    buffer[i] = static_cast<unsigned char>(value);
    ++count;
    if (slot == SlotsIn(cell) && cell < kLastCell) {
      ++cell;
      slot = 0;
    }
  }
  m_readCell = static_cast<std::uint16_t>(cell);
  m_readBit = static_cast<std::uint8_t>(slot);
  // The slot after the last bit read always lies in the record's last cell:
  // inside a cell, or at the start of the (empty) cell after a byte that
  // ended a cell.  A zero-length record also owns its cell.
  m_resyncPending = true;
  return SectorReadStatus::Done;
}

SectorReadStatus CMFDSector::ResyncRead() {
  bool moved = false;
  if (m_resyncPending) {
    m_resyncPending = false;
    m_readBit = 0;
    if (m_readCell >= kLastCell) {
      m_readCell = 0;
      if (!JumpSector(m_sectorNumber + 1)) return SectorReadStatus::EndOfData;
      moved = true;
    } else {
      ++m_readCell;
    }
  }
  const MFDSectorType type = GetSectorType();
  switch (type) {
    case kSectorSectionStart:
      return m_readCell == 0 ? SectorReadStatus::SectionStart : SectorReadStatus::Done;
    case kSectorErased: return SectorReadStatus::EndOfData;
    case kSectorDefective: return SectorReadStatus::DefectiveSector;
    default:
      if (moved) NoteMistyped(type);
      return SectorReadStatus::Done;
  }
}

bool CMFDSector::FreeToWrite() {
  if (m_sectorNumber >= SectorCount()) return false;
  if (m_firstCell != m_sectorNumber * kCellsPerSector) return false;
  if (m_writePosition >= kCellsPerSector) return false;
  const std::uint32_t cell = m_firstCell + m_writePosition;
  if (!CellErasedOnDevice(cell)) return false;
  return cell == 0 || !CellErasedOnDevice(cell - 1);
}

// Binary search for the first erased cell after the written journal.  A
// written cell followed by an erased one is the end only when the four
// sectors after it are erased too; otherwise the search goes on above it.
void CMFDSector::ResetWritePosition() {
  const std::uint32_t size = m_device ? m_device->GetSize() : 0;
  if (size <= kFirstSectionCell) {
    // No journal cells at all.
    SetWriteCell(kFirstSectionCell);
    LoadBuffer();
    return;
  }
  std::uint32_t low = kFirstSectionCell, high = size - 1, mid = 0, previous = 0;
  do {
    previous = mid;
    mid = static_cast<std::uint32_t>((static_cast<std::uint64_t>(low) + high) / 2);
    if (!CellErasedOnDevice(mid)) {
      low = mid;
      continue;
    }
    SetWriteCell(mid);
    if (CellErasedOnDevice(mid - 1)) {
      high = mid;
      continue;
    }
    bool allErased = true;
    for (unsigned k = 1; k <= kErasedSectorsAtEnd && allErased; ++k)
      allErased = SectorErasedOnDevice(mid / kCellsPerSector + k);
    if (allErased) break;
    low = mid;
  } while (mid != previous);
  SetWriteCell(mid);
  LoadBuffer();
}

SectorWriteStatus CMFDSector::Open(MFDSectorType type) {
  if (!m_sector[0].IsErased()) return SectorWriteStatus::WriteFailed;
  m_writePosition = 0;
  m_sector[0].bytes[0] = static_cast<std::uint8_t>(type);
  m_crcGood = -1;
  return SectorWriteStatus::Written;
}

SectorWriteStatus CMFDSector::Close() {
  const SFlashCell last = m_sector[kLastCell];
  LoadBuffer();
  if (!m_sector[kLastCell].IsErased()) return SectorWriteStatus::WriteFailed;
  if (m_writePosition >= kCellsPerSector) return SectorWriteStatus::WriteFailed;
  for (unsigned c = m_writePosition; c < kCellsPerSector; ++c) std::memset(m_sector[c].bytes, 0, kCellSize);
  if (!last.IsErased()) m_sector[kLastCell] = last;
  auto* bytes = reinterpret_cast<std::uint8_t*>(m_sector);
  StoreLe16(bytes + kCrcOffset, CCRC::CalcCRC16(bytes, kCrcOffset));
  m_crcGood = -1;
  if (!m_device) return SectorWriteStatus::WriteFailed;
  return m_device->Write(m_firstCell + m_writePosition, &m_sector[m_writePosition],
                         kCellsPerSector - m_writePosition)
             ? SectorWriteStatus::Written
             : SectorWriteStatus::WriteFailed;
}

bool CMFDSector::StartWriteSection(bool closeCurrent) {
  LoadBuffer();
  if (closeCurrent) {
    if (m_sector[0].IsErased() && (m_sectorNumber == 0 || !JumpSector(m_sectorNumber - 1)))
      return false;
    if (m_sector[kLastCell].IsErased() && Close() != SectorWriteStatus::Written) return false;
  }
  if (!m_sector[0].IsErased() && !JumpSector(m_sectorNumber + 1)) return false;
  return Open(kSectorSectionStart) == SectorWriteStatus::Written;
}

SectorWriteStatus CMFDSector::Write(const unsigned char* data, unsigned length, unsigned& written) {
  constexpr SectorWriteStatus kWritten = SectorWriteStatus::Written;
  constexpr SectorWriteStatus kFailed = SectorWriteStatus::WriteFailed;
  written = 0;
  if (!m_device) return kFailed;
  const std::uint64_t totalBits = 8ull * length;
  std::uint64_t bit = 0;
  for (;;) {
    if (m_writePosition >= kCellsPerSector) return kFailed;
    const unsigned cell = m_writePosition;
    const unsigned slots = SlotsIn(cell);
    SFlashCell built;
    std::memset(built.bytes, 0, kCellSize);
    if (cell == 0) built.bytes[0] = m_sector[0].bytes[0];  // the type byte set by Open
    unsigned slot = 0;
    for (; slot < slots && bit < totalBits; ++slot, ++bit)
      if ((data[bit / 8] >> (7 - bit % 8)) & 1u) SetSlot(built, cell, slot);
    const bool full = slot == slots;
    const bool done = bit == totalBits;
    if (cell < kLastCell) {
      if (!m_device->Write(m_firstCell + cell, built)) return kFailed;
      m_sector[cell] = built;
      m_crcGood = -1;
      m_writePosition = static_cast<std::uint16_t>(cell + 1);
      written = static_cast<unsigned>(bit / 8);
    } else {
      // Cell 31 is programmed by Close, together with the sector's CRC.
      m_sector[kLastCell] = built;
      m_crcGood = -1;
      Close();
      written = static_cast<unsigned>(bit / 8);
      if (!JumpSector(m_sectorNumber + 1) || Open(kSectorContinuation) != kWritten) return kFailed;
    }
    // A record that fills its last cell exactly owns one more, empty cell.
    if (done && !full) return kWritten;
  }
}

}  // namespace teskmfd
