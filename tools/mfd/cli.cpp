// The command line of mfd: every subcommand, option and exit code is defined
// here and nowhere else, so that the help, the manual page and the shell
// completion can all be written from this one place.
//
// Adding a subcommand: its options in options.h, its definition as one more
// entry of Subcommands() below, its Run function in a file of its own.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

#include "options.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::mfd {

namespace {

constexpr char kDescription[] =
    "mfd: the documents a Brazilian fiscal printer (ECF) printed, reproduced from a dump of its "
    "electronic journal cartridge (MFD), and what the dump holds.";

constexpr char kMainFooter[] =
    "A journal dump is the 512 KiB fiscal memory image followed by the journal cartridge's "
    "cells.  'mfd SUBCOMMAND --help' tells more of each subcommand.\n\n"
    "Every file mfd writes (-o, --log, the files of --output-dir, write's dump and --print) is "
    "written whole or not at all: into a temporary file beside it, which takes its name once "
    "complete; a run that fails or is interrupted leaves the earlier file as it was.\n\n"
    "Exit codes: 0 done; 1 a usage error, or a journal or output that cannot be used; 3 done, "
    "but damage was met (see each subcommand).";

constexpr char kBatchText[] =
    "Several journals: each is done on a thread of its own (--jobs), with a printer of its own; "
    "its output goes into --output-dir as NAME.txt, NAME being the journal's file name without "
    "its extension; a summary table follows on standard output.";

// Paragraphs (separated by an empty line) wrapped at 78 columns.
std::string Wrap(const std::string& text) {
  constexpr std::size_t kWidth = 78;
  std::string out;
  std::size_t column = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      out += '\n';
      column = 0;
      ++i;
      continue;
    }
    if (text[i] == ' ' && column == 0) {
      ++i;
      continue;
    }
    std::size_t end = text.find_first_of(" \n", i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    // Two blanks after a sentence stay two.
    std::size_t blanks = 0;
    while (end + blanks < text.size() && text[end + blanks] == ' ') ++blanks;
    if (column > 0 && column + word.size() > kWidth) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += '\n';
      column = 0;
    }
    out += word;
    column += word.size();
    if (blanks > 0 && end + blanks < text.size() && text[end + blanks] != '\n') {
      out.append(blanks, ' ');
      column += blanks;
    }
    i = end + blanks;
  }
  return out;
}

struct Options {
  ReplayOptions replay;
  DocumentsOptions documents;
  ExportOptions cotepe;
  CheckOptions check;
  ListOptions sectors, commands;
  WriteOptions write;
  std::string encoding = "cp1252";
};

