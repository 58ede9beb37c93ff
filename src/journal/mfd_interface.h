// Section-level access to the journal.
//
// MFDInterface joins the cartridge (reader and writer cursors over the
// journal sectors) and the journal writer.  It reads section headers, finds
// the section in which a COO of a user or a moment lies, restores the fiscal
// state saved at a section's start, and starts new sections.  Every section
// begins, in a section-start sector, with the header record and the state
// record of section_header.h.
//
// GetSectionHeader and Retrieve give a SectionReadStatus
// (common/journal_status.h); on success, the status of the reader's move to
// the next record (normally Done).
#pragma once

#include <cstdint>
#include <span>

#include "common/journal_status.h"
#include "common/rtc_time.h"
#include "journal/journal_state.h"
#include "journal/logger_compress.h"
#include "storage/cartridge.h"
#include "storage/section_header.h"

namespace teskmfd {

class CLoggerDecompress;
struct FiscalCommand;

class MFDInterface {
 public:
  // The writer writes to this object's own cartridge.
  MFDInterface() { writer.SetMFD(&cartridge); }
  MFDInterface(const MFDInterface&) = delete;
  MFDInterface& operator=(const MFDInterface&) = delete;

  // Reads the header record at the reader cursor, which must stand at the
  // start of a section.
  SectionReadStatus GetSectionHeader(unsigned long& coo, AbsoluteTimeRtc& time,
                                     unsigned char& user);

  // Binary searches over the sections; on success the reader cursor stands
  // after the header of the section found, on the state record.
  // COO 0 with user 0 is the first section.  Damage a probe meets is
  // stepped over (see ProbeReadableSection): a search fails only on a
  // journal without any readable section start.
  bool Search(unsigned long coo, unsigned char user);
  bool Search(AbsoluteTimeRtc time);

  // The nearest section start before `sector` (after it) whose header reads,
  // stepping over damaged sectors and section starts whose header does not
  // read; the reader cursor stands after its header.  False when there is
  // none before it down to sector 6 (none up to the end of the written
  // journal).
  bool PreviousReadableSection(std::uint32_t sector, SectionHeader& header);
  bool NextReadableSection(std::uint32_t sector, SectionHeader& header);
  // SetReadSection(sector) and its header; false unless both succeed and the
  // section start lies in the journal area (sector 6 on).
  bool ProbeSection(std::uint32_t sector, SectionHeader& header);

  // Reads the state record at the reader cursor into `record` (the stored
  // fiscal state, kStateRecordBytes bytes: FiscalState::Record()).  The
  // state's Huffman stage is decoded with the model of `decoder` (the
  // section's decoder), which is then started afresh for the section's
  // descriptions; without a decoder a fresh model of its own is used.  The
  // restored state is not checked.
  SectionReadStatus Retrieve(std::span<std::uint8_t> record, CLoggerDecompress* decoder = nullptr);

  // The writer's checksum is intact.
  bool CLoggerCompressRecover() const { return writer.CheckCRC(); }

  // Starts a new section saving `state` (see CLoggerCompress::Store) and
  // leaves the writer's adaptive state empty.
  SectionStoreStatus Store(const JournalState& state, FiscalCommand& command, bool closeCurrent);

  MFD& Cartridge() { return cartridge; }
  CLoggerCompress& Writer() { return writer; }

  // Fields, in stored order.
  MFD cartridge;
  CLoggerCompress writer;

 private:
  // The section start at `sector` and its header; false unless both read.
  bool ReadSectionAt(std::uint32_t sector, SectionHeader& header);
  // ProbeSection(sector), else the nearest readable section start before or
  // after it.
  bool ProbeReadableSection(std::uint32_t sector, SectionHeader& header);
};

}  // namespace teskmfd
