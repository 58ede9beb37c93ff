// mfd check: whether a journal is intact, and what damage costs it.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "batch.h"
#include "journal.h"
#include "options.h"
#include "output_file.h"

namespace teskmfd::mfd {

namespace {

using Json = nlohmann::ordered_json;

enum class Verdict : std::uint8_t { kIntact, kDamaged, kNotAJournal, kUnreadable };

const char* VerdictName(Verdict v) {
  switch (v) {
    case Verdict::kIntact: return "intact";
    case Verdict::kDamaged: return "damaged";
    case Verdict::kNotAJournal: return "not a journal";
    case Verdict::kUnreadable: return "unreadable";
  }
  return "unreadable";
}

struct Section {
  SectionSummary header;
  bool holdsDocuments = false;  // first..last is a range of COO numbers
  std::uint32_t first = 0, last = 0;
};

struct Gap {
  std::uint32_t first = 0, last = 0;
  bool toEnd = false;  // the rest of the journal from `first` on
  std::uint32_t sector = 0;  // where the damage was met
};

struct Report {
  std::string journal;
  Verdict verdict = Verdict::kUnreadable;
  std::string reason;  // not a journal, unreadable
  CartridgeInfo cartridge;
  FiscalMemoryInfo fiscalMemory;
  unsigned serialCopies = 0, infoCopies = 0;  // copies of the right type in sectors 0-5
  std::uint32_t sectorsUsed = 0;
  std::vector<std::uint32_t> badCrc;
  std::vector<Section> sections;
  ReplayResult replay;
  std::vector<Gap> gaps;
};

Report CheckJournal(const std::string& journal) {
  Report r;
  r.journal = journal;
  r.reason = UnreadableReason(journal);
  if (!r.reason.empty()) return r;
  const JournalSource source = JournalSource::File(journal);
  r.cartridge = ReadCartridge(source);
  if (!r.cartridge.opened) {
    r.reason = "cannot open";
    return r;
  }
  if (r.cartridge.status < 3) {
    r.verdict = Verdict::kNotAJournal;
    r.reason = NotAJournalReason(source, r.cartridge.status);
    return r;
  }

  WalkSectors(source, [&](const SectorInfo& s) {
    if (s.number >= r.cartridge.sectors) return;
    if (s.number < 3 && s.type == 0) ++r.serialCopies;
    if (s.number >= 3 && s.number < 6 && s.type == 1) ++r.infoCopies;
    if (s.type != 5) ++r.sectorsUsed;
    if (s.type == 6) r.badCrc.push_back(s.number);
  });
  std::vector<SectionSummary> headers;
  ListSections(source, [&](const SectionSummary& h) { headers.push_back(h); });
  CountingLineSink nowhere;
  r.replay = Replay(source, Selection::WholeJournal(), nowhere, nullptr);
  r.fiscalMemory = ReadFiscalMemory(source);

  for (const ReplayDamage& d : r.replay.damage) {
    Gap g;
    if (LostCoos(d, g.first, g.last, g.toEnd)) {
      g.sector = d.sector;
      r.gaps.push_back(g);
    }
  }
  // A section's documents: after its header's COO up to the next header's
  // (or where a section hidden before the next one begins), the last up to
  // where the replay ended.
  for (std::size_t i = 0; i < headers.size(); ++i) {
    Section s;
    s.header = headers[i];
    s.first = headers[i].coo + 1;
    s.last = i + 1 < headers.size() ? headers[i + 1].coo : r.replay.lastCoo;
    for (const ReplayDamage& d : r.replay.damage) {
      if (d.kind == DamageKind::kHiddenSection && d.coo >= headers[i].coo &&
          (i + 1 < headers.size() ? d.resumed && d.nextCoo == headers[i + 1].coo : !d.resumed))
        s.last = std::min(s.last, d.coo);
    }
    s.holdsDocuments = s.first <= s.last;
    r.sections.push_back(s);
  }

  const bool intact = r.serialCopies == 3 && r.infoCopies == 3 && r.badCrc.empty() &&
                      r.replay.damage.empty() && r.fiscalMemory.damagedCells == 0;
  r.verdict = intact ? Verdict::kIntact : Verdict::kDamaged;
  return r;
}

const char* CartridgeStatusText(unsigned status) {
  switch (status) {
    case 3: return "usable";
    case 4: return "usable, low free space";
    case 5: return "usable, very low free space";
    case 6: return "usable, nearly full";
  }
  return "unusable";
}

const char* FiscalMemoryStatusText(unsigned status) {
  switch (status) {
    case 0: return "uninitialised";
    case 1: return "no journal serial number recorded";
    case 2: return "in operation";
    case 3: return "main area full";
    case 7: return "no user programmed";
  }
  return "unknown";
}

std::string DateTimeText(const DateTime& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", d.day, d.month, d.year, d.hours,
                d.minutes, d.seconds);
  return text;
}

std::string Identity(const PrinterIdentity& p) {
  std::string text = p.serialNumber.empty() ? "(no serial number)" : p.serialNumber;
  for (const std::string* s : {&p.brand, &p.model, &p.type})
    if (!s->empty()) text += " " + *s;
  return text;
}

std::string GapText(const Gap& g) {
  if (g.toEnd) return "COO " + Coo(g.first) + " on, to the end of the journal";
  return "COO " + CooRangeText(g.first, g.last);
}

std::string Text(const Report& r) {
  if (!r.reason.empty()) return r.journal + ": " + r.reason + "\n";
  std::string out = r.journal + ": " + VerdictName(r.verdict);
  out += "\n";
  auto line = [&](const char* label, const std::string& text) {
    char head[32];
    std::snprintf(head, sizeof head, "  %-15s", label);
    out += head + text + "\n";
  };
  const CartridgeInfo& c = r.cartridge;
  line("cartridge", "serial number " + (c.serialNumber.empty() ? "(blank)" : c.serialNumber) +
                        ", " + CartridgeStatusText(c.status) + "; copies readable: serial number " +
                        std::to_string(r.serialCopies) + " of 3, information " +
                        std::to_string(r.infoCopies) + " of 3");
  line("printer", c.hasPrinter ? Identity(c.printer) : "(none recorded)");
  const FiscalMemoryInfo& fm = r.fiscalMemory;
  unsigned used = 0;
  for (const FiscalMemoryArea& a : fm.areas) used += a.used;
  std::string fmText = std::string(FiscalMemoryStatusText(fm.status)) + ", printer " +
                       (fm.hasPrinter ? Identity(fm.printer) : "(none)") + "; " +
                       std::to_string(used) + " cells used, " + std::to_string(fm.damagedCells) +
                       " damaged";
  for (const FiscalMemoryArea& a : fm.areas)
    if (a.damaged > 0) fmText += "\n" + std::string(17, ' ') + a.name + ": " + std::to_string(a.damaged) + " damaged of " + std::to_string(a.cells);
  line("fiscal memory", fmText);
  std::string sectors = std::to_string(c.sectors) + " in the dump, " +
                        std::to_string(r.sectorsUsed) + " used, " +
                        std::to_string(r.badCrc.size()) + " with a bad CRC";
  for (std::size_t i = 0; i < r.badCrc.size(); ++i) {
    if (i == 20) {
      sectors += " ... (" + std::to_string(r.badCrc.size() - 20) + " more)";
      break;
    }
    sectors += (i == 0 ? ": " : ", ") + std::to_string(r.badCrc[i]);
  }
  line("sectors", sectors);
  line("sections", std::to_string(r.sections.size()) + " found, " +
                       std::to_string(r.replay.sectionsReplayed) + " replayed, " +
                       std::to_string(r.replay.documentsPrinted) + " documents");
  for (const Section& s : r.sections) {
    char text[128];
    std::snprintf(text, sizeof text, "    sector %6u  user %3u  %s  COO %s",
                  static_cast<unsigned>(s.header.sector), s.header.user,
                  DateTimeText(s.header.time).c_str(),
                  s.holdsDocuments ? (Coo(s.first) + "-" + Coo(s.last)).c_str() : "(none)");
    out += std::string(text) + "\n";
  }
  if (r.replay.damage.empty()) {
    line("damage", "none");
  } else {
    line("damage", std::to_string(r.replay.damage.size()) + " met by the replay");
    for (const ReplayDamage& d : r.replay.damage) out += "    " + DamageText(d) + "\n";
  }
  if (r.gaps.empty()) {
    line("gaps", "none");
  } else {
    for (std::size_t i = 0; i < r.gaps.size(); ++i)
      line(i == 0 ? "gaps" : "", GapText(r.gaps[i]) + " (sector " +
                                     std::to_string(r.gaps[i].sector) + ")");
  }
  return out;
}

Json IdentityJson(const PrinterIdentity& p) {
  return Json{{"serial_number", Utf8(p.serialNumber)},
              {"brand", Utf8(p.brand)},
              {"model", Utf8(p.model)},
              {"type", Utf8(p.type)}};
}

const char* DamageKindName(DamageKind k) {
  switch (k) {
    case DamageKind::kStateCrc: return "state_crc";
    case DamageKind::kSectorCrc: return "sector_crc";
    case DamageKind::kStateDecode: return "state_decode";
    case DamageKind::kBadToken: return "bad_record";
    case DamageKind::kBadData: return "bad_data";
    case DamageKind::kUnknown: return "decoder_error";
    case DamageKind::kRefused: return "refused";
    case DamageKind::kPrintFailed: return "print_failed";
    case DamageKind::kHiddenSection: return "hidden_section";
    case DamageKind::kMistypedSector: return "mistyped_sector";
  }
  return "decoder_error";
}

Json ToJson(const Report& r) {
  Json j{{"journal", r.journal}, {"verdict", VerdictName(r.verdict)}};
  if (!r.reason.empty()) {
    j["reason"] = r.reason;
    return j;
  }
  const CartridgeInfo& c = r.cartridge;
  j["cartridge"] = Json{{"serial_number", Utf8(c.serialNumber)},
                        {"status", c.status},
                        {"serial_number_copies", r.serialCopies},
                        {"information_copies", r.infoCopies},
                        {"printer", c.hasPrinter ? IdentityJson(c.printer) : Json()}};
  Json areas = Json::array();
  for (const FiscalMemoryArea& a : r.fiscalMemory.areas)
    areas.push_back(Json{{"name", a.name},
                         {"cells", a.cells},
                         {"used", a.used},
                         {"damaged", a.damaged},
                         {"empty", a.empty}});
  j["fiscal_memory"] = Json{{"status", r.fiscalMemory.status},
                            {"printer", r.fiscalMemory.hasPrinter ? IdentityJson(r.fiscalMemory.printer) : Json()},
                            {"damaged_cells", r.fiscalMemory.damagedCells},
                            {"areas", areas}};
  j["sectors"] = Json{{"in_dump", c.sectors}, {"used", r.sectorsUsed}, {"bad_crc", r.badCrc}};
  Json sections = Json::array();
  for (const Section& s : r.sections) {
    Json o{{"sector", s.header.sector},
           {"user", s.header.user},
           {"time", DateTimeText(s.header.time)},
           {"header_coo", s.header.coo}};
    o["first_coo"] = s.holdsDocuments ? Json(s.first) : Json();
    o["last_coo"] = s.holdsDocuments ? Json(s.last) : Json();
    sections.push_back(o);
  }
  j["sections"] = sections;
  j["sections_replayed"] = r.replay.sectionsReplayed;
  j["documents"] = r.replay.documentsPrinted;
  Json damage = Json::array();
  for (const ReplayDamage& d : r.replay.damage) {
    Json o{{"kind", DamageKindName(d.kind)}, {"sector", d.sector}, {"coo", d.coo},
           {"document_cut", d.documentCut}};
    o["next_coo"] = d.resumed ? Json(d.nextCoo) : Json();
    damage.push_back(o);
  }
  j["damage"] = damage;
  Json gaps = Json::array();
  for (const Gap& g : r.gaps)
    gaps.push_back(Json{{"first_coo", g.first},
                        {"last_coo", g.toEnd ? Json() : Json(g.last)},
                        {"sector", g.sector}});
  j["gaps"] = gaps;
  return j;
}

std::string Render(const Report& r, bool json) { return json ? ToJson(r).dump(2) + "\n" : Text(r); }

int ExitOf(const Report& r) {
  switch (r.verdict) {
    case Verdict::kIntact: return kExitOk;
    case Verdict::kDamaged: return kExitDamage;
    default: return kExitFailure;
  }
}

}  // namespace

