// The journal cartridge.
//
// MFD owns the flash device and two sector cursors: the writer, standing at
// the end of the written journal, and the reader, moved by the searches and
// the journal decoder.  Cartridge areas, each in three copies of one record
// per sector:
//
//   sectors 0-2   type 0   cartridge serial number (read as 20 bytes)
//   sectors 3-5   type 1   cartridge information: the 89-byte printer
//                          identification block
//   sectors 6-    type 3/4 journal sections
//
// Cartridge status (GetCartridgeStatus, Init): CartridgeStatus.
//
// MFD is copied member-wise for the fiscal logic's own cursors over the same
// device: only the original owns the device and releases it with Exit.
#pragma once

#include <cstdint>
#include <memory>

#include "common/cartridge_status.h"
#include "storage/dump_source.h"
#include "storage/flash_device.h"
#include "storage/mfd_sector.h"

namespace teskmfd {

enum MFDDeviceType : std::uint16_t {
  kMFDDeviceFile = 2,  // the journal dump file
};

class MFD {
 public:
  // Opens the cells of the journal dump of `source` read-only as the
  // device.  NoDevice when they cannot be opened (DeviceFailed() then tells);
  // otherwise the cartridge status.
  CartridgeStatus Init(MFDDeviceType type, const DumpSource& source);
  CartridgeStatus Init(MFDDeviceType type, const char* fileName);
  // The same over a device the caller hands over (owned from now on).
  CartridgeStatus InitWithDevice(MFDDeviceType type, std::unique_ptr<CFlashDrv> device);
  // The last Init found no device, or a device whose own Init gave 0 (a
  // dump file that does not open), as opposed to a dump without cells.
  bool DeviceFailed() const { return m_deviceFailed; }
  // Releases the device.
  void Exit();

  CartridgeStatus GetCartridgeStatus();
  bool GetCartridgeSerialNumber(unsigned char* buffer, unsigned char length);
  bool GetCartridgeInfo(unsigned char* buffer, unsigned char length);
  // Writes the information record into the three copies; bit i of the result
  // is set when copy i failed.
  std::uint8_t SetCartridgeInfo(const unsigned char* data, unsigned char length);
  // Free cells after the writer cursor / after the reader cursor's sector's
  // leading written cells.
  std::uint32_t FreeSpace();
  std::uint32_t FreeSpaceFromRead();
  bool StartNewSection(const unsigned char* data, unsigned length, unsigned& written,
                       bool closeCurrent);

  CFlashDrv* GetDevice() const { return m_device; }
  MFDDeviceType GetDeviceType() const { return m_deviceType; }
  CMFDSector& Writer() { return m_writer; }
  CMFDSector& Reader() { return m_reader; }

 private:
  bool ReadArea(std::uint32_t firstSector, MFDSectorType type, unsigned char* buffer,
                unsigned char length);
  std::uint32_t FreeFrom(const CMFDSector& cursor) const;

  MFDDeviceType m_deviceType = kMFDDeviceFile;
  CFlashDrv* m_device = nullptr;
  CMFDSector m_writer;
  CMFDSector m_reader;
  bool m_deviceFailed = false;
};

}  // namespace teskmfd
