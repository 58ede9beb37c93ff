// The journal listings of mfdinspect and of mfd sectors/commands: one code
// for both tools, so that their listings stay the same.
//
//   sectors:   sector <n> type <t>
//   commands:  section sector=<s> coo=<coo> time=<t> user=<u> state=<r> crc=<c>
//              cmd code=<code> len=<length> start=<startTime> end=<endTime> data=<hex>
//              ...
//              end status=<status>
//              ...
//              journal end
//
// Sectors: every sector of the journal device in order, t its type (0 serial
// number, 1 cartridge information, 2 never written, 3 section start, 4
// continuation, 5 erased, 6 defective).
//
// Commands: every section from sector 6 on with the commands decoded from
// it, without running the fiscal logic.  s is the reader's sector when the
// header was read; r the status of the state restore and c the CRC-32 of the
// 19483 restored state bytes (or '-' when r is not 0, in which case no cmd
// lines follow and the end line carries r).  One cmd line per command
// delivered (status 0 or 12), data being buffer[0 .. length - 1].  The end
// status is 12 when the last command ended the section, else the first
// status other than 0.  After 12 the reader stands on the next section,
// after 2 the listing ends, after anything else the next section start is
// searched for.
//
// Explained, each sector line ends with the type's name, and every time is
// the printer's date and time, DD/MM/YYYY HH:MM:SS ('-' for a time of 0).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "teskmfd/teskmfd.h"

namespace teskmfd::tools {

struct ListingOptions {
  bool explain = false;
};

enum class ListingEnd : std::uint8_t {
  kListed,
  kCannotOpen,    // the dump could not be opened: nothing listed
  kWriteFailed,   // the output could not be written
};

ListingEnd ListSectors(const JournalSource& source, std::FILE* out, const ListingOptions& options);
ListingEnd ListCommands(const JournalSource& source, std::FILE* out, const ListingOptions& options);

// The name of a sector type ("section start", ...); "unknown" past 6.
const char* SectorTypeName(unsigned type);

// Seconds since 01/01/1970 as the printer's clock shows them:
// "DD/MM/YYYY HH:MM:SS".
std::string PrinterTime(std::uint32_t seconds);

}  // namespace teskmfd::tools
