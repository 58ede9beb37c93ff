// What mfd says of a journal: whether it can be used at all, and the damage
// a replay met, in words.
#pragma once

#include <string>
#include <vector>

#include "teskmfd/teskmfd.h"

namespace teskmfd::mfd {

// Empty when `path` is a readable file; else why not ("cannot open: ...").
std::string UnreadableReason(const std::string& path);

// Empty unless `output` (a file; "-" and "" name none) is the journal's own
// file, by file identity (another path or a hard link to it included): then
// the error that says so.  Writing it would destroy the journal being read.
std::string OutputIsJournal(const std::string& output, const std::string& journal);

// Empty unless the files `output` and `log` ("-" and "" name none) are one
// file: the same file by identity, or the same path once links and "." and
// ".." are resolved (neither exists yet).  Then the error that says so: the
// two would be written into one file and the last to be put in place would
// take it.
std::string LogIsOutput(const std::string& output, const std::string& log);

// Why a dump whose cartridge status is `status` (below 3) is not a journal.
std::string NotAJournalReason(const JournalSource& source, unsigned status);

// The COO numbers a damage event cost: false when it cost none that can be
// told (a mistyped sector, whose data were replayed; a range that is empty).
// `toEnd` when the journal's rest after `first` was not read.
bool LostCoos(const ReplayDamage& d, std::uint32_t& first, std::uint32_t& last, bool& toEnd);

// One damage event: "defective sector 16; COO 000050-000074 not printed".
std::string DamageText(const ReplayDamage& d);

// "no damage", or every event joined by "; ".
std::string DamageSummary(const std::vector<ReplayDamage>& damage);

// The journal's file name without its folder and its last extension.
std::string JournalStem(const std::string& path);

}  // namespace teskmfd::mfd
