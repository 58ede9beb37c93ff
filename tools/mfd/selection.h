// The part of a journal that replay, documents and export work on: the
// selection of their command line, and the user of a COO range found from
// the journal when it was not given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "teskmfd/teskmfd.h"

namespace teskmfd::mfd {

struct SelectionRequest {
  Selection selection = Selection::WholeJournal();
  bool findUser = false;  // a COO range without --user: its user is found from the journal
};

// The selection of the command line; false with `error`.  --from alone runs
// to the end of 2099, --to alone from 1970; --to ends at 23:59:59.
bool SelectionOf(const SelectionOptions& options, SelectionRequest& request, std::string& error);

// The distinct user numbers in the headers of a journal's sections.
std::vector<unsigned> JournalUsers(const JournalSource& source);

// The users of `users` with a document whose COO lies from `first` to `last`.
std::vector<unsigned> UsersHolding(const JournalSource& source, const std::vector<unsigned>& users,
                                   std::uint32_t first, std::uint32_t last);

// The selection of `request` for the journal of `source`.  The user of a COO
// range not given: the only user of the journal's section headers, else the
// one user with a document in the range, found by a replay of the range for
// each user.  False with `error` naming the users when several hold the range
// or none does.
bool ResolveSelection(const JournalSource& source, const SelectionRequest& request,
                      Selection& selection, std::string& error);

// What documents and export check before they write anything: `journal` a
// readable file, `output` not the journal itself, the file a journal, and
// the selection of `request` resolved for it.  False with `error` (nothing
// has been written then).
bool SelectedJournal(const std::string& journal, const std::string& output,
                     const SelectionRequest& request, Selection& selection, std::string& error);

// What to say of a selection that found no document; empty for the whole
// journal.
std::string NothingSelectedNote(const JournalSource& source, const Selection& selection);

}  // namespace teskmfd::mfd
