#include "fiscalmem/mf_cells.h"

#include <cstring>

#include "codec/bit_mem.h"
#include "common/crc.h"

namespace teskmfd {

std::uint16_t CellCrc(const void* cell, std::size_t size) {
  if (size <= 2) return 0;
  return CCRC::CalcCRC16(static_cast<const std::uint8_t*>(cell) + 2,
                         static_cast<unsigned>(size - 2));
}

void SealCell(void* cell, std::size_t size) {
  if (size < 2) return;
  StoreLe16(static_cast<std::uint8_t*>(cell), CellCrc(cell, size));
}

int CheckCell(const void* cell, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(cell);
  bool empty = true;
  for (std::size_t i = 0; i < size && empty; ++i) empty = p[i] == 0;
  if (empty) return kMfCellEmpty;
  if (size < 2) return kMfCellDamaged;
  return LoadLe16(p) == CellCrc(cell, size) ? kMfCellValid : kMfCellDamaged;
}

namespace {

const BigInt kCents(100);

// Amount in cents: the value divided by 100, cut toward zero.
void PutAmount(BitMem& bits, const Financial& v, unsigned width) {
  BigInt cents = v;
  cents /= kCents;
  bits.BitIO(cents.bytes, width, true);
}

Financial GetAmount(BitMem& bits, unsigned width) {
  BigInt cents;  // zero: the read fills only the field's bytes
  bits.BitIO(cents.bytes, width, false);
  cents *= kCents;
  return Financial(cents);
}

void PackReducao(std::uint8_t* out, const SCelulaReducaoZ& z) {
  BitMem bits;
  bits.Open(kReducaoZStreamBytes, out);
  std::uint8_t summer = z.summerTime == 'V' ? 1 : 0;
  bits.BitIO(&summer, 1, true);
  LeU32 coo = z.coo;
  bits.BitIO(coo.data(), 20, true);
  LeU16 cro = z.cro;
  bits.BitIO(cro.data(), 14, true);
  for (const Financial& v : z.partials) PutAmount(bits, v, 44);
  for (const Financial& v : z.adjustments) PutAmount(bits, v, 44);
  PutAmount(bits, z.nonFiscal, 47);
  PutAmount(bits, z.grandTotal, 60);
  for (int i = 0; i < 16; ++i) {
    LeU16 rate = z.taxRates[i];
    bits.BitIO(rate.data(), 14, true);
    std::uint8_t iss = z.isIss[i];
    bits.BitIO(&iss, 1, true);
  }
  std::memcpy(out + kReducaoZStreamBytes, z.extra, sizeof(z.extra));
}

void UnpackReducao(SCelulaReducaoZ& z, const std::uint8_t* in) {
  // The reader never writes; the cursor takes a mutable pointer only.
  std::uint8_t stream[kReducaoZStreamBytes];
  std::memcpy(stream, in, sizeof(stream));
  BitMem bits;
  bits.Open(sizeof(stream), stream);
  std::uint8_t summer = 0;
  bits.BitIO(&summer, 1, false);
  z.summerTime = summer ? 'V' : ' ';
  LeU32 coo;
  bits.BitIO(coo.data(), 20, false);
  z.coo = coo;
  LeU16 cro;
  bits.BitIO(cro.data(), 14, false);
  z.cro = cro;
  for (Financial& v : z.partials) v = GetAmount(bits, 44);
  for (Financial& v : z.adjustments) v = GetAmount(bits, 44);
  z.nonFiscal = GetAmount(bits, 47);
  z.grandTotal = GetAmount(bits, 60);
  for (int i = 0; i < 16; ++i) {
    LeU16 rate;
    bits.BitIO(rate.data(), 14, false);
    z.taxRates[i] = rate;
    std::uint8_t iss = 0;
    bits.BitIO(&iss, 1, false);
    z.isIss[i] = iss;
  }
  std::memcpy(z.extra, in + kReducaoZStreamBytes, sizeof(z.extra));
}

}  // namespace

bool PackMF(SCelulaMFCompactada& compressed, const SCelulaMFOriginal& cell) {
  compressed = {};
  switch (cell.header.kind) {
    case kCelInicial:
      std::memcpy(compressed.data, &cell.printerInfo, sizeof(cell.printerInfo));
      break;
    case kCelIntervencao:
      std::memcpy(compressed.data, &cell.intervencao, sizeof(cell.intervencao));
      break;
    case kCelCNPJ_IE:
      std::memcpy(compressed.data, &cell.cnpjIe, sizeof(cell.cnpjIe));
      break;
    case kCelReducaoZ:
      PackReducao(compressed.data, cell.reducao);
      break;
    default:
      return false;
  }
  compressed.header = cell.header;
  SealCell(&compressed, sizeof(compressed));
  return true;
}

bool UnpackMF(SCelulaMFOriginal& cell, const SCelulaMFCompactada& compressed) {
  cell = {};
  cell.header = compressed.header;
  cell.crcOk = compressed.header.crc == CellCrc(&compressed, sizeof(compressed)) ? 1 : 0;
  switch (compressed.header.kind) {
    case kCelInicial:
      std::memcpy(&cell.printerInfo, compressed.data, sizeof(cell.printerInfo));
      return true;
    case kCelIntervencao:
      std::memcpy(&cell.intervencao, compressed.data, sizeof(cell.intervencao));
      return true;
    case kCelCNPJ_IE:
      std::memcpy(&cell.cnpjIe, compressed.data, sizeof(cell.cnpjIe));
      return true;
    case kCelReducaoZ:
      UnpackReducao(cell.reducao, compressed.data);
      return true;
    default:
      return false;
  }
}

}  // namespace teskmfd
