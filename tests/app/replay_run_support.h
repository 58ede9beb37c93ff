// Running the built tools in a scratch directory, for the replay and
// end-to-end tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace teskmfd::testing_replay {

namespace fs = std::filesystem;

inline std::string FixtureJournal(const std::string& name) {
  return std::string(TESKMFD_TEST_DATA) + "/journals/" + name;
}

// A journal script of the end-to-end tests.
inline std::string E2eScript(const std::string& name) {
  return std::string(TESKMFD_TEST_DATA) + "/../e2e/" + name;
}

using test_support::Tool;

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// exitCode, console (standard output) and errors (standard error).
using RunResult = test_support::ToolRun;

// A private directory, removed at the end of the test; the tools run in it,
// so each test has its own log file.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/teskmfd_replay_XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Runs a tool of the build with the scratch directory as working directory.
  RunResult Run(const std::string& tool, const std::vector<std::string>& args) const {
    std::vector<std::string> line = {Tool(tool)};
    line.insert(line.end(), args.begin(), args.end());
    return test_support::RunCommand(line, path_);
  }

  std::string Contents(const std::string& name) const { return ReadBytes(path_ + "/" + name); }
  bool Exists(const std::string& name) const { return fs::exists(path_ + "/" + name); }

 private:
  std::string path_;
};

// ---- the log file ------------------------------------------------------------------

inline constexpr char kLogName[] = "TeskMFD.log";
// "Recuperação dos dados da MFD" and an empty line, Windows-1252, CR LF.
inline const std::string kLogTitle = "Recupera\xE7\xE3o dos dados da MFD\r\n\r\n";
inline const std::string kLogEndOfData =
    "Fim dos dados contidos na regi\xE3o selecionada da MFD.\r\n\r\n\r\n\r\n\r\n";
inline const std::string kLogEndOfSelection =
    "Fim da emiss\xE3o dos documentos selecionados.\r\n\r\n\r\n\r\n";

// "...\nOs dados serão recuperados de uma próxima seção." as logged.
inline std::string NextSectionTail() {
  return "Os dados ser\xE3o recuperados de uma pr\xF3xima se\xE7\xE3o.\r\n\r\n\r\n";
}
inline std::string LogSectorCrc(long sector) {
  return "Erro de CRC no setor (setor defeituoso).\r\nSetor de leitura = " +
         std::to_string(sector) + "\r\n" + NextSectionTail();
}
inline std::string LogBadData(long sector) {
  return "Erro de compress\xE3o dos dados da MFD.\r\nSetor de leitura = " + std::to_string(sector) +
         "\r\n" + NextSectionTail();
}
inline std::string LogStateCrc(long sector) {
  return "Erro de CRC nos dados iniciais da se\xE7\xE3o.\r\nSetor de leitura = " +
         std::to_string(sector) + "\r\n" + NextSectionTail();
}
inline std::string LogRefused(long coo, long sector) {
  return "Erro na recupera\xE7\xE3o do documento.\r\nCOO atual = " + std::to_string(coo) +
         "\r\nSetor de leitura = " + std::to_string(sector) + "\r\n" + NextSectionTail();
}
// A section whose first sector is damaged: the working state's COO, the next
// section header's COO (none when no section follows) and the sector.
inline const std::string kLogHiddenHead =
    "Erro no in\xED" "cio da se\xE7\xE3o (setor defeituoso).\r\nCOO atual = ";
inline std::string LogHiddenSection(long coo, long nextCoo, long sector) {
  return kLogHiddenHead + std::to_string(coo) + "\r\nCOO da pr\xF3xima se\xE7\xE3o = " +
         std::to_string(nextCoo) + "\r\nSetor de leitura = " + std::to_string(sector) + "\r\n" +
         NextSectionTail();
}
inline std::string LogHiddenLastSection(long coo, long sector) {
  return kLogHiddenHead + std::to_string(coo) + "\r\nSetor de leitura = " +
         std::to_string(sector) + "\r\n" + NextSectionTail();
}
// A sector read on whose type byte is not a continuation's.
inline const std::string kLogMistypedTail = "Os dados do setor foram recuperados.\r\n\r\n\r\n";
inline std::string LogMistypedSector(long sector) {
  return "Tipo de setor inv\xE1lido.\r\nSetor de leitura = " + std::to_string(sector) + "\r\n" +
         kLogMistypedTail;
}

