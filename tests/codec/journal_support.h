// Journals written and read back in memory for the codec and section tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "codec/command_logger.h"
#include "codec/logger_decompress.h"
#include "fiscal/fiscal_data.h"
#include "storage/cartridge.h"
#include "storage/flash_device.h"
#include "storage/mfd_interface.h"

namespace teskmfd::testing_journal {

// A cartridge over an erased in-memory device of `sectors` sectors.
class MemoryJournal {
 public:
  explicit MemoryJournal(std::uint32_t sectors = 64) {
    auto device = std::make_unique<CFlashMemory>(sectors * kCellsPerSector);
    mem_ = device.get();
    journal_ = std::make_unique<MFDInterface>();
    journal_->Cartridge().InitWithDevice(kMFDDeviceFile, std::move(device));
  }
  ~MemoryJournal() { journal_->Cartridge().Exit(); }
  MemoryJournal(const MemoryJournal&) = delete;
  MemoryJournal& operator=(const MemoryJournal&) = delete;

  MFDInterface& journal() { return *journal_; }
  MFD& cartridge() { return journal_->Cartridge(); }
  CLoggerCompress& writer() { return journal_->Writer(); }
  CFlashMemory& memory() { return *mem_; }
  std::uint8_t* SectorBytes(std::uint32_t n) {
    return mem_->CellBytes() + static_cast<std::size_t>(n) * kSectorBytes;
  }

 private:
  CFlashMemory* mem_ = nullptr;
  std::unique_ptr<MFDInterface> journal_;
};

inline FiscalCommand MakeCommand(std::uint8_t code, std::initializer_list<std::uint8_t> params = {},
                                 std::uint32_t start = 0, std::uint32_t end = 0) {
  FiscalCommand c;
  std::memset(static_cast<void*>(&c), 0, sizeof c);
  c.buffer[0] = kCommandLeadByte;
  c.buffer[1] = code;
  unsigned i = 2;
  for (std::uint8_t p : params) c.buffer[i++] = p;
  c.length = static_cast<std::uint16_t>(i);
  c.startTime = start;
  c.endTime = end;
  return c;
}

// A command whose parameters are a text.
inline FiscalCommand TextCommand(std::uint8_t code, const std::string& text, std::uint32_t start = 0,
                                 std::uint32_t end = 0) {
  FiscalCommand c = MakeCommand(code, {}, start, end);
  std::memcpy(c.buffer + 2, text.data(), text.size());
  c.length = static_cast<std::uint16_t>(2 + text.size());
  return c;
}

inline void PutMoney(FiscalCommand& c, unsigned offset, long long raw) {
  const Financial v(raw);
  std::memcpy(c.buffer + offset, v.bytes, BigInt::kBytes);
}

inline long long MoneyAt(const FiscalCommand& c, unsigned offset) {
  long long v = 0;
  for (unsigned i = 8; i-- > 0;) v = (v << 8) | c.buffer[offset + i];
  return v;
}

// An item registration (176) as its Check leaves it.
inline FiscalCommand ItemCommand(const std::string& code, const std::string& description,
                                 std::uint8_t taxSlot, long long unitPrice, long long quantity = 10000,
                                 const char* unit = "", long long surcharge = 0, long long discount = 0) {
  FiscalCommand c = MakeCommand(176);
  c.length = 303;
  std::memcpy(c.buffer + 2, code.data(), code.size());
  std::memcpy(c.buffer + 51, description.data(), description.size());
  c.buffer[252] = taxSlot;
  PutMoney(c, 253, unitPrice);
  PutMoney(c, 265, quantity);
  std::memcpy(c.buffer + 277, unit, std::strlen(unit));
  PutMoney(c, 279, surcharge);
  PutMoney(c, 291, discount);
  return c;
}

// One command as a decoder delivered it, or the status that ended a section.
struct Decoded {
  std::uint16_t status;
  FiscalCommand command;
};

struct DecodedSection {
  std::uint32_t sector = 0;
  unsigned long coo = 0;
  std::uint32_t time = 0;
  unsigned user = 0;
  std::uint16_t restored = 0xFFFF;
  bool stateCrcGood = false;  // as restored, before the commands advanced it
  std::unique_ptr<FiscalData> state;
  std::vector<FiscalCommand> commands;
  std::uint16_t ended = 0xFFFF;
};

// Decodes the section whose header the reader stands on; false when the
// header cannot be read.
inline bool DecodeSection(MFDInterface& journal, DecodedSection& out) {
  CMFDSector& reader = journal.Cartridge().Reader();
  out.sector = reader.GetSectorNumber();
  AbsoluteTimeRtc time;
  unsigned char user = 0;
  if (journal.GetSectionHeader(out.coo, time, user) != 0) return false;
  out.time = time;
  out.user = user;
  out.state = std::make_unique<FiscalData>();
  auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), out.state.get());
  out.restored = journal.Retrieve(*out.state, decoder.get());
  out.ended = out.restored;
  if (out.restored != 0) return true;
  out.stateCrcGood = out.state->CheckCRC();
  auto command = std::make_unique<FiscalCommand>();
  for (unsigned guard = 0; guard < 100000; ++guard) {
    const std::uint16_t st = decoder->Retrieve(*command);
    if (st == kLoggerOk || st == kLoggerSectionEnded) out.commands.push_back(*command);
    if (st != kLoggerOk) {
      out.ended = st;
      return true;
    }
  }
  return true;
}

// Every section from sector 6 on, walked as the replay walks them.
inline std::vector<DecodedSection> DecodeJournal(MFDInterface& journal) {
  std::vector<DecodedSection> sections;
  CMFDSector& reader = journal.Cartridge().Reader();
  if (reader.SetReadSection(kFirstSectionSector) != 4) return sections;
  for (unsigned guard = 0; guard < 10000; ++guard) {
    DecodedSection s;
    if (!DecodeSection(journal, s)) break;
    const std::uint16_t ended = s.ended;
    sections.push_back(std::move(s));
    if (ended == kLoggerSectionEnded) continue;
    if (ended == kLoggerEndOfData) break;
    if (reader.JumpNextSection() != 4) break;
  }
  return sections;
}

// The command's bytes as the decoder compares them: length, times, buffer.
inline std::string Describe(const FiscalCommand& c) {
  std::string s = "code=" + std::to_string(c.buffer[1]) + " len=" + std::to_string(c.length) +
                  " start=" + std::to_string(static_cast<std::uint32_t>(c.startTime)) +
                  " end=" + std::to_string(static_cast<std::uint32_t>(c.endTime)) + " data=";
  static const char* hex = "0123456789abcdef";
  for (unsigned i = 0; i < c.length && i < kCommandBufferSize; ++i) {
    s += hex[c.buffer[i] >> 4];
    s += hex[c.buffer[i] & 15];
  }
  return s;
}

}  // namespace teskmfd::testing_journal
