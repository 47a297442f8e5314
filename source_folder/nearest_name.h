// The entry name nearest to the name of a file that replaced nothing, for
// the report of unused files: one that differs only in case, else one a
// character or two away.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dunmarsh {

// The name entry `index` forms (replacementName), or empty for one never
// looked up. Asked again at the end of a run instead of held all along: a
// table of 100,000 entries would otherwise be in memory twice.
using EntryName = std::function<std::string(uint32_t index)>;

// For each of `names`, the nearest of the names entries 0 to
// `entryCount` - 1 form, or empty when none is near. Ties go to the entry
// that comes first. One pass over the entries, holding nothing per entry;
// where searching every name would take too many comparisons (tens of
// thousands of each), only names differing in case are found.
std::vector<std::string> nearestEntryNames(const std::vector<std::string>& names,
                                           uint32_t entryCount, const EntryName& entryName);

}  // namespace dunmarsh
