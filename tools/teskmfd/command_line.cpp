#include "command_line.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace teskmfd {

namespace {

constexpr const char* kVersionText = "TeskMFD versao 1.4";

[[noreturn]] void SyntaxError(Replayer& printer) {
  printer.Printf("\r\nA sintaxe do comando esta incorreta\r\n");
  Help(printer);
}

// Decimal value of a numeric argument, saturating at INT_MAX (any such kind
// selects nothing).
int KindOf(const char* digits) {
  long long value = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

int TwoDigits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// A DDMMAA argument at the given time of day; false for a bad date.
bool DateArgument(const char* text, int hours, int minutes, int seconds, DateTime& out) {
  int day = 0, month = 0, year = 0;
  if (!IsValidDate(text, day, month, year)) return false;
  out.day = day;
  out.month = month;
  out.year = year;
  out.hours = hours;
  out.minutes = minutes;
  out.seconds = seconds;
  return true;
}

// Decimal value of a numeric argument as an unsigned 32-bit number.
std::uint32_t Unsigned32(const char* digits) {
  std::uint32_t value = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  }
  return value;
}

// The replay of the journal `journalName` with the selection of `kind`
// (argv[4] to argv[6] its parameters), printing into the open output file.
int RunReplay(Replayer& printer, const std::string& journalName, int kind, char** argv, int argc) {
  if (printer.Open(JournalSource::File(journalName)) < 3) return 1;

  Selection selection;
  switch (kind) {
    case 0:
      selection = Selection::WholeJournal();
      break;
    case 1: {
      if (argc < 6) {
        printer.Printf("A sintaxe do comando esta incorreta!\r\n");
        Help(printer);
      }
      DateTime from, to;
      if (!DateArgument(argv[4], 0, 0, 0, from) || !DateArgument(argv[5], 23, 59, 59, to)) {
        printer.Printf("Data Invalida\r\n");
        return 1;
      }
      selection = Selection::Dates(from, to);
      break;
    }
    case 2:
      selection = Selection::CooRange(static_cast<std::uint8_t>(Unsigned32(argv[6]) & 0xFF),
                                      Unsigned32(argv[4]), Unsigned32(argv[5]));
      break;
    default:
      return 0;  // any other kind replays nothing
  }
  printer.Run(selection);
  return 0;
}

}  // namespace

void Help(Replayer& printer) {
  printer.Printf("\r\n");
  printer.Printf(" TESKMFD [arquivo txt] [arquivo mfd] [tipo] [param1] [param2] [usuario] \r\n\r\n");
  printer.Printf(" [arquivo txt] Nome do arquivo texto. \r\n");
  printer.Printf(" [arquivo mfd] Nome do arquivo MFD. \r\n");
  printer.Printf(" [tipo]        Intervalo \r\n");
  printer.Printf("               0 - Total \r\n");
  printer.Printf("               1 - Por Datas \r\n");
  printer.Printf("               2 - Por COO \r\n");
  printer.Printf(" [param1]      Data Inicial (DDMMAA) ou COO Inicial (max. 6 digitos) \r\n");
  printer.Printf(" [param2]      Data Final (DDMMAA) ou COO Final (max. 6 digitos) \r\n");
  printer.Printf(" [usuario]     Numero do usuario (obrigatorio apenas se o tipo for 2) \r\n");
  printer.Printf("  \r\n");
  std::exit(1);
}

bool IsNumeric(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

bool IsValidDate(const char* text, int& day, int& month, int& year) {
  if (!IsNumeric(text)) return false;
  // Never read past a short text.
  if (std::strlen(text) < 6) return false;
  day = TwoDigits(text);
  if (day < 0 || day > 31) return false;
  month = TwoDigits(text + 2);
  if (month < 0 || month > 12) return false;
  year = 2000 + TwoDigits(text + 4);
  return true;
}

int RunCommandLine(int argc, char** argv) {
  // The one printer of the run; its document is the console until the output
  // file is open, its log the file TeskMFD.log of the current directory.
  FileLogSink log;
  Replayer printer(nullptr, &log);

  if (argc < 2) {
    printer.Printf("\nA sintaxe do comando esta incorreta\n\n\n");
    Help(printer);
  }
  if (std::strcmp(argv[1], "/v") == 0 || std::strcmp(argv[1], "/V") == 0) {
    printer.Printf("\r\n%s\r\n", kVersionText);
    return 0;
  }
  if (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "-h") == 0) Help(printer);
  if (argc < 4) SyntaxError(printer);
  if (IsNumeric(argv[1]) || IsNumeric(argv[2])) SyntaxError(printer);

  const std::string outputName = argv[1];
  FileLineSink output(outputName);
  if (!output.IsOpen()) {
    printer.Printf("Nao foi possivel criar o arquivo %s.\r\n", outputName.c_str());
    return 1;
  }
  // From here on every message lands in the output file.
  printer.SetDocument(&output);
  const std::string journalName = argv[2];

  if (!IsNumeric(argv[3])) SyntaxError(printer);
  const int kind = KindOf(argv[3]);
  if (kind == 2) {
    if (argc < 7) SyntaxError(printer);
    if (!IsNumeric(argv[4]) || !IsNumeric(argv[5]) || !IsNumeric(argv[6])) SyntaxError(printer);
  }

  const int exitCode = RunReplay(printer, journalName, kind, argv, argc);
  printer.Close();
  printer.SetDocument(nullptr);
  return exitCode;
}

}  // namespace teskmfd
