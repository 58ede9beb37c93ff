// The public journal source as the storage layer's dump source.
#pragma once

#include "storage/dump_source.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd {

inline DumpSource DumpOf(const JournalSource& source) {
  return source.IsFile() ? DumpSource::File(source.Path())
                         : DumpSource::Memory(source.Bytes(), source.Size());
}

}  // namespace teskmfd
