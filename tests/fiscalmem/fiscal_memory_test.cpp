#include "fiscalmem/fiscal_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fiscalmem/mf_test_support.h"

namespace teskmfd {
namespace {

using mftest::Fill;
using mftest::MakeCnpj;
using mftest::MakePrinterInfo;
using mftest::NewPrinter;
using mftest::Stamp;

// MemoriaFiscal holds a 967-byte work area and the device; keep them off the stack.
std::unique_ptr<MemoriaFiscal> Make() { return std::make_unique<MemoriaFiscal>(); }

std::unique_ptr<MemoriaFiscal> ReadOnlyCopy(const MemoriaFiscal& writer, std::size_t n = DdMf::kSize) {
  auto mf = Make();
  const auto& stored = writer.device.Stored();
  mf->InitImage(stored.data(), std::min(n, stored.size()), false);
  return mf;
}

// Word i of the index, as the stored 22 bytes hold it.
std::uint16_t Word(const MfData& d, int i) {
  std::uint8_t bytes[sizeof(MfData)];
  std::memcpy(bytes, &d, sizeof(d));
  return LoadLe16(bytes + 2 * i);
}

bool SameIndex(const MfData& a, const MfData& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

std::string IndexText(const MfData& d) {
  const std::uint16_t w[11] = {d.lastNSMFD,  d.lastReducao,    d.lastIntervencao, d.lastCNPJ_IE,
                               d.lastLeituraMFD, d.lastVersao, d.usedNSMFD,       d.usedMain,
                               d.usedLeituraMFD, d.usedVersao, d.cnpjCount};
  std::string s;
  for (std::uint16_t v : w) s += std::to_string(v) + " ";
  return s;
}

void WriteReductions(MemoriaFiscal& mf, int n, std::uint16_t firstCrz = 1) {
  std::mt19937_64 rng(n);
  for (int k = 0; k < n; ++k) {
    SCelulaReducaoZ z = mftest::RandomReducao(rng);
    ASSERT_NE(mf.WriteCelReducao(z, Stamp(static_cast<std::uint16_t>(firstCrz + k), 1100001000u + k)),
              kMfWriteFailed);
  }
}

// Spoils the first byte of a cell of a writable image, as a write that failed
// at its start would.
void Spoil(MemoriaFiscal& mf, std::uint32_t offset) { ASSERT_TRUE(mf.device.Write(offset, 0x01)); }

// Complements one stored bit: the memory byte changes in that bit.
std::vector<std::uint8_t> WithFlippedBit(const MemoriaFiscal& mf, std::uint32_t offset, int bit) {
  std::vector<std::uint8_t> stored = mf.device.Stored();
  mftest::FlipBit(stored, offset, bit);
  return stored;
}

// ---------------------------------------------------------------------------

TEST(MemoriaFiscalEmpty, ErasedDumpHasNoIdentificationAndFullAreas) {
  const std::string path = mftest::TempPath("mf_erased.mfd");
  std::vector<std::uint8_t> erased(DdMf::kSize + 256, 0xFF);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(erased.data(), 1, erased.size(), f);
  std::fclose(f);

  auto mf = Make();
  EXPECT_EQ(mf->Init(path.c_str()), FiscalMemoryStatus::Uninitialised);
  SPrinterInfo info;
  EXPECT_FALSE(mf->GetPrinterInfo(info));
  MfData expected{};
  expected.usedNSMFD = 26;
  expected.usedMain = 2047;
  expected.usedLeituraMFD = 1000;
  expected.usedVersao = 44;
  EXPECT_TRUE(SameIndex(mf->mfData, expected)) << IndexText(mf->mfData);

  MfStateBlock block;
  std::memset(static_cast<void*>(&block), 0x55, sizeof(block));
  EXPECT_EQ(mf->RestoreMFData(block), FiscalMemoryStatus::Uninitialised);
  const std::vector<std::uint8_t> zeros(sizeof(block), 0);
  EXPECT_EQ(std::memcmp(&block, zeros.data(), sizeof(block)), 0);

  // Writing is refused on a journal file.
  EXPECT_EQ(mf->SetPrinterInfo(MakePrinterInfo(), Stamp(0, 1)), kMfWriteFailed);
  EXPECT_EQ(mf->GetStatus(), FiscalMemoryStatus::Uninitialised);
}

TEST(MemoriaFiscalEmpty, MissingFileReadsAsEmptyMemory) {
  auto mf = Make();
  EXPECT_EQ(mf->Init(mftest::TempPath("no_such_journal.mfd").c_str()),
            FiscalMemoryStatus::Uninitialised);
  MfDiagnosis d;
  mf->Diagnose(d);
  EXPECT_EQ(d.total.empty, 3 + 26 + 2047 + 10 + 1000 + 44);
  EXPECT_EQ(d.total.used + d.total.damaged, 0);
}

// ---------------------------------------------------------------------------
// Write -> image -> read, every cell kind.

TEST(MemoriaFiscalRoundTrip, EveryCellKindReadsBackFromTheSavedDump) {
  auto w = Make();
  NewPrinter(*w);
  std::mt19937_64 rng(42);
  SCelulaReducaoZ z1 = mftest::RandomReducao(rng);
  SCelulaReducaoZ z2 = mftest::RandomReducao(rng);
  ASSERT_EQ(w->WriteCelReducao(z1, Stamp(1, 1100086400u, 'V')), kMfWritten);
  ASSERT_EQ(w->WriteCelIntervencao(2, true, Stamp(1, 1100090000u, 'V')), kMfWritten);
  ASSERT_EQ(w->WriteCelReducao(z2, Stamp(2, 1100172800u)), kMfWritten);
  ASSERT_EQ(w->WriteCelLeituraMFD(100, 250, 1, Stamp(2, 1100180000u)), kMfWritten);
  ASSERT_EQ(w->WriteCelLeituraMFD(251, 300, 2, Stamp(2, 1100190000u)), kMfWritten);
  ASSERT_EQ(w->WriteCelStatusMFD('F', Stamp(2, 1100200000u)), kMfWritten);
  char serial2[20];
  Fill(serial2, sizeof(serial2), "MFD0000000002");
  ASSERT_EQ(w->WriteCelNSMFD(serial2, Stamp(2, 1100210000u, 'V')), kMfWritten);

  // Through a real journal file: saved image plus a few journal bytes.
  const std::string path = mftest::TempPath("mf_roundtrip.mfd");
  ASSERT_TRUE(w->device.Save(path.c_str()));
  {
    std::FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 64; ++i) std::fputc(0x00, f);
    std::fclose(f);
  }
  auto r = Make();
  EXPECT_EQ(r->Init(path.c_str()), FiscalMemoryStatus::Operational);
  EXPECT_TRUE(SameIndex(r->mfData, w->mfData)) << IndexText(r->mfData) << "/ " << IndexText(w->mfData);
  EXPECT_TRUE(r->CheckIndexes());
  EXPECT_EQ(r->mfData.usedMain, 4);        // CNPJ/IE, Z, intervention, Z
  EXPECT_EQ(r->mfData.lastCNPJ_IE, 0);
  EXPECT_EQ(r->mfData.lastReducao, 3);
  EXPECT_EQ(r->mfData.lastIntervencao, 2);
  EXPECT_EQ(r->mfData.cnpjCount, 1);
  EXPECT_EQ(r->mfData.usedNSMFD, 2);
  EXPECT_EQ(r->mfData.lastNSMFD, 1);
  EXPECT_EQ(r->mfData.usedLeituraMFD, 2);
  EXPECT_EQ(r->mfData.lastLeituraMFD, 1);
  EXPECT_EQ(r->mfData.usedVersao, 1);
  EXPECT_EQ(r->mfData.lastVersao, 0);

  SPrinterInfo info;
  ASSERT_TRUE(r->GetPrinterInfo(info));
  SPrinterInfo expectedInfo = MakePrinterInfo();
  EXPECT_EQ(std::memcmp(&info, &expectedInfo, sizeof(info)), 0);
  SCelulaMFOriginal cell;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(r->ReadCelInicial(cell, i), kMfCellValid);
    EXPECT_EQ(cell.header.kind, kCelInicial);
  }

