// Builders shared by the fiscal memory tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fiscalmem/fiscal_memory.h"

namespace teskmfd::mftest {

inline void Fill(char* dst, std::size_t n, const char* text) {
  std::memset(dst, ' ', n);
  std::memcpy(dst, text, std::min(n, std::strlen(text)));
}

inline SPrinterInfo MakePrinterInfo(const char* serial = "FAB0000000000012345 ") {
  SPrinterInfo p{};
  Fill(p.serialNumber, sizeof(p.serialNumber), serial);
  Fill(p.brand, sizeof(p.brand), "MARCA");
  Fill(p.model, sizeof(p.model), "MODELO 1");
  Fill(p.printerType, sizeof(p.printerType), "ECF-IF");
  Fill(p.ident, sizeof(p.ident), "IDENT0001");
  std::memcpy(p.stamp, "0102030405", 10);
  return p;
}

inline SCelulaCNPJ_IE MakeCnpj(const char* cnpj, const char* currency = " R", std::uint8_t state = 2) {
  SCelulaCNPJ_IE c{};
  c.cro = 1;
  Fill(c.cnpj, sizeof(c.cnpj), cnpj);
  Fill(c.ie, sizeof(c.ie), "123456789");
  Fill(c.im, sizeof(c.im), "");
  std::memcpy(c.gtSymbols, "ABCDEFGHIJ", 10);
  c.emissionMode = 'C';
  std::memcpy(c.uf, "SP", 2);
  std::memcpy(c.currencySymbol, currency, 2);
  c.state = state;
  return c;
}

// A reduction whose amounts are whole cents and fit their stored widths.
inline SCelulaReducaoZ RandomReducao(std::mt19937_64& rng) {
  auto bits = [&](unsigned n) { return rng() & ((n >= 64) ? ~0ULL : ((1ULL << n) - 1)); };
  auto cents = [&](unsigned n) { return Financial(static_cast<long long>(bits(n) * 100)); };
  SCelulaReducaoZ z{};
  z.summerTime = (rng() & 1) ? 'V' : ' ';
  z.coo = static_cast<std::uint32_t>(bits(20));
  z.cro = static_cast<std::uint16_t>(bits(14));
  for (auto& v : z.partials) v = cents(44);
  for (auto& v : z.adjustments) v = cents(44);
  z.nonFiscal = cents(47);
  // 60 bits of cents times 100 exceeds 64 bits: build it as cents * 100.
  BigInt gt(static_cast<unsigned long long>(bits(60)));
  gt *= BigInt(100);
  z.grandTotal = Financial(gt);
  for (auto& r : z.taxRates) r = static_cast<std::uint16_t>(bits(14));
  for (auto& b : z.isIss) b = static_cast<std::uint8_t>(bits(1));
  for (auto& b : z.extra) b = static_cast<std::uint8_t>(bits(8));
  return z;
}

inline MfStamp Stamp(std::uint16_t crz, std::uint32_t time, char summer = ' ') {
  MfStamp s;
  s.crz = crz;
  s.time = time;
  s.summerTime = summer;
  return s;
}

// A new printer's memory: identification, one journal serial, one user.
inline void NewPrinter(MemoriaFiscal& mf, std::uint32_t t0 = 1100000000) {
  mf.InitBlank();
  mf.SetPrinterInfo(MakePrinterInfo(), Stamp(0, t0));
  const std::uint8_t version[3] = {1, 3, 2};
  mf.WriteCelVersao(version, Stamp(0, t0));
  mf.WriteCelCNPJ_IE(MakeCnpj("11.111.111/0001-11"), Stamp(0, t0 + 10));
  char serial[20];
  Fill(serial, sizeof(serial), "MFD0000000001");
  mf.WriteCelNSMFD(serial, Stamp(0, t0 + 20));
}

// Stored bytes of a memory, as the start of a journal dump.
inline std::vector<std::uint8_t> StoredImage(const MemoriaFiscal& mf) {
  return mf.device.Stored();
}

// Complements the memory byte at offset in a stored image (flips its bits).
inline void FlipBit(std::vector<std::uint8_t>& stored, std::uint32_t offset, int bit = 0) {
  stored[offset] = static_cast<std::uint8_t>(stored[offset] ^ (1u << bit));
}

inline std::string TempPath(const char* name) {
  return std::string(TESKMFD_BINARY_DIR) + "/" + name;
}

}  // namespace teskmfd::mftest
