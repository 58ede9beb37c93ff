// Many journals at once: each on a thread of its own, one printer each.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace teskmfd::mfd {

// Threads to use for `jobs` (0: one per processor), never more than `items`.
unsigned ThreadsFor(unsigned jobs, std::size_t items);

// Calls job(i) for every i below `items`, on `threads` threads (the calling
// one among them); returns when every call has returned.  Each call must be
// independent of the others.
void ForEach(std::size_t items, unsigned threads, const std::function<void(std::size_t)>& job);

// The output file of each journal in `dir`: NAME + suffix, NAME the
// journal's file name without its extension.  False with `error` when two
// journals would write the same file or the folder cannot be made.
bool OutputPaths(const std::vector<std::string>& journals, const std::string& dir,
                 const std::string& suffix, std::vector<std::string>& paths, std::string& error);

// A table of rows on `out`, each column as wide as its widest cell; the
// first row is the heading.  Columns whose cells are all numbers or amounts
// are aligned right.
std::string Table(const std::vector<std::vector<std::string>>& rows);

}  // namespace teskmfd::mfd