  ASSERT_EQ(r->ReadCelRedZ(cell, 0), kMfCellValid);
  SCelulaCNPJ_IE cnpj = MakeCnpj("11.111.111/0001-11");
  cnpj.summerTime = ' ';
  EXPECT_EQ(cell.header.kind, kCelCNPJ_IE);
  EXPECT_EQ(cell.header.time, 1100000010u);
  EXPECT_EQ(std::memcmp(&cell.cnpjIe, &cnpj, sizeof(cnpj)), 0);

  ASSERT_EQ(r->ReadCelRedZ(cell, 1), kMfCellValid);
  EXPECT_EQ(cell.header.kind, kCelReducaoZ);
  EXPECT_EQ(cell.header.crz, 1);
  z1.summerTime = 'V';
  EXPECT_EQ(std::memcmp(&cell.reducao, &z1, sizeof(z1)), 0);
  ASSERT_EQ(r->ReadCelRedZ(cell, 3), kMfCellValid);
  z2.summerTime = ' ';
  EXPECT_EQ(std::memcmp(&cell.reducao, &z2, sizeof(z2)), 0);

  ASSERT_EQ(r->ReadCelRedZ(cell, 2), kMfCellValid);
  EXPECT_EQ(cell.header.kind, kCelIntervencao);
  EXPECT_EQ(cell.intervencao.summerTime, 'V');
  EXPECT_EQ(cell.intervencao.cro, 2);
  EXPECT_EQ(cell.intervencao.memoryLost, 1);

  SCellHeader h;
  EXPECT_EQ(r->ReadHeader(h, 2), kMfCellValid);
  EXPECT_EQ(h.time, 1100090000u);
  EXPECT_EQ(r->ReadHeader(h, 4), kMfCellEmpty);
  EXPECT_EQ(r->ReadCelRedZ(cell, 4), kMfCellEmpty);

  SLeituraMFD lm;
  ASSERT_EQ(r->ReadCelLeituraMFD(lm, 1), kMfCellValid);
  EXPECT_EQ(lm.header.kind, kCelLeituraMFD);
  EXPECT_EQ(lm.firstCoo, 251u);
  EXPECT_EQ(lm.lastCoo, 300u);
  EXPECT_EQ(lm.cnpjCell, 1);  // CNPJ/IE cell 0, plus 1
  EXPECT_EQ(lm.cfd, 2);
  EXPECT_EQ(lm.header.time, 1100190000u);

