// The printer's second serial port.
//
// Nothing is connected to it here: what the fiscal logic sends (the answers of
// the information commands, readings sent to the serial port) is discarded,
// and every send reports success.
#pragma once

#include <cstddef>

namespace teskmfd {

class DdSerial2 {
 public:
  // Discards the bytes; true.
  static bool Send(const void* data, std::size_t size);
  static bool SendByte(unsigned char c);
};

}  // namespace teskmfd
