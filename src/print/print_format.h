// The conversions the printer's texts use most, formatted without the C
// library's printf machinery, byte for byte as std::vsnprintf formats them.
//
// FormatCommon handles a format whose every conversion is one of
//   %s        a string; flag '-', a width, a precision
//   %c        a character; flag '-', a width
//   %d %i %u  an int (or, after 'l', a long) or its unsigned kind; flags '-'
//             and '0', a width, a precision
// (a width in digits, a precision in digits or '*')
//   %%        a percent sign
// with widths and precisions up to kMaxWidth, and where no %s argument is
// null.  Anything else is declined, and the caller formats with
// std::vsnprintf instead (from its own copy of the arguments: the declined
// call may have read some of them).
#pragma once

#include <cstdarg>
#include <cstddef>

namespace teskmfd {

constexpr unsigned kMaxWidth = 4096;

// Formats `format` into out[0 .. capacity - 1] (no terminator) and sets
// `length` to the bytes kept: the formatted length, or `capacity` when the
// text is longer.  False, with `length` undefined, when the format is not
// one the function handles.
bool FormatCommon(char* out, std::size_t capacity, std::size_t& length, const char* format,
                  std::va_list args);

}  // namespace teskmfd
