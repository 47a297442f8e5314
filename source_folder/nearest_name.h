// The entry name nearest to the name of a file that replaced nothing, for
// the report of unused files: one that differs only in case, else one a
// character or two away.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "source_folder/name_table.h"

namespace dunmarsh {

// The name entry `index` forms (replacementName), or empty for one never
// looked up. Asked again at the end of a run instead of held all along: a
// table of 100,000 entries would otherwise be in memory twice. It may be
// asked from two threads at once (nearestToEach).
using EntryName = std::function<std::string(uint32_t index)>;

// The entries' names, indexed once they are first asked about one at a
// time, so that each look-up costs about as much as one name, whatever the
// table holds: a folder of 90,000 unused files must not cost 90,000 passes
// over the table. A few names asked about at once cost one pass and no
// index. Ask only for the names a report prints.
class NearestNames {
 public:
  // Entries 0 to `entryCount` - 1; `entryName` is asked for each once, at
  // the first look-up (and again for the names found).
  NearestNames(uint32_t entryCount, EntryName entryName);

  // The name of the entry nearest to `name`, or empty when none is near:
  // one whose name differs only in case, else one a character or two away
  // (an insertion, deletion or change each). Ties go to the entry that
  // comes first. The search a character or two away compares `name` with
  // the entries of about its length; once it has made kSearchBudget such
  // comparisons in all, only names differing in case are found.
  std::string nearestTo(const std::string& name);

  // The same for each of `names` in turn, as nearestTo() answers them. A
  // few of them (a rebuild's report asks for 20) are answered in one pass
  // over the entries' names, with no index of them: the pass costs less
  // than making the index, and holds no name of an entry past its turn.
  std::vector<std::string> nearestToEach(const std::vector<std::string>& names);

  static constexpr uint64_t kSearchBudget = 4000000;
  // At most this many names are answered in one pass.
  static constexpr size_t kOnePassLookUps = 32;
  // A pass over this many entries or more is made in two halves at once.
  static constexpr uint32_t kSplitPassFrom = 16384;

 private:
  std::vector<std::string> inOnePass(const std::vector<std::string>& names);
  void index();
  // The first entry whose folded name is `key`, or entryCount_, through
  // a table of them made at the first call.
  uint32_t firstFolded(const std::string& key);

  uint32_t entryCount_;
  EntryName entryName_;
  bool indexed_ = false;
  std::vector<std::string> folded_;              // by entry: its name folded, empty if none
  std::vector<uint64_t> bytes_;                  // by entry: the bytes its folded name holds
  NameTable byFolded_{0};                        // the entries by their folded names
  std::vector<std::vector<uint32_t>> byLength_;  // length of folded name -> entries
  uint64_t comparisons_ = 0;
  bool tableMade_ = false;
};

}  // namespace dunmarsh
