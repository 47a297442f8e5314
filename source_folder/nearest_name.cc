#include "source_folder/nearest_name.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "source_folder/name_folding.h"

namespace dunmarsh {
namespace {

// Comparisons of unused names with entry names that the search for a
// nearest name may make in all: beyond it only names differing in case are
// named.
constexpr uint64_t kNearestBudget = 4000000;

// The edit distance of `a` and `b` when it is at most `limit`, else
// limit + 1; one row at a time.
size_t distanceUpTo(const std::string& a, const std::string& b, size_t limit) {
  const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > limit) return limit + 1;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    size_t best = row[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    if (best > limit) return limit + 1;
  }
  return std::min(row[b.size()], limit + 1);
}

}  // namespace

std::vector<std::string> nearestEntryNames(const std::vector<std::string>& names,
                                           uint32_t entryCount, const EntryName& entryName) {
  std::vector<std::string> nearest(names.size());
  if (names.empty()) return nearest;
  std::vector<std::string> keys;
  for (const std::string& name : names) keys.push_back(foldAsciiCase(name));
  // A distance that is no nearer than any found: 3, a character or two.
  std::vector<size_t> best(names.size(), 3);
  const bool searchAll = uint64_t{names.size()} * entryCount <= kNearestBudget;
  for (uint32_t index = 0; index < entryCount; ++index) {
    const std::string name = entryName(index);
    if (name.empty()) continue;
    const std::string folded = foldAsciiCase(name);
    for (size_t n = 0; n < keys.size(); ++n) {
      if (best[n] == 0) continue;
      size_t distance = best[n];
      if (folded == keys[n]) {
        distance = 0;
      } else if (searchAll) {
        distance = distanceUpTo(keys[n], folded, best[n] - 1);
      }
      if (distance < best[n]) {
        best[n] = distance;
        nearest[n] = name;
      }
    }
  }
  return nearest;
}

}  // namespace dunmarsh
