// A journal dump held in memory, as a read-only journal device.
//
// CFlashImage behaves as CFlashFile (flash_device.h) over a file of the same
// bytes: the cells after the fiscal memory image, three erased sectors
// reported beyond the whole sectors, cells past the dump read as erased, and
// programming checked against the flash rule without changing the bytes.
// The bytes are not copied: they must outlive the device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/flash_device.h"

namespace teskmfd {

class CFlashImage final : public CFlashDrv {
 public:
  CFlashImage(const std::uint8_t* dump, std::size_t size) : dump_(dump), size_(dump ? size : 0) {}

  // Takes the cell count from the size; never fails.
  std::uint32_t Init() override;
  std::uint32_t Init2(unsigned char* data, unsigned length) override;
  bool Erase(std::uint32_t from, std::uint32_t to) override;
  std::uint32_t GetSize() override;
  CartridgeStatus GetStatus() override;
  bool Read(std::uint32_t cell, SFlashCell& out) override;
  bool Read(std::uint32_t cell, SFlashCell* out, unsigned count) override;
  bool Write(std::uint32_t cell, SFlashCell& in) override;
  bool Write(std::uint32_t cell, SFlashCell* in, unsigned count) override;
  bool IsCartridgeProtected() override;

  std::uint32_t CellCount() const { return cellCount_; }

 private:
  const std::uint8_t* dump_;
  std::size_t size_;
  std::uint32_t cellCount_ = 0;
};

}  // namespace teskmfd
