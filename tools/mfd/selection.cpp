#include "selection.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <tuple>

#include "journal.h"

namespace teskmfd::mfd {

namespace {

std::string UserList(const std::vector<unsigned>& users) {
  std::string text;
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (i > 0) text += i + 1 == users.size() ? " and " : ", ";
    text += std::to_string(users[i]);
  }
  return text;
}

std::string DateText(const DateTime& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day, d.month, d.year);
  return text;
}

}  // namespace

bool SelectionOf(const SelectionOptions& options, SelectionRequest& request, std::string& error) {
  if (!options.coo.empty()) {
    std::uint32_t first = 0, last = 0;
    if (!ParseCooRange(options.coo, first, last, error)) return false;
    request.selection =
        Selection::CooRange(static_cast<std::uint8_t>(std::max(options.user, 0)), first, last);
    request.findUser = options.user < 0;
    return true;
  }
  request.findUser = false;
  if (options.from.empty() && options.to.empty()) {
    request.selection = Selection::WholeJournal();
    return true;
  }
  DateTime from{1, 1, 1970, 0, 0, 0};
  DateTime to{31, 12, 2099, 23, 59, 59};
  if (!options.from.empty() && !ParseDate(options.from, from, error)) return false;
  if (!options.to.empty()) {
    if (!ParseDate(options.to, to, error)) return false;
    to.hours = 23;
    to.minutes = 59;
    to.seconds = 59;
  }
  if (std::make_tuple(from.year, from.month, from.day) >
      std::make_tuple(to.year, to.month, to.day)) {
    error = "--from " + options.from + " is after --to " + options.to;
    return false;
  }
  request.selection = Selection::Dates(from, to);
  return true;
}

std::vector<unsigned> JournalUsers(const JournalSource& source) {
  std::set<unsigned> users;
  ListSections(source, [&](const SectionSummary& s) { users.insert(s.user); });
  return {users.begin(), users.end()};
}

std::vector<unsigned> UsersHolding(const JournalSource& source, const std::vector<unsigned>& users,
                                   std::uint32_t first, std::uint32_t last) {
  std::vector<unsigned> holders;
  for (const unsigned user : users) {
    CountingLineSink lines;
    const ReplayResult r = Replay(
        source, Selection::CooRange(static_cast<std::uint8_t>(user), first, last), lines, nullptr);
    if (lines.lines > 0 || r.documentsPrinted > 0) holders.push_back(user);
  }
  return holders;
}

bool ResolveSelection(const JournalSource& source, const SelectionRequest& request,
                      Selection& selection, std::string& error) {
  selection = request.selection;
  if (!request.findUser) return true;
  const std::vector<unsigned> users = JournalUsers(source);
  if (users.size() <= 1) {
    selection.user = static_cast<std::uint8_t>(users.empty() ? 0 : users.front());
    return true;
  }
  const std::vector<unsigned> holders =
      UsersHolding(source, users, selection.cooFrom, selection.cooTo);
  const std::string range = CooRangeText(selection.cooFrom, selection.cooTo);
  if (holders.size() == 1) {
    selection.user = static_cast<std::uint8_t>(holders.front());
    return true;
  }
  if (holders.empty()) {
    error = "no document of this journal has a COO in " + range +
            " (its users: " + UserList(users) + ")";
  } else {
    error = "COO " + range + " is held by users " + UserList(holders) + ": choose one with --user";
  }
  return false;
}

std::string NothingSelectedNote(const JournalSource& source, const Selection& selection) {
  if (selection.kind == Selection::Kind::kCooRange) {
    std::string note = "no document of user " + std::to_string(selection.user) + " has a COO in " +
                       CooRangeText(selection.cooFrom, selection.cooTo);
    const std::vector<unsigned> users = JournalUsers(source);
    if (!users.empty()) note += " (the journal's users: " + UserList(users) + ")";
    return note;
  }
  if (selection.kind == Selection::Kind::kDates)
    return "no document begins from " + DateText(selection.from) + " to " + DateText(selection.to);
  return {};
}

bool SelectedJournal(const std::string& journal, const std::string& output,
                     const SelectionRequest& request, Selection& selection, std::string& error) {
  error = UnreadableReason(journal);
  if (error.empty()) error = OutputIsJournal(output, journal);
  if (!error.empty()) return false;
  const JournalSource source = JournalSource::File(journal);
  const CartridgeInfo cartridge = ReadCartridge(source);
  if (cartridge.status < 3) {
    error = NotAJournalReason(source, cartridge.status);
    return false;
  }
  return ResolveSelection(source, request, selection, error);
}

}  // namespace teskmfd::mfd
