// Escape-sequence filter for free texts that the printer prints unchanged.
//
// A state machine that knows the length of every ESC and GS sequence of the
// printer.  CheckInvalidSequence refuses texts that carry a sequence the
// printer keeps for itself (bit-image graphics, ESC 'x', ESC 'y', the fiscal
// line controls GS F 0xFF '0' / '1') or that end inside a sequence.  The text
// itself is never changed.
#pragma once

#include <array>
#include <cstdint>

namespace teskmfd {

class CmdFilter {
 public:
  using Handler = std::uint16_t (CmdFilter::*)(unsigned char);

  // Handler results.
  enum : std::uint16_t {
    kPlain = 0,         // ordinary byte
    kControl2 = 1,      // control byte 2 outside a sequence
    kControl3 = 2,      // control byte 3
    kControl5 = 3,      // control byte 5
    kInEsc = 4,         // part of an ESC sequence
    kInGs = 5,          // part of a GS sequence
    kForbiddenEsc = 6,  // graphics, ESC 'x', ESC 'y'
    kForbiddenGs = 7,   // fiscal line control
  };

  CmdFilter() = default;

  // Feeds the bytes to the current state; false at the first forbidden
  // sequence, or when the text ends inside a sequence.  The final state stays
  // for the caller: a refused text with the filter in Root held a forbidden
  // sequence, otherwise a sequence was cut or nested inside a longer one.
  bool CheckInvalidSequence(const unsigned char* text, unsigned length);
  bool InRoot() const { return state == &CmdFilter::Root; }

  // State handlers: each takes the next byte and returns its result.
  std::uint16_t Root(unsigned char b);
  std::uint16_t Esc(unsigned char b);
  std::uint16_t Esc2(unsigned char b);
  std::uint16_t Esc3(unsigned char b);
  std::uint16_t ModoGr24bits(unsigned char b);
  std::uint16_t ModoGr24bitsN1(unsigned char b);
  std::uint16_t ModoGr24bitsN2(unsigned char b);
  std::uint16_t ModoGr24bitsFiltra(unsigned char b);
  std::uint16_t ModoGrEan13(unsigned char b);
  std::uint16_t ModoGr9pin(unsigned char b);
  std::uint16_t ModoGr9pinN2(unsigned char b);
  std::uint16_t ModoGr9pinBytes(unsigned char b);
  std::uint16_t ModoGr8pin(unsigned char b);
  std::uint16_t ModoGr8pinN2(unsigned char b);
  std::uint16_t Gs(unsigned char b);
  std::uint16_t GsFiscal1(unsigned char b);
  std::uint16_t GsFiscal2(unsigned char b);
  std::uint16_t GsFiscalLimLinhas(unsigned char b);
  std::uint16_t GsFiscalStrNLinhas(unsigned char b);
  std::uint16_t GsFiscalStrNLinhas2(unsigned char b);
  std::uint16_t GsFiscalBarcode(unsigned char b);
  std::uint16_t GsFiscalBarcode2(unsigned char b);
  std::uint16_t GsFiscalBarcode3(unsigned char b);
  std::uint16_t GsBarCodeWaitForNULL(unsigned char b);
  std::uint16_t GsPDF1(unsigned char b);
  std::uint16_t GsPDF2(unsigned char b);
  std::uint16_t GsPDF3(unsigned char b);
  std::uint16_t GsPDF4(unsigned char b);
  std::uint16_t GsPDF5(unsigned char b);
  std::uint16_t GsBCComum(unsigned char b);
  std::uint16_t GS3(unsigned char b);
  std::uint16_t GS2(unsigned char b);

  // State after ESC and a byte below 128.
  static const std::array<Handler, 128> EscTable;

  Handler state = &CmdFilter::Root;  // receives the next byte
  std::uint16_t count = 0;           // bytes still to skip in a counted sequence
};

}  // namespace teskmfd
