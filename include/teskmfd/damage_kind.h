// The kinds of damage a replay meets (teskmfd.h's ReplayDamage).  The replay
// layer records its damage in these kinds, so the list is one for the
// library and its users; this header is part of the public interface and
// needs nothing else.
#pragma once

#include <cstdint>

namespace teskmfd {

// Damage met: most made the replay leave a section and resume at the next one.
enum class DamageKind : std::uint8_t {
  kStateCrc,     // the section's saved state fails its CRC
  kSectorCrc,    // a defective sector
  kStateDecode,  // the saved state does not decode
  kBadToken,     // an invalid record
  kBadData,      // a description, package or text that does not decode
  kUnknown,      // any other decoder status
  kRefused,      // a replayed command was refused
  kPrintFailed,  // a Print stage failed
  kHiddenSection,   // a section whose first sector is damaged, passed over
  kMistypedSector,  // a sector whose type byte is wrong; its data were replayed
};

}  // namespace teskmfd