  SNumeroSerieMFD ns;
  ASSERT_EQ(r->ReadCelNSMFD(ns, 1), kMfCellValid);
  EXPECT_EQ(ns.header.kind, kCelNSMFD);
  EXPECT_EQ(ns.summerTime, 'V');
  EXPECT_EQ(std::memcmp(ns.serialNumber, serial2, 20), 0);

  SVersaoFirmware v;
  ASSERT_EQ(r->ReadCelVersao(v, 0), kMfCellValid);
  EXPECT_EQ(v.header.kind, kCelVersao);
  EXPECT_EQ(v.version[0], 1);
  EXPECT_EQ(v.version[1], 3);
  EXPECT_EQ(v.version[2], 2);

  SCelulaStatusMFD st;
  ASSERT_EQ(r->ReadCelStatusMFD(st, 0), kMfCellValid);
  EXPECT_EQ(st.header.kind, kCelStatusMFD);
  EXPECT_EQ(st.status, 'F');
  EXPECT_EQ(r->ReadCelStatusMFD(st, 1), kMfCellEmpty);

  MfStateBlock block;
  EXPECT_EQ(r->RestoreMFData(block), FiscalMemoryStatus::Operational);
  EXPECT_TRUE(SameIndex(block.mfIndex, r->mfData));
  EXPECT_EQ(std::memcmp(block.serialNumber, expectedInfo.serialNumber, 20), 0);
  EXPECT_EQ(std::memcmp(block.brand, expectedInfo.brand, 15), 0);
  EXPECT_EQ(std::memcmp(block.model, expectedInfo.model, 20), 0);
  EXPECT_EQ(std::memcmp(block.printerType, expectedInfo.printerType, 7), 0);
  EXPECT_EQ(std::memcmp(block.ident, expectedInfo.ident, 15), 0);
  EXPECT_EQ(std::memcmp(block.mfdSerialNumber, serial2, 20), 0);  // the last journal serial
  EXPECT_EQ(std::memcmp(block.cnpj, cnpj.cnpj, 20), 0);
  EXPECT_EQ(std::memcmp(block.ie, cnpj.ie, 20), 0);
  EXPECT_EQ(std::memcmp(block.im, cnpj.im, 20), 0);
  EXPECT_EQ(std::memcmp(block.gtSymbols, cnpj.gtSymbols, 10), 0);
  EXPECT_EQ(block.emissionMode, 'C');
  EXPECT_EQ(std::memcmp(block.uf, "SP", 2), 0);

  // Dump gives the bytes as the file stores them.
  std::uint8_t raw[241];
  ASSERT_EQ(r->Dump(2048, raw, sizeof(raw)), sizeof(raw));
  EXPECT_EQ(std::memcmp(raw, w->device.Stored().data() + 2048, sizeof(raw)), 0);
  EXPECT_EQ(r->Dump(DdMf::kSize - 10, raw, sizeof(raw)), 10u);

