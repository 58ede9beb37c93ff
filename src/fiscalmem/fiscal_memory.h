// The fiscal memory: reads and indexes the cells of the image that starts a
// journal dump, and writes cells into a writable in-memory image.
//
// The index (MfData) records, per area, the last cell of each kind and how
// many cells are used.  RestoreIndexes rebuilds it from the cells:
//   journal serials  the first empty cell followed by an empty one ends the
//                    used part; the last valid cell before it is the last one
//   main             binary search for the first empty cell (by header) whose
//                    predecessor is written and that ten empty cells follow;
//                    then a header scan finds the last cell of each kind
//   journal readings the same search, ending below the current high bound
//   versions         the last valid cell, then the first empty cell from it
// An area is full when its used count equals its cell count.  Without a
// printer identification every area counts as full.
//
// Status (GetStatus), the first that applies: Uninitialised, no valid
// identification; Full, main area full; NoCartridgeSerial, no journal serial
// written; NoUser, the last CNPJ/IE cell does not read valid; Operational, a
// journal serial cell reads valid; else NoCartridgeSerial.
//
// Writing (a writable image only): a main cell is packed and written at the
// used count; a failed write spoils that cell and moves on, at most four
// times.  A Z reduction with the CRZ, an intervention with the CRO, or a
// CNPJ/IE with the time of the last cell of its kind is taken as written
// already.  Results: 2 written, 3 written and the main area now full, 4 failed.
#pragma once

#include <cstdint>

#include "common/fiscal_memory_status.h"
#include "common/current_on_thread.h"
#include "fiscalmem/mf_cells.h"
#include "fiscalmem/mf_device.h"
#include "storage/dump_source.h"

namespace teskmfd {

struct FiscalState;
class FiscalData;

// Empty, damaged and valid cells of one area.
struct MfAreaCounts {
  std::uint16_t empty = 0;
  std::uint16_t damaged = 0;
  std::uint16_t used = 0;
};

// Counts per area, in image order, and their sum.
struct MfDiagnosis {
  MfAreaCounts inicial, nsMfd, main, statusMfd, leituraMfd, versao;
  MfAreaCounts total;
};

// Header values and summer-time mark of a cell to write; the mark goes into
// the cell's own summer-time byte.
struct MfStamp {
  std::uint16_t crz = 0;
  std::uint32_t time = 0;   // AbsoluteTimeRtc
  char summerTime = ' ';    // 'V' in summer time
};

// One printer's fiscal memory; memoriaFiscal() is the one installed on the
// calling thread (a printer context installs its own).
class MemoriaFiscal : public CurrentOnThread<MemoriaFiscal> {
 public:
  static constexpr std::uint16_t kWorkAreaSize = 967;

  MfData mfData{};
  DdMf device;
  std::uint8_t workArea[kWorkAreaSize] = {};

  // Reads the image of a journal dump, restores the index and returns
  // GetStatus; the source is kept, and Init() reads it again.  When the dump
  // cannot be read the memory is empty (device.IsOpen() false) and the
  // status Uninitialised.
  FiscalMemoryStatus Init(const DumpSource& source);
  FiscalMemoryStatus Init();
  FiscalMemoryStatus Init(const char* fileName) { return Init(DumpSource::File(fileName != nullptr ? fileName : "")); }
  const DumpSource& Source() const { return source_; }
  // A blank writable image (a new printer's memory).
  FiscalMemoryStatus InitBlank();
  // An in-memory copy of stored bytes (the first bytes of a dump).
  FiscalMemoryStatus InitImage(const std::uint8_t* stored, std::size_t n, bool writable);
  void Close() { device.Close(); }

  FiscalMemoryStatus GetStatus(bool unused = false);
  void RestoreIndexes();
  bool CheckIndexes();
  void ClearWorkArea();

  // The identification of the first valid initial cell; false when none is.
  bool GetPrinterInfo(SPrinterInfo& block);
  bool GetPrinterInfo(char* block89);

