// Information, drawer, cheque, authentication and currency-name commands.
//
// In a replay they change nothing and print nothing; the information
// commands gather their answers and hand them to the host return path, which
// the tests watch through the return listener.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "commands/command_dispatch.h"
#include "fiscal/fiscal_data.h"
#include "fiscal/fiscal_logger.h"
#include "fiscal/print_capture.h"
#include "fiscalmem/fiscal_memory.h"
#include "fiscalmem/mf_test_support.h"
#include "storage/cartridge.h"
#include "storage/flash_device.h"
#include "support/test_support.h"

namespace teskmfd {
namespace {

FiscalCommand Command(std::uint8_t code, const std::string& params) {
  return test_support::Cmd(code, params);
}

// One value of an answer, with its bytes copied out.
struct Sent {
  unsigned char type;
  unsigned size;
  bool last;
  std::vector<std::uint8_t> bytes;

  std::uint32_t Number() const {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof v));
    return v;
  }
  Financial Amount() const {
    Financial v;
    std::memcpy(v.bytes, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof v.bytes));
    return v;
  }
};

std::vector<Sent> g_sent;

void Listen(const FiscalData::Retorno& r, bool flag) {
  std::size_t n = r.size;
  if (r.type == FiscalData::kRetornoCounter || r.type == FiscalData::kRetornoDateTime) n = 4;
  if (r.type == FiscalData::kRetornoAmount) n = Financial::kBytes;
  const auto* p = static_cast<const std::uint8_t*>(r.data);
  g_sent.push_back({r.type, r.size, flag, std::vector<std::uint8_t>(p, p + n)});
}

// The 16-bit values of an answer made of byte pairs, low byte first.
std::vector<unsigned> VarInts(const std::vector<Sent>& sent) {
  std::vector<unsigned> v;
  for (std::size_t i = 0; i + 1 < sent.size(); i += 2)
    v.push_back(sent[i].bytes.at(0) | (sent[i + 1].bytes.at(0) << 8));
  return v;
}

class InformationCommands : public PrintCapture {
 protected:
  void SetUp() override {
    PrintCapture::SetUp();
    g_sent.clear();
    previous_ = FiscalData::SetReturnListener(&Listen);
    mftest::NewPrinter(memoriaFiscal());

    fd_ = std::make_unique<FiscalData>();
    FiscalData& d = *fd_;
    d.Clear();
    std::memcpy(&d.mfIndex, &memoriaFiscal().mfData, sizeof d.mfIndex);
    d.coo = 1234;
    d.ccf = 77;
    d.taxRateCount = 2;
    d.taxRates[0].rate = 1800;
    d.taxRates[1].rate = 500;
    d.taxRates[1].isIss = 1;
    // A day with sales and an open coupon that balances.
    d.dayTotals.gross = Financial(1000000);
    d.dayTotals.partial[0] = Financial(600000);
    d.dayTotals.partial[kSlotF] = Financial(400000);
    d.dayPayments[0] = Financial(1000000);
    d.dayPaymentsTotal() = Financial(1000000);
    d.grandTotal = Financial(98765430000LL);
    d.couponOpen = 1;
    d.cupom.totals.gross = Financial(250000);
    d.cupom.totals.partial[1] = Financial(250000);
    d.documentOpenedAt = 1104580800;
  }
  void TearDown() override {
    FiscalData::SetReturnListener(previous_);
    memoriaFiscal().Close();
    PrintCapture::TearDown();
  }

  std::vector<Sent> Answer(FiscalCommand cmd) {
    g_sent.clear();
    EXPECT_TRUE(DispatchCommand(cmd, *fd_));
    EXPECT_EQ(cmd.checkResult, ProtocolStatus::Accepted);
    return g_sent;
  }

  FiscalData& fd() { return *fd_; }
  std::unique_ptr<FiscalData> fd_;
  FiscalData::ReturnListener previous_ = nullptr;
};

