#include "source_folder/nearest_name.h"

#include <algorithm>
#include <utility>

#include "platform/background_task.h"
#include "source_folder/name_folding.h"

namespace dunmarsh {
namespace {

// How far apart the names compared may be at most: a character or two.
constexpr size_t kNearDistance = 2;

// Longest name compared: an entry's name has at most 21 + 1 + 3 bytes.
constexpr size_t kLongest = 63;

// The edit distance of `a` and `b` when it is at most `limit`, else
// limit + 1. Only the cells within `limit` of the diagonal can stay within
// it, and the rows stop as soon as one holds nothing within it: most names
// compared differ at once.
size_t distanceUpTo(const std::string& a, const std::string& b, size_t limit) {
  const size_t n = a.size(), m = b.size();
  const size_t beyond = limit + 1;
  if ((n > m ? n - m : m - n) > limit || m > kLongest) return beyond;
  size_t rows[2][kLongest + 2];
  size_t* previous = rows[0];
  size_t* current = rows[1];
  for (size_t j = 0; j <= m + 1; ++j) previous[j] = j <= limit ? j : beyond;
  for (size_t i = 1; i <= n; ++i) {
    const size_t first = i > limit ? i - limit : 1;
    const size_t last = std::min(m, i + limit);
    current[0] = i <= limit ? i : beyond;
    current[first - 1] = first == 1 ? current[0] : beyond;
    size_t best = current[first - 1];
    for (size_t j = first; j <= last; ++j) {
      size_t cell = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cell = std::min({cell, current[j - 1] + 1, previous[j] + 1, beyond});
      current[j] = cell;
      best = std::min(best, cell);
    }
    current[last + 1] = beyond;
    if (best > limit) return beyond;
    std::swap(previous, current);
  }
  return std::min(previous[m], beyond);
}

// The bytes a name holds, each as one bit of 64 (its low six bits). A name
// within k edits of another lacks at most k of the other's bytes, and so
// at most k of its bits: a pair of names that differ in more is passed
// over without the distance being measured.
uint64_t bytesOf(const std::string& name) {
  uint64_t bits = 0;
  for (char c : name) bits |= uint64_t{1} << (static_cast<unsigned char>(c) & 63);
  return bits;
}

// Whether `bits` has at most `most` bits set, `most` being at most
// kNearDistance (2): with the lowest one or two cleared, nothing is left.
// Cheaper than counting them all, which without a processor option for it
// is a call into the compiler's library.
static_assert(kNearDistance == 2, "atMostBits clears at most two bits");
bool atMostBits(uint64_t bits, size_t most) {
  const uint64_t lessOne = bits & (bits - 1);
  const uint64_t lessTwo = lessOne & (lessOne - 1);
  return (most == 0 ? bits : most == 1 ? lessOne : lessTwo) == 0;
}

// Whether names with these bytes (bytesOf) can be within `limit` edits.
bool mayBeNear(uint64_t a, uint64_t b, size_t limit) {
  return atMostBits(a & ~b, limit) && atMostBits(b & ~a, limit);
}

// A name asked about in one pass, and the nearest entry found so far.
struct Search {
  std::string key;
  uint64_t bytes;
  size_t best = kNearDistance + 1;
  uint32_t nearest = 0;
};

// Entries `from` to `to` - 1 measured against each search.
void searchEntries(const EntryName& entryName, uint32_t from, uint32_t to,
                   std::vector<Search>* searches) {
  for (uint32_t i = from; i < to; ++i) {
    const std::string folded = foldAsciiCase(entryName(i));
    if (folded.empty()) continue;
    const uint64_t bytes = bytesOf(folded);
    for (Search& search : *searches) {
      if (search.best == 0) continue;
      // Only a nearer entry than the one found: an earlier one came first.
      const size_t limit = std::min(search.best - 1, kNearDistance);
      const size_t longer = std::max(search.key.size(), folded.size());
      const size_t shorter = std::min(search.key.size(), folded.size());
      if (longer - shorter > limit || !mayBeNear(search.bytes, bytes, limit)) continue;
      const size_t distance = distanceUpTo(search.key, folded, limit);
      if (distance > limit) continue;
      search.best = distance;
      search.nearest = i;
    }
  }
}

}  // namespace

NearestNames::NearestNames(uint32_t entryCount, EntryName entryName)
    : entryCount_(entryCount), entryName_(std::move(entryName)) {}

void NearestNames::index() {
  indexed_ = true;
  folded_.resize(entryCount_);
  bytes_.resize(entryCount_);
  for (uint32_t i = 0; i < entryCount_; ++i) {
    folded_[i] = foldAsciiCase(entryName_(i));
    if (folded_[i].empty()) continue;
    bytes_[i] = bytesOf(folded_[i]);
    const size_t length = folded_[i].size();
    if (byLength_.size() <= length) byLength_.resize(length + 1);
    byLength_[length].push_back(i);
  }
}

uint32_t NearestNames::firstFolded(const std::string& key) {
  if (!tableMade_) {
    tableMade_ = true;
    byFolded_ = NameTable(entryCount_);
    for (uint32_t i = 0; i < entryCount_; ++i)
      if (!folded_[i].empty()) byFolded_.add(hashOfName(folded_[i]), i);
  }
  uint32_t same = entryCount_;
  byFolded_.find(hashOfName(key), [&](uint32_t index) {
    if (folded_[index] != key) return true;
    same = index;
    return false;
  });
  return same;
}

std::vector<std::string> NearestNames::nearestToEach(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  // Past the budget, nearestTo() finds only names differing in case: one
  // pass answers as it does only where every name may be compared with
  // every entry within it.
  if (!indexed_ && names.size() <= kOnePassLookUps &&
      comparisons_ + uint64_t{entryCount_} * names.size() <= kSearchBudget)
    return inOnePass(names);
  std::vector<std::string> nearest;
  nearest.reserve(names.size());
  for (const std::string& name : names) nearest.push_back(nearestTo(name));
  return nearest;
}

// Each entry's name is made and folded once and measured against every
// name asked about: the nearest is the first entry of the least distance,
// whatever order they come in. A long pass is split in two, the later half
// on a second thread where one can be started: a rebuild asks while it
// waits on the disk, with a processor to spare.
std::vector<std::string> NearestNames::inOnePass(const std::vector<std::string>& names) {
  std::vector<Search> searches;
  searches.reserve(names.size());
  for (const std::string& name : names) {
    Search search;
    search.key = foldAsciiCase(name);
    search.bytes = bytesOf(search.key);
    searches.push_back(std::move(search));
  }
  comparisons_ += uint64_t{entryCount_} * names.size();
  if (entryCount_ < kSplitPassFrom) {
    searchEntries(entryName_, 0, entryCount_, &searches);
  } else {
    const uint32_t half = entryCount_ / 2;
    std::vector<Search> later = searches;
    BackgroundTask second([&] { searchEntries(entryName_, half, entryCount_, &later); });
    searchEntries(entryName_, 0, half, &searches);
    second.wait();
    // Where both halves found one as near, the earlier half's came first.
    for (size_t k = 0; k < searches.size(); ++k) {
      if (later[k].best >= searches[k].best) continue;
      searches[k].best = later[k].best;
      searches[k].nearest = later[k].nearest;
    }
  }
  std::vector<std::string> nearest;
  nearest.reserve(names.size());
  for (const Search& search : searches)
    nearest.push_back(search.best <= kNearDistance ? entryName_(search.nearest) : std::string());
  return nearest;
}

std::string NearestNames::nearestTo(const std::string& name) {
  if (!indexed_) index();
  const std::string key = foldAsciiCase(name);
  const uint32_t same = firstFolded(key);
  if (same != entryCount_) return entryName_(same);
  // Entries of a length within reach: the nearest, the first of them
  // where several are as near.
  const size_t shortest = key.size() > kNearDistance ? key.size() - kNearDistance : 0;
  const size_t longest = std::min(key.size() + kNearDistance + 1, byLength_.size());
  uint64_t candidates = 0;
  for (size_t length = shortest; length < longest; ++length) candidates += byLength_[length].size();
  if (comparisons_ + candidates > kSearchBudget) return std::string();
  const uint64_t keyBytes = bytesOf(key);
  size_t best = kNearDistance + 1;
  uint32_t nearest = 0;
  for (size_t length = shortest; length < longest; ++length) {
    for (uint32_t index : byLength_[length]) {
      const size_t limit = std::min(best, kNearDistance);
      if (!mayBeNear(keyBytes, bytes_[index], limit)) continue;
      const size_t distance = distanceUpTo(key, folded_[index], limit);
      if (distance > limit) continue;
      if (distance < best || index < nearest) {
        best = distance;
        nearest = index;
      }
    }
  }
  comparisons_ += candidates;
  return best <= kNearDistance ? entryName_(nearest) : std::string();
}

}  // namespace dunmarsh
