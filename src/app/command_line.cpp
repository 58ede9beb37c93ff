#include "app/command_line.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/replay_entry.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"

namespace teskmfd {

char* g_szTxtFileName = nullptr;
char* g_szMfdFileName = nullptr;

namespace {

constexpr const char* kVersionText = "TeskMFD versao 1.4";

char* CopyOf(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  char* copy = new char[size];
  std::memcpy(copy, text, size);
  return copy;
}

void FreeFileNames() {
  delete[] g_szTxtFileName;
  g_szTxtFileName = nullptr;
  delete[] g_szMfdFileName;
  g_szMfdFileName = nullptr;
}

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

  g_szTxtFileName = CopyOf(argv[1]);
  if (!textFile.Open(g_szTxtFileName)) {
    printf("Nao foi possivel criar o arquivo %s.\r\n", g_szTxtFileName);
    FreeFileNames();
    return 1;
  }
  // From here on every message lands in the output file.
  g_szMfdFileName = CopyOf(argv[2]);

  if (!IsNumeric(argv[3])) SyntaxError();
  const int kind = KindOf(argv[3]);
  if (kind == 2) {
    if (argc < 7) SyntaxError();
    if (!IsNumeric(argv[4]) || !IsNumeric(argv[5]) || !IsNumeric(argv[6])) SyntaxError();
  }

  const int exitCode = RunReplay(kind, argv, argc);
  textFile.Close();
  FreeFileNames();
  return exitCode;
}

}  // namespace teskmfd