  MfDiagnosis d;
  r->Diagnose(d);
  EXPECT_EQ(d.inicial.used, 3);
  EXPECT_EQ(d.nsMfd.used, 2);
  EXPECT_EQ(d.nsMfd.empty, 24);
  EXPECT_EQ(d.main.used, 4);
  EXPECT_EQ(d.main.empty, 2043);
  EXPECT_EQ(d.statusMfd.used, 1);
  EXPECT_EQ(d.leituraMfd.used, 2);
  EXPECT_EQ(d.versao.used, 1);
  EXPECT_EQ(d.total.used, 3 + 2 + 4 + 1 + 2 + 1);
  EXPECT_EQ(d.total.damaged, 0);
}

TEST(MemoriaFiscalRoundTrip, RepeatedCellsAreNotWrittenAgain) {
  auto w = Make();
  NewPrinter(*w);
  std::mt19937_64 rng(1);
  SCelulaReducaoZ z = mftest::RandomReducao(rng);
  ASSERT_EQ(w->WriteCelReducao(z, Stamp(5, 1100100000u)), kMfWritten);
  EXPECT_EQ(w->WriteCelReducao(z, Stamp(5, 1100100001u)), kMfWritten);  // same CRZ
  EXPECT_EQ(w->mfData.usedMain, 2);
  ASSERT_EQ(w->WriteCelIntervencao(3, false, Stamp(5, 1100100002u)), kMfWritten);
  EXPECT_EQ(w->WriteCelIntervencao(3, true, Stamp(5, 1100100003u)), kMfWritten);  // same CRO
  EXPECT_EQ(w->mfData.usedMain, 3);
  EXPECT_EQ(w->WriteCelCNPJ_IE(MakeCnpj("X"), Stamp(5, 1100000010u)), kMfWritten);  // same time
  EXPECT_EQ(w->mfData.usedMain, 3);
  EXPECT_EQ(w->mfData.cnpjCount, 1);
  ASSERT_EQ(w->WriteCelCNPJ_IE(MakeCnpj("X"), Stamp(5, 1100100004u)), kMfWritten);
  EXPECT_EQ(w->mfData.cnpjCount, 2);
  EXPECT_EQ(w->mfData.lastCNPJ_IE, 3);
  ASSERT_EQ(w->WriteCelReducao(z, Stamp(6, 1100100005u)), kMfWritten);
  EXPECT_EQ(w->mfData.usedMain, 5);

  auto r = ReadOnlyCopy(*w);
  EXPECT_TRUE(SameIndex(r->mfData, w->mfData)) << IndexText(r->mfData) << "/ " << IndexText(w->mfData);
}

TEST(MemoriaFiscalRoundTrip, FailedWritesSkipSpoiledCellsAtMostFourTimes) {
  auto w = Make();
  NewPrinter(*w);
  std::uint16_t at = w->mfData.usedMain;
  for (int k = 0; k < 4; ++k) Spoil(*w, kAreaMain.CellOffset(at + k));
  std::mt19937_64 rng(3);
  ASSERT_EQ(w->WriteCelReducao(mftest::RandomReducao(rng), Stamp(1, 1100100000u)), kMfWritten);
  EXPECT_EQ(w->mfData.lastReducao, at + 4);
  EXPECT_EQ(w->mfData.usedMain, at + 5);

  at = w->mfData.usedMain;
  for (int k = 0; k < 5; ++k) Spoil(*w, kAreaMain.CellOffset(at + k));
  EXPECT_EQ(w->WriteCelReducao(mftest::RandomReducao(rng), Stamp(2, 1100200000u)), kMfWriteFailed);
  EXPECT_EQ(w->mfData.usedMain, at + 5);
  EXPECT_EQ(w->mfData.lastReducao, at - 1);

  // The same rule on a small area.
  std::uint16_t lm = w->mfData.usedLeituraMFD;
  Spoil(*w, kAreaLeituraMFD.CellOffset(lm));
  EXPECT_EQ(w->WriteCelLeituraMFD(1, 2, 1, Stamp(2, 1100200001u)), kMfWritten);
  EXPECT_EQ(w->mfData.lastLeituraMFD, lm + 1);

  // A spoiled cell reads damaged and still counts as used.
  auto r = ReadOnlyCopy(*w);
  SCelulaMFOriginal cell;
  EXPECT_EQ(r->ReadCelRedZ(cell, at), kMfCellDamaged);
  EXPECT_EQ(r->mfData.usedMain, w->mfData.usedMain);
  EXPECT_EQ(r->mfData.lastReducao, w->mfData.lastReducao);
}

TEST(MemoriaFiscalRoundTrip, MainAreaReportsFullOnItsLastCell) {
  auto w = Make();
  NewPrinter(*w);
  std::mt19937_64 rng(9);
  int last = 0;
  for (int crz = 1; w->mfData.usedMain < kAreaMain.cells; ++crz) {
    last = w->WriteCelReducao(mftest::RandomReducao(rng), Stamp(static_cast<std::uint16_t>(crz), 1100000100u + crz));
    ASSERT_NE(last, kMfWriteFailed);
  }
  EXPECT_EQ(last, kMfWrittenNowFull);
  EXPECT_EQ(w->WriteCelIntervencao(9, false, Stamp(1, 1)), kMfWriteFailed);
  auto r = ReadOnlyCopy(*w);
  EXPECT_EQ(r->mfData.usedMain, 2047);
  EXPECT_EQ(r->mfData.lastReducao, 2046);
  EXPECT_TRUE(r->CheckIndexes());
  EXPECT_EQ(r->GetStatus(), FiscalMemoryStatus::Full);
  MfStateBlock block;
  EXPECT_EQ(r->RestoreMFData(block), FiscalMemoryStatus::Full);
  EXPECT_EQ(block.cnpj[0], '1');

  // With the main area full the status does not look at the journal serials;
  // the copy of the one in force then stops at a damaged cell.
  std::vector<std::uint8_t> stored = WithFlippedBit(*w, kAreaNSMFD.CellOffset(0) + 20, 4);
  auto d = Make();
  EXPECT_EQ(d->InitImage(stored.data(), stored.size(), false), FiscalMemoryStatus::Full);
  EXPECT_EQ(d->RestoreMFData(block), FiscalMemoryStatus::NoCartridgeSerial);
  EXPECT_EQ(block.mfdSerialNumber[0], 0);
  EXPECT_EQ(block.serialNumber[0], 'F');
}

// ---------------------------------------------------------------------------
// Index restore over areas filled to different levels.

struct FillCase {
  int serials, mains, readings, versions;
};

class MemoriaFiscalFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(MemoriaFiscalFill, RestoredIndexMatchesTheWritersAndPassesTheCheck) {
  const FillCase c = GetParam();
  auto w = Make();
  w->InitBlank();
  ASSERT_EQ(w->SetPrinterInfo(MakePrinterInfo(), Stamp(0, 1000)), kMfWritten);
  char serial[20];
  for (int i = 0; i < c.serials; ++i) {
    Fill(serial, sizeof(serial), ("MFD" + std::to_string(i)).c_str());
    ASSERT_EQ(w->WriteCelNSMFD(serial, Stamp(0, 2000 + i)), kMfWritten);
  }
  for (int i = 0; i < c.mains; ++i) {
    int r = (i % 3 == 0) ? w->WriteCelCNPJ_IE(MakeCnpj("C"), Stamp(0, 3000 + i))
            : (i % 3 == 1) ? w->WriteCelReducao(SCelulaReducaoZ{}, Stamp(static_cast<std::uint16_t>(i), 3000 + i))
                           : w->WriteCelIntervencao(static_cast<std::uint16_t>(i), false, Stamp(0, 3000 + i));
    ASSERT_NE(r, kMfWriteFailed) << i;
  }
  for (int i = 0; i < c.readings; ++i) {
    ASSERT_EQ(w->WriteCelLeituraMFD(i, i + 1, static_cast<std::uint16_t>(i), Stamp(0, 4000 + i)), kMfWritten);
  }
  const std::uint8_t version[3] = {1, 0, 0};
  for (int i = 0; i < c.versions; ++i) ASSERT_EQ(w->WriteCelVersao(version, Stamp(0, 5000 + i)), kMfWritten);