// Every command of the family, replayed silently and printing: the state
// (with the shared scratch and the fiscal memory index) stays as it was and
// nothing prints.  The checks accept or refuse as the command says.
TEST_F(InformationCommands, ReplayChangesNothingAndPrintsNothing) {
  struct Case {
    std::uint8_t code;
    std::string params;
    ProtocolStatus status;
  };
  std::vector<Case> cases = {
      {11, "MF", ProtocolStatus::Accepted},
      {11, "MF2", ProtocolStatus::Accepted},
      {11, "XY", ProtocolStatus::InvalidParameter},
      {11, "MF3", ProtocolStatus::InvalidParameter},
      {11, "MF22", ProtocolStatus::WrongLength},
      {11, "M", ProtocolStatus::WrongLength},
      {16, "", ProtocolStatus::NonexistentCommand},
      {96, "0001", ProtocolStatus::NonexistentCommand},
      {22, "", ProtocolStatus::Accepted},
      {23, "", ProtocolStatus::Accepted},
      {26, "", ProtocolStatus::Accepted},
      {27, "", ProtocolStatus::Accepted},
      {29, "", ProtocolStatus::Accepted},
      {30, "", ProtocolStatus::Accepted},
      {35, std::string("\x09\x00", 2), ProtocolStatus::WrongLength},
      {57, "", ProtocolStatus::NonexistentCommand},
      {57, "0000001000SAO PAULO", ProtocolStatus::NonexistentCommand},
      {58, "REAL", ProtocolStatus::NonexistentCommand},
      {59, "REAIS", ProtocolStatus::NonexistentCommand},
      {64, "*", ProtocolStatus::NonexistentCommand},
      {76, "", ProtocolStatus::NonexistentCommand},
      {87, "", ProtocolStatus::Accepted},
      {88, "", ProtocolStatus::Accepted},
      {94, "", ProtocolStatus::NonexistentCommand},
      {95, "", ProtocolStatus::Accepted},
      {120, "texto", ProtocolStatus::NonexistentCommand},
      {122, "", ProtocolStatus::NonexistentCommand},
      {126, "", ProtocolStatus::Accepted},
      {62, "0", ProtocolStatus::Accepted},
      {62, "1", ProtocolStatus::Accepted},
      {62, "6", ProtocolStatus::Accepted},
      {62, "7", ProtocolStatus::Accepted},
  };
  for (unsigned s = 0; s < 256; ++s) {
    cases.push_back({35, std::string(1, static_cast<char>(s)), ProtocolStatus::Accepted});
  }

  for (InstanceType type : {kInstanceSilentReplay, kInstancePrintingReplay}) {
    fd().SetInstanceType(type);
    const std::vector<std::uint8_t> state(fd().Bytes(), fd().Bytes() + FiscalState::kSize);
    const std::vector<std::uint8_t> pass(FiscalState::pass().data(),
                                         FiscalState::pass().data() + PassArea::kSize);
    const MfData index = memoriaFiscal().mfData;
    for (const Case& c : cases) {
      SCOPED_TRACE("type " + std::to_string(type) + " code " + std::to_string(c.code) +
                   " params " + c.params);
      FiscalCommand cmd = Command(c.code, c.params);
      EXPECT_EQ(DispatchCommand(cmd, fd()), c.status == ProtocolStatus::Accepted);
      EXPECT_EQ(cmd.checkResult, c.status);
      EXPECT_TRUE(OutputCommand(cmd, fd()));
      ASSERT_EQ(std::memcmp(fd().Bytes(), state.data(), state.size()), 0);
      ASSERT_EQ(std::memcmp(FiscalState::pass().data(), pass.data(), pass.size()), 0);
      ASSERT_EQ(std::memcmp(&memoriaFiscal().mfData, &index, sizeof index), 0);
    }
  }
  EXPECT_EQ(Raw(), "");
}

// ---- answers --------------------------------------------------------------------

