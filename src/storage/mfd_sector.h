// Journal sectors, records and sections.
//
// A sector is 32 cells (256 bytes); sector n holds cells 32n to 32n + 31.
//
//   cell 0,  byte 0            sector type (bit 7 clear once written)
//   cell 0,  bytes 1-7         56 data bits
//   cells 1-30, byte 0 bits 6-0  7 data bits (bit 7 is the written mark)
//   cells 1-30, bytes 1-7      56 data bits
//   cell 31, byte 0 bits 6-0   7 data bits
//   cell 31, bytes 1-5         40 data bits
//   cell 31, bytes 6-7         CRC-16 of bytes 0-253, low byte first,
//                              written when the sector is closed
//
// 1993 data bits (slots) per sector, ordered cell by cell, byte by byte, each
// byte from its highest data bit down.  The slot after the last one of a
// sector is the first one of the next sector.
//
// Records.  A record is the byte string of one Write.  It starts at the first
// slot of a cell and fills consecutive slots, each byte most significant bit
// first, across cells and sectors.  Its last cell is the one that holds the
// slot just after its last bit (when that slot begins a cell, the cell belongs
// to the record with no data bits); the uncovered slots of the last cell are
// 0; the next record starts at the following cell.  Readers take a record in
// pieces of any size and skip to the next record with ResyncRead.
//
// Sections.  Sectors 0-5 hold the cartridge areas; journal sections begin at
// sector 6.  A section is a type-3 sector and the type-4 sectors that follow
// it.
//
// Reads end with a SectorReadStatus, section moves with a SectionMoveStatus,
// writes with a SectorWriteStatus (common/sector_status.h).
#pragma once

#include <cstdint>

#include "common/sector_status.h"
#include "storage/flash_device.h"

namespace teskmfd {

enum MFDSectorType : std::uint8_t {
  kSectorSerialNumber = 0,   // cartridge serial number copy (sectors 0-2)
  kSectorCartridgeInfo = 1,  // cartridge information copy (sectors 3-5)
  kSectorNeverWritten = 2,
  kSectorSectionStart = 3,
  kSectorContinuation = 4,
  kSectorErased = 5,         // computed: bit 7 of the type byte set
  kSectorDefective = 6,      // computed: bad CRC and the next sector written,
                             // or a sector beyond the device
};
// In the journal area (sector 6 on) an erased sector is the end of the
// written journal only when no later sector is written; otherwise, like a
// written sector whose type byte reads 5, it is defective.  Reads stop at an
// erased cell with EndOfData only on the same terms, else with
// DefectiveSector.

inline constexpr std::uint32_t kFirstSectionSector = 6;
inline constexpr std::uint32_t kFirstSectionCell = kFirstSectionSector * kCellsPerSector;
inline constexpr unsigned kSectorBytes = kCellsPerSector * kCellSize;
inline constexpr unsigned kSectorDataBits = 1993;

class CMFDSector {
 public:
  CMFDSector();

  // Binds the device and positions the cursor: a writer at the end of the
  // written journal (keeping a position that is still free to write), a
  // reader at cell 0 of the first sector that is not defective.
  void Init(CFlashDrv* device, bool writer);

  // Loads sector n; false, with nothing changed, when it is not on the
  // device.  The write position becomes the number of leading written cells;
  // the read position is kept.
  bool JumpSector(std::uint32_t n);

  MFDSectorType GetSectorType();
  // Type of sector n; the loaded sector is loaded again afterwards (6 when n
  // is not on the device).
  MFDSectorType GetSectorType(std::uint32_t n);

  bool SetReadSector(std::uint32_t n);
  // The section containing sector n: SectionFound with the read position at
  // its start, else NoSection.
  SectionMoveStatus SetReadSection(std::uint32_t n);
  // The next section start after the loaded sector / the previous one before
  // it, stepping over defective sectors and a few erased ones; going back,
  // a sector of the cartridge areas ends the search.
  SectionMoveStatus JumpNextSection();
  SectionMoveStatus JumpPreviousSection();

  // Reads `length` bytes at the read position into `buffer` (zeroed first);
  // `count` is the number of whole bytes delivered, also on a stop.
  SectorReadStatus Read(unsigned char* buffer, unsigned length, unsigned& count);
  // The same, one slot at a time: the reference form the tests and
  // benchmarks compare Read against.
  SectorReadStatus ReadSlotBySlot(unsigned char* buffer, unsigned length, unsigned& count);
  // Moves to the cell of the next record and reports the sector found there:
  // SectionStart when the record is the first of a section start.
  SectorReadStatus ResyncRead();

  bool FreeToWrite();
  void ResetWritePosition();
  // Written when the loaded sector is erased (its type is set in the buffer
  // only), else WriteFailed.
  SectorWriteStatus Open(MFDSectorType type);
  // Completes the loaded sector: zeroes the unwritten cells and programs them
  // with the CRC.
  SectorWriteStatus Close();
  // Prepares an erased sector as a section start; `closeCurrent` closes the
  // partly written sector first.
  bool StartWriteSection(bool closeCurrent);
  // Appends one record at the write position; `written` is the number of
  // bytes placed.
  SectorWriteStatus Write(const unsigned char* data, unsigned length, unsigned& written);

  std::uint32_t GetSectorNumber() const { return m_sectorNumber; }
  std::uint32_t GetFirstCell() const { return m_firstCell; }
  std::uint16_t GetWritePosition() const { return m_writePosition; }
  std::uint16_t GetReadCell() const { return m_readCell; }
  std::uint8_t GetReadBit() const { return m_readBit; }
  bool IsWriter() const { return m_writer; }
  const SFlashCell* GetSectorBuffer() const { return m_sector; }

  // The first sector read on as a continuation since the last call whose
  // type byte says otherwise (0, 1, 2 or an unknown type), kNoSector when
  // none; the note is cleared.
  std::uint32_t TakeMistypedSector();
  static constexpr std::uint32_t kNoSector = 0xFFFFFFFFu;

 private:
  std::uint32_t SectorCount() const;
  void LoadBuffer();
  bool CellErasedOnDevice(std::uint32_t cell);
  bool SectorErasedOnDevice(std::uint32_t n);
  SectorReadStatus ErasedStop(unsigned cell);
  std::uint32_t WrittenJournalEnd();
  void NoteMistyped(MFDSectorType type);
  void SetWriteCell(std::uint32_t cell);
  void SetReadStart();
  bool ReadNextSector(SectorReadStatus& stop);
  // The section move of JumpNextSection (forward) and JumpPreviousSection.
  SectionMoveStatus JumpSection(bool forward);

  SFlashCell m_sector[kCellsPerSector];
  // Whether m_sector's CRC matches: -1 not yet computed.  Every read of a
  // record asks the sector's type, so the check is kept until the buffer
  // changes.
  std::int8_t m_crcGood = -1;
  CFlashDrv* m_device = nullptr;
  std::uint32_t m_firstCell;
  std::uint32_t m_sectorNumber;
  std::uint16_t m_writePosition = 0;
  std::uint16_t m_readCell = 0;
  std::uint8_t m_readBit = 0;
  bool m_resyncPending = false;
  bool m_writer = false;
  // WrittenJournalEnd's last answer (0 before the first).
  std::uint32_t m_writtenEnd = 0;
  std::uint32_t m_mistyped = kNoSector;
};

}  // namespace teskmfd
