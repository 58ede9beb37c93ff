// The command table: which handlers run a command, and under what conditions.
//
// FiscalData::functions() has 208 entries, one per command the printer knows.
// Entry selection: code c selects entry c, except code 62 ('>'), whose
// sub-code s in buffer[2] selects entry 80 + s; only the sub-codes '0'..'_'
// (entries 128..175) are dispatched.  Entries 176..207 are the internal
// commands the printer generated and logged itself.
//
// Each entry binds a Check handler (validates, returns a ProtocolStatus:
// Accepted, AcceptedWithDateWarning, anything else refuses), a
// Fiscal handler (changes the state), a Print handler (prints the document
// lines), the journal record writer that logged the command, and a 32-bit
// attribute word that FiscalData::CheckDefault enforces inside the printer.
// A command the printer does not know has the nonexistent-command handlers
// (CheckCmdInexistente, FiscalNothing, PrintNothing), no journal writer and
// attribute word 0.
#pragma once

#include <array>
#include <cstdint>

#include "common/protocol_status.h"

namespace teskmfd {

class FiscalData;
struct FiscalCommand;

inline constexpr unsigned kFunctionCount = 208;

inline constexpr std::uint8_t kCodeSubCommand = 62;  // '>': sub-code in buffer[2]
inline constexpr std::uint8_t kSubCodeFirst = '0';
inline constexpr std::uint8_t kSubCodeLast = '_';
inline constexpr unsigned kSubCodeEntryBase = 80;    // entry = 80 + sub-code
inline constexpr std::uint8_t kFirstInternalCode = 176;

// Bits of the attribute word, each with the ProtocolStatus it refuses with.
// Bits 5, 7, 11, 12 and 20 occur in the table but restrict nothing.
namespace attr {
inline constexpr std::uint32_t kNeedsIntervention = 1u << 0;           // NeedsIntervention
inline constexpr std::uint32_t kNotInIntervention = 1u << 1;           // InIntervention
inline constexpr std::uint32_t kNeedsCoupon = 1u << 2;                 // CouponNotOpen
inline constexpr std::uint32_t kNoCoupon = 1u << 3;                    // CouponOpen
inline constexpr std::uint32_t kNotWhenLocked = 1u << 4;               // LockedForIntervention
inline constexpr std::uint32_t kNotWhenMfFull = 1u << 6;               // FiscalMemoryFull
// Clear: FiscalMemoryUninitialised, NoCartridgeInFiscalMemory, FiscalMemoryFull,
// FiscalMemoryWriteFailed.
inline constexpr std::uint32_t kAnyMfStatus = 1u << 8;
// InvalidClockDate, AcceptedWithDateWarning.
inline constexpr std::uint32_t kCheckDate = 1u << 9;
inline constexpr std::uint32_t kNotWhenBlockedByZ = 1u << 10;          // BlockedByZ
// Clear: NoCartridge, NoCartridgeSerial, CartridgeNotInitialised, CartridgeNearlyFull,
// ForeignCartridge.
inline constexpr std::uint32_t kAnyCartridgeStatus = 1u << 13;
inline constexpr std::uint32_t kNotWhenCartridgeNearlyFull = 1u << 14; // CartridgeNearlyFull
// Clear: NoUserProgrammed (fiscal memory status NoUser).
inline constexpr std::uint32_t kAllowedWithoutUser = 1u << 15;
inline constexpr std::uint32_t kAllowedAwaitingZ = 1u << 16;           // clear: AwaitingZ
inline constexpr std::uint32_t kPendingInterventionOk = 1u << 17;      // relaxes bit 0
inline constexpr std::uint32_t kNeedsNonFiscal = 1u << 18;             // NonFiscalReceiptNotOpen
inline constexpr std::uint32_t kNoNonFiscal = 1u << 19;                // NonFiscalReceiptOpen
}  // namespace attr

// The journal record writer of each entry.  The journal codec maps these to
// its writer functions; LoggerNothing marks a command that is never logged.
enum class LoggerId : std::uint8_t {
  LoggerNothing,
  LoggerAbreCupomFiscal,
  LoggerGenericoSemData,
  LoggerDataEHora,
  LoggerGenericoComDataDeInicio,
  LoggerGenericoComDataDeTermino,
  LoggerGenericoComDataDeInicioETermino,
  LoggerGenericoComLZW,
  LoggerAbreSecao,
  LoggerReducaoZ,
  LoggerLeituraMF,
  LoggerCancelamentoDeCupomFiscal,
  LoggerRegistroDeItem,
  LoggerIniciaFechamentoCF,
  LoggerPrint,
  LoggerImprimeFitaDetalhePelaSerial,
  LoggerDownload,
  LoggerMFDownload,
  LoggerSBDownload,
  LoggerMTDownload,
};

using CheckHandler = ProtocolStatus (FiscalData::*)(FiscalCommand&);
using StageHandler = bool (FiscalData::*)(FiscalCommand&);

struct FunctionEntry {
  CheckHandler check;
  StageHandler fiscal;
  StageHandler print;
  LoggerId logger;
  std::uint32_t attributes;
  std::uint8_t number;  // the entry's own number, checked against its position
};

using FunctionTable = std::array<FunctionEntry, kFunctionCount>;

// Entry number of a command: buffer[1], or 80 + buffer[2] for code 62.  The
// result may lie beyond the table (codes 208..255, code 62 with a sub-code
// above 127); callers bound it.
unsigned EntryNumber(const FiscalCommand& command);

// The entry the dispatch runs for `command`, or nullptr when it runs none:
// a code of 208 or more, or code 62 with a sub-code outside '0'..'_'.
const FunctionEntry* SelectEntry(const FunctionTable& table, const FiscalCommand& command);

namespace Fiscal {

// Command groups of the printer: which commands stay usable in a given
// printer condition.  A value outside 1..6 restricts nothing.
enum CmdGroup : std::uint8_t {
  GROUP_ALWAYS_ENABLED = 1,
  GROUP_DEAD_ENABLED = 2,
  GROUP_INIT_ENABLED = 3,
  GROUP_FOREIGN_ENABLED = 4,
  GROUP_MF_FULL_ENABLED = 5,
  GROUP_MFD_FULL_ENABLED = 6,
};

// Whether `command` may run while the printer is restricted to `group`.
bool CheckIfCommandEnabled(CmdGroup group, const FiscalCommand& command);

// Whether `command` is an information command (it only reports values).
bool InfoCommand(const FiscalCommand& command);

}  // namespace Fiscal

}  // namespace teskmfd
