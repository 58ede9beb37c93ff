#include "storage/cartridge.h"

namespace teskmfd {

namespace {

constexpr std::uint32_t kSerialNumberSector = 0;
constexpr std::uint32_t kCartridgeInfoSector = 3;
constexpr unsigned kCopies = 3;

}  // namespace

CartridgeStatus MFD::Init(MFDDeviceType type, const DumpSource& source) {
  return InitWithDevice(type, source.Cells());
}

CartridgeStatus MFD::Init(MFDDeviceType type, const char* fileName) {
  return Init(type, DumpSource::File(fileName != nullptr ? fileName : ""));
}

CartridgeStatus MFD::InitWithDevice(MFDDeviceType type, std::unique_ptr<CFlashDrv> device) {
  m_deviceFailed = true;
  if (!device) return CartridgeStatus::NoDevice;
  delete m_device;
  m_device = device.release();
  m_deviceType = type;
  if (m_device->Init() == 0) return CartridgeStatus::NoDevice;
  m_deviceFailed = false;
  m_writer.Init(m_device, true);
  m_reader.Init(m_device, false);
  return GetCartridgeStatus();
}

void MFD::Exit() {
  delete m_device;
  m_device = nullptr;
  // The cursors must not reach the released device.
  m_writer.Init(nullptr, true);
  m_reader.Init(nullptr, false);
}

CartridgeStatus MFD::GetCartridgeStatus() {
  if (!m_device) return CartridgeStatus::NoDevice;
  const CartridgeStatus status = m_device->GetStatus();  // NoDevice or Usable
  if (status != CartridgeStatus::Usable) return status;
  unsigned char probe;
  if (!GetCartridgeSerialNumber(&probe, 1)) return CartridgeStatus::NoSerialNumber;
  if (!GetCartridgeInfo(&probe, 1)) return CartridgeStatus::NoCartridgeInfo;
  const std::uint32_t free = FreeSpace();
  const std::uint32_t size = m_device->GetSize();
  if (free < 4096) return CartridgeStatus::UsableNearlyFull;
  if (free < 8192) return CartridgeStatus::UsableVeryLowSpace;
  if (free < size / 33) return CartridgeStatus::UsableLowSpace;
  return CartridgeStatus::Usable;
}

// The first of the area's three copies that has the area's type and gives
// `length` bytes.
bool MFD::ReadArea(std::uint32_t firstSector, MFDSectorType type, unsigned char* buffer,
                   unsigned char length) {
  for (unsigned copy = 0; copy < kCopies; ++copy) {
    if (!m_reader.SetReadSector(firstSector + copy)) continue;
    if (m_reader.GetSectorType() != type) continue;
    unsigned count = 0;
    if (m_reader.Read(buffer, length, count) == SectorReadStatus::Done && count == length)
      return true;
  }
  return false;
}

bool MFD::GetCartridgeSerialNumber(unsigned char* buffer, unsigned char length) {
  return ReadArea(kSerialNumberSector, kSectorSerialNumber, buffer, length);
}

bool MFD::GetCartridgeInfo(unsigned char* buffer, unsigned char length) {
  return ReadArea(kCartridgeInfoSector, kSectorCartridgeInfo, buffer, length);
}

std::uint8_t MFD::SetCartridgeInfo(const unsigned char* data, unsigned char length) {
  std::uint8_t failed = 0;
  for (unsigned copy = 0; copy < kCopies; ++copy) {
    unsigned written = 0;
    const bool ok = m_reader.JumpSector(kCartridgeInfoSector + copy) &&
                    m_reader.Open(kSectorCartridgeInfo) == SectorWriteStatus::Written &&
                    m_reader.Write(data, length, written) == SectorWriteStatus::Written &&
                    written == length && m_reader.Close() == SectorWriteStatus::Written;
    if (!ok) failed = static_cast<std::uint8_t>(failed | (1u << copy));
  }
  return failed;
}

// Cells after the cursor's write position up to the device end; 0 when the
// cursor stands beyond the device (a device too small for a journal).
std::uint32_t MFD::FreeFrom(const CMFDSector& cursor) const {
  if (!m_device) return 0;
  const std::int64_t sectors = m_device->GetSize() / kCellsPerSector;
  const std::int64_t free = (sectors - (static_cast<std::int64_t>(cursor.GetSectorNumber()) + 1)) *
                                kCellsPerSector +
                            (kCellsPerSector - cursor.GetWritePosition());
  return free > 0 ? static_cast<std::uint32_t>(free) : 0;
}

std::uint32_t MFD::FreeSpace() { return FreeFrom(m_writer); }

std::uint32_t MFD::FreeSpaceFromRead() { return FreeFrom(m_reader); }

bool MFD::StartNewSection(const unsigned char* data, unsigned length, unsigned& written,
                          bool closeCurrent) {
  written = 0;
  if (!m_writer.StartWriteSection(closeCurrent)) return false;
  return m_writer.Write(data, length, written) == SectorWriteStatus::Written;
}

}  // namespace teskmfd
