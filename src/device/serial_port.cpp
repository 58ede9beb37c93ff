#include "device/serial_port.h"

namespace teskmfd {

bool DdSerial2::Send(const void*, std::size_t) { return true; }
bool DdSerial2::SendByte(unsigned char) { return true; }

}  // namespace teskmfd
