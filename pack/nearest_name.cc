#include "pack/nearest_name.h"

#include <algorithm>
#include <cstdint>

#include "pack/name_folding.h"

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

NearestNames::NearestNames(const std::vector<std::string>& asked, size_t lookups) {
  for (const std::string& name : asked) {
    std::string key = foldCase(name);
    if (byFold_.emplace(key, &name).second) inOrder_.emplace_back(std::move(key), &name);
  }
  searchAll_ = uint64_t{lookups} * inOrder_.size() <= kNearestBudget;
}

std::string NearestNames::nearestTo(const std::string& name) const {
  const std::string key = foldCase(name);
  const auto same = byFold_.find(key);
  if (same != byFold_.end()) return *same->second;
  std::string nearest;
  if (!searchAll_) return nearest;
  size_t best = 3;
  for (const auto& [folded, asked] : inOrder_) {
    const size_t distance = distanceUpTo(key, folded, best - 1);
    if (distance < best) {
      best = distance;
      nearest = *asked;
    }
  }
  return nearest;
}

}  // namespace dunmarsh
