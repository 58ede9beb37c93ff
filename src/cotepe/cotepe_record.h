// One record of the Ato COTEPE/ICMS 17/04 text file (docs/cotepe-17-04.md).
//
// Every record type has one fixed width; its fields are of four kinds:
//   N  numeric: unsigned digits, right-aligned, zero-filled; amounts with
//      their decimals implied (two for money)
//   X  alphanumeric: left-aligned, blank-filled, in printable ASCII
//   D  date AAAAMMDD, blanks without one
//   H  time HHMMSS, blanks without one
// Types E02 to E21 begin with the same 44 bytes: the type, the printer's serial
// number (20), the letter of an additional fiscal memory (1, blank: this
// printer has one) and the model (20).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/money.h"
#include "common/rtc_time.h"

namespace teskmfd {

// The record types this file carries, and their layout after the prefix as
// a string of fields ("N2 N6 X7 N13": kind and width): the widths of
// docs/cotepe-17-04.md, sections 4.1 to 4.21.
struct CotepeType {
  const char* name;      // "E12"
  unsigned width;        // of the whole record
  const char* fields;    // after the prefix (for E01: after the type)
};

extern const CotepeType kE01, kE02, kE05, kE06, kE07, kE08, kE09, kE10, kE11, kE12, kE13, kE14,
    kE15, kE16, kE17, kE18, kE19, kE20, kE21;

class CotepeRecord {
 public:
  // A record of `type`; for E02 on, the prefix is written from `serial` and
  // `model` (texts of the state).
  CotepeRecord(const CotepeType& type, std::string_view serial, std::string_view model);
  // E01, which has a prefix of its own.
  explicit CotepeRecord(const CotepeType& type);

  // An unsigned number in `width` digits; a number with more keeps its last
  // `width` digits.
  CotepeRecord& N(std::uint64_t value, unsigned width);
  // An amount with `decimals` decimals (Financial holds four); a negative
  // amount is written as zeros.
  CotepeRecord& Amount(const Financial& value, unsigned width, unsigned decimals = 2);
  // Only the digits of a text, right-aligned as a number.
  CotepeRecord& Digits(std::string_view text, unsigned width);
  // A text of the state (CP850), in ASCII, cut or blank-padded.
  CotepeRecord& X(std::string_view text, unsigned width);
  // A date and a time; blanks for 0.
  CotepeRecord& D(AbsoluteTimeRtc t);
  CotepeRecord& H(AbsoluteTimeRtc t);

  // The record, checked against its type's width, with CR LF.
  std::string Line() const;
  // A record of the type with only the prefix, its other fields empty
  // (zeros, blanks): the one record a type without data carries.
  static std::string Empty(const CotepeType& type, std::string_view serial, std::string_view model);

 private:
  const CotepeType& type_;
  std::string text_;
};

}  // namespace teskmfd