  EXPECT_EQ(w->mfData.usedNSMFD, c.serials);
  EXPECT_EQ(w->mfData.usedMain, c.mains);
  EXPECT_EQ(w->mfData.usedLeituraMFD, c.readings);
  EXPECT_EQ(w->mfData.usedVersao, c.versions);

  auto r = ReadOnlyCopy(*w);
  EXPECT_TRUE(SameIndex(r->mfData, w->mfData)) << IndexText(r->mfData) << "/ " << IndexText(w->mfData);
  EXPECT_TRUE(r->CheckIndexes()) << IndexText(r->mfData);
}

INSTANTIATE_TEST_SUITE_P(Levels, MemoriaFiscalFill,
                         ::testing::Values(FillCase{0, 0, 0, 0}, FillCase{1, 1, 1, 1},
                                           FillCase{2, 23, 3, 2}, FillCase{25, 24, 499, 43},
                                           FillCase{26, 1023, 500, 44}, FillCase{3, 2046, 998, 5},
                                           FillCase{3, 1100, 999, 6}, FillCase{3, 2000, 1000, 7}),
                         [](const ::testing::TestParamInfo<FillCase>& info) {
                           const FillCase& c = info.param;
                           return "serials" + std::to_string(c.serials) + "_main" + std::to_string(c.mains) +
                                  "_readings" + std::to_string(c.readings) + "_versions" +
                                  std::to_string(c.versions);
                         });

TEST(MemoriaFiscalIndex, TwentyThreeWrittenMainCellsGiveTwentyThreeUsed) {
  auto w = Make();
  w->InitBlank();
  w->SetPrinterInfo(MakePrinterInfo(), Stamp(0, 1));
  WriteReductions(*w, 23);
  auto r = ReadOnlyCopy(*w);
  EXPECT_EQ(r->mfData.usedMain, 23);
  EXPECT_EQ(r->mfData.lastReducao, 22);
}

TEST(MemoriaFiscalIndex, ShortEmptyRunDoesNotEndTheMainArea) {
  // Nine empty cells inside the written ones are not a free run: ten must follow.
  auto w = Make();
  NewPrinter(*w);
  WriteReductions(*w, 30);
  w->mfData.usedMain = static_cast<std::uint16_t>(w->mfData.usedMain + 9);
  WriteReductions(*w, 3, 100);
  auto r = ReadOnlyCopy(*w);
  EXPECT_EQ(r->mfData.usedMain, w->mfData.usedMain);
  EXPECT_EQ(r->mfData.lastReducao, w->mfData.usedMain - 1);
}

TEST(MemoriaFiscalIndex, SearchCaughtInAShortEmptyRunFindsTheFreeRun) {
  // Written cells 0-19 with cells 14 and 15 empty: the bounds of the binary
  // search swing between 14 and 15 for ever.  The search must end, at the
  // first empty cell that ten empty cells follow.
  auto w = Make();
  w->InitBlank();
  w->SetPrinterInfo(MakePrinterInfo(), Stamp(0, 1));
  WriteReductions(*w, 14);
  w->mfData.usedMain = 16;
  WriteReductions(*w, 4, 50);
  auto r = ReadOnlyCopy(*w);
  EXPECT_EQ(r->mfData.usedMain, 20);
  EXPECT_EQ(r->mfData.lastReducao, 19);
  // No journal serial cell written.
  EXPECT_EQ(r->GetStatus(), FiscalMemoryStatus::NoCartridgeSerial);

  // The same in the journal reading area.
  auto w2 = Make();
  NewPrinter(*w2);
  for (int i = 0; i < 600; ++i) w2->WriteCelLeituraMFD(i, i, 0, Stamp(0, 100 + i));
  w2->mfData.usedLeituraMFD = 603;
  for (int i = 0; i < 5; ++i) w2->WriteCelLeituraMFD(i, i, 0, Stamp(0, 900 + i));
  auto r2 = ReadOnlyCopy(*w2);
  SLeituraMFD lm;
  ASSERT_LT(r2->mfData.usedLeituraMFD, 1000);
  EXPECT_EQ(r2->ReadCelLeituraMFD(lm, r2->mfData.usedLeituraMFD), kMfCellEmpty);
  EXPECT_EQ(r2->ReadCelLeituraMFD(lm, r2->mfData.lastLeituraMFD), kMfCellValid);
}

TEST(MemoriaFiscalIndex, DamagedCellsAreNotTakenAsLastValid) {
  auto w = Make();
  NewPrinter(*w);
  char serial[20];
  Fill(serial, sizeof(serial), "MFD2");
  w->WriteCelNSMFD(serial, Stamp(0, 7));
  WriteReductions(*w, 3);
  for (int i = 0; i < 3; ++i) w->WriteCelLeituraMFD(i, i, 0, Stamp(0, 100 + i));
  const std::uint8_t version[3] = {1, 0, 1};
  w->WriteCelVersao(version, Stamp(0, 9));
  const MfData good = w->mfData;

  const struct {
    const char* what;
    std::uint32_t offset;  // a byte inside the last cell of an area
    int usedWord, lastWord, expectedLast;
  } cases[] = {
      {"journal serial", kAreaNSMFD.CellOffset(1) + 20, 6, 0, 0},
      {"journal reading", kAreaLeituraMFD.CellOffset(2) + 12, 8, 4, 1},
      {"version", kAreaVersao.CellOffset(1) + 10, 9, 5, 0},
  };
  for (const auto& c : cases) {
    auto r = Make();
    std::vector<std::uint8_t> stored = WithFlippedBit(*w, c.offset, 3);
    r->InitImage(stored.data(), stored.size(), false);
    EXPECT_EQ(Word(r->mfData, c.usedWord), Word(good, c.usedWord)) << c.what;  // still used
    EXPECT_EQ(Word(r->mfData, c.lastWord), c.expectedLast) << c.what;
  }
}

TEST(MemoriaFiscalIndex, FlippedBitInAMainCellReadsDamaged) {
  auto w = Make();
  NewPrinter(*w);
  WriteReductions(*w, 3);  // cells 1 to 3
  const struct {
    const char* what;
    std::uint32_t offset;
    int bit;
    int lastReducao;
  } cases[] = {
      {"body of the last reduction", kAreaMain.CellOffset(3) + 50, 0, 3},
      {"kind of the last reduction", kAreaMain.CellOffset(3) + 4, 0, 2},  // 48 becomes 49
      {"CRC of the first reduction", kAreaMain.CellOffset(1) + 0, 7, 3},
  };
  for (const auto& c : cases) {
    auto r = Make();
    std::vector<std::uint8_t> stored = WithFlippedBit(*w, c.offset, c.bit);
    r->InitImage(stored.data(), stored.size(), false);
    SCelulaMFOriginal cell;
    int index = static_cast<int>((c.offset - kAreaMain.offset) / 241);
    EXPECT_EQ(r->ReadCelRedZ(cell, index), kMfCellDamaged) << c.what;
    EXPECT_EQ(cell.crcOk, 0) << c.what;
    EXPECT_EQ(r->mfData.usedMain, 4) << c.what;  // the header scan counts it
    EXPECT_EQ(r->mfData.lastReducao, c.lastReducao) << c.what;
  }
}

TEST(MemoriaFiscalIndex, CheckRejectsAnIndexThatDisagreesWithTheCells) {
  auto w = Make();
  NewPrinter(*w);
  WriteReductions(*w, 5);  // main: CNPJ/IE at 0, reductions 1-5
  w->WriteCelIntervencao(1, false, Stamp(5, 77));
  for (int i = 0; i < 4; ++i) w->WriteCelLeituraMFD(i, i, 0, Stamp(0, 200 + i));
  auto r = ReadOnlyCopy(*w);
  ASSERT_TRUE(r->CheckIndexes());
  const MfData good = r->mfData;

  const struct {
    const char* what;
    void (*change)(MfData&);
  } cases[] = {
      {"serial count past the used cells", [](MfData& d) { d.usedNSMFD = 2; }},
      {"serial count short", [](MfData& d) { d.usedNSMFD = 0; }},
      {"serial count out of range", [](MfData& d) { d.usedNSMFD = 27; }},
      {"last serial empty", [](MfData& d) { d.lastNSMFD = 3; }},
      {"last serial out of range", [](MfData& d) { d.lastNSMFD = 26; }},
      {"main count short", [](MfData& d) { d.usedMain = 6; }},
      {"main count long", [](MfData& d) { d.usedMain = 8; }},
      {"main full", [](MfData& d) { d.usedMain = 2047; }},
      {"last reduction on the intervention", [](MfData& d) { d.lastReducao = 6; }},
      {"last intervention on a reduction", [](MfData& d) { d.lastIntervencao = 2; }},
      {"last CNPJ/IE on a reduction", [](MfData& d) { d.lastCNPJ_IE = 1; }},
      {"last CNPJ/IE out of range", [](MfData& d) { d.lastCNPJ_IE = 2047; }},
      {"reading count short", [](MfData& d) { d.usedLeituraMFD = 3; }},
      {"reading count out of range", [](MfData& d) { d.usedLeituraMFD = 1001; }},
      {"last reading empty", [](MfData& d) { d.lastLeituraMFD = 7; }},
      {"version count on a written cell", [](MfData& d) { d.usedVersao = 0; }},
      {"versions full", [](MfData& d) { d.usedVersao = 44; }},
      {"last version out of range", [](MfData& d) { d.lastVersao = 44; }},
  };
  for (const auto& c : cases) {
    r->mfData = good;
    c.change(r->mfData);
    EXPECT_FALSE(r->CheckIndexes()) << c.what;
    EXPECT_EQ(r->GetStatus(), FiscalMemoryStatus::Operational) << c.what;  // restores the index
    EXPECT_TRUE(SameIndex(r->mfData, good)) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Status and identification.

TEST(MemoriaFiscalStatus, StatusFollowsTheWrittenCells) {
  char serial[20];
  Fill(serial, sizeof(serial), "MFD1");
  const struct {
    const char* what;
    bool identification, serial, cnpj, damageSerial;
    FiscalMemoryStatus status;
  } cases[] = {
      {"nothing written", false, false, false, false, FiscalMemoryStatus::Uninitialised},
      {"identification only", true, false, false, false, FiscalMemoryStatus::NoCartridgeSerial},
      {"no CNPJ/IE cell", true, true, false, false, FiscalMemoryStatus::NoUser},
      {"CNPJ/IE without journal serial", true, false, true, false,
       FiscalMemoryStatus::NoCartridgeSerial},
      {"complete", true, true, true, false, FiscalMemoryStatus::Operational},
      {"journal serial damaged", true, true, true, true, FiscalMemoryStatus::NoCartridgeSerial},
  };
  for (const auto& c : cases) {
    auto w = Make();
    w->InitBlank();
    if (c.identification) w->SetPrinterInfo(MakePrinterInfo(), Stamp(0, 1));
    if (c.cnpj) w->WriteCelCNPJ_IE(MakeCnpj("C"), Stamp(0, 2));
    if (c.serial) w->WriteCelNSMFD(serial, Stamp(0, 3));
    std::vector<std::uint8_t> stored = w->device.Stored();
    if (c.damageSerial) mftest::FlipBit(stored, kAreaNSMFD.CellOffset(0) + 15, 1);
    auto r = Make();
    EXPECT_EQ(r->InitImage(stored.data(), stored.size(), false), c.status) << c.what;

    MfStateBlock block;
    const FiscalMemoryStatus restored = r->RestoreMFData(block);
    EXPECT_EQ(restored, c.status) << c.what;
    if (c.status != FiscalMemoryStatus::Uninitialised) {
      EXPECT_EQ(std::memcmp(block.serialNumber, MakePrinterInfo().serialNumber, 20), 0);
    }
    const bool serialCopied =
        c.status == FiscalMemoryStatus::Operational || c.status == FiscalMemoryStatus::NoUser;
    EXPECT_EQ(block.mfdSerialNumber[0], serialCopied ? 'M' : 0) << c.what;
    const bool cnpjCopied = c.status == FiscalMemoryStatus::Operational ||
                            (c.status == FiscalMemoryStatus::NoCartridgeSerial && c.cnpj &&
                             c.identification);
    EXPECT_EQ(block.cnpj[0], cnpjCopied ? 'C' : 0) << c.what;
  }
}

TEST(MemoriaFiscalStatus, IdentificationComesFromTheFirstValidCopy) {
  auto w = Make();
  NewPrinter(*w);
  for (int damaged = 0; damaged <= 3; ++damaged) {
    std::vector<std::uint8_t> stored = w->device.Stored();
    for (int k = 0; k < damaged; ++k) mftest::FlipBit(stored, kAreaInicial.CellOffset(k) + 30, 2);
    auto r = Make();
    const FiscalMemoryStatus status = r->InitImage(stored.data(), stored.size(), false);
    SPrinterInfo info;
    EXPECT_EQ(r->GetPrinterInfo(info), damaged < 3) << damaged;
    EXPECT_EQ(status, damaged < 3 ? FiscalMemoryStatus::Operational
                                  : FiscalMemoryStatus::Uninitialised)
        << damaged;
    char block[89] = {};
    EXPECT_EQ(r->GetPrinterInfo(block), damaged < 3);
    if (damaged < 3) {
      EXPECT_EQ(std::memcmp(block, MakePrinterInfo().serialNumber, 20), 0);
    }
  }
}

TEST(MemoriaFiscalStatus, RestoreMFDataTakesTheLastValidJournalSerial) {
  auto w = Make();
  NewPrinter(*w);
  char serial[20];
  Fill(serial, sizeof(serial), "MFD2");
  w->WriteCelNSMFD(serial, Stamp(0, 30));
  // Damage the newest journal serial cell: the last valid one becomes cell 0.
  std::vector<std::uint8_t> stored = WithFlippedBit(*w, kAreaNSMFD.CellOffset(1) + 12, 0);
  auto r = Make();
  EXPECT_EQ(r->InitImage(stored.data(), stored.size(), false), FiscalMemoryStatus::Operational);
  MfStateBlock block;
  EXPECT_EQ(r->RestoreMFData(block), FiscalMemoryStatus::Operational);
  EXPECT_EQ(std::memcmp(block.mfdSerialNumber, "MFD0000000001", 13), 0);

  // A stale index pointing at the damaged cell fails the check and is rebuilt.
  r->mfData.lastNSMFD = 1;
  EXPECT_EQ(r->RestoreMFData(block), FiscalMemoryStatus::Operational);
  EXPECT_EQ(r->mfData.lastNSMFD, 0);
}

// ---------------------------------------------------------------------------
// Out-of-range indices, truncated and random images.

TEST(MemoriaFiscalBounds, OutOfRangeIndicesReadDamaged) {
  auto w = Make();
  NewPrinter(*w);
  SCelulaMFOriginal cell;
  SCellHeader h;
  SNumeroSerieMFD ns;
  SLeituraMFD lm;
  SVersaoFirmware v;
  SCelulaStatusMFD st;
  for (int i : {-1, -1000}) {
    EXPECT_EQ(w->ReadCelInicial(cell, i), kMfCellDamaged);
    EXPECT_EQ(w->ReadCelRedZ(cell, i), kMfCellDamaged);
    EXPECT_EQ(w->ReadHeader(h, i), kMfCellDamaged);
    EXPECT_EQ(w->ReadCelNSMFD(ns, i), kMfCellDamaged);
    EXPECT_EQ(w->ReadCelLeituraMFD(lm, i), kMfCellDamaged);
    EXPECT_EQ(w->ReadCelVersao(v, i), kMfCellDamaged);
    EXPECT_EQ(w->ReadCelStatusMFD(st, i), kMfCellDamaged);
  }
  EXPECT_EQ(w->ReadCelInicial(cell, 3), kMfCellDamaged);
  EXPECT_EQ(w->ReadCelRedZ(cell, 2047), kMfCellDamaged);
  EXPECT_EQ(w->ReadHeader(h, 2047), kMfCellDamaged);
  EXPECT_EQ(w->ReadCelNSMFD(ns, 26), kMfCellDamaged);
  EXPECT_EQ(w->ReadCelLeituraMFD(lm, 1000), kMfCellDamaged);
  EXPECT_EQ(w->ReadCelVersao(v, 44), kMfCellDamaged);
  EXPECT_EQ(w->ReadCelStatusMFD(st, 10), kMfCellDamaged);
}

void Exercise(MemoriaFiscal& mf) {
  mf.GetStatus();
  mf.CheckIndexes();
  MfDiagnosis d;
  mf.Diagnose(d);
  EXPECT_EQ(d.total.empty + d.total.damaged + d.total.used, 3 + 26 + 2047 + 10 + 1000 + 44);
  MfStateBlock block;
  mf.RestoreMFData(block);
  SCelulaMFOriginal cell;
  SCellHeader h;
  for (int i : {0, 1, 1022, 1023, 2046}) {
    mf.ReadCelRedZ(cell, i);
    mf.ReadHeader(h, i);
  }
  std::uint8_t raw[300];
  mf.Dump(DdMf::kSize - 100, raw, sizeof(raw));
}

TEST(MemoriaFiscalBounds, TruncatedDumpsReadOnlyWhatTheyHold) {
  auto w = Make();
  NewPrinter(*w);
  WriteReductions(*w, 40);
  for (int i = 0; i < 20; ++i) w->WriteCelLeituraMFD(i, i, 0, Stamp(0, 300 + i));
  const std::string path = mftest::TempPath("mf_truncated.mfd");
  std::mt19937 rng(77);
  std::vector<std::uint32_t> sizes = {0, 1, 9, 240, 241, 723, 2048, 2048 + 241 * 5 + 100,
                                      kAreaLeituraMFD.offset + 23 * 10 + 5, DdMf::kSize - 1};
  for (int i = 0; i < 10; ++i) sizes.push_back(rng() % DdMf::kSize);
  for (std::uint32_t size : sizes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(w->device.Stored().data(), 1, size, f);
    std::fclose(f);
    auto r = Make();
    r->Init(path.c_str());
    Exercise(*r);
    // A main cell beyond the cut reads empty, one cut through reads damaged.
    SCelulaMFOriginal cell;
    for (int i = 1; i < 41; ++i) {  // the reductions, whose last bytes are not 0
      std::uint32_t begin = kAreaMain.CellOffset(i), end = begin + 241;
      int got = r->ReadCelRedZ(cell, i);
      if (end <= size) {
        EXPECT_EQ(got, kMfCellValid) << size << " cell " << i;
      } else if (begin >= size) {
        EXPECT_EQ(got, kMfCellEmpty) << size << " cell " << i;
      } else {
        EXPECT_NE(got, kMfCellValid) << size << " cell " << i;
      }
    }
  }
}

TEST(MemoriaFiscalBounds, RandomAndCorruptedImagesNeverFail) {
  auto w = Make();
  NewPrinter(*w);
  WriteReductions(*w, 25);
  std::mt19937_64 rng(123);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::uint8_t> stored = w->device.Stored();
    if (round % 4 == 0) {
      // Noise over whole areas.
      for (auto& b : stored) b = static_cast<std::uint8_t>(rng());
    } else {
      // Scattered flips and erased stretches over a valid image.
      for (int k = 0; k < 200; ++k) stored[rng() % stored.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      std::size_t at = rng() % stored.size();
      std::size_t len = std::min<std::size_t>(rng() % 5000, stored.size() - at);
      std::memset(stored.data() + at, (round & 1) ? 0xFF : 0x00, len);
    }
    auto r = Make();
    r->InitImage(stored.data(), rng() % (stored.size() + 1), false);
    Exercise(*r);
  }
}

}  // namespace
}  // namespace teskmfd