// Whether `event` is one of the damage events: its text, "Setor de leitura
// = " and a number (with the COO before it where the text has one, and the
// next section's COO after that where there is one), then the next-section
// tail (the tail of a sector read on for the type notice).
inline bool IsDamageEvent(const std::string& event) {
  static const char* const kTexts[] = {
      "Erro de CRC nos dados iniciais da se\xE7\xE3o.\r\n",
      "Erro de CRC no setor (setor defeituoso).\r\n",
      "Erro de Descompress\xE3o.\r\n",
      "Sinalizador (token) inv\xE1lido para descompress\xE3o.\r\n",
      "Erro de compress\xE3o dos dados da MFD.\r\n",
      "Erro n\xE3o identificado! ",
      "Erro na recupera\xE7\xE3o do documento.\r\nCOO atual = ",
      "Erro na reprodu\xE7\xE3o do documento.\r\nCOO atual = ",
      "Erro no in\355cio da se\xE7\xE3o (setor defeituoso).\r\nCOO atual = ",
      "Tipo de setor inv\xE1lido.\r\n",
  };
  auto digits = [&](std::size_t& at) {
    const std::size_t from = at;
    while (at < event.size() && event[at] >= '0' && event[at] <= '9') ++at;
    return at > from;
  };
  for (const char* text : kTexts) {
    const std::string head = text;
    if (event.compare(0, head.size(), head) != 0) continue;
    std::size_t at = head.size();
    if (head.find("COO atual") != std::string::npos) {
      if (!digits(at) || event.compare(at, 2, "\r\n") != 0) return false;
      at += 2;
    }
    const std::string next = "COO da pr\xF3xima se\xE7\xE3o = ";
    if (head.find("setor defeituoso).\r\nCOO") != std::string::npos &&
        event.compare(at, next.size(), next) == 0) {
      at += next.size();
      if (!digits(at) || event.compare(at, 2, "\r\n") != 0) return false;
      at += 2;
    }
    const std::string sector = "Setor de leitura = ";
    if (event.compare(at, sector.size(), sector) != 0) return false;
    at += sector.size();
    if (!digits(at) || event.compare(at, 2, "\r\n") != 0) return false;
    const bool readOn = head.compare(0, 5, "Tipo ") == 0;
    return event.substr(at + 2) == (readOn ? kLogMistypedTail : NextSectionTail());
  }
  return false;
}

// Splits a log into its events, checking the frame every log has: the title,
// then events each ending in two empty lines, CR LF line ends only, and an
// end text last.  Failures are reported; the events are returned as logged
// (with their CR LF and trailing empty lines).
inline std::vector<std::string> LogEvents(const std::string& log) {
  std::vector<std::string> events;
  EXPECT_EQ(log.compare(0, kLogTitle.size(), kLogTitle), 0) << "log title missing";
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\n') {
      EXPECT_TRUE(i > 0 && log[i - 1] == '\r') << "bare line feed at " << i;
    }
  }
  std::size_t at = kLogTitle.size();
  const std::string separator = "\r\n\r\n\r\n";
  while (at < log.size()) {
    const std::size_t end = log.find(separator, at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "event without its two empty lines: " << log.substr(at);
      break;
    }
    std::size_t stop = end + separator.size();
    // The end-of-data text carries two line feeds of its own.
    while (log.compare(stop, 2, "\r\n") == 0) stop += 2;
    events.push_back(log.substr(at, stop - at));
    at = stop;
  }
  for (std::size_t k = 0; k < events.size(); ++k) {
    const std::string& e = events[k];
    const bool end = e == kLogEndOfData || e == kLogEndOfSelection;
    if (k + 1 == events.size()) {
      EXPECT_TRUE(end) << "the log does not end with an end text: " << e;
    } else {
      EXPECT_TRUE(!end && IsDamageEvent(e)) << "unexpected event: " << e;
    }
  }
  return events;
}

// ---- printed documents --------------------------------------------------------

// One document of a print: from a header's first cliché line up to the next
// one.  `coo` is the COO its header prints; the text before the first header
// (documents without a header, such as configuration prints) is document 0
// with coo 0.
struct PrintedDocument {
  long coo = 0;
  std::string text;
};

inline std::vector<PrintedDocument> SplitDocuments(const std::string& print) {
  // "CLICHÊ linha 1", the default cliché's first line, opens every header.
  static const std::string kHeaderStart = "CLICH\xCA linha 1\r\n";
  std::vector<PrintedDocument> docs(1);
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = print.find(kHeaderStart, at);
    docs.back().text.append(print, at, (next == std::string::npos ? print.size() : next) - at);
    if (next == std::string::npos) break;
    PrintedDocument doc;
    const std::size_t coo = print.find("COO:", next);
    if (coo != std::string::npos && coo < next + 400) doc.coo = std::stol(print.substr(coo + 4, 6));
    doc.text = kHeaderStart;
    docs.push_back(doc);
    at = next + kHeaderStart.size();
  }
  return docs;
}

// The documents of `docs` whose COO is listed, in print order; 0 names the
// headerless text before the first header.
inline std::string DocumentsWithCoo(const std::vector<PrintedDocument>& docs,
                                    const std::vector<long>& coos) {
  std::string out;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    const long coo = i == 0 ? 0 : docs[i].coo;
    for (long c : coos) {
      if (c == coo) out += docs[i].text;
    }
  }
  return out;
}

}  // namespace teskmfd::testing_replay
