#include "app/replay_entry.h"

#include <cstdlib>
#include <memory>

#include "app/command_line.h"
#include "app/dos_logger.h"
#include "app/fiscal_logger.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/rtc_time.h"
#include "print/printer_emulation.h"

namespace teskmfd {

namespace {

// "Arquivo nao contem um conjunto de logs válidos para emissão.": printed
// through the printer emulation, so its letters are held as CP850 bytes
// (á 0xA0, ã 0xC6) and reach the output file as Windows-1252.
constexpr char kUnusableJournal[] =
    "\r\nArquivo nao contem um conjunto de logs v\xA0lidos para emiss\xC6o.\r\n";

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

}  // namespace

int RunReplay(int kind, char** argv, int argc) {
  // 1.
  auto manager = std::make_unique<CDosLogger>();
  const CartridgeStatus status = manager->Init();
  FiscalData::cS = status;

  // 2.
  if (status < CartridgeStatus::Usable) {
    printf("%s", kUnusableJournal);
    manager->cartridge.Exit();
    return 1;
  }

  // 3. The fiscal logic sees the opened cartridge.
  Fiscal::logger.cartridge = manager->cartridge;

  // 4.
  int exitCode = 0;
  switch (kind) {
    case 0:
      manager->Manager(AbsoluteTimeRtc(0), CDosLogger::WholeJournalEnd());
      break;
    case 1: {
      if (argc < 6) {
        printf("A sintaxe do comando esta incorreta!\r\n");
        Help();
      }
      AbsoluteTimeRtc from;
      AbsoluteTimeRtc to;
      if (!DateArgument(argv[4], 0, 0, 0, from) || !DateArgument(argv[5], 23, 59, 59, to)) {
        printf("Data Invalida\r\n");
        exitCode = 1;
        break;
      }
      manager->Manager(from, to);
      break;
    }
    case 2:
      manager->Manager(static_cast<unsigned char>(Unsigned32(argv[6]) & 0xFF),
                       Unsigned32(argv[4]), Unsigned32(argv[5]));
      break;
    default:
      break;
  }

  // 5. The caller closes the output file and frees the file names.
  manager->cartridge.Exit();
  Fiscal::logger.cartridge = MFD{};
  return exitCode;
}

}  // namespace teskmfd