TEST_F(InformationCommands, CooAndTaxRates) {
  const std::vector<Sent> coo = Answer(Command(30, ""));
  ASSERT_EQ(coo.size(), 1u);
  EXPECT_EQ(coo[0].type, FiscalData::kRetornoCounter);
  EXPECT_EQ(coo[0].Number(), 1234u);
  EXPECT_TRUE(coo[0].last);

  const std::vector<Sent> rates = Answer(Command(26, ""));
  ASSERT_EQ(rates.size(), 17u);
  EXPECT_EQ(rates[0].Number(), 2u);
  EXPECT_EQ(rates[1].Number(), 1800u);
  EXPECT_EQ(rates[2].Number(), 500u);
  EXPECT_EQ(rates[3].Number(), 0u);
  for (std::size_t i = 0; i < rates.size(); ++i) EXPECT_EQ(rates[i].last, i + 1 == rates.size());
}

TEST_F(InformationCommands, Subtotal) {
  struct Case {
    bool subtotalized;
    long long expected;  // raw
  };
  // Net total 25,00; surcharges 5,00, discount 2,00, cancelled surcharges 1,00.
  const Case cases[] = {{false, 250000}, {true, 270000}};
  fd().subtotalSurcharge = Financial(50000);
  fd().subtotalDiscount = Financial(20000);
  fd().subtotalSurchargeCancelled = Financial(10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subtotalized);
    fd().subtotalized = c.subtotalized;
    const std::vector<Sent> sent = Answer(Command(29, ""));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, FiscalData::kRetornoAmount);
    EXPECT_EQ(sent[0].Amount(), Financial(c.expected));
  }
}

TEST_F(InformationCommands, Totalizers) {
  // 16 partials, I, N, F, nine non-fiscal totals, withdrawals, supplies, GT.
  const std::vector<Sent> compat = Answer(Command(27, ""));
  ASSERT_EQ(compat.size(), 16u + 3 + 9 + 2 + 1);
  EXPECT_EQ(compat[0].Amount(), Financial(600000));
  EXPECT_EQ(compat[18].Amount(), Financial(400000));  // F comes after I and N
  EXPECT_EQ(compat.back().Amount(), Financial(98765430000LL));
  EXPECT_TRUE(compat.back().last);

  // 22 partials, 6 adjustments and the gross sale, 28 + 5 non-fiscal, GT.
  const std::vector<Sent> all = Answer(Command(87, ""));
  ASSERT_EQ(all.size(), 22u + 7 + 28 + 5 + 1);
  EXPECT_EQ(all[kSlotF].Amount(), Financial(400000));
  EXPECT_EQ(all[28].Amount(), Financial(1000000));  // the gross sale
  EXPECT_EQ(all.back().Amount(), Financial(98765430000LL));
}

TEST_F(InformationCommands, VariablesBySelector) {
  for (unsigned s = 0; s < 256; ++s) {
    SCOPED_TRACE(s);
    const std::vector<Sent> sent = Answer(Command(35, std::string(1, static_cast<char>(s))));
    const bool answered = s < 35 || (s >= '(' && s <= 'B');
    ASSERT_EQ(!sent.empty(), answered);
    for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].last, i + 1 == sent.size());
  }
  const std::vector<Sent> coo = Answer(Command(35, std::string(1, '\x09')));
  ASSERT_EQ(coo.size(), 1u);
  EXPECT_EQ(coo[0].Number(), 1234u);
}

