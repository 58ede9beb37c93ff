#include "command_line.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/printer_context.h"
#include "common/rtc_time.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"
#include "replay/dos_logger.h"
#include "replay/replay_entry.h"

namespace teskmfd {

namespace {

constexpr const char* kVersionText = "TeskMFD versao 1.4";

[[noreturn]] void SyntaxError() {
  printf("\r\nA sintaxe do comando esta incorreta\r\n");
  Help();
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
bool DateArgument(const char* text, std::uint8_t hours, std::uint8_t minutes,
                  std::uint8_t seconds, AbsoluteTimeRtc& out) {
  int day = 0, month = 0, year = 0;
  if (!IsValidDate(text, day, month, year)) return false;
  CalendarRtc c;
  c.day = static_cast<std::uint8_t>(day);
  c.month = static_cast<std::uint8_t>(month);
  c.year = static_cast<std::uint16_t>(year);
  c.hours = hours;
  c.minutes = minutes;
  c.seconds = seconds;
  out = c;
  return true;
}

// Decimal value of a numeric argument as an unsigned 32-bit number.
unsigned long Unsigned32(const char* digits) {
  std::uint32_t value = 0;
  for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  }
  return value;
}

// The replay of the journal `journalName` with the selection of `kind`
// (argv[4] to argv[6] its parameters), printing into the open output file.
int RunReplay(const std::string& journalName, int kind, char** argv, int argc) {
  CFileReplayLog log;
  ReplayEntry replay(&log);
  const DumpSource source = DumpSource::File(journalName);
  replay.Open(source);
  if (!replay.Usable()) return 1;

  ReplaySelection selection;
  switch (kind) {
    case 0:
      selection.kind = ReplaySelection::kWhole;
      break;
    case 1:
      if (argc < 6) {
        printf("A sintaxe do comando esta incorreta!\r\n");
        Help();
      }
      selection.kind = ReplaySelection::kDates;
      if (!DateArgument(argv[4], 0, 0, 0, selection.from) ||
          !DateArgument(argv[5], 23, 59, 59, selection.to)) {
        printf("Data Invalida\r\n");
        return 1;
      }
      break;
    case 2:
      selection.kind = ReplaySelection::kCoo;
      selection.user = static_cast<unsigned char>(Unsigned32(argv[6]) & 0xFF);
      selection.cooFrom = Unsigned32(argv[4]);
      selection.cooTo = Unsigned32(argv[5]);
      break;
    default:
      return 0;  // any other kind replays nothing
  }
  replay.Run(selection);
  return 0;
}

}  // namespace

void Help() {
  printf("\r\n");
  printf(" TESKMFD [arquivo txt] [arquivo mfd] [tipo] [param1] [param2] [usuario] \r\n\r\n");
  printf(" [arquivo txt] Nome do arquivo texto. \r\n");
  printf(" [arquivo mfd] Nome do arquivo MFD. \r\n");
  printf(" [tipo]        Intervalo \r\n");
  printf("               0 - Total \r\n");
  printf("               1 - Por Datas \r\n");
  printf("               2 - Por COO \r\n");
  printf(" [param1]      Data Inicial (DDMMAA) ou COO Inicial (max. 6 digitos) \r\n");
  printf(" [param2]      Data Final (DDMMAA) ou COO Final (max. 6 digitos) \r\n");
  printf(" [usuario]     Numero do usuario (obrigatorio apenas se o tipo for 2) \r\n");
  printf("  \r\n");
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
  // file is open.
  PrinterContext printer;
  PrinterContext::Scope scope(printer);

  if (argc < 2) {
    printf("\nA sintaxe do comando esta incorreta\n\n\n");
    Help();
  }
  if (std::strcmp(argv[1], "/v") == 0 || std::strcmp(argv[1], "/V") == 0) {
    printf("\r\n%s\r\n", kVersionText);
    return 0;
  }
  if (std::strcmp(argv[1], "/?") == 0 || std::strcmp(argv[1], "-h") == 0) Help();
  if (argc < 4) SyntaxError();
  if (IsNumeric(argv[1]) || IsNumeric(argv[2])) SyntaxError();

  const std::string outputName = argv[1];
  if (!textFile().Open(outputName.c_str())) {
    printf("Nao foi possivel criar o arquivo %s.\r\n", outputName.c_str());
    return 1;
  }
  // From here on every message lands in the output file.
  const std::string journalName = argv[2];

  if (!IsNumeric(argv[3])) SyntaxError();
  const int kind = KindOf(argv[3]);
  if (kind == 2) {
    if (argc < 7) SyntaxError();
    if (!IsNumeric(argv[4]) || !IsNumeric(argv[5]) || !IsNumeric(argv[6])) SyntaxError();
  }

  const int exitCode = RunReplay(journalName, kind, argv, argc);
  textFile().Close();
  return exitCode;
}

}  // namespace teskmfd
