#include "journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "text.h"

namespace teskmfd::mfd {

std::string UnreadableReason(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return "is a directory";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return std::string("cannot open: ") + std::strerror(errno);
  std::fclose(f);
  return {};
}

std::string OutputIsJournal(const std::string& output, const std::string& journal) {
  std::error_code ec;
  if (output != "-" && !output.empty() && std::filesystem::equivalent(output, journal, ec))
    return "the output " + output + " is the journal itself";
  return {};
}

std::string LogIsOutput(const std::string& output, const std::string& log) {
  const auto names = [](const std::string& path) { return !path.empty() && path != "-"; };
  if (!names(output) || !names(log)) return {};
  std::error_code ec;
  bool same = std::filesystem::equivalent(output, log, ec) && !ec;
  if (!same) {
    // Neither exists yet (or one does not): the paths, resolved, are compared.
    const auto resolved = [](const std::string& path, bool& ok) {
      std::error_code e;
      std::filesystem::path p = std::filesystem::absolute(path, e);
      if (!e) p = std::filesystem::weakly_canonical(p, e);
      ok = !e;
      return p;
    };
    bool okOut = false, okLog = false;
    const auto a = resolved(output, okOut);
    const auto b = resolved(log, okLog);
    same = okOut && okLog && a == b;
  }
  return same ? "the log " + log + " is the output " + output + " itself" : std::string();
}

std::string NotAJournalReason(const JournalSource& source, unsigned status) {
  const CartridgeInfo cartridge = ReadCartridge(source);
  if (!cartridge.hasImage)
    return "not a journal: " + std::to_string(cartridge.dumpBytes) +
           " bytes, shorter than the fiscal memory image (524288 bytes) a journal dump begins "
           "with";
  switch (status) {
    case 0:
      return "not a journal: no journal cartridge cells after the fiscal memory image";
    case 1:
      return "not a journal: no readable cartridge serial number (sectors 0-2)";
    default:
      return "not a journal: no readable cartridge information (sectors 3-5)";
  }
}

bool LostCoos(const ReplayDamage& d, std::uint32_t& first, std::uint32_t& last, bool& toEnd) {
  if (d.kind == DamageKind::kMistypedSector) return false;
  first = d.documentCut ? d.coo : d.coo + 1;
  toEnd = !d.resumed;
  last = d.nextCoo;
  return toEnd || first <= last;
}

std::string DamageText(const ReplayDamage& d) {
  const std::string sector = std::to_string(d.sector);
  std::string text;
  switch (d.kind) {
    case DamageKind::kStateCrc: text = "saved state with a bad CRC in sector " + sector; break;
    case DamageKind::kSectorCrc: text = "defective sector " + sector; break;
    case DamageKind::kStateDecode: text = "saved state that does not decode in sector " + sector; break;
    case DamageKind::kBadToken: text = "invalid record in sector " + sector; break;
    case DamageKind::kBadData: text = "data that do not decode in sector " + sector; break;
    case DamageKind::kUnknown: text = "decoder error in sector " + sector; break;
    case DamageKind::kRefused: text = "command refused in sector " + sector; break;
    case DamageKind::kPrintFailed: text = "print failed in sector " + sector; break;
    case DamageKind::kHiddenSection:
      text = "section hidden by its damaged first sector " + sector;
      break;
    case DamageKind::kMistypedSector:
      return "sector " + sector + " of a wrong type (its data were replayed)";
  }
  std::uint32_t first = 0, last = 0;
  bool toEnd = false;
  if (!LostCoos(d, first, last, toEnd)) return text + " (no document lost)";
  if (toEnd) return text + " (the documents from COO " + Coo(first) + " on not replayed)";
  return text + " (COO " + CooRangeText(first, last) + " not replayed)";
}

std::string DamageSummary(const std::vector<ReplayDamage>& damage) {
  if (damage.empty()) return "no damage";
  std::string text = "damage: ";
  for (std::size_t i = 0; i < damage.size(); ++i) {
    if (i > 0) text += "; ";
    text += DamageText(damage[i]);
  }
  return text;
}

std::string JournalStem(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

}  // namespace teskmfd::mfd
