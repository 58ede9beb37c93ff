// The item loop of the section decoder.
//
// A section's command data is read item by item (see the top of
// logger_decompress.h): a single command is decoded straight from the
// journal; a package is read and expanded whole, then one command is handed
// out per call until its bits are used up.  After an item the reader skips to
// the next record; landing on a section start means this item was the last of
// its section (status 12, the command still delivered).
#include <cstring>

#include "journal/logger_decompress.h"
#include "storage/cartridge.h"

namespace teskmfd {

namespace {

// The reads of an item that began in `itemSector` stopped at the start of
// the next section, whose sector is loaded now.  The product code and item
// stream readers report such a stop as a bad field (8), not as 4.
bool MetNextSection(CMFDSector& sectors, std::uint32_t itemSector) {
  return sectors.GetSectorNumber() != itemSector && sectors.GetSectorType() == kSectorSectionStart;
}

}  // namespace

CLoggerDecompress::CLoggerDecompress(MFD* cartridge, AbsoluteTimeRtc* lastRecordedTime)
    : CLoggerDecompress(cartridge) {
  stateLastRecordedTime = lastRecordedTime;
}

std::uint16_t CLoggerDecompress::EndSection(std::uint16_t status) {
  // After a delivered last command the section is over as after its end
  // marker.
  endStatus = status == kLoggerSectionEnded ? static_cast<std::uint16_t>(kLoggerEndMarker) : status;
  return status;
}

std::uint16_t CLoggerDecompress::AfterItem() {
  const std::uint16_t r = Sectors().ResyncRead();
  if (r == kLoggerSectionStart) return EndSection(kLoggerSectionEnded);
  // The end of the data, or damage met beyond the item, is reported by the
  // next call: the command itself was read whole.
  if (r != kLoggerOk && r != kLoggerEndOfData) endStatus = r;
  return kLoggerOk;
}

std::uint16_t CLoggerDecompress::Retrieve(FiscalCommand& command) {
  std::memset(static_cast<void*>(&command), 0, sizeof command);
  command.buffer[0] = kCommandLeadByte;
  if (endStatus != kLoggerOk) return endStatus;
  if (mfd == nullptr) return EndSection(kLoggerEndOfData);
  if (inPackage) return RetrieveFromPackage(command);

  const std::uint32_t itemSector = Sectors().GetSectorNumber();
  if (!StartBitRead(0)) return EndSection(kLoggerInvalidRecord);
  std::uint8_t flag = 0;
  if (const std::uint16_t st = BitIO(&flag, 1); st != kLoggerOk) {
    StopBitRead();
    return EndSection(st);
  }

  if (flag) {
    if (const std::uint16_t st = GetCommand(command); st != kLoggerOk) {
      StopBitRead();
      // The read that met the next section left its first sector loaded;
      // step back so that the search for the next section finds it.
      if (st == kLoggerSectionStart || MetNextSection(Sectors(), itemSector))
        StepBackToSectionBefore(itemSector);
      return EndSection(st);
    }
    const std::uint16_t r = AfterItem();
    StopBitRead();
    return r;
  }

  std::uint32_t storedBits = 0;
  if (const std::uint16_t st = ReadValue(storedBits, 15); st != kLoggerOk) {
    StopBitRead();
    if (st == kLoggerSectionStart) StepBackToSectionBefore(itemSector);
    return EndSection(st);
  }
  // The end marker: the item reader stays open until the decoder goes.
  if (storedBits == 0) return EndSection(kLoggerEndMarker);

  StopBitRead();
  inPackage = true;
  if (!StartBitRead(storedBits)) {
    inPackage = false;
    return EndSection(kLoggerBadPackage);
  }
  return RetrieveFromPackage(command);
}

std::uint16_t CLoggerDecompress::RetrieveFromPackage(FiscalCommand& command) {
  if (!inPackage || reader == nullptr) return EndSection(kLoggerInvalidRecord);
  if (const std::uint16_t st = GetCommand(command); st != kLoggerOk) {
    StopBitRead();
    return EndSection(st);
  }
  if (reader->usedBits < packageBits) return kLoggerOk;
  StopBitRead();
  inPackage = false;
  return AfterItem();
}

}  // namespace teskmfd
