/*
 * Picks the matching way at compile time, builds its matcher and precomputes name keys. Both make
 * and prepare need the same matching, since the keys are hashes that only the listing matcher
 * tests. The other way gets no keys.
 */
#include "source_folder/name_matcher.h"

#include <utility>

#include "source_folder/file_system_matcher.h"
#include "source_folder/listing_matcher.h"

namespace dunmarsh {

NameMatching platformNameMatching() {
#ifdef _WIN32
  return NameMatching::kFileSystem;
#else
  return NameMatching::kListing;
#endif
}

const std::string& reachedAs(const FolderItem& item) {
  if (!item.asciiAlias.empty()) return item.asciiAlias;
  // A name that is not spelled and has no short name still falls back to the listed one.
  return item.spelled || item.shortName.empty() ? item.name : item.shortName;
}

std::unique_ptr<NameMatcher> NameMatcher::make(NameMatching matching,
                                               const std::vector<FolderItem>& items,
                                               ListingKeys keys) {
  if (matching == NameMatching::kListing)
    return std::make_unique<ListingMatcher>(items, std::move(keys));
  // The keys go unused here: this matcher folds the items itself.
  return std::make_unique<FileSystemMatcher>(items);
}

std::vector<uint64_t> NameMatcher::prepare(NameMatching matching, uint32_t count,
                                           const std::function<std::string(uint32_t)>& nameOf) {
  if (matching != NameMatching::kListing) return {};
  std::vector<uint64_t> keys(count, kMatchInFull);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = nameOf(i);
    // An empty name keeps kMatchInFull, so mayReach() lets it through.
    if (!name.empty()) keys[i] = ListingMatcher::prepare(name);
  }
  return keys;
}

}  // namespace dunmarsh
