// The item loop of the section decoder.
//
// A section's command data is read item by item (see the top of
// logger_decompress.h): a single command is decoded straight from the
// journal; a package is read and expanded whole, then one command is handed
// out per call until its bits are used up.  After an item the reader skips to
// the next record; landing on a section start means this item was the last of
// its section (SectionEnded, the command still delivered).
#include <cstring>

#include "journal/logger_decompress.h"
#include "storage/cartridge.h"

namespace teskmfd {

namespace {

// The reads of an item that began in `itemSector` stopped at the start of
// the next section, whose sector is loaded now.  The product code and item
// stream readers report such a stop as a bad field (InvalidRecord), not as
// SectionStart.
bool MetNextSection(CMFDSector& sectors, std::uint32_t itemSector) {
  return sectors.GetSectorNumber() != itemSector && sectors.GetSectorType() == kSectorSectionStart;
}

}  // namespace

CLoggerDecompress::CLoggerDecompress(MFD* cartridge, AbsoluteTimeRtc* lastRecordedTime)
    : CLoggerDecompress(cartridge) {
  stateLastRecordedTime = lastRecordedTime;
}

LoggerStatus CLoggerDecompress::EndSection(LoggerStatus status) {
  // After a delivered last command the section is over as after its end
  // marker.
  endStatus = status == LoggerStatus::SectionEnded ? LoggerStatus::EndMarker : status;
  return status;
}

LoggerStatus CLoggerDecompress::AfterItem() {
  const SectorReadStatus r = Sectors().ResyncRead();
  if (r == SectorReadStatus::SectionStart) return EndSection(LoggerStatus::SectionEnded);
  // The end of the data, or damage met beyond the item, is reported by the
  // next call: the command itself was read whole.
  if (r != SectorReadStatus::Done && r != SectorReadStatus::EndOfData)
    endStatus = AsLoggerStatus(r);
  return LoggerStatus::Done;
}

LoggerStatus CLoggerDecompress::Retrieve(FiscalCommand& command) {
  std::memset(static_cast<void*>(&command), 0, sizeof command);
  command.buffer[0] = kCommandLeadByte;
  if (endStatus != LoggerStatus::Done) return endStatus;
  if (mfd == nullptr) return EndSection(LoggerStatus::EndOfData);
  if (inPackage) return RetrieveFromPackage(command);

  const std::uint32_t itemSector = Sectors().GetSectorNumber();
  if (!StartBitRead(0)) return EndSection(LoggerStatus::InvalidRecord);
  std::uint8_t flag = 0;
  if (const LoggerStatus st = BitIO(&flag, 1); st != LoggerStatus::Done) {
    StopBitRead();
    return EndSection(st);
  }

  if (flag) {
    if (const LoggerStatus st = GetCommand(command); st != LoggerStatus::Done) {
      StopBitRead();
      // The read that met the next section left its first sector loaded;
      // step back so that the search for the next section finds it.
      if (st == LoggerStatus::SectionStart || MetNextSection(Sectors(), itemSector))
        StepBackToSectionBefore(itemSector);
      return EndSection(st);
    }
    const LoggerStatus r = AfterItem();
    StopBitRead();
    return r;
  }

  std::uint32_t storedBits = 0;
  if (const LoggerStatus st = ReadValue(storedBits, 15); st != LoggerStatus::Done) {
    StopBitRead();
    if (st == LoggerStatus::SectionStart) StepBackToSectionBefore(itemSector);
    return EndSection(st);
  }
  // The end marker: the item reader stays open until the decoder goes.
  if (storedBits == 0) return EndSection(LoggerStatus::EndMarker);

  StopBitRead();
  inPackage = true;
  if (!StartBitRead(storedBits)) {
    inPackage = false;
    return EndSection(LoggerStatus::BadPackage);
  }
  return RetrieveFromPackage(command);
}

LoggerStatus CLoggerDecompress::RetrieveFromPackage(FiscalCommand& command) {
  if (!inPackage || reader == nullptr) return EndSection(LoggerStatus::InvalidRecord);
  if (const LoggerStatus st = GetCommand(command); st != LoggerStatus::Done) {
    StopBitRead();
    return EndSection(st);
  }
  if (reader->usedBits < packageBits) return LoggerStatus::Done;
  StopBitRead();
  inPackage = false;
  return AfterItem();
}

}  // namespace teskmfd
