// Fiscal state rebuilt from the fiscal memory, and the reduction cell taken
// from the state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "fiscal/fiscal_state.h"
#include "fiscalmem/fiscal_memory.h"
#include "fiscalmem/mf_test_support.h"

namespace teskmfd {
namespace {

using mftest::MakeCnpj;
using mftest::NewPrinter;
using mftest::Stamp;

SCelulaReducaoZ Reducao(std::uint32_t coo, std::uint16_t cro, long long gtCents) {
  SCelulaReducaoZ z{};
  z.coo = coo;
  z.cro = cro;
  z.grandTotal = Financial(gtCents * 100);
  z.partials[0] = Financial(gtCents * 100);
  return z;
}

struct Printer {
  std::unique_ptr<MemoriaFiscal> mf = std::make_unique<MemoriaFiscal>();
  std::unique_ptr<FiscalState> fd = std::make_unique<FiscalState>();
  std::vector<std::uint8_t> stored;

  // Restores from a read-only copy of the memory, as a replay would.
  FiscalMemoryStatus Restore() {
    stored = mf->device.Stored();
    auto r = std::make_unique<MemoriaFiscal>();
    r->InitImage(stored.data(), stored.size(), false);
    reader = std::move(r);
    std::memset(static_cast<void*>(fd.get()), 0x33, FiscalState::kSize);  // not a cleared record
    return reader->RestoreFiscalData(*fd);
  }
  std::unique_ptr<MemoriaFiscal> reader;
};

TEST(RestoreFiscalData, CountersComeFromTheNewestReduction) {
  Printer p;
  NewPrinter(*p.mf);  // CNPJ/IE with CRO 1 at main cell 0
  ASSERT_EQ(p.mf->WriteCelReducao(Reducao(100, 1, 5000), Stamp(1, 1100086400u)), kMfWritten);
  ASSERT_EQ(p.mf->WriteCelIntervencao(2, false, Stamp(1, 1100090000u)), kMfWritten);
  ASSERT_EQ(p.mf->WriteCelReducao(Reducao(200, 2, 9000), Stamp(2, 1100172800u)), kMfWritten);
  for (int i = 0; i < 3; ++i) p.mf->WriteCelLeituraMFD(i, i, 1, Stamp(2, 1100180000u + i));

  EXPECT_EQ(p.Restore(), FiscalMemoryStatus::Operational);
  const FiscalState& fd = *p.fd;
  EXPECT_EQ(fd.crz, 2);
  EXPECT_EQ(fd.coo, 200u);
  EXPECT_EQ(fd.grandTotal, Financial(900000));
  EXPECT_EQ(fd.cro, 2);
  EXPECT_EQ(fd.lastRecordedTime, 1100172800u);
  EXPECT_EQ(fd.cfd, 3u);
  EXPECT_EQ(std::memcmp(fd.currencySymbol, " R", 2), 0);
  EXPECT_EQ(fd.cnpjIeState, 2);
  EXPECT_EQ(std::memcmp(fd.cnpj, "11.111.111/0001-11", 18), 0);
  EXPECT_EQ(std::memcmp(fd.serialNumber, mftest::MakePrinterInfo().serialNumber, 20), 0);
  EXPECT_EQ(std::memcmp(fd.mfdSerialNumber, "MFD0000000001", 13), 0);
  EXPECT_EQ(std::memcmp(fd.mfIndex, &p.reader->mfData, sizeof(fd.mfIndex)), 0);
  EXPECT_EQ(fd.checksum, fd.MakeCS());
  EXPECT_TRUE(fd.CheckCS());
  // The rest is a cleared record.
  EXPECT_EQ(fd.summerTimeMark, 0);
  EXPECT_EQ(fd.movementDate, 0u);
}

TEST(RestoreFiscalData, NewestCellsOfEachKindDecide) {
  const struct {
    const char* what;
    bool damageLastZ, interventionLast, secondUser;
    std::uint16_t crz, cro;
    std::uint32_t coo;
    long long gtCents;
  } cases[] = {
      {"intervention after the last reduction gives the CRO", false, true, false, 2, 7, 200, 9000},
      {"damaged newest reduction is skipped", true, false, false, 1, 1, 100, 5000},
      {"a new user starts at zero", false, false, true, 2, 4, 0, 0},
  };
  for (const auto& c : cases) {
    Printer p;
    NewPrinter(*p.mf);
    p.mf->WriteCelReducao(Reducao(100, 1, 5000), Stamp(1, 1100086400u));
    p.mf->WriteCelReducao(Reducao(200, 2, 9000), Stamp(2, 1100172800u));
    std::uint32_t lastTime = 1100172800u;
    if (c.interventionLast) {
      p.mf->WriteCelIntervencao(7, true, Stamp(2, 1100180000u));
      lastTime = 1100180000u;
    }
    if (c.secondUser) {
      SCelulaCNPJ_IE user = MakeCnpj("22.222.222/0001-22");
      user.cro = 4;
      p.mf->WriteCelCNPJ_IE(user, Stamp(2, 1100190000u));
      lastTime = 1100190000u;
    }
    if (c.damageLastZ) {
      // A flipped body bit: the header, and its time, still read.
      ASSERT_TRUE(p.mf->device.IsWritable());
      std::vector<std::uint8_t> stored = p.mf->device.Stored();
      mftest::FlipBit(stored, kAreaMain.CellOffset(2) + 60, 1);
      p.mf->InitImage(stored.data(), stored.size(), true);
    }
    EXPECT_EQ(p.Restore(), FiscalMemoryStatus::Operational) << c.what;
    EXPECT_EQ(p.fd->crz, c.crz) << c.what;
    EXPECT_EQ(p.fd->cro, c.cro) << c.what;
    EXPECT_EQ(p.fd->coo, c.coo) << c.what;
    EXPECT_EQ(p.fd->grandTotal, Financial(c.gtCents * 100)) << c.what;
    EXPECT_EQ(p.fd->lastRecordedTime, lastTime) << c.what;
  }
}

TEST(RestoreFiscalData, CurrencyAndDecimalsOfTheLastUser) {
  const struct {
    const char* currency;
    std::uint8_t state;
    const char* expectedCurrency;
    std::uint8_t expectedState;
  } cases[] = {
      {"US", 3, "US", 3},
      {"\x01R", 2, " R", 2},
      {"R\x7F", 5, " R", 3},
      {"\0\0", 0, " R", 3},
  };
  for (const auto& c : cases) {
    Printer p;
    p.mf->InitBlank();
    p.mf->SetPrinterInfo(mftest::MakePrinterInfo(), Stamp(0, 1));
    p.mf->WriteCelCNPJ_IE(MakeCnpj("1", "  ", 2), Stamp(0, 2));
    SCelulaCNPJ_IE second = MakeCnpj("2", "  ", c.state);
    std::memcpy(second.currencySymbol, c.currency, 2);
    p.mf->WriteCelCNPJ_IE(second, Stamp(0, 3));
    char serial[20];
    mftest::Fill(serial, 20, "S");
    p.mf->WriteCelNSMFD(serial, Stamp(0, 4));
    EXPECT_EQ(p.Restore(), FiscalMemoryStatus::Operational);
    EXPECT_EQ(std::memcmp(p.fd->currencySymbol, c.expectedCurrency, 2), 0) << c.currency;
    EXPECT_EQ(p.fd->cnpjIeState, c.expectedState);
    EXPECT_EQ(p.fd->cnpj[0], '2');

    std::memcpy(p.fd->currencySymbol, "XX", 2);
    EXPECT_TRUE(p.reader->RestoreCFGMoeda(*p.fd));
    EXPECT_EQ(std::memcmp(p.fd->currencySymbol, c.expectedCurrency, 2), 0);
  }
}

TEST(RestoreFiscalData, WithoutAUserOnlyTheIdentityIsRestored) {
  Printer p;
  p.mf->InitBlank();
  p.mf->SetPrinterInfo(mftest::MakePrinterInfo(), Stamp(0, 1));
  char serial[20];
  mftest::Fill(serial, 20, "MFDX");
  p.mf->WriteCelNSMFD(serial, Stamp(0, 4));
  p.mf->WriteCelReducao(Reducao(5, 1, 100), Stamp(1, 50));  // a reduction, but no CNPJ/IE cell
  EXPECT_EQ(p.Restore(), FiscalMemoryStatus::NoUser);
  EXPECT_EQ(p.fd->crz, 0);
  EXPECT_EQ(p.fd->coo, 0u);
  EXPECT_EQ(p.fd->lastRecordedTime, 0u);
  EXPECT_EQ(std::memcmp(p.fd->mfdSerialNumber, "MFDX", 4), 0);
  EXPECT_EQ(p.fd->cnpj[0], 0);
  EXPECT_EQ(std::memcmp(p.fd->currencySymbol, " R", 2), 0);
  EXPECT_EQ(p.fd->cnpjIeState, 3);
  EXPECT_TRUE(p.fd->CheckCS());

  std::memcpy(p.fd->currencySymbol, "XX", 2);
  EXPECT_FALSE(p.reader->RestoreCFGMoeda(*p.fd));
  EXPECT_EQ(std::memcmp(p.fd->currencySymbol, "XX", 2), 0);
}

TEST(RestoreFiscalData, ErasedMemoryGivesACleanRecord) {
  auto mf = std::make_unique<MemoriaFiscal>();
  mf->InitBlank();
  auto fd = std::make_unique<FiscalState>();
  fd->crz = 9;
  EXPECT_EQ(mf->RestoreFiscalData(*fd), FiscalMemoryStatus::Uninitialised);
  EXPECT_EQ(fd->crz, 0);
  EXPECT_EQ(fd->cfd, 1000u);  // every area counts as full without an identification
  EXPECT_EQ(fd->mfIndex[7], 0);  // RestoreMFData leaves the block zero
  EXPECT_TRUE(fd->CheckCS());
}

TEST(FillReducaoZ, StateDayGoesIntoTheCellAndReadsBack) {
  auto fd = std::make_unique<FiscalState>();
  fd->Clear();
  fd->coo = 4321;
  fd->cro = 3;
  fd->summerTimeMark = 'V';
  std::mt19937_64 rng(8);
  for (unsigned s = 0; s < kTaxSlots; ++s) fd->dayTotals.partial[s] = Financial(static_cast<long long>(rng() % 100000000) * 100);
  fd->dayTotals.discountIcms = Financial(1);
  fd->dayTotals.discountIss = Financial(20000);
  fd->dayTotals.surchargeIcms = Financial(30000);
  fd->dayTotals.surchargeIss = Financial(40000);
  fd->dayTotals.cancelIcms = Financial(50000);
  fd->dayTotals.cancelIss = Financial(60000);
  fd->dayNonFiscal.total[0] = Financial(100000);
  fd->dayNonFiscal.withdrawals = Financial(20000);
  fd->dayNonFiscal.supplies = Financial(5000);
  fd->grandTotal = Financial(123456789012LL);
  fd->taxRates[0] = TaxRate{LeU16(1800), 0};
  fd->taxRates[1] = TaxRate{LeU16(500), 1};

  SCelulaReducaoZ z;
  MemoriaFiscal::FillReducaoZ(*fd, z);
  auto mf = std::make_unique<MemoriaFiscal>();
  NewPrinter(*mf);
  ASSERT_EQ(mf->WriteCelReducao(z, Stamp(1, 1100086400u, 'V')), kMfWritten);
  SCelulaMFOriginal cell;
  ASSERT_EQ(mf->ReadCelRedZ(cell, mf->mfData.lastReducao), kMfCellValid);
  const SCelulaReducaoZ& back = cell.reducao;
  EXPECT_EQ(back.summerTime, 'V');
  EXPECT_EQ(back.coo, 4321u);
  EXPECT_EQ(back.cro, 3);
  for (unsigned s = 0; s < kTaxSlots; ++s) EXPECT_EQ(back.partials[s], fd->dayTotals.partial[s]) << s;
  EXPECT_EQ(back.adjustments[kAdjDiscountIcms], Financial(0));  // 0,0001 is below a cent
  EXPECT_EQ(back.adjustments[kAdjDiscountIss], Financial(20000));
  EXPECT_EQ(back.adjustments[kAdjSurchargeIcms], Financial(30000));
  EXPECT_EQ(back.adjustments[kAdjSurchargeIss], Financial(40000));
  EXPECT_EQ(back.adjustments[kAdjCancelIcms], Financial(50000));
  EXPECT_EQ(back.adjustments[kAdjCancelIss], Financial(60000));
  EXPECT_EQ(back.nonFiscal, Financial(125000));
  EXPECT_EQ(back.grandTotal, Financial(123456789000LL));
  EXPECT_EQ(back.taxRates[0], 1800);
  EXPECT_EQ(back.isIss[0], 0);
  EXPECT_EQ(back.taxRates[1], 500);
  EXPECT_EQ(back.isIss[1], 1);
}

TEST(FillCNPJ_IE, UserWrittenFromTheStateIsRestoredIntoAnotherState) {
  auto fd = std::make_unique<FiscalState>();
  fd->Clear();
  mftest::Fill(fd->cnpj, 20, "33.333.333/0001-33");
  mftest::Fill(fd->ie, 20, "IE 9");
  mftest::Fill(fd->im, 20, "IM 9");
  std::memcpy(fd->gtSymbols, "QWERTYUIOP", 10);
  fd->emissionMode = 'B';
  std::memcpy(fd->uf, "RJ", 2);
  std::memcpy(fd->currencySymbol, "US", 2);
  fd->cnpjIeState = 3;
  fd->cro = 6;

  Printer p;
  p.mf->InitBlank();
  p.mf->SetPrinterInfo(mftest::MakePrinterInfo(), Stamp(0, 1));
  SCelulaCNPJ_IE c;
  MemoriaFiscal::FillCNPJ_IE(*fd, c);
  ASSERT_EQ(p.mf->WriteCelCNPJ_IE(c, Stamp(4, 1100000000u)), kMfWritten);
  char serial[20];
  mftest::Fill(serial, 20, "S");
  p.mf->WriteCelNSMFD(serial, Stamp(4, 1100000001u));

  EXPECT_EQ(p.Restore(), FiscalMemoryStatus::Operational);
  const FiscalState& back = *p.fd;
  EXPECT_EQ(std::memcmp(back.cnpj, fd->cnpj, 20), 0);
  EXPECT_EQ(std::memcmp(back.ie, fd->ie, 20), 0);
  EXPECT_EQ(std::memcmp(back.im, fd->im, 20), 0);
  EXPECT_EQ(std::memcmp(back.gtSymbols, fd->gtSymbols, 10), 0);
  EXPECT_EQ(back.emissionMode, 'B');
  EXPECT_EQ(std::memcmp(back.uf, "RJ", 2), 0);
  EXPECT_EQ(std::memcmp(back.currencySymbol, "US", 2), 0);
  EXPECT_EQ(back.cnpjIeState, 3);
  EXPECT_EQ(back.cro, 6);
  EXPECT_EQ(back.crz, 4);
  EXPECT_EQ(back.coo, 0u);
}

TEST(MfWorkArea, NewCnpjClearsTheFiscalMemoryWorkArea) {
  std::memset(memoriaFiscal().workArea, 0xAB, sizeof(memoriaFiscal().workArea));
  auto fd = std::make_unique<FiscalState>();
  fd->Clear();
  fd->ClearAfterCnpj();
  for (std::uint8_t b : memoriaFiscal().workArea) ASSERT_EQ(b, 0);
}

}  // namespace
}  // namespace teskmfd