int RunCheck(const CheckOptions& options) {
  const bool json = options.format == "json";
  std::vector<std::string> outputs;
  std::string error;
  if (!options.outputDir.empty() &&
      !OutputPaths(options.journals, options.outputDir, json ? ".check.json" : ".check.txt",
                   outputs, error)) {
    std::fprintf(stderr, "mfd check: %s\n", error.c_str());
    return kExitFailure;
  }
  std::vector<Report> reports(options.journals.size());
  ForEach(reports.size(), ThreadsFor(options.jobs, reports.size()),
          [&](std::size_t i) { reports[i] = CheckJournal(options.journals[i]); });

  int exitCode = kExitOk;
  // Several JSON reports on standard output: one array.
  const bool array = json && outputs.empty() && reports.size() > 1;
  Json all = Json::array();
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const Report& r = reports[i];
    const int e = ExitOf(r);
    if (e == kExitFailure || (e == kExitDamage && exitCode == kExitOk)) exitCode = e;
    // Said in the report; on standard error too when the report goes to a file.
    if (e == kExitFailure && !outputs.empty())
      std::fprintf(stderr, "mfd check: %s: %s\n", r.journal.c_str(), r.reason.c_str());
    if (array) {
      all.push_back(ToJson(r));
      continue;
    }
    const std::string text = Render(r, json);
    if (outputs.empty()) {
      std::fputs(text.c_str(), stdout);
    } else {
      tools::OutputFile out;
      if (out.Open(outputs[i])) out.Write(text);
      if (!out.Commit()) {
        std::fprintf(stderr, "mfd check: %s\n", out.Message().c_str());
        exitCode = kExitFailure;
      }
    }
  }
  if (array) std::fputs((all.dump(2) + "\n").c_str(), stdout);
  if (reports.size() > 1 && !options.quiet && !array) {
    std::vector<std::vector<std::string>> rows = {
        {"JOURNAL", "VERDICT", "SECTIONS", "BAD-CRC", "GAPS", "FM-DAMAGED"}};
    for (const Report& r : reports) {
      if (r.verdict == Verdict::kNotAJournal || r.verdict == Verdict::kUnreadable) {
        rows.push_back({r.journal, VerdictName(r.verdict), "", "", "", ""});
        continue;
      }
      rows.push_back({r.journal, VerdictName(r.verdict), std::to_string(r.sections.size()),
                      std::to_string(r.badCrc.size()), std::to_string(r.gaps.size()),
                      std::to_string(r.fiscalMemory.damagedCells)});
    }
    if (outputs.empty()) std::fputs("\n", stdout);
    std::fputs(Table(rows).c_str(), stdout);
  }
  if (std::fflush(stdout) != 0) return kExitFailure;
  return exitCode;
}

}  // namespace teskmfd::mfd
