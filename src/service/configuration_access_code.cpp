// The VIUL access code setting (see the header).
#include "service/configuration_access_code.h"

#include <cstdlib>
#include <cstring>

namespace teskmfd {

namespace {

// The code the printers leave the factory with.
constexpr char kFactoryCode[] = "kemb3861";
static_assert(sizeof(kFactoryCode) - 1 == kViulCodeLength);

struct AccessCode {
  bool valid = false;
  char code[kViulCodeLength] = {};
};

AccessCode& Setting() {
  static AccessCode setting;
  return setting;
}

// Read at start-up, before the first command can ask.
const bool loadedAtStart = (LoadViulAccessCode(), true);

}  // namespace

void LoadViulAccessCode() {
  AccessCode& s = Setting();
  const char* value = std::getenv(kViulCodeVariable);
  if (value == nullptr) value = kFactoryCode;
  s.valid = std::strlen(value) == kViulCodeLength;
  std::memset(s.code, 0, sizeof s.code);
  if (s.valid) std::memcpy(s.code, value, kViulCodeLength);
}

bool ViulCodeMatches(const std::uint8_t* candidate) {
  (void)loadedAtStart;
  const AccessCode& s = Setting();
  return s.valid && std::memcmp(s.code, candidate, kViulCodeLength) == 0;
}

}  // namespace teskmfd
