#include "common/status_list.h"

#include <ostream>

namespace teskmfd::status_list {

std::ostream& Print(std::ostream& out, const char* name, unsigned value) {
  if (*name != '\0') out << name << ' ';
  return out << '(' << value << ')';
}

}  // namespace teskmfd::status_list
