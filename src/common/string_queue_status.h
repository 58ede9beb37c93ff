// Statuses of the journal's text readers (codec/string_queue.h) besides
// those of the bit reader they read through, which they pass on unchanged.
// The decoder's statuses (LoggerStatus) carry these values.
#pragma once

#include "common/status_list.h"

namespace teskmfd {

#define TESKMFD_STRING_QUEUE_STATUSES(X)                                                           \
  X(Done, 0)                                                                                       \
  X(MemoryExhausted, 5)  /* no memory for the text's code */                                       \
  /* the text does not decode: no such queued text, a code that does not expand to its */          \
  /* length or overruns its room, or a text that cannot enter its queue */                         \
  X(BadText, 11)

TESKMFD_DEFINE_STATUS_LIST(StringQueueStatus, std::uint16_t, TESKMFD_STRING_QUEUE_STATUSES)

}  // namespace teskmfd
