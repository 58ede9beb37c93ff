// Decoder of one journal section.
//
// A section's command data is a run of items, each one record of the
// journal's sectors.  The first bit of an item says what it is:
//   1  a single command: its record follows the flag bit; the item ends at
//      the next byte boundary;
//   0  a package: the next 15 bits are its stored length L (with the flag
//      they form the package header), then ceil(L / 8) bytes of run-length
//      coded command records (see commands_package.h);
//   0 with L = 0: the end of the section's command data.
//
// The bit reader below delivers an item's bits to the field decoders.  A
// single command is pulled from the journal lazily, a few whole bytes at a
// time, since its length is only known once it has been decoded; a package
// is read and expanded whole when it starts.
#pragma once

#include <cstdint>

#include "codec/bit_mem.h"
#include "codec/commands_package.h"
#include "storage/cartridge.h"
#include "storage/mfd_sector.h"

namespace teskmfd {

// Statuses of the section decoder.  2 to 4 are the sector reader's own
// codes, passed through unchanged.
enum LoggerStatus : std::uint16_t {
  kLoggerOk = 0,                // a command is ready / the bits were delivered
  kLoggerEndOfData = 2,         // no more written data
  kLoggerDefectiveSector = 3,
  kLoggerSectionStart = 4,      // an item runs into the next section
  kLoggerMemoryExhausted = 5,
  kLoggerEndMarker = 6,         // the section's command data ends
  kLoggerPastPackageEnd = 7,    // a record reads past the end of its package
  kLoggerInvalidRecord = 8,     // bad record kind or token, unreadable field
  kLoggerBadDescription = 9,
  kLoggerBadPackage = 10,       // a package cannot be read or expanded
  kLoggerBadText = 11,
  kLoggerSectionEnded = 12,     // a command is ready and ended the section
};

class CLoggerDecompress {
 public:
  // The longest single-command item: the encoder builds each command in a
  // buffer of this size.
  static constexpr unsigned kSingleCommandBytes = 1047;

  // Reads through the reader cursor of `mfd`, which must outlive this
  // object.
  explicit CLoggerDecompress(MFD* mfd);
  ~CLoggerDecompress();
  CLoggerDecompress(const CLoggerDecompress&) = delete;
  CLoggerDecompress& operator=(const CLoggerDecompress&) = delete;

  // ---- Bit reader of the current item ----

  // Opens the reader for the next item; false when one is open.  A single
  // command reads nothing yet.  In a package (`inPackage` set), `bits` is the
  // stored length: the package is read and expanded, and false means it
  // could not be read whole or expanded.
  bool StartBitRead(unsigned bits);
  // Reads `bits` bits of the current item into `data`: 0, or 7 past the end
  // of a package, 8 past the longest single command (nothing fetched), or the
  // sector reader's status (nothing consumed).
  std::uint16_t BitIO(unsigned char* data, unsigned bits);
  std::uint16_t ByteIO(unsigned char* data, unsigned bytes) { return BitIO(data, bytes * 8); }
  // Closes the current item; with none open, says so on the printer.
  void StopBitRead();

  bool InPackage() const { return inPackage; }
  void SetInPackage(bool on) { inPackage = on; }
  // The cursor of the item being read, or null between items.
  const BitMem* Reader() const { return reader; }
  std::uint16_t PackageBits() const { return packageBits; }
  std::uint16_t BytesPulled() const { return bytesPulled; }

 private:
  // Leaves the sector reader where the next-section search finds the section
  // a package ran into, after a read that met it.
  void StepBackToSectionBefore(std::uint32_t packageSector);
  CMFDSector& Sectors() { return mfd->Reader(); }

  // ---- Bit reader state ----
  bool inPackage = false;        // the current item is a package
  CommandsPackage package{};     // the package being read, expanded
  BitMem* reader = nullptr;      // &readerCursor while an item is open
  BitMem readerCursor;
  std::uint16_t bytesPulled = 0;   // single command: bytes fetched so far
  std::uint16_t packageBits = 0;   // expanded package length in bits
  unsigned char singleCommand[kSingleCommandBytes] = {};

  MFD* mfd = nullptr;  // the journal; its reader cursor delivers the bytes
};

}  // namespace teskmfd
