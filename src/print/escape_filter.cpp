// Escape-sequence filter: the transitions of every ESC and GS sequence.
#include "print/escape_filter.h"

#include <string_view>

namespace teskmfd {

namespace {

constexpr std::array<CmdFilter::Handler, 128> MakeEscTable() {
  std::array<CmdFilter::Handler, 128> t{};
  for (auto& h : t) h = &CmdFilter::Root;
  // One parameter byte follows.
  for (const char c : std::string_view("!-3ACDJQRSWabdlqrtvyz")) t[static_cast<unsigned char>(c)] = &CmdFilter::Esc2;
  // Two parameter bytes follow.
  for (const char c : std::string_view("$cf")) t[static_cast<unsigned char>(c)] = &CmdFilter::Esc3;
  t['*'] = &CmdFilter::ModoGr24bits;
  t['K'] = &CmdFilter::ModoGr8pin;
  t['^'] = &CmdFilter::ModoGr9pin;
  t['|'] = &CmdFilter::ModoGrEan13;
  return t;
}

}  // namespace

constinit const std::array<CmdFilter::Handler, 128> CmdFilter::EscTable = MakeEscTable();

bool CmdFilter::CheckInvalidSequence(const unsigned char* text, unsigned length) {
  for (unsigned i = 0; i < length; ++i) {
    const std::uint16_t r = (this->*state)(text[i]);
    if (r == kForbiddenEsc || r == kForbiddenGs) return false;
  }
  return InRoot();
}

std::uint16_t CmdFilter::Root(unsigned char b) {
  switch (b) {
    case 2: return kControl2;
    case 3: return kControl3;
    case 5: return kControl5;
    case 27: state = &CmdFilter::Esc; return kInEsc;
    case 29: state = &CmdFilter::Gs; return kInGs;
    default: return kPlain;
  }
}

std::uint16_t CmdFilter::Esc(unsigned char b) {
  if (b >= 128) {
    state = &CmdFilter::Root;
    return kInEsc;
  }
  state = EscTable[b];
  return (b == 'x' || b == 'y') ? kForbiddenEsc : kInEsc;
}

std::uint16_t CmdFilter::Esc2(unsigned char) {
  state = &CmdFilter::Root;
  return kInEsc;
}

std::uint16_t CmdFilter::Esc3(unsigned char) {
  state = &CmdFilter::Esc2;
  return kInEsc;
}

// Bit-image graphics: every byte after the selector is refused.
std::uint16_t CmdFilter::ModoGr24bits(unsigned char) {
  state = &CmdFilter::ModoGr24bitsN1;
  return kForbiddenEsc;
}

std::uint16_t CmdFilter::ModoGr24bitsN1(unsigned char b) {
  count = b;
  state = &CmdFilter::ModoGr24bitsN2;
  return kForbiddenEsc;
}

std::uint16_t CmdFilter::ModoGr24bitsN2(unsigned char b) {
  count = static_cast<std::uint16_t>((count + 256 * b) * 3);
  state = &CmdFilter::ModoGr24bitsFiltra;
  return kForbiddenEsc;
}

std::uint16_t CmdFilter::ModoGr24bitsFiltra(unsigned char) {
  if (--count == 0) state = &CmdFilter::Root;
  return kForbiddenEsc;
}

// ESC '|' takes no parameter: the next byte is read as if outside a sequence.
std::uint16_t CmdFilter::ModoGrEan13(unsigned char b) {
  state = &CmdFilter::Root;
  return Root(b);
}

std::uint16_t CmdFilter::ModoGr9pin(unsigned char b) {
  count = b;
  state = &CmdFilter::ModoGr9pinN2;
  return kForbiddenEsc;
}

std::uint16_t CmdFilter::ModoGr9pinN2(unsigned char b) {
  count = static_cast<std::uint16_t>((count + 256 * b) * 2);
  state = &CmdFilter::ModoGr9pinBytes;
  return kForbiddenEsc;
}

std::uint16_t CmdFilter::ModoGr9pinBytes(unsigned char) {
  if (--count == 0) state = &CmdFilter::Root;
  return kForbiddenEsc;
}

std::uint16_t CmdFilter::ModoGr8pin(unsigned char b) {
  count = b;
  state = &CmdFilter::ModoGr8pinN2;
  return kForbiddenEsc;
}

std::uint16_t CmdFilter::ModoGr8pinN2(unsigned char b) {
  count = static_cast<std::uint16_t>(count + 256 * b);
  state = &CmdFilter::ModoGr9pinBytes;
  return kForbiddenEsc;
}

std::uint16_t CmdFilter::Gs(unsigned char b) {
  switch (b) {
    case 'F': state = &CmdFilter::GsFiscal1; break;
    case 'k': state = &CmdFilter::GsPDF1; break;
    case 'H':
    case 'f':
    case 'h':
    case 'w': state = &CmdFilter::GsBCComum; break;
    default: state = &CmdFilter::Root; break;
  }
  return kInGs;
}

std::uint16_t CmdFilter::GsFiscal1(unsigned char b) {
  state = b == 0xFF ? &CmdFilter::GsFiscal2 : &CmdFilter::Root;
  return kInGs;
}

std::uint16_t CmdFilter::GsFiscal2(unsigned char b) {
  switch (b) {
    case '0': state = &CmdFilter::GsFiscalLimLinhas; break;
    case '1': state = &CmdFilter::GsFiscalStrNLinhas; break;
    case '2': state = &CmdFilter::GsFiscalBarcode; break;
    default: state = &CmdFilter::Root; break;
  }
  return kInGs;
}

// The fiscal line controls belong to the printer alone.
std::uint16_t CmdFilter::GsFiscalLimLinhas(unsigned char) {
  state = &CmdFilter::Root;
  return kForbiddenGs;
}

std::uint16_t CmdFilter::GsFiscalStrNLinhas(unsigned char) {
  state = &CmdFilter::GsFiscalStrNLinhas2;
  return kForbiddenGs;
}

std::uint16_t CmdFilter::GsFiscalStrNLinhas2(unsigned char b) {
  if (b == 0) state = &CmdFilter::Root;
  return kForbiddenGs;
}

// Length byte n, one more byte, then n bytes.
std::uint16_t CmdFilter::GsFiscalBarcode(unsigned char b) {
  count = b;
  state = &CmdFilter::GsFiscalBarcode2;
  return kInGs;
}

std::uint16_t CmdFilter::GsFiscalBarcode2(unsigned char) {
  state = &CmdFilter::GsFiscalBarcode3;
  return kInGs;
}

std::uint16_t CmdFilter::GsFiscalBarcode3(unsigned char) {
  if (--count == 0) state = &CmdFilter::Root;
  return kInGs;
}

std::uint16_t CmdFilter::GsBarCodeWaitForNULL(unsigned char b) {
  if (b == 0) state = &CmdFilter::Root;
  return kInGs;
}

// GS k: the bar code type selects how its data is delimited.
std::uint16_t CmdFilter::GsPDF1(unsigned char b) {
  count = 4;
  if (b <= 6 || (b >= 0x15 && b <= 0x17)) {
    state = &CmdFilter::GsBarCodeWaitForNULL;
  } else if ((b >= 0x41 && b <= 0x49) || (b >= 0x81 && b <= 0x83)) {
    state = &CmdFilter::GsFiscalBarcode;
  } else if (b == 0x80) {
    state = &CmdFilter::GsPDF2;
  } else if (b == 0x84) {
    state = &CmdFilter::GS3;
  } else {
    state = &CmdFilter::Root;
  }
  return kInGs;
}

// Four parameter bytes, a 16-bit length (low byte first), then the data.
std::uint16_t CmdFilter::GsPDF2(unsigned char) {
  if (--count == 0) state = &CmdFilter::GsPDF3;
  return kInGs;
}

std::uint16_t CmdFilter::GsPDF3(unsigned char b) {
  count = b;
  state = &CmdFilter::GsPDF4;
  return kInGs;
}

std::uint16_t CmdFilter::GsPDF4(unsigned char b) {
  count = static_cast<std::uint16_t>(count + 256 * b);
  state = &CmdFilter::GsPDF5;
  return kInGs;
}

std::uint16_t CmdFilter::GsPDF5(unsigned char) {
  if (--count == 0) state = &CmdFilter::Root;
  return kInGs;
}

std::uint16_t CmdFilter::GsBCComum(unsigned char) {
  state = &CmdFilter::Root;
  return kInGs;
}

std::uint16_t CmdFilter::GS3(unsigned char) {
  state = &CmdFilter::GS2;
  return kInGs;
}

std::uint16_t CmdFilter::GS2(unsigned char) {
  state = &CmdFilter::Root;
  return kInGs;
}

}  // namespace teskmfd
