// Entry selection, the handlers every entry can share, the attribute check
// and the command groups.  The table itself binds every handler, so it is
// assembled above the handlers (commands/function_table.cpp) and reaches the
// fiscal logic through the printer context (FiscalData::functions()).
#include "fiscal/command_table.h"

#include <cstdio>
#include <cstdlib>

#include "fiscal/fiscal_context.h"
#include "fiscal/fiscal_data.h"

namespace teskmfd {

const FunctionTable& FiscalData::functions() {
  const FunctionTable* table = FiscalContext::Current().functions;
  if (table == nullptr) {
    std::fputs("teskmfd: the printer context has no command table\n", stderr);
    std::abort();
  }
  return *table;
}

// ---- Entry selection ------------------------------------------------------

unsigned EntryNumber(const FiscalCommand& command) {
  const unsigned code = command.buffer[1];
  if (code == kCodeSubCommand) return kSubCodeEntryBase + command.buffer[2];
  return code;
}

const FunctionEntry* SelectEntry(const FunctionTable& table, const FiscalCommand& command) {
  const std::uint8_t code = command.buffer[1];
  if (code >= kFunctionCount) return nullptr;
  if (code == kCodeSubCommand) {
    const std::uint8_t sub = command.buffer[2];
    if (sub < kSubCodeFirst || sub > kSubCodeLast) return nullptr;
  }
  return &table[EntryNumber(command)];
}

// ---- Generic handlers -----------------------------------------------------

ProtocolStatus FiscalData::CheckNothing(FiscalCommand&) { return ProtocolStatus::Accepted; }

ProtocolStatus FiscalData::CheckCmdInexistente(FiscalCommand&) {
  return ProtocolStatus::NonexistentCommand;
}

bool FiscalData::FiscalNothing(FiscalCommand&) { return true; }

bool FiscalData::PrintNothing(FiscalCommand&) { return true; }

ProtocolStatus FiscalData::CheckDefault(FiscalCommand& command) {
  // A command that selects no entry carries the attributes of the
  // nonexistent-command entry.
  const unsigned entry = EntryNumber(command);
  const std::uint32_t attributes = entry < kFunctionCount ? functions()[entry].attributes : 0;
  return CheckAttributes(attributes, command);
}

// Refusals in the order the printer tests them; the first that applies wins.
ProtocolStatus FiscalData::CheckAttributes(std::uint32_t a, FiscalCommand& command) {
  // A replay re-runs what the printer accepted: attributes never refuse it.
  if (instanceType != kInstancePrinter) return ProtocolStatus::Accepted;

  const auto has = [a](std::uint32_t bit) { return (a & bit) != 0; };

  if (!has(attr::kAnyCartridgeStatus)) {
    switch (cS()) {
      case CartridgeStatus::NoDevice: return ProtocolStatus::NoCartridge;
      case CartridgeStatus::NoSerialNumber: return ProtocolStatus::NoCartridgeSerial;
      case CartridgeStatus::NoCartridgeInfo: return ProtocolStatus::CartridgeNotInitialised;
      case CartridgeStatus::UsableNearlyFull:
        if (has(attr::kNotWhenCartridgeNearlyFull)) return ProtocolStatus::CartridgeNearlyFull;
        break;
      default: break;
    }
    if (foreignCartridge()) return ProtocolStatus::ForeignCartridge;
  }
  if (has(attr::kNotWhenCartridgeNearlyFull) && cS() == CartridgeStatus::UsableNearlyFull) {
    return ProtocolStatus::CartridgeNearlyFull;
  }
  if (!has(attr::kAllowedWithoutUser) && mFS() == FiscalMemoryStatus::NoUser) {
    return ProtocolStatus::NoUserProgrammed;
  }
  if (has(attr::kNotWhenMfFull) && mFS() == FiscalMemoryStatus::Full) {
    return ProtocolStatus::FiscalMemoryFull;
  }
  if (!has(attr::kAnyMfStatus)) {
    switch (mFS()) {
      case FiscalMemoryStatus::Uninitialised: return ProtocolStatus::FiscalMemoryUninitialised;
      case FiscalMemoryStatus::NoCartridgeSerial: return ProtocolStatus::NoCartridgeInFiscalMemory;
      case FiscalMemoryStatus::Full:
        if (has(attr::kNotWhenMfFull)) return ProtocolStatus::FiscalMemoryFull;
        break;
      default: break;
    }
    if (mfWriteFailed && !inIntervention && command.Code() != 181 && !interventionPending) {
      return ProtocolStatus::FiscalMemoryWriteFailed;
    }
  }
  if (has(attr::kCheckDate)) {
    CalendarRtc start;
    start = command.startTime;
    switch (CheckValidData(start)) {
      case DateCheck::Invalid: return ProtocolStatus::InvalidClockDate;
      case DateCheck::BeforeLastRecorded: return ProtocolStatus::AcceptedWithDateWarning;
      default: break;
    }
  }
  if (has(attr::kNeedsIntervention) && !inIntervention && mFS() != FiscalMemoryStatus::NoUser &&
      !(has(attr::kPendingInterventionOk) && interventionPending)) {
    return ProtocolStatus::NeedsIntervention;
  }
  if (has(attr::kNotInIntervention) && inIntervention) return ProtocolStatus::InIntervention;
  if (has(attr::kNotWhenBlockedByZ) && blockedByZ) return ProtocolStatus::BlockedByZ;
  if (!has(attr::kAllowedAwaitingZ) && awaitingZ) return ProtocolStatus::AwaitingZ;
  if (has(attr::kNoCoupon) && couponOpen) return ProtocolStatus::CouponOpen;
  if (has(attr::kNeedsCoupon) && !couponOpen) return ProtocolStatus::CouponNotOpen;
  if (has(attr::kNotWhenLocked) && lockedForIntervention) {
    return ProtocolStatus::LockedForIntervention;
  }
  if (has(attr::kNoNonFiscal) && cnfOpen) return ProtocolStatus::NonFiscalReceiptOpen;
  if (has(attr::kNeedsNonFiscal) && !cnfOpen) return ProtocolStatus::NonFiscalReceiptNotOpen;
  return ProtocolStatus::Accepted;
}

// ---- Command groups -------------------------------------------------------

namespace Fiscal {

namespace {

constexpr std::uint8_t kListEnd = 0xFF;

// Keys (entry numbers) usable in each group, each list ended by 0xFF.
constexpr std::uint8_t mGroupAlwaysEnabled[] = {11, 19, 22, 23, 26, 27, 29, 30, 35, 69, 76, 87,
                                                88, 100, 128, 129, 134, 135, 95, 126, 97, 98,
                                                115, kListEnd};
constexpr std::uint8_t mGroupDeadEnabled[] = {kListEnd};
constexpr std::uint8_t mGroupInitEnabled[] = {186, 86, kListEnd};
constexpr std::uint8_t mGroupForeignEnabled[] = {kListEnd};
constexpr std::uint8_t mGroupMFFullEnabled[] = {6, 8, kListEnd};
constexpr std::uint8_t mGroupMFDFullEnabled[] = {8, 99, 188, 189, 190, kListEnd};

// By group number; group 0 has no list.
constexpr const std::uint8_t* CmdGroupList[] = {
    nullptr,           mGroupAlwaysEnabled,  mGroupDeadEnabled,   mGroupInitEnabled,
    mGroupForeignEnabled, mGroupMFFullEnabled, mGroupMFDFullEnabled,
};

constexpr std::uint8_t mInfoCommands[] = {11, 19, 23, 26, 27, 29, 30, 35, 69, 76, 87, 88,
                                          95, 126, 128, 134, 135, kListEnd};

// Whether `key` is in a 0xFF-ended list.  A key beyond one byte is in no list.
bool InList(const std::uint8_t* list, unsigned key) {
  for (; *list != kListEnd; ++list) {
    if (*list == key) return true;
  }
  return false;
}

}  // namespace

bool CheckIfCommandEnabled(CmdGroup group, const FiscalCommand& command) {
  if (group < GROUP_ALWAYS_ENABLED || group > GROUP_MFD_FULL_ENABLED) return true;
  const unsigned key = EntryNumber(command);
  // Group 1's own list is the always-enabled one.
  return InList(mGroupAlwaysEnabled, key) || InList(CmdGroupList[group], key);
}

bool InfoCommand(const FiscalCommand& command) {
  return InList(mInfoCommands, EntryNumber(command));
}

}  // namespace Fiscal

}  // namespace teskmfd