  // Cell reads: 2 valid, 5 damaged or index out of range, 6 empty.
  int ReadCelInicial(SCelulaMFOriginal& cell, int i);
  int ReadCelNSMFD(SNumeroSerieMFD& cell, int i);
  // Header of main cell i: 2 when any of its bytes is not 0, else 6.
  int ReadHeader(SCellHeader& header, int i);
  // Main cell i of any kind, unpacked.
  int ReadCelRedZ(SCelulaMFOriginal& cell, int i);
  int ReadCelLeituraMFD(SLeituraMFD& cell, int i);
  int ReadCelVersao(SVersaoFirmware& cell, int i);
  int ReadCelStatusMFD(SCelulaStatusMFD& cell, int i);

  static bool PackMF(SCelulaMFCompactada& compressed, const SCelulaMFOriginal& cell) {
    return teskmfd::PackMF(compressed, cell);
  }
  static bool UnpackMF(SCelulaMFOriginal& cell, const SCelulaMFCompactada& compressed) {
    return teskmfd::UnpackMF(cell, compressed);
  }

  // Sends the cells of the memory, as read, through the host return path of
  // `fd` (information command 11): the identification, journal serial and
  // main areas, and with `mf2` also the journal status, journal reading and
  // firmware version areas.  False, with nothing sent, when no memory is
  // open.  Defined with the information commands.
  bool ReturnMFBySerial(FiscalData& fd, bool mf2);

  // Raw stored bytes of the image; returns how many were copied.
  std::uint32_t Dump(std::uint32_t offset, void* buffer, std::uint32_t n) const;
  void Diagnose(MfDiagnosis& result);

  // Fills bytes 4-195 of the fiscal state; returns the status as computed by
  // GetStatus, or NoCartridgeSerial when the journal serial cell in force is not valid.
  FiscalMemoryStatus RestoreMFData(MfStateBlock& out);

  // ---- with the fiscal state: defined in the fiscal layer
  // (fiscal/fiscal_memory_state.cpp), which knows the state's layout.
  FiscalMemoryStatus RestoreMFData(FiscalState& fd);
  // Rebuilds a cleared state from the memory: identity, index, currency and
  // decimals of the last CNPJ/IE, and the counters and grand total of the
  // newest reduction or CNPJ/IE cell.  Returns the RestoreMFData status.
  FiscalMemoryStatus RestoreFiscalData(FiscalState& fd);
  // Copies the currency symbol of the last CNPJ/IE cell (" R" when it is not
  // printable); false, with the state unchanged, when that cell is not valid.
  bool RestoreCFGMoeda(FiscalState& fd);

  // The reduction cell of the state's fiscal day: counters, the day's
  // totalizers, the grand total and the tax rates.
  static void FillReducaoZ(const FiscalState& fd, SCelulaReducaoZ& z);
  // The CNPJ/IE cell of the state's user: CRO, identification, GT coding,
  // emission mode, UF, currency and decimals.
  static void FillCNPJ_IE(const FiscalState& fd, SCelulaCNPJ_IE& c);
  // ---- end of the members with the fiscal state

  // Writing.
  int SetPrinterInfo(const SPrinterInfo& info, const MfStamp& stamp);
  int WriteCelNSMFD(const char serialNumber[20], const MfStamp& stamp);
  int WriteCelStatusMFD(char status, const MfStamp& stamp);
  int WriteCelLeituraMFD(std::uint32_t firstCoo, std::uint32_t lastCoo, std::uint16_t cfd,
                         const MfStamp& stamp);
  int WriteCelVersao(const std::uint8_t version[3], const MfStamp& stamp);
  int WriteCelReducao(const SCelulaReducaoZ& reducao, const MfStamp& stamp);
  int WriteCelIntervencao(std::uint16_t cro, bool memoryLost, const MfStamp& stamp);
  int WriteCelCNPJ_IE(const SCelulaCNPJ_IE& cnpjIe, const MfStamp& stamp);

 private:
  bool ReadMainRaw(SCelulaMFCompactada& raw, int i);
  int WriteMainCell(SCelulaMFOriginal& cell, LeU16& lastOfKind);
  void RestoreMainIndex();
  void RestoreLeituraIndex();
  void RestoreVersaoIndex();

  DumpSource source_;
};

// The fiscal memory installed on the calling thread.
inline MemoriaFiscal& memoriaFiscal() { return MemoriaFiscal::Current(); }

}  // namespace teskmfd
