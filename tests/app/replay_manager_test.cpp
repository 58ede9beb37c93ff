// The replay manager run in this process: the recovery mark and the
// foreign-printer rule around RestoreData, and the stop after damage at the
// very end of the device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/replay_run_support.h"
#include "common/crc.h"
#include "common/le_int.h"
#include "fiscal/fiscal_data.h"
#include "print/printer_emulation.h"
#include "print/text_file.h"
#include "replay/dos_logger.h"
#include "storage/flash_device.h"

namespace teskmfd::testing_replay {
namespace {

constexpr std::size_t kImage = 524288;
constexpr std::size_t kSector = 256;

// Counts the calls of RestoreData and the COO each came at.
class CountingLogger : public CDosLogger {
 public:
  bool RestoreData(FiscalData* state) override {
    coos.push_back(static_cast<long>(state->coo));
    return CDosLogger::RestoreData(state);
  }
  std::vector<long> coos;
};

// A Print stage that fails at the document of one COO.
class FailingPrintLogger : public CDosLogger {
 public:
  explicit FailingPrintLogger(long coo) : failAt(coo) {}
  bool Output(FiscalCommand* command, FiscalData* state) override {
    if (static_cast<long>(state->coo) == failAt) {
      failedSector = static_cast<long>(cartridge.Reader().GetSectorNumber());
      return false;
    }
    return CDosLogger::Output(command, state);
  }
  long failAt;
  long failedSector = -1;
};

class ReplayManager : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunResult write =
        dir_.Run("mfdwrite", {E2eScript("sales_week.script"), "week.mfd", "--print", "live.txt"});
    ASSERT_EQ(write.exitCode, 0) << write.errors;
    dump_ = dir_.Contents("week.mfd");
  }

  // Replays `dump` from memory (which also gives the fiscal memory) with
  // `manager`, whose cartridge is the dump or, with `exactDevice`, an
  // in-memory device holding exactly the dump's cells.  The log goes to
  // log_.text.
  std::string Replay(CDosLogger& manager, const std::string& dump, bool exactDevice) {
    replayed_ = dump;
    const DumpSource source =
        DumpSource::Memory(reinterpret_cast<const std::uint8_t*>(replayed_.data()), replayed_.size());
    if (exactDevice) {
      const std::size_t cells = (dump.size() - kImage) / 8;
      auto device = std::make_unique<CFlashMemory>(static_cast<std::uint32_t>(cells));
      std::memcpy(device->CellBytes(), dump.data() + kImage, cells * 8);
      manager.writer.SetMFD(&manager.cartridge);
      manager.SetSource(source);
      EXPECT_GE(manager.cartridge.InitWithDevice(kMFDDeviceFile, std::move(device)),
                CartridgeStatus::Usable);
    } else {
      EXPECT_GE(manager.Init(source), CartridgeStatus::Usable);
    }
    manager.SetLog(&log_);
    ResetPrinterEmulation();
    CMemoryLineSink out;
    textFile().Attach(&out);
    manager.Manager();
    textFile().Close();
    manager.cartridge.Exit();
    return out.text;
  }

  void Damage(std::string& dump, std::size_t sector, std::size_t offset, bool fixCrc) {
    unsigned char* s = reinterpret_cast<unsigned char*>(dump.data()) + kImage + sector * kSector;
    s[offset] ^= 0x01;
    if (fixCrc) StoreLe16(s + kSector - 2, CCRC::CalcCRC16(s, kSector - 2));
  }

  ScratchDir dir_;
  std::string dump_;
  std::string replayed_;  // the bytes of the last replay's source
  CMemoryReplayLog log_;
};

TEST_F(ReplayManager, FirstPrintedDocumentAfterEachRecoveryCallsRestoreData) {
  {
    CountingLogger manager;
    EXPECT_EQ(Replay(manager, dump_, false), dir_.Contents("live.txt"));
    // The mark starts set: the first printed command (the CNPJ/IE
    // programming, COO 0) clears it.
    EXPECT_EQ(manager.coos, std::vector<long>{0});
    EXPECT_FALSE(manager.RecoveryMark());
    EXPECT_FALSE(FiscalData::foreignCartridge());
  }
  {
    // A defective sector abandons the section of COO 0-7; the first document
    // of the next section calls RestoreData again.
    std::string damaged = dump_;
    Damage(damaged, 10, 100, false);
    CountingLogger manager;
    Replay(manager, damaged, false);
    EXPECT_EQ(manager.coos, (std::vector<long>{0, 8}));
    EXPECT_FALSE(manager.RecoveryMark());
  }
}

TEST_F(ReplayManager, ForeignPrinterDoesNotRestore) {
  // The fiscal memory of another printer in front of this journal: every
  // section belongs to a foreign printer.  The first section still clears
  // the mark (its printer is new to the replay); after the damage the mark
  // stays set.
  WriteBytes(dir_ / "other.script",
             "printer serial=\"ZZ000000000000000009\" brand=\"OTHER\"\n"
             "cartridge serial=\"MFD9\"\nclock 01/01/2005 08:00:00\ncmd 19\n");
  ASSERT_EQ(dir_.Run("mfdwrite", {"other.script", "other.mfd"}).exitCode, 1);
  std::string foreign = dir_.Contents("other.mfd").substr(0, kImage) + dump_.substr(kImage);
  Damage(foreign, 10, 100, false);

  CountingLogger manager;
  const std::string out = Replay(manager, foreign, false);
  EXPECT_EQ(manager.coos, std::vector<long>{0});
  EXPECT_TRUE(manager.RecoveryMark());
  EXPECT_TRUE(FiscalData::foreignCartridge());
  // Printing is not affected.
  std::string damagedOwn = dump_;
  Damage(damagedOwn, 10, 100, false);
  CountingLogger own;
  EXPECT_EQ(out, Replay(own, damagedOwn, false));
}

TEST_F(ReplayManager, FailingPrintCostsTheRestOfItsSection) {
  // COO 8's Print stage fails: logged with its COO and sector, the rest of
  // its section (COO 8-11) is abandoned and the next section prints.
  FailingPrintLogger manager(8);
  const std::string out = Replay(manager, dump_, false);
  const std::vector<std::string> events = LogEvents(log_.text);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "Erro na reprodu\xE7\xE3o do documento.\r\nCOO atual = 8\r\nSetor de leitura = " +
                           std::to_string(manager.failedSector) + "\r\n" + NextSectionTail());
  EXPECT_EQ(events[1], kLogEndOfData);
  EXPECT_EQ(out, DocumentsWithCoo(SplitDocuments(dir_.Contents("live.txt")),
                                  {0, 1, 2, 3, 4, 5, 6, 7, 12}));
}

TEST_F(ReplayManager, DamageAtTheEndOfTheDeviceStopsTheReplay) {
  // The device ends with the last written sector.  The last section's saved
  // state does not decode; no section follows, and the reader still stands
  // on a written sector: the replay must stop there.
  std::string damaged = dump_;
  Damage(damaged, 13, 40, true);
  CountingLogger manager;
  const std::string out = Replay(manager, damaged, true);
  const std::vector<std::string> events = LogEvents(log_.text);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].rfind("Erro de Descompress\xE3o.\r\nSetor de leitura = ", 0), 0u)
      << events[0];
  EXPECT_EQ(events[1], kLogEndOfData);
  EXPECT_EQ(out, DocumentsWithCoo(SplitDocuments(dir_.Contents("live.txt")),
                                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

}  // namespace
}  // namespace teskmfd::testing_replay
