// Journals written and read back in memory for the codec and section tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "commands/command_logger.h"
#include "fiscal/fiscal_data.h"
#include "journal/logger_decompress.h"
#include "journal/mfd_interface.h"
#include "storage/cartridge.h"
#include "storage/flash_device.h"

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

// Logs a shop's documents through the logging dispatch: fiscal coupons
// (items from a small catalogue, totalization, payments, closing message),
// management reports and X readings, with a Z reduction, which starts a new
// section, after every `perSection` documents.  The first section must have
// been started.  Returns the codes logged, per section; stops early when a
// command cannot be logged.
class ShopDay {
 public:
  ShopDay(MFDInterface& journal, FiscalData& state, std::uint32_t seed = 1)
      : state_(state), logger_(journal), seed_(seed ? seed : 1) {
    codes_.emplace_back();
  }

  std::uint32_t Now() const { return now_; }
  const std::vector<std::vector<std::uint8_t>>& Codes() const { return codes_; }
  // A section was started outside the dispatch.
  void SectionStarted() { codes_.emplace_back(); }

  bool Documents(unsigned count, unsigned perSection) {
    for (unsigned d = 0; d < count; ++d) {
      const unsigned kind = Next() % 10;
      const bool ok = kind < 7 ? Coupon() : kind < 9 ? Report() : Reading();
      if (!ok) return false;
      if (++documents_ % perSection != 0) continue;
      const std::uint32_t start = Tick(3);
      const std::uint32_t end = Tick(20);
      if (!Log(MakeCommand(5, {}, start, end))) return false;
    }
    return true;
  }

 private:
  std::uint32_t Next() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
  }
  std::uint32_t Tick(unsigned max) { return now_ += 1 + Next() % max; }

 public:
  bool Log(FiscalCommand c) {
    codes_.back().push_back(c.buffer[1] == 2 ? 191 : c.buffer[1]);
    const std::uint8_t code = c.buffer[1];
    if (!logger_.LoggerFn(c, state_)) return false;
    if (code == 5 || code == 4) codes_.emplace_back();
    return true;
  }

  bool Coupon() {
    static const char* const kCodes[] = {"7891234567895", "78912345", "12345", "ABC-1", "", "0001234",
                                         "PROD/XYZ-000123"};
    static const char* const kNames[] = {"ARROZ TIPO 1 5KG", "FEIJAO CARIOCA 1KG", "CAFE TORRADO 500G",
                                         "ACUCAR REFINADO 1KG", "OLEO DE SOJA 900ML", "LEITE INTEGRAL 1L",
                                         "BISCOITO RECHEADO 140G"};
    IncrementCounter();
    if (!Log(MakeCommand(0, {}, Tick(30)))) return false;
    const unsigned items = 1 + Next() % 12;
    for (unsigned i = 0; i < items; ++i) {
      const unsigned k = Next() % 7;
      const long long quantity = Next() % 4 == 0 ? 10000 * (1 + Next() % 5) + 500 * (Next() % 2) : 10000;
      if (!Log(ItemCommand(kCodes[k], kNames[k], static_cast<std::uint8_t>(k % 3), 10000 + 2500 * k,
                           quantity, Next() % 3 == 0 ? "KG" : "", Next() % 9 == 0 ? 500 : 0,
                           Next() % 7 == 0 ? 300 : 0)))
        return false;
    }
    FiscalCommand total = MakeCommand(177);
    total.length = 50;
    if (Next() % 4 == 0) PutMoney(total, 14, 1000 * (Next() % 50));
    if (!Log(total)) return false;
    const unsigned payments = 1 + Next() % 2;
    for (unsigned p = 0; p < payments; ++p) {
      FiscalCommand pay = MakeCommand(178, {}, Tick(5));
      pay.length = 96;
      pay.buffer[2] = static_cast<std::uint8_t>(Next() % 4);
      PutMoney(pay, 3, 100 * (Next() % 100000));
      if (Next() % 3 == 0) std::memcpy(pay.buffer + 16, "CARTAO 1234 AUT 556677", 22);
      if (!Log(pay)) return false;
    }
    return Log(TextCommand(34, Next() % 5 == 0 ? "" : "OBRIGADO, VOLTE SEMPRE!", 0, Tick(10)));
  }

  bool Report() {
    IncrementCounter();
    const unsigned lines = 1 + Next() % 20;
    for (unsigned l = 0; l < lines; ++l) {
      std::string line("LINHA ");
      line += std::to_string(l);
      line += " DO RELATORIO: VENDAS DO SETOR ";
      line += std::to_string(Next() % 40);
      if (!Log(TextCommand(20, line, Tick(2)))) return false;
    }
    return Log(MakeCommand(21, {}, 0, Tick(5)));
  }

  bool Reading() {
    IncrementCounter();
    const std::uint32_t start = Tick(30);
    const std::uint32_t end = Tick(60);
    return Log(MakeCommand(6, {}, start, end));
  }

  void IncrementCounter() { FiscalState::IncrementCounter6(state_.coo); }

 private:
  FiscalData& state_;
  Logger logger_;
  std::uint32_t seed_;
  std::uint32_t now_ = 1104573600;
  unsigned documents_ = 0;
  std::vector<std::vector<std::uint8_t>> codes_;
};

struct DecodedSection {
  std::uint32_t sector = 0;
  unsigned long coo = 0;
  std::uint32_t time = 0;
  unsigned user = 0;
  SectionReadStatus restored = SectionReadStatus::Unreadable;
  bool stateCrcGood = false;  // as restored, before the commands advanced it
  std::unique_ptr<FiscalData> state;
  std::vector<FiscalCommand> commands;
  // The decoder's status that ended the section (when the state was restored).
  LoggerStatus ended = LoggerStatus::Done;
};

// Decodes the section whose header the reader stands on; false when the
// header cannot be read.
inline bool DecodeSection(MFDInterface& journal, DecodedSection& out) {
  CMFDSector& reader = journal.Cartridge().Reader();
  out.sector = reader.GetSectorNumber();
  AbsoluteTimeRtc time;
  unsigned char user = 0;
  if (journal.GetSectionHeader(out.coo, time, user) != SectionReadStatus::Done) return false;
  out.time = time;
  out.user = user;
  out.state = std::make_unique<FiscalData>();
  auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &out.state->lastRecordedTime);
  out.restored = journal.Retrieve(out.state->Record(), decoder.get());
  if (out.restored != SectionReadStatus::Done) return true;
  out.stateCrcGood = out.state->CheckCRC();
  auto command = std::make_unique<FiscalCommand>();
  for (unsigned guard = 0; guard < 100000; ++guard) {
    const LoggerStatus st = decoder->Retrieve(*command);
    if (st == LoggerStatus::Done || st == LoggerStatus::SectionEnded) out.commands.push_back(*command);
    if (st != LoggerStatus::Done) {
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
  if (reader.SetReadSection(kFirstSectionSector) != SectionMoveStatus::SectionFound) return sections;
  for (unsigned guard = 0; guard < 10000; ++guard) {
    DecodedSection s;
    if (!DecodeSection(journal, s)) break;
    const bool restored = s.restored == SectionReadStatus::Done;
    const bool standsOnNext = restored && s.ended == LoggerStatus::SectionEnded;
    const bool dataEnd = restored ? s.ended == LoggerStatus::EndOfData
                                  : s.restored == SectionReadStatus::EndOfData;
    sections.push_back(std::move(s));
    if (standsOnNext) continue;
    if (dataEnd) break;
    if (reader.JumpNextSection() != SectionMoveStatus::SectionFound) break;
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