// The journal's free space ('>') and the cartridge's serial number ('?')
// come from the fiscal logic's cartridge; without one, 0 and the state's copy
// of the serial number.
TEST_F(InformationCommands, JournalCartridgeFreeSpaceAndSerialNumber) {
  test_support::Put(fd().mfdSerialNumber, "STATE-COPY-000000001");
  auto freeSpace = [&] {
    const std::vector<Sent> sent = Answer(Command(35, ">"));
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? ~0u : sent[0].Number();
  };
  auto serial = [&] {
    const std::vector<Sent> sent = Answer(Command(35, "?"));
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? std::string() : std::string(sent[0].bytes.begin(), sent[0].bytes.end());
  };
  EXPECT_EQ(freeSpace(), 0u);
  EXPECT_EQ(serial(), "STATE-COPY-000000001");

  // A cartridge of 100 sectors with its serial number in sectors 0-2 and a
  // record in sector 6.
  const std::string kSerial = "MFD-CARTRIDGE-000042";
  auto device = std::make_unique<CFlashMemory>(100 * kCellsPerSector);
  for (std::uint32_t copy = 0; copy < 3; ++copy) {
    CMFDSector area;
    area.Init(device.get(), false);
    ASSERT_TRUE(area.JumpSector(copy));
    ASSERT_EQ(area.Open(kSectorSerialNumber), SectorWriteStatus::Written);
    unsigned written = 0;
    ASSERT_EQ(area.Write(reinterpret_cast<const unsigned char*>(kSerial.data()), 20, written),
              SectorWriteStatus::Written);
    ASSERT_EQ(area.Close(), SectorWriteStatus::Written);
  }
  MFD& cartridge = Fiscal::logger().cartridge;
  cartridge.InitWithDevice(kMFDDeviceFile, std::move(device));
  unsigned written = 0;
  const unsigned char record[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  ASSERT_TRUE(cartridge.StartNewSection(record, sizeof record, written, false));
  const std::uint32_t free = cartridge.FreeSpace();
  EXPECT_GT(free, 0u);
  EXPECT_LT(free, 94u * kCellsPerSector);
  EXPECT_EQ(freeSpace(), free);
  EXPECT_EQ(serial(), kSerial);
  // The answers print nothing.
  EXPECT_EQ(Raw(), "");
  cartridge.Exit();
}

TEST_F(InformationCommands, FreeFiscalMemoryCells) {
  struct Case {
    std::uint16_t used;
    unsigned free;
  };
  // A damaged index that counts more cells than the memory has answers 0.
  const Case cases[] = {{0, 2047}, {100, 1947}, {2047, 0}, {5000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    fd().mfIndex[7] = c.used;
    EXPECT_EQ(VarInts(Answer(Command(35, "="))), (std::vector<unsigned>{c.free}));
  }
}

TEST_F(InformationCommands, FiscalMemoryCellCounts) {
  constexpr unsigned kAllCells = 3 + 26 + 2047 + 10 + 1000 + 44;
  const std::vector<unsigned> total = VarInts(Answer(Command(126, "")));
  ASSERT_EQ(total.size(), 3u);
  EXPECT_EQ(total[0] + total[1] + total[2], kAllCells);
  // The new printer: three identification copies, one journal serial, one
  // CNPJ/IE cell and one firmware version.
  EXPECT_EQ(total[2], 6u);
  EXPECT_EQ(total[1], 0u);

  const std::vector<unsigned> areas = VarInts(Answer(Command(95, "")));
  ASSERT_EQ(areas.size(), 15u);
  EXPECT_EQ(std::accumulate(areas.begin(), areas.end(), 0u), kAllCells - 3);
  EXPECT_EQ(areas[2], 1u);   // journal serials used
  EXPECT_EQ(areas[5], 1u);   // main cells used
  EXPECT_EQ(areas[14], 1u);  // firmware versions used
}

TEST_F(InformationCommands, FiscalMemoryCellsToTheHost) {
  // Every cell of the areas sent, in image order, as the memory holds it.
  const auto expectCells = [](const std::vector<Sent>& sent, std::initializer_list<MfArea> areas) {
    std::size_t k = 0;
    for (const MfArea& area : areas) {
      for (std::uint32_t i = 0; i < area.cells; ++i, ++k) {
        ASSERT_LT(k, sent.size());
        std::vector<std::uint8_t> cell(area.cellSize);
        memoriaFiscal().device.Read(area.CellOffset(i), cell.data(), area.cellSize);
        ASSERT_EQ(sent[k].bytes, cell) << "area at " << area.offset << " cell " << i;
        ASSERT_EQ(sent[k].last, k + 1 == sent.size());
      }
    }
    EXPECT_EQ(k, sent.size());
  };
  expectCells(Answer(Command(11, "MF")), {kAreaInicial, kAreaNSMFD, kAreaMain});
  expectCells(Answer(Command(11, "MF2")), {kAreaInicial, kAreaNSMFD, kAreaMain, kAreaStatusMFD,
                                           kAreaLeituraMFD, kAreaVersao});

  // Without a fiscal memory nothing is sent.
  memoriaFiscal().Close();
  EXPECT_TRUE(Answer(Command(11, "MF2")).empty());
}

}  // namespace
}  // namespace teskmfd
