// The whole-journal walk of the replay, as a library function for the fuzz
// targets and the damaged-journal tests: `mfdinspect commands`' listing,
// going on where the replay goes on.
//
// From the first section start at or after sector 6, every section: header,
// saved state (restored with the section's decoder), then commands until a
// status other than Done.  After SectionEnded, and after a state record that
// ends where the next section starts (an empty section, SectionStart), the
// reader stands on the next section; after EndOfData the walk ends; after
// any other status, and after a section start whose header does not read,
// the next section start is searched for.  The walk also checks what a
// damaged journal must never give: a status outside its list, a delivered
// command longer
// than its buffer, or a walk that does not end (more sections than the
// device has sectors, or more commands than its bits could hold).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/crc.h"
#include "fiscal/fiscal_data.h"
#include "journal/logger_decompress.h"
#include "journal/mfd_interface.h"
#include "storage/cartridge.h"
#include "storage/flash_device.h"

namespace teskmfd::fuzzing {

// A status of the section decoder's Retrieve, or of the state restore: one
// of its list.
inline bool KnownDecoderStatus(LoggerStatus s) { return *ToString(s) != '\0'; }
inline bool KnownStateStatus(SectionReadStatus s) { return *ToString(s) != '\0'; }
// Statuses of the section header read: its own and the reader's move past it.
inline bool KnownHeaderStatus(SectionReadStatus s) {
  using enum SectionReadStatus;
  return s == Done || s == EndOfData || s == Unreadable || s == SectionStart;
}

struct SectionListing {
  std::uint32_t sector = 0;
  // The header read; the fields below only when Done.
  SectionReadStatus headerStatus = SectionReadStatus::Done;
  std::uint32_t coo = 0;
  std::uint32_t time = 0;
  std::uint8_t user = 0;
  SectionReadStatus stateStatus = SectionReadStatus::Done;
  std::uint32_t stateCrc = 0;
  // One entry per delivered command: code, length, times and data bytes.
  std::vector<std::string> commands;
  // The decoder's status that ended the section, when the state was restored.
  LoggerStatus endStatus = LoggerStatus::Done;

