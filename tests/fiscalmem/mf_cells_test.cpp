#include "fiscalmem/mf_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/crc.h"
#include "fiscalmem/mf_test_support.h"

namespace teskmfd {
namespace {

using mftest::RandomReducao;

bool SameBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

SCelulaMFOriginal ReducaoCell(const SCelulaReducaoZ& z, std::uint16_t crz = 7) {
  SCelulaMFOriginal cell{};
  cell.header.crz = crz;
  cell.header.kind = kCelReducaoZ;
  cell.header.time = 1234567890u;
  cell.reducao = z;
  return cell;
}

TEST(MfCellPack, ReductionStreamMatchesHandComputedBits) {
  SCelulaReducaoZ z{};
  z.summerTime = 'V';
  z.coo = 1;
  z.cro = 2;
  z.partials[0] = Financial(10000);  // 1,00 = 100 cents
  z.taxRates[0] = 1800;
  z.isIss[0] = 1;
  z.taxRates[1] = 500;
  for (int i = 0; i < 30; ++i) z.extra[i] = static_cast<std::uint8_t>(i + 1);
  SCelulaMFCompactada packed;
  ASSERT_TRUE(PackMF(packed, ReducaoCell(z)));

  std::uint8_t expected[232] = {};
  // bit 0 summer time, bit 1 COO 1, bit 22 CRO 2, bits 37/40/41 the 100 cents.
  expected[0] = 0x03;
  expected[2] = 0x40;
  expected[4] = 0x20;
  expected[5] = 0x03;
  // Rates from bit 1374: 1800 at 1374, isIss at 1388, 500 at 1389.
  expected[172] = 0xC2;
  expected[173] = 0x91;
  expected[174] = 0x3E;
  for (int i = 0; i < 30; ++i) expected[202 + i] = static_cast<std::uint8_t>(i + 1);
  EXPECT_TRUE(SameBytes(packed.data, expected, sizeof(expected)));

  EXPECT_EQ(packed.header.kind, kCelReducaoZ);
  EXPECT_EQ(packed.header.crz, 7);
  EXPECT_EQ(packed.header.time, 1234567890u);
  EXPECT_EQ(packed.header.crc, CCRC::CalcCRC16(reinterpret_cast<std::uint8_t*>(&packed) + 2, 239));
}

TEST(MfCellPack, ReductionAmountsLoseThirdAndFourthDecimals) {
  SCelulaReducaoZ z{};
  z.summerTime = ' ';
  z.partials[3] = Financial(12345678);      // 1234,5678
  z.adjustments[kAdjCancelIss] = Financial(99);  // 0,0099
  z.nonFiscal = Financial(1000050);         // 100,0050
  z.grandTotal = fin18Dig;                  // largest grand total fits 60 bits of cents
  SCelulaMFCompactada packed;
  ASSERT_TRUE(PackMF(packed, ReducaoCell(z)));
  SCelulaMFOriginal back;
  ASSERT_TRUE(UnpackMF(back, packed));
  EXPECT_EQ(back.reducao.partials[3], Financial(12345600));
  EXPECT_EQ(back.reducao.adjustments[kAdjCancelIss], Financial(0));
  EXPECT_EQ(back.reducao.nonFiscal, Financial(1000000));
  EXPECT_EQ(back.reducao.grandTotal, fin18Dig);
}

TEST(MfCellPack, ReductionFieldsKeepOnlyTheirStoredWidths) {
  SCelulaReducaoZ z{};
  z.summerTime = 'x';            // anything but 'V' is not summer time
  z.coo = (1u << 20) + 5;        // 20 bits
  z.cro = (1u << 14) + 3;        // 14 bits
  z.taxRates[2] = (1u << 14) + 9;
  z.isIss[2] = 2;                // one bit: the low bit
  SCelulaMFCompactada packed;
  ASSERT_TRUE(PackMF(packed, ReducaoCell(z)));
  SCelulaMFOriginal back;
  ASSERT_TRUE(UnpackMF(back, packed));
  EXPECT_EQ(back.reducao.summerTime, ' ');
  EXPECT_EQ(back.reducao.coo, 5u);
  EXPECT_EQ(back.reducao.cro, 3);
  EXPECT_EQ(back.reducao.taxRates[2], 9);
  EXPECT_EQ(back.reducao.isIss[2], 0);
}

TEST(MfCellPack, RandomReductionsRoundTrip) {
  std::mt19937_64 rng(20240611);
  for (int n = 0; n < 300; ++n) {
    SCelulaReducaoZ z = RandomReducao(rng);
    SCelulaMFOriginal cell = ReducaoCell(z, static_cast<std::uint16_t>(rng()));
    SCelulaMFCompactada packed;
    ASSERT_TRUE(PackMF(packed, cell));
    SCelulaMFOriginal back;
    ASSERT_TRUE(UnpackMF(back, packed));
    ASSERT_EQ(back.crcOk, 1);
    ASSERT_EQ(back.header.crz, cell.header.crz);
    ASSERT_TRUE(SameBytes(&back.reducao, &z, sizeof(z))) << "case " << n;
    // Nothing outside the reduction region is produced.
    SCelulaMFOriginal expected{};
    expected.header = packed.header;
    expected.crcOk = 1;
    expected.reducao = z;
    ASSERT_TRUE(SameBytes(&back, &expected, sizeof(back))) << "case " << n;
  }
}

TEST(MfCellPack, ByteCopiedKindsRoundTripAndLeaveOtherRegionsZero) {
  SCelulaMFOriginal cells[3]{};
  cells[0].header.kind = kCelInicial;
  cells[0].printerInfo = mftest::MakePrinterInfo();
  cells[1].header.kind = kCelIntervencao;
  cells[1].intervencao = {'V', LeU16(12), 1};
  cells[2].header.kind = kCelCNPJ_IE;
  cells[2].cnpjIe = mftest::MakeCnpj("22.222.222/0001-22", "US", 3);
  const struct {
    std::size_t offset, size;
  } stored[3] = {{offsetof(SCelulaMFOriginal, printerInfo), 89},
                 {offsetof(SCelulaMFOriginal, intervencao), 4},
                 {offsetof(SCelulaMFOriginal, cnpjIe), 89}};
  for (int k = 0; k < 3; ++k) {
    SCelulaMFOriginal& cell = cells[k];
    cell.header.crz = 3;
    cell.header.time = 1000u + k;
    // Bytes of other kinds' regions are not stored.
    cell.reducao.coo = 77;
    SCelulaMFCompactada packed;
    ASSERT_TRUE(PackMF(packed, cell));
    const auto* src = reinterpret_cast<const std::uint8_t*>(&cell);
    EXPECT_TRUE(SameBytes(packed.data, src + stored[k].offset, stored[k].size));
    for (std::size_t i = stored[k].size; i < sizeof(packed.data); ++i) ASSERT_EQ(packed.data[i], 0);

    SCelulaMFOriginal back;
    ASSERT_TRUE(UnpackMF(back, packed));
    EXPECT_EQ(back.crcOk, 1);
    SCelulaMFOriginal expected{};
    expected.header = packed.header;
    expected.crcOk = 1;
    std::memcpy(reinterpret_cast<std::uint8_t*>(&expected) + stored[k].offset, src + stored[k].offset,
                stored[k].size);
    EXPECT_TRUE(SameBytes(&back, &expected, sizeof(back))) << "kind " << int(cell.header.kind);
  }
}

TEST(MfCellPack, OtherKindsAreRefused) {
  for (int k : {0, 1, 47, 49, int{kCelNSMFD}, int{kCelLeituraMFD}, int{kCelVersao}, int{kCelStatusMFD}, 255}) {
    const auto kind = static_cast<std::uint8_t>(k);
    SCelulaMFOriginal cell{};
    cell.header.kind = kind;
    cell.header.crz = 9;
    SCelulaMFCompactada packed;
    packed.data[0] = 0xAA;
    EXPECT_FALSE(PackMF(packed, cell)) << int(kind);
    EXPECT_EQ(packed.data[0], 0);
    packed.header = cell.header;
    SCelulaMFOriginal back;
    EXPECT_FALSE(UnpackMF(back, packed)) << int(kind);
    EXPECT_EQ(back.header.crz, 9);
    EXPECT_EQ(back.reducao.coo, 0u);
  }
}

TEST(MfCellPack, UnpackFlagsACrcMismatchButStillExpands) {
  std::mt19937_64 rng(5);
  SCelulaMFCompactada packed;
  ASSERT_TRUE(PackMF(packed, ReducaoCell(RandomReducao(rng))));
  packed.data[100] ^= 0x10;
  SCelulaMFOriginal back;
  ASSERT_TRUE(UnpackMF(back, packed));
  EXPECT_EQ(back.crcOk, 0);
  packed.data[100] ^= 0x10;
  ASSERT_TRUE(UnpackMF(back, packed));
  EXPECT_EQ(back.crcOk, 1);
}

TEST(MfCellCheck, EmptyValidAndDamagedCells) {
  SLeituraMFD cell{};
  EXPECT_EQ(CheckCell(&cell, sizeof(cell)), kMfCellEmpty);
  cell.header.kind = kCelLeituraMFD;
  cell.firstCoo = 10;
  EXPECT_EQ(CheckCell(&cell, sizeof(cell)), kMfCellDamaged);  // CRC 0 does not match
  SealCell(&cell, sizeof(cell));
  EXPECT_EQ(CheckCell(&cell, sizeof(cell)), kMfCellValid);
  // The CRC covers the rest of the header too.
  cell.header.crz = 1;
  EXPECT_EQ(CheckCell(&cell, sizeof(cell)), kMfCellDamaged);
}

}  // namespace
}  // namespace teskmfd
