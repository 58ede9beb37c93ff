#include "storage/mfd_sector.h"

#include <cstring>

#include "common/crc.h"
#include "common/le_int.h"

namespace teskmfd {

namespace {

constexpr unsigned kLastCell = kCellsPerSector - 1;
constexpr unsigned kCrcOffset = kSectorBytes - 2;
constexpr std::uint32_t kNoSector = 0xFFFFFFFFu;
// Sectors after a written-then-erased cell that must all be erased for the
// write-position search to accept that cell as the end of the journal.
constexpr unsigned kErasedSectorsAtEnd = 4;
// Erased sectors the section searches step over; one more ends the search.
constexpr unsigned kErasedSectorsStepped = 5;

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
  if (m_sector[0].IsErased()) return kSectorErased;
  const std::uint8_t type = m_sector[0].bytes[0];
  // A cell 0 programmed without a type (sector never opened) reads 0x7F.
  if ((type & 0x7F) == 0x7F) return kSectorContinuation;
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

std::uint16_t CMFDSector::SetReadSection(std::uint32_t n) {
  if (!JumpSector(n)) return 2;
  if (GetSectorType() == kSectorSectionStart) {
    SetReadStart();
    return 4;
  }
  return JumpPreviousSection();
}

std::uint16_t CMFDSector::JumpNextSection() {
  unsigned erased = 0;
  for (;;) {
    if (!JumpSector(m_sectorNumber + 1)) return 2;
    switch (GetSectorType()) {
      case kSectorSectionStart:
        SetReadStart();
        return 4;
      case kSectorErased:
        if (++erased > kErasedSectorsStepped) return 2;
        break;
      case kSectorDefective:
        break;
      default:
        erased = 0;
        break;
    }
  }
}

std::uint16_t CMFDSector::JumpPreviousSection() {
  unsigned erased = 0;
  for (;;) {
    if (m_sectorNumber == 0 || !JumpSector(m_sectorNumber - 1)) return 2;
    switch (GetSectorType()) {
      case kSectorSectionStart:
        SetReadStart();
        return 4;
      case kSectorSerialNumber:
      case kSectorCartridgeInfo:
      case kSectorNeverWritten:
        return 2;
      case kSectorErased:
        if (++erased > kErasedSectorsStepped) return 2;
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
bool CMFDSector::ReadNextSector(std::uint16_t& stop) {
  if (!JumpSector(m_sectorNumber + 1)) {
    stop = 2;
    return false;
  }
  switch (GetSectorType()) {
    case kSectorSectionStart: stop = 4; return false;
    case kSectorErased: stop = 2; return false;
    case kSectorDefective: stop = 3; return false;
    default: return true;
  }
}

std::uint16_t CMFDSector::Read(unsigned char* buffer, unsigned length, unsigned& count) {
  count = 0;
  if (length) std::memset(buffer, 0, length);
  m_resyncPending = false;
  unsigned cell = m_readCell < kCellsPerSector ? m_readCell : kLastCell;
  unsigned slot = m_readBit;
  for (unsigned i = 0; i < length; ++i) {
    // Each byte needs the cell it begins in to be written.
    if (m_sector[cell].IsErased()) return 2;
    unsigned value = 0;
    unsigned taken = 0;
    if (cell == kLastCell && PlaceOf(cell, slot).byte == LastDataByte(cell)) {
      const SFlashCell last = m_sector[kLastCell];
      for (; slot < SlotsIn(cell); ++slot, ++taken) value = (value << 1) | GetSlot(last, cell, slot);
      std::uint16_t stop = 0;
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
        if (m_sector[cell].IsErased()) return 2;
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
  return 0;
}

std::uint16_t CMFDSector::ResyncRead() {
  if (m_resyncPending) {
    m_resyncPending = false;
    m_readBit = 0;
    if (m_readCell >= kLastCell) {
      m_readCell = 0;
      if (!JumpSector(m_sectorNumber + 1)) return 2;
    } else {
      ++m_readCell;
    }
  }
  switch (GetSectorType()) {
    case kSectorSectionStart: return m_readCell == 0 ? 4 : 0;
    case kSectorErased: return 2;
    case kSectorDefective: return 3;
    default: return 0;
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
      allErased = GetSectorType(mid / kCellsPerSector + k) == kSectorErased;
    if (allErased) break;
    low = mid;
  } while (mid != previous);
  SetWriteCell(mid);
  LoadBuffer();
}

std::uint16_t CMFDSector::Open(MFDSectorType type) {
  if (!m_sector[0].IsErased()) return 1;
  m_writePosition = 0;
  m_sector[0].bytes[0] = static_cast<std::uint8_t>(type);
  m_crcGood = -1;
  return 0;
}

std::uint16_t CMFDSector::Close() {
  const SFlashCell last = m_sector[kLastCell];
  LoadBuffer();
  if (!m_sector[kLastCell].IsErased()) return 1;
  if (m_writePosition >= kCellsPerSector) return 1;
  for (unsigned c = m_writePosition; c < kCellsPerSector; ++c) std::memset(m_sector[c].bytes, 0, kCellSize);
  if (!last.IsErased()) m_sector[kLastCell] = last;
  auto* bytes = reinterpret_cast<std::uint8_t*>(m_sector);
  StoreLe16(bytes + kCrcOffset, CCRC::CalcCRC16(bytes, kCrcOffset));
  m_crcGood = -1;
  if (!m_device) return 1;
  return m_device->Write(m_firstCell + m_writePosition, &m_sector[m_writePosition],
                         kCellsPerSector - m_writePosition)
             ? 0
             : 1;
}

bool CMFDSector::StartWriteSection(bool closeCurrent) {
  LoadBuffer();
  if (closeCurrent) {
    if (m_sector[0].IsErased() && (m_sectorNumber == 0 || !JumpSector(m_sectorNumber - 1)))
      return false;
    if (m_sector[kLastCell].IsErased() && Close() != 0) return false;
  }
  if (!m_sector[0].IsErased() && !JumpSector(m_sectorNumber + 1)) return false;
  return Open(kSectorSectionStart) == 0;
}

std::uint16_t CMFDSector::Write(const unsigned char* data, unsigned length, unsigned& written) {
  written = 0;
  if (!m_device) return 1;
  const std::uint64_t totalBits = 8ull * length;
  std::uint64_t bit = 0;
  for (;;) {
    if (m_writePosition >= kCellsPerSector) return 1;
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
      if (!m_device->Write(m_firstCell + cell, built)) return 1;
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
      if (!JumpSector(m_sectorNumber + 1) || Open(kSectorContinuation) != 0) return 1;
    }
    // A record that fills its last cell exactly owns one more, empty cell.
    if (done && !full) return 0;
  }
}

}  // namespace teskmfd
