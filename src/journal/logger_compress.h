// Journal writer: the encoding side of the command log.
//
// Every executed command becomes one record (command_fields.h gives the
// fields, record_encoders.cpp the layouts).  A record is written either as a
// single-command item (a flag bit 1, the record, zero bits up to the byte
// boundary) or into the open package, which collects the records of one
// document and is stored as one item when the document ends or the package
// is full (commands_package.h).  A new section starts with a snapshot of the
// fiscal state and empty adaptive models.
//
// The fiscal state reaches the writer as its JournalState view
// (journal_state.h); the writer never prints: what the printer printed about
// its journal writer is left as a notice (journal_notices.h).
//
// The adaptive state (item cache, Huffman model of descriptions, LZW
// dictionary, string queues) is exactly the decoder's at the same point of
// the section, so a decoder that has read a section can hand its state over
// to an encoder that continues the section (operator=).
//
// `checksum` guards the whole object: the 16-bit word sum of the bytes of the
// members after it, complemented as a 32-bit value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/adaptive_huffman.h"
#include "codec/bit_mem.h"
#include "codec/lzw.h"
#include "codec/rle.h"
#include "codec/string_queue.h"
#include "common/journal_status.h"
#include "common/money.h"
#include "common/rtc_time.h"
#include "journal/command_fields.h"
#include "journal/commands_package.h"
#include "journal/fiscal_command.h"
#include "journal/item_cache.h"
#include "journal/journal_notices.h"
#include "journal/journal_state.h"
#include "storage/section_header.h"

namespace teskmfd {

class MFD;
class CLoggerDecompress;

class CLoggerCompress {
 public:
  // Bytes of the run-length coded fiscal state, and of its Huffman code.
  static constexpr unsigned kStateRleBytes = 29224;
  static constexpr unsigned kStateHuffmanBytes = 38966;

  CLoggerCompress();
  // A copy's package cursor points into its own package.
  CLoggerCompress(const CLoggerCompress& other);
  CLoggerCompress& operator=(const CLoggerCompress& other);

  // Takes over the state of a decoder that has just read a section, so that
  // records written next continue that section.
  CLoggerCompress& operator=(const CLoggerDecompress& decoder);

  // Starts the adaptive state afresh and drops an open package unwritten.
  void Clear();
  std::uint32_t MakeCRC() const;
  bool CheckCRC() const { return checksum == MakeCRC(); }
  void StoreCRC() { checksum = MakeCRC(); }

  MFD* GetMFD() const { return mfd; }
  void SetMFD(MFD* m) { mfd = m; }
  bool PackageOpen() const { return packageOpen; }

  // ---- Framing --------------------------------------------------------

  // False when a package is already open.
  bool LoggerOpenPackage();
  // Codes and writes the open package; true when none is open.
  bool LoggerClosePackage(FiscalCommand& command, const JournalState& state);
  // Stores one record of `count` bits: as an item of its own, or appended to
  // the open package (which is written and started again when full).
  bool Store(unsigned char* bits, unsigned count, const JournalState& state, FiscalCommand& command);
  // Writes one item of `bits` bits.  A write that fails starts a new section
  // instead, whose state block holds the effect of the lost record.
  bool StoreAtMFD(unsigned char* bytes, unsigned bits, const JournalState& state, FiscalCommand& command);
  // Starts a new section saving `state`.  The adaptive state is cleared
  // first (an open package is dropped); `state`'s lastRecordedTime becomes
  // the command's start time; its checksum is left as it was (see
  // journal_state.h).
  SectionStoreStatus Store(const JournalState& state, FiscalCommand& command, bool closeCurrent);
  // Huffman stage of the state block: codes `rleLen` bytes of run-length
  // data with a fresh model into `block` as [u16 L][L bytes]; `block` holds
  // kStateHuffmanBytes + 2 bytes.  False when the code does not fit.
  bool HuffmanCompress(const unsigned char* rle, unsigned rleLen, unsigned char* block,
                       unsigned& blockLen);

  // ---- Records --------------------------------------------------------