  bool operator==(const SectionListing&) const = default;
};

struct JournalListing {
  std::vector<SectionListing> sections;
  std::string problem;  // empty when the walk met nothing a journal must never give
  // Why the walk ended: no section start at all, a section's end of the data
  // (EndOfData), or the search for the next section finding none after sector
  // `lastSearchFrom`.
  enum class Stop { kNotStarted, kEndOfData, kSearch } stop = Stop::kNotStarted;
  std::uint32_t lastSearchFrom = UINT32_MAX;
};

inline std::string CommandLine(const FiscalCommand& c) {
  std::string s;
  auto put32 = [&s](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  put32(c.buffer[1]);
  put32(c.length);
  put32(static_cast<std::uint32_t>(c.startTime));
  put32(static_cast<std::uint32_t>(c.endTime));
  const unsigned n = c.length <= kCommandBufferSize ? c.length : kCommandBufferSize;
  s.append(reinterpret_cast<const char*>(c.buffer), n);
  return s;
}

// Walks the journal of `journal`'s cartridge from the first section start at
// or after sector `first` (6: the whole journal).  `keepCommands` records the
// delivered commands in the listing.
inline JournalListing WalkJournal(MFDInterface& journal, bool keepCommands = true,
                                  std::uint32_t first = kFirstSectionSector) {
  JournalListing out;
  CMFDSector& reader = journal.Cartridge().Reader();
  CFlashDrv* device = journal.Cartridge().GetDevice();
  if (device == nullptr) return out;
  const std::uint64_t sectors = device->GetSize() / kCellsPerSector;
  // Every delivered command takes at least 7 bits of a package or a whole
  // cell of a single item, so no walk may deliver more than this.
  const std::uint64_t commandLimit = (sectors + 1) * kSectorDataBits;
  std::uint64_t commands = 0;

  if (!reader.SetReadSector(first) || reader.GetSectorType() != kSectorSectionStart) {
    if (!reader.JumpSector(first) || reader.JumpNextSection() != SectionMoveStatus::SectionFound) return out;
  }
  // The search for the next section start after the loaded sector; false
  // when the walk ends there.
  auto nextSection = [&]() {
    const std::uint32_t searchFrom = reader.GetSectorNumber();
    const SectionMoveStatus next = reader.JumpNextSection();
    if (*ToString(next) == '\0')
      out.problem = "next-section search status " + std::to_string(Wire(next));
    if (next == SectionMoveStatus::SectionFound) return true;
    out.stop = JournalListing::Stop::kSearch;
    out.lastSearchFrom = searchFrom;
    return false;
  };
  auto state = std::make_unique<FiscalData>();
  auto command = std::make_unique<FiscalCommand>();
  for (;;) {
    if (out.sections.size() > sectors) {
      out.problem = "the walk lists more sections than the device has sectors";
      return out;
    }
    SectionListing section;
    section.sector = reader.GetSectorNumber();
    unsigned long coo = 0;
    AbsoluteTimeRtc time;
    unsigned char user = 0;
    section.headerStatus = journal.GetSectionHeader(coo, time, user);
    if (!KnownHeaderStatus(section.headerStatus)) {
      out.problem = "section header status " + std::to_string(Wire(section.headerStatus));
      return out;
    }
    if (section.headerStatus != SectionReadStatus::Done) {
      out.sections.push_back(std::move(section));
      if (!nextSection()) break;
      continue;
    }
    section.coo = static_cast<std::uint32_t>(coo);
    section.time = static_cast<std::uint32_t>(time);
    section.user = user;

    std::memset(static_cast<void*>(state.get()), 0, sizeof(FiscalState));
    auto decoder = std::make_unique<CLoggerDecompress>(&journal.Cartridge(), &state->lastRecordedTime);
    section.stateStatus = journal.Retrieve(state->Record(), decoder.get());
    if (!KnownStateStatus(section.stateStatus)) {
      out.problem = "state restore status " + std::to_string(Wire(section.stateStatus));
      return out;
    }
    const bool restored = section.stateStatus == SectionReadStatus::Done;
    if (restored) {
      section.stateCrc = CCRC::CalcCRC32(state->Bytes(), FiscalState::kSize);
      for (;;) {
        const LoggerStatus st = decoder->Retrieve(*command);
        if (!KnownDecoderStatus(st)) {
          out.problem = "decoder status " + std::to_string(Wire(st));
          return out;
        }
        if (st == LoggerStatus::Done || st == LoggerStatus::SectionEnded) {
          if (command->length > kCommandBufferSize) {
            out.problem = "a command of length " + std::to_string(command->length);
            return out;
          }
          if (++commands > commandLimit) {
            out.problem = "the walk delivers more commands than the journal can hold";
            return out;
          }
          if (keepCommands) section.commands.push_back(CommandLine(*command));
        }
        if (st != LoggerStatus::Done) {
          section.endStatus = st;
          break;
        }
      }
    }
    decoder.reset();
    const bool standsOnNext = restored ? section.endStatus == LoggerStatus::SectionEnded
                                       : section.stateStatus == SectionReadStatus::SectionStart;
    const bool dataEnd = restored ? section.endStatus == LoggerStatus::EndOfData
                                  : section.stateStatus == SectionReadStatus::EndOfData;
    out.sections.push_back(std::move(section));
    if (standsOnNext) continue;
    if (dataEnd) {
      out.stop = JournalListing::Stop::kEndOfData;
      break;
    }
    if (!nextSection()) break;
  }
  return out;
}

// A journal device holding `cells` (the bytes after the fiscal memory image
// of a dump), sized as a dump file of those bytes would be: its whole
// sectors plus three erased ones; a trailing partial cell is dropped.
inline std::unique_ptr<CFlashMemory> JournalDevice(const std::uint8_t* cells, std::size_t n) {
  const std::size_t cellCount = n / kCellSize;
  const std::size_t size = cellCount / kCellsPerSector * kCellsPerSector + 3 * kCellsPerSector;
  auto mem = std::make_unique<CFlashMemory>(static_cast<std::uint32_t>(size));
  if (cellCount > 0) std::memcpy(mem->CellBytes(), cells, cellCount * kCellSize);
  return mem;
}

// Journal cells from sector 6 on, the last written sector closed as the
// writer closes it when the next section starts (zero cells up to its CRC);
// empty when that cannot be done.
inline std::vector<std::uint8_t> ClosedSections(const std::vector<std::uint8_t>& cells) {
  auto mem = JournalDevice(cells.data(), cells.size());
  CMFDSector writer;
  writer.Init(mem.get(), true);
  if (!writer.StartWriteSection(true)) return {};
  const std::uint8_t* bytes = mem->CellBytes();
  return std::vector<std::uint8_t>(bytes + kFirstSectionSector * kSectorBytes,
                                   bytes + writer.GetSectorNumber() * kSectorBytes);
}

// One journal holding the sections of several: the cartridge areas of the
// first, then each one's sections with its last sector closed, except the
// last journal's, which stays open.  Empty when one cannot be closed.
inline std::vector<std::uint8_t> JoinedJournals(const std::vector<std::vector<std::uint8_t>>& journals) {
  constexpr std::size_t kAreas = kFirstSectionSector * kSectorBytes;
  if (journals.empty()) return {};
  for (const auto& j : journals)
    if (j.size() <= kAreas) return {};
  std::vector<std::uint8_t> out(journals[0].begin(), journals[0].begin() + kAreas);
  for (std::size_t i = 0; i + 1 < journals.size(); ++i) {
    const std::vector<std::uint8_t> closed = ClosedSections(journals[i]);
    if (closed.empty()) return {};
    out.insert(out.end(), closed.begin(), closed.end());
  }
  out.insert(out.end(), journals.back().begin() + kAreas, journals.back().end());
  return out;
}

}  // namespace teskmfd::fuzzing
