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

#include "codec/adaptive_huffman.h"
#include "codec/bit_mem.h"
#include "codec/lzw.h"
#include "codec/string_queue.h"
#include "common/journal_status.h"
#include "common/money.h"
#include "common/rtc_time.h"
#include "journal/command_fields.h"
#include "journal/commands_package.h"
#include "journal/fiscal_command.h"
#include "journal/item_cache.h"
#include "journal/journal_notices.h"
#include "storage/cartridge.h"
#include "storage/mfd_sector.h"

namespace teskmfd {

class CLoggerCompress;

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
  // Reads `bits` bits of the current item into `data`: Done, or
  // PastPackageEnd past the end of a package, InvalidRecord past the longest
  // single command (nothing fetched), or the sector reader's status (nothing
  // consumed).
  LoggerStatus BitIO(unsigned char* data, unsigned bits);
  LoggerStatus ByteIO(unsigned char* data, unsigned bytes) { return BitIO(data, bytes * 8); }
  // Closes the current item; with none open, leaves the notice
  // kInvalidStopBitRead.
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

  // ==== Section decoder: items, records and fields ==========================
  // (decoder_loop.cpp, record_decoders.cpp, field_decoders.cpp)
  //
  // Each call of Retrieve yields the next command of the section or the
  // status that ended it.  Records decode into a FiscalCommand that Retrieve
  // has cleared, with the lead byte in buffer[0]; the time fields advance the
  // state's lastRecordedTime.  The adaptive state below starts empty and
  // belongs to this one section.
 public:
  // Reads through the cartridge's reader cursor.  `lastRecordedTime` is
  // that of the fiscal state being replayed (FiscalState::lastRecordedTime):
  // the time fields read and advance it (without one the decoder keeps its
  // own).
  CLoggerDecompress(MFD* cartridge, AbsoluteTimeRtc* lastRecordedTime);

  // The next command: Done (ready), SectionEnded (ready, and the reader
  // stands at the next section), or the status that ends the section.  Once
  // a call has ended the section, later calls repeat its status.
  LoggerStatus Retrieve(FiscalCommand& command);
  LoggerStatus RetrieveFromPackage(FiscalCommand& command);
  // Reads the record kind and decodes the record.
  LoggerStatus GetCommand(FiscalCommand& command);

  // Record decoders, one per kind (and per second token of kind 5).
  LoggerStatus GetCommandRegItem(FiscalCommand& command);
  LoggerStatus GetCommandGenSemData(FiscalCommand& command);
  LoggerStatus GetCommandGenComDataDeInicio(FiscalCommand& command);
  LoggerStatus GetCommandGenComDataDeTermino(FiscalCommand& command);
  LoggerStatus GetCommandGenComDataDeInicioETermino(FiscalCommand& command);
  LoggerStatus GetCommandGenComLZW(FiscalCommand& command);
  LoggerStatus GetCommandLZWRelGer(FiscalCommand& command);
  LoggerStatus GetCommandLZWUsaCNFV(FiscalCommand& command);
  LoggerStatus GetCommandLZWEfetuaFP(FiscalCommand& command);
  LoggerStatus GetCommandLZWFechaCF(FiscalCommand& command, CMD_LZW_TOKEN token);
  LoggerStatus GetCommandIniciaFechamentoCF(FiscalCommand& command);
  // Quantity, unit, surcharge and discount of an item registration.
  LoggerStatus GetQtdeUMAcrDesc(FiscalCommand& command);

  // Field readers.  Unless noted, a failed read returns the bit reader's
  // status unchanged.
  LoggerStatus GetCommandSize(FiscalCommand& command);  // sets length
  LoggerStatus GetSize(unsigned& value);
  LoggerStatus GetCommandRelativeTime(RelativeTimeRtc& t);
  LoggerStatus GetFinancial(Financial& value);
  LoggerStatus GetQtde(Financial& quantity);
  // Product code into `out` (room kCodeReadRoom), NUL-terminated; any
  // failure, and a digit group the writer cannot give, is InvalidRecord.
  LoggerStatus GetCodigo(unsigned char* out, unsigned& len);
  LoggerStatus GetCodigoCompactado(unsigned char* out, unsigned char digits);
  // Description into `out` (room kDescriptionReadRoom), no NUL:
  // BadDescription for a code over 606 bytes or one that does not decode.
  LoggerStatus GetDescricao(unsigned char* out, unsigned& len);
  // Tax slot byte and its price bytes (at most 8 in all); failures are
  // InvalidRecord.
  LoggerStatus GetSTUnitario(unsigned char* out, unsigned& len);
  // The item stream of an item written in full (room kItemStreamRoom).
  LoggerStatus GetStreamCommand(unsigned char* stream, unsigned& len);
  // A coded text of queue `q` into `out` (room `room`).
  LoggerStatus GetString(unsigned char* out, unsigned& len, STR_QUEUES q, unsigned room);
  // `bits` bits of LZW code expanded through `rleLen` bytes of run-length
  // code into `out` (room `room`).
  LoggerStatus GetLZWString(unsigned char* out, unsigned rleLen, unsigned bits, unsigned& len,
                             unsigned room);

  // The device messages of the calls so far, for the caller to print.
  JournalNotices& Notices() { return notices; }
  CAHuffman& Huffman() { return huffman; }
  const CHashTable& ItemCache() const { return itemCache; }
  const CLZW& Lzw() const { return lzw; }
  const CStrQueue& StringQueue(STR_QUEUES q) const { return stringQueues[q]; }
  AbsoluteTimeRtc& LastRecordedTime();

 private:
  friend class CLoggerCompress;

  // Ends the section with `status`, which later calls of Retrieve repeat.
  LoggerStatus EndSection(LoggerStatus status);
  // Status of the reader after the last record of an item: SectionEnded at a
  // section start, Done otherwise (the end of the data is reported by the
  // next call).
  LoggerStatus AfterItem();
  // Reads a field of `bits` bits into a cleared integer.
  LoggerStatus ReadValue(std::uint32_t& value, unsigned bits);
  // A time field added to lastRecordedTime, which becomes the result.
  LoggerStatus ReadTime(AbsoluteTimeRtc& t, AbsoluteTimeRtc base);
  // Kinds 1 to 4: size and command bytes.
  LoggerStatus GetCommandBytes(FiscalCommand& command);

  AbsoluteTimeRtc* stateLastRecordedTime = nullptr;  // of the state being replayed
  JournalNotices notices;
  CHashTable itemCache;
  CAHuffman huffman;
  CLZW lzw;
  CStrQueue stringQueues[STR_QUEUE_COUNT];
  AbsoluteTimeRtc ownLastRecordedTime;  // used when there is no state
  LoggerStatus endStatus = LoggerStatus::Done;  // set once the section has ended
  // ==== end of the section decoder ===========================================
};

}  // namespace teskmfd
