// Answers of the information commands.
//
// An Answer sends the values of one answer in order through the host return
// path (FiscalData::RetornaVariavel).  Each value is held back until the
// next one arrives, so the last value goes out with the flag that ends the
// answer.  Numbers are copied as they are added; bytes longer than a number
// are referred to, so they must stay in place until the next value is added
// (fields of the fiscal state do).
//
// Widths chosen for the answers: amounts 14 digits, the grand total 18,
// six-digit counters 6, four-digit counters 4, dates and times 4 bytes of
// seconds, texts their field width.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/money.h"
#include "fiscal/fiscal_data.h"

namespace teskmfd {

class Answer {
 public:
  static constexpr unsigned kAmountWidth = 14;
  static constexpr unsigned kGrandTotalWidth = 18;

  explicit Answer(const FiscalData& fd) : fd_(fd) {}
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  // An answer not ended yet ends here.
  ~Answer() { End(); }

  void Bytes(const void* data, unsigned size) { Push(FiscalData::kRetornoBytes, data, size, size); }
  void Byte(std::uint8_t b) { Bytes(&b, 1); }
  void Counter(std::uint32_t v, unsigned width) {
    Push(FiscalData::kRetornoCounter, &v, sizeof v, width);
  }
  void Time(std::uint32_t t) { Push(FiscalData::kRetornoDateTime, &t, sizeof t, sizeof t); }
  void Amount(const Financial& v, unsigned width = kAmountWidth) {
    Push(FiscalData::kRetornoAmount, v.bytes, sizeof v.bytes, width);
  }
  // A 16-bit value as two one-byte values, the low byte first.
  void VarInt(unsigned v) {
    Byte(static_cast<std::uint8_t>(v & 0xFF));
    Byte(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }

  // Sends the value held back as the answer's last.  Nothing when no value
  // was added.
  void End() {
    if (!pending_) return;
    pending_ = false;
    fd_.RetornaVariavel(type_, data_, size_, true);
  }

 private:
  void Push(unsigned char type, const void* data, unsigned dataBytes, unsigned width) {
    if (pending_) fd_.RetornaVariavel(type_, data_, size_, false);
    type_ = type;
    size_ = width;
    if (dataBytes <= sizeof scratch_) {
      std::memcpy(scratch_, data, dataBytes);
      data_ = scratch_;
    } else {
      data_ = data;
    }
    pending_ = true;
  }

  const FiscalData& fd_;
  bool pending_ = false;
  unsigned char type_ = 0;
  unsigned size_ = 0;
  const void* data_ = nullptr;
  alignas(8) std::uint8_t scratch_[16] = {};
};

}  // namespace teskmfd