// The options every batch subcommand shares.
void DefineBatch(CLI::App& sub, BatchOptions& o, const char* journalsHelp) {
  sub.add_option("JOURNAL", o.journals, journalsHelp)->required()->type_name("");
  sub.add_option("--output-dir", o.outputDir, "each journal's output into DIR/NAME.txt")
      ->type_name("DIR");
  sub.add_option("-j,--jobs", o.jobs, "journals done at once (default: one per processor)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  sub.add_flag("-q,--quiet", o.quiet, "no summary (errors are still said)");
}

// The selection replay, documents and export share.
void DefineSelection(CLI::App& sub, SelectionOptions& o) {
  CLI::Option* from =
      sub.add_option("--from", o.from, "the documents from this day on")->type_name("DATE");
  CLI::Option* to = sub.add_option("--to", o.to, "the documents up to this day")->type_name("DATE");
  CLI::Option* coo = sub.add_option("--coo", o.coo, "the documents of these COO numbers")
                         ->type_name("FIRST[-LAST]")
                         ->excludes(from)
                         ->excludes(to);
  sub.add_option("--user", o.user, "the user the COO numbers are of")
      ->type_name("N")
      ->check(CLI::Range(0, 255))
      ->needs(coo);
}

// How the selection is read, for the help of each subcommand that has one.
constexpr char kSelectionText[] =
    "DATE is DD/MM/YYYY or YYYY-MM-DD; --from begins at 00:00:00, --to ends at 23:59:59.  The "
    "COO numbers are those of one user: without --user, the one user whose documents hold them "
    "(when several users do, the error names them).";

struct Subcommand {
  std::function<CLI::App*(CLI::App&, Options&)> define;
  std::function<int(Options&)> run;
};

std::vector<Subcommand> Subcommands() {
  std::vector<Subcommand> list;

  list.push_back(
      {[](CLI::App& app, Options& all) {
         ReplayOptions& o = all.replay;
         CLI::App* sub =
             app.add_subcommand("replay", "Reproduce the documents of journals, as teskmfd does");
         DefineBatch(*sub, o, "the journal dumps to replay");
         DefineSelection(*sub, o);
         sub->add_option("-o,--output", o.output, "the documents into FILE ('-': standard output)")
             ->type_name("FILE|-")
             ->excludes(sub->get_option("--output-dir"));
         sub->add_option("--encoding", all.encoding, "the documents' and the log's encoding")
             ->type_name("cp1252|utf-8")
             ->check(CLI::IsMember({"cp1252", "utf-8"}));
         sub->add_option("--log", o.log, "the replay's log into FILE ('-': standard error)")
             ->type_name("FILE|-")
             ->excludes(sub->get_option("--output-dir"));
         sub->add_flag("--strict", o.strict, "exit with 3 when damage was met");
         sub->footer(Wrap(
             std::string("Reproduces every document of a journal, or those that begin from --from "
                         "to --to (either may be left out), or those whose COO lies from FIRST to "
                         "LAST (FIRST alone: one document), in Windows-1252 byte for byte as "
                         "teskmfd writes them (utf-8: the same text in UTF-8).  ") +
             kSelectionText +
             "\n\n"
             "The documents go to standard output unless -o names a file.  The replay's log "
             "(where damage was met and the replay went on) is written only with --log.  "
             "Standard error gets the errors and, for each journal, one line: the documents "
             "printed, the sections read and the damage met, with its sector numbers and the "
             "COO numbers it cost.\n\n" +
             kBatchText + "  Each replay's log goes beside its documents as NAME.log.\n\n" +
             "Exit codes: 0 replayed (also when damage was met, without --strict); 1 a usage "
             "error, a journal that cannot be opened or is not a journal, or an output that "
             "cannot be written; 3 with --strict, damage was met."));
         return sub;
       },
       [](Options& all) {
         all.replay.encoding = all.encoding == "utf-8" ? Encoding::kUtf8 : Encoding::kCp1252;
         return RunReplay(all.replay);
       }});

  list.push_back(
      {[](CLI::App& app, Options& all) {
         DocumentsOptions& o = all.documents;
         CLI::App* sub = app.add_subcommand(
             "documents", "List the documents journals hold, without printing them");
         DefineBatch(*sub, o, "the journal dumps to list");
         DefineSelection(*sub, o);
         sub->add_option("--format", o.format, "table (the default), csv or json")
             ->type_name("table|csv|json")
             ->check(CLI::IsMember({"table", "csv", "json"}));
         sub->add_flag("--items", o.items, "each document's items too");
         sub->add_option("-o,--output", o.output, "the list into FILE ('-': standard output)")
             ->type_name("FILE|-")
             ->excludes(sub->get_option("--output-dir"));
         sub->add_flag("--strict", o.strict, "exit with 3 when damage was met");
         sub->footer(Wrap(
             std::string("Lists every document of a journal as the replay finds it: user, COO and "
                         "the other counters the document has, type, opening and closing time, "
                         "net total, payments by method, the section it came from; with --items "
                         "each item.  Amounts are decimal strings.  The JSON schema: "
                         "docs/documents-json.md.  Text is UTF-8.\n\n"
                         "With --from and --to, or --coo, only the documents mfd replay prints "
                         "for the same selection: those that begin from --from to --to (either "
                         "may be left out), or those whose COO lies from FIRST to LAST (FIRST "
                         "alone: one document).  ") +
             kSelectionText + "\n\n" + kBatchText + "  NAME.json or NAME.csv for those formats.\n\n" +
             "Exit codes: 0 listed (also when damage was met, without --strict); 1 a usage "
             "error, a journal that cannot be opened or is not a journal, or an output that "
             "cannot be written; 3 with --strict, damage was met."));
         return sub;
       },
       [](Options& all) { return RunDocuments(all.documents); }});

  list.push_back(
      {[](CLI::App& app, Options& all) {
         ExportOptions& o = all.cotepe;
         CLI::App* sub = app.add_subcommand(
             "export", "Write the electronic file of Ato COTEPE/ICMS 17/04 of journals");
         DefineBatch(*sub, o, "the journal dumps to export");
         DefineSelection(*sub, o);
         sub->add_option("-o,--output", o.output, "the file into FILE ('-': standard output)")
             ->type_name("FILE|-")
             ->excludes(sub->get_option("--output-dir"));
         sub->add_flag("--strict", o.strict, "exit with 3 when damage was met");
         sub->footer(Wrap(
             std::string(
                 "Writes the printer's data as the electronic file of Ato COTEPE/ICMS 17/04, the "
                 "text file that shop software (the fiscal menu of a PAF-ECF) and tax auditors "
                 "ask for, in the layout of its version 01.00.00 (E01 declares \"AC1704 "
                 "01.00.00\"; the E22 of version 02.00.00 is not written): ASCII, one record a "
                 "line ending in CR LF, every record of a type as wide as its type, sorted by "
                 "type.  Records: E01 the printer and the period, E02 the current user, E05-E10 "
                 "the fiscal memory's registrations (GT codings, currency symbols, firmware "
                 "versions, journal cartridges, technical interventions, journal prints), E11 the "
                 "counters, E12 each Z reduction with its partial totalizers (E13), non-fiscal "
                 "totalizers (E17) and payment methods (E18), E14 each coupon and passenger "
                 "ticket with its items (E15), E16 the other documents, E19 each non-fiscal "
                 "receipt with its operations (E20), E21 each payment.  A type without data has "
                 "one record of only its first four fields.  E03 and E04 are not written.  The "
                 "values are the replay's (the fiscal logic that prints the documents), never "
                 "read from printed text; the same journal and selection give the same bytes.  "
                 "Field by field: docs/cotepe-17-04.md.\n\n"
                 "The signature record EAD is not written: the shop software that hands the file "
                 "over signs it with its own private key and appends EAD as the last record, "
                 "after the last E21; the file ends with that record's CR LF.\n\n"
                 "Every document of a journal, or those that begin from --from to --to (either "
                 "may be left out), or those whose COO lies from FIRST to LAST (FIRST alone: one "
                 "document), as mfd replay selects them; E05-E10 are written whole whatever the "
                 "selection.  ") +
             kSelectionText +
             "\n\n"
             "The file goes to standard output unless -o names one, which is written whole or "
             "not at all: into a temporary file beside it, which takes its name once complete.  "
             "Standard error gets the errors and, for each journal, one line: the records "
             "written, the documents, the sections read and the damage met.\n\n" +
             kBatchText + "  Here NAME.cotepe.txt.\n\n" +
             "Exit codes: 0 written (also when damage was met, without --strict); 1 a usage "
             "error, a journal that cannot be opened or is not a journal, or an output that "
             "cannot be written (no file is left); 3 with --strict, the file was written but "
             "damage was met."));
         return sub;
       },
       [](Options& all) { return RunExport(all.cotepe); }});

  list.push_back(
      {[](CLI::App& app, Options& all) {
         CheckOptions& o = all.check;
         CLI::App* sub =
             app.add_subcommand("check", "Tell whether journals are intact, and what damage hid");
         DefineBatch(*sub, o, "the journal dumps to check");
         sub->add_option("--format", o.format, "text (the default) or json")
             ->type_name("text|json")
             ->check(CLI::IsMember({"text", "json"}));
         sub->footer(Wrap(
             "Reports the cartridge's identity (its serial number, the printer it was bound "
             "to), the sectors used and those with a bad CRC, the sections found with their COO "
             "ranges, the damage a whole replay meets and the COO ranges it hid, the damaged "
             "cells of the fiscal memory, and the verdict: intact, damaged, or not a journal.\n\n"
             "One journal: its report on standard output.  Several: each on a thread of its own "
             "(--jobs), the reports in turn (into --output-dir as NAME.check.txt, or "
             "NAME.check.json, when given) and then a summary table; in JSON without --output-dir, one array of the "
             "reports.\n\n"
             "Exit codes: 0 every journal intact; 1 a usage error, or a file that cannot be "
             "opened or is not a journal; 3 a journal is damaged."));
         return sub;
       },
       [](Options& all) { return RunCheck(all.check); }});

  const char* kListExit =
      "Exit codes: 0 listed; 1 a usage error, a file that cannot be opened, an output that "
      "cannot be written, or a file that is not a journal (said on standard error after the "
      "listing).";
  list.push_back(
      {[kListExit](CLI::App& app, Options& all) {
         CLI::App* sub =
             app.add_subcommand("sectors", "List the type of every sector of a journal");
         sub->add_option("JOURNAL", all.sectors.journal, "the journal dump")->required();
         sub->add_flag("--explain", all.sectors.explain, "name each sector's type");
         sub->footer(Wrap(std::string("One line 'sector N type T' for every sector of the "
                                      "journal device, as mfdinspect sectors prints it.  Types: 0 "
                                      "serial number, 1 cartridge information, 2 never written, "
                                      "3 section start, 4 continuation, 5 erased, 6 defective "
                                      "(a bad CRC).\n\n") +
                          kListExit));
         return sub;
       },
       [](Options& all) { return RunSectors(all.sectors); }});

  list.push_back(
      {[kListExit](CLI::App& app, Options& all) {
         CLI::App* sub = app.add_subcommand(
             "commands", "List the sections of a journal and the commands decoded from them");
         sub->add_option("JOURNAL", all.commands.journal, "the journal dump")->required();
         sub->add_flag("--explain", all.commands.explain,
                       "times as the printer's dates, DD/MM/YYYY HH:MM:SS");
         sub->footer(Wrap(std::string("As mfdinspect commands prints it, without running the "
                                      "fiscal logic: 'section sector= coo= time= user= state= "
                                      "crc=', then 'cmd code= len= start= end= data=' for each "
                                      "command, 'end status=', and at the end 'journal end'.  "
                                      "Times are seconds since 01/01/1970 on the printer's "
                                      "clock.\n\n") +
                          kListExit));
         return sub;
       },
       [](Options& all) { return RunCommands(all.commands); }});

  list.push_back(
      {[](CLI::App& app, Options& all) {
         WriteOptions& o = all.write;
         CLI::App* sub =
             app.add_subcommand("write", "Play a journal script and write the journal dump");
         sub->add_option("SCRIPT", o.script, "the journal script")->required();
         sub->add_option("OUT", o.dump, "the journal dump to write")->required();
         sub->add_option("--print", o.live, "what the printer printed into LIVE")
             ->type_name("LIVE");
         sub->add_option("--erased-tail", o.erasedTail, "N erased cells after the written ones")
             ->type_name("N");
         sub->footer(Wrap(
             "Plays a printer from SCRIPT (its syntax: docs/journal-script.md) and writes the "
             "dump of its journal cartridge to OUT: the fiscal memory image, then the journal "
             "cells up to the last sector written, and with --erased-tail N erased cells more, "
             "as the rest of a real cartridge (within the script's cells=N).  As mfdwrite does.\n\n"
             "Exit codes: 0 every command of the script ran; 1 a usage error, an unreadable or "
             "malformed script, or an output that cannot be written (no dump is left behind); 3 "
             "the dump was written, but some command was refused or could not be logged (each "
             "named on standard error with its script line; a full cartridge ends the script "
             "there)."));
         return sub;
       },
       [](Options& all) { return RunWrite(all.write); }});

  return list;
}

}  // namespace

int Main(int argc, char** argv) {
  CLI::App app(kDescription, "mfd");
  app.footer(Wrap(kMainFooter));
  app.set_version_flag("--version", std::string("mfd (teskmfd) ") + Version());
  app.require_subcommand(1);

  Options options;
  const std::vector<Subcommand> subcommands = Subcommands();
  std::vector<CLI::App*> defined;
  for (const Subcommand& s : subcommands) defined.push_back(s.define(app, options));
  app.set_help_all_flag("--help-all", "the help of every subcommand");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitFailure;
  }
  for (std::size_t i = 0; i < subcommands.size(); ++i)
    if (defined[i]->parsed()) return subcommands[i].run(options);
  return kExitFailure;
}

}  // namespace teskmfd::mfd
