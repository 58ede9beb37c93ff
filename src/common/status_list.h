// One list per status family, and what is built from it.
//
// A family is a list macro whose entries are X(Name, value).  From it,
// TESKMFD_DEFINE_STATUS_LIST(Enum, Underlying, LIST) defines
//
//   enum class Enum : Underlying { Name = value, ... };
//   constexpr const char* ToString(Enum)  the enumerator's name; "" for a
//                                         value that is not in the list
//   constexpr Underlying Wire(Enum)       the value as stored or sent
//   std::ostream& operator<<(std::ostream&, Enum)   "Name (value)"
//   status_list::All<Enum>()              every status of the list, in list
//                                         order (a constexpr std::array)
//
// Every value is written out in its list: the values are a protocol or a
// stored format, never positions.  A value listed twice does not compile
// (ToString would have two case labels for it), so each value has one name.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

namespace teskmfd::status_list {

// Writes "name (value)", or "(value)" for a value without a name.
std::ostream& Print(std::ostream& out, const char* name, unsigned value);

// Every status of Enum's list (found by argument-dependent lookup of the
// StatusesOf that TESKMFD_DEFINE_STATUS_LIST defines beside Enum).
template <class Enum>
constexpr auto All() {
  return StatusesOf(std::type_identity<Enum>{});
}

}  // namespace teskmfd::status_list

#define TESKMFD_STATUS_ENUMERATOR(name, value) name = value,
#define TESKMFD_STATUS_NAME_CASE(name, value) \
  case name:                                  \
    return #name;
#define TESKMFD_STATUS_LISTED(name, value) name,

#define TESKMFD_DEFINE_STATUS_LIST(Enum, Underlying, LIST)                             \
  enum class Enum : Underlying { LIST(TESKMFD_STATUS_ENUMERATOR) };                    \
  constexpr const char* ToString(Enum status) {                                        \
    using enum Enum;                                                                   \
    switch (status) { LIST(TESKMFD_STATUS_NAME_CASE) }                                 \
    return "";                                                                         \
  }                                                                                    \
  constexpr Underlying Wire(Enum status) { return static_cast<Underlying>(status); }   \
  inline std::ostream& operator<<(std::ostream& out, Enum status) {                    \
    return ::teskmfd::status_list::Print(out, ToString(status),                        \
                                         static_cast<unsigned>(Wire(status)));         \
  }                                                                                    \
  constexpr auto StatusesOf(std::type_identity<Enum>) {                                \
    using enum Enum;                                                                   \
    return std::array{LIST(TESKMFD_STATUS_LISTED)};                                    \
  }