  bool LoggerGenericoSemData(FiscalCommand& command, const JournalState& state);
  bool LoggerGenericoComDataDeInicio(FiscalCommand& command, const JournalState& state);
  // Kind 3, or kind 1 when the command has no end time.
  bool LoggerGenericoComDataDeTermino(FiscalCommand& command, const JournalState& state);
  // Kind 4, or kind 2 when the command has no end time.
  bool LoggerGenericoComDataDeInicioETermino(FiscalCommand& command, const JournalState& state);
  // As above with the second time always in 32 bits (section-opening commands).
  bool LoggerGenericoComDataDeInicioETerminoRZ(FiscalCommand& command, const JournalState& state);
  // Commands 20, 34, 67 and 178; any other leaves the notice kBadDicCommand
  // and fails.
  bool LoggerGenericoComLZW(FiscalCommand& command, const JournalState& state);
  bool LoggerRegistroDeItem(FiscalCommand& command, const JournalState& state);
  bool LoggerIniciaFechamentoCF(FiscalCommand& command, const JournalState& state);

  // ---- Fields (false when the record buffer is full) ---------------------

  bool StoreCommandToken(BitMem& bits, LOGGER_TOKEN token);
  bool StoreCommandSecondToken(BitMem& bits, CMD_LZW_TOKEN token);
  bool StoreCommandSize(BitMem& bits, unsigned size);
  bool StoreSize(BitMem& bits, unsigned size);
  bool StoreCommandRelativeTime(BitMem& bits, RelativeTimeRtc t);
  bool StoreCommandRelativeTimeRZ(BitMem& bits, RelativeTimeRtc t);
  bool StoreFinancial(BitMem& bits, Financial value);
  bool StoreQtde(BitMem& bits, Financial quantity);
  bool StoreCodigo(BitMem& bits, const char* code);
  bool StoreCodigoCompactado(BitMem& bits, const char* code, unsigned char digits);
  // Codes the description with the section's Huffman model.
  bool StoreDescricao(BitMem& bits, const char* description);
  // `count` bytes: the tax slot byte and its price bytes.
  bool StoreSTUnitario(BitMem& bits, const unsigned char* bytes, unsigned char count);
  // Quantity, unit, surcharge and discount of an item registration.
  bool StoreQtdeUMAcrDesc(BitMem& bits, FiscalCommand& command);
  // Texts: a coded text of queue `q`, and a payment's text (no queue).
  bool StoreString(BitMem& bits, const unsigned char* text, unsigned len, STR_QUEUES q);
  bool StoreLZWString(BitMem& bits, const unsigned char* text, unsigned len);

  // The device messages of the calls so far, for the caller to print.
  JournalNotices& Notices() { return notices; }

  // The adaptive state, for tests and tools.
  const CHashTable& ItemCache() const { return itemCache; }
  const CAHuffman& Huffman() const { return huffman; }
  const CLZW& Lzw() const { return lzw; }
  const CStrQueue& StringQueue(STR_QUEUES q) const { return stringQueues[q]; }

  // A time written as a difference from lastRecordedTime: the time the
  // decoder will rebuild, which also becomes lastRecordedTime.
  static AbsoluteTimeRtc DecodedTime(AbsoluteTimeRtc last, AbsoluteTimeRtc t) {
    return last + (t - last);
  }

 private:
  // Record of kinds 1 to 4: the command's bytes and the chosen times.
  bool StoreGeneric(FiscalCommand& command, const JournalState& state, LOGGER_TOKEN kind, bool rzSecond);
  // Starts a record: the flag bit of a single-command item when no package is open.
  bool BeginRecord(BitMem& bits, LOGGER_TOKEN kind);
  // Appends a time difference and advances lastRecordedTime.
  bool StoreTime(BitMem& bits, const JournalState& state, AbsoluteTimeRtc t, bool always32);
  // Codes and writes the open package.
  bool WritePackage(FiscalCommand& command, const JournalState& state);
  void CopyFrom(const CLoggerCompress& other);

 public:
  // Notices of the calls so far; plain bytes, before the checksum, which does
  // not cover them.
  JournalNotices notices;
  // ---- Members, in stored order (checksum covers all after it) -----------
  std::uint32_t checksum = 0;
  MFD* mfd = nullptr;
  bool packageOpen = false;
  CommandsPackage package{};
  CHashTable itemCache;
  CAHuffman huffman;
  CLZW lzw;
  CStrQueue stringQueues[STR_QUEUE_COUNT];
};

}  // namespace teskmfd
