#include "source_folder/listing_matcher.h"

#include "source_folder/name_folding.h"

namespace dunmarsh {

ListingMatcher::ListingMatcher(const std::vector<FolderItem>& items)
    : items_(items), reading_(NameReading::ofLocale()) {
  exact_.reserve(items_.size());
  folded_.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    const FolderItem& item = items_[i];
    exact_.emplace(item.name, i);
    // Folders never replace an entry; what else is there (a link, say)
    // is left for the open to judge.
    if (item.kind == FolderItem::Kind::kFolder || !item.spelled) continue;
    const bool utf8 = reading_.readsAsUtf8(item.name);
    folded_[utf8 ? foldUtf8Case(item.name) : foldCase(item.name)].push_back(i);
  }
}

size_t ListingMatcher::fileNamed(const std::string& name) const {
  const auto exact = exact_.find(name);
  if (exact == exact_.end() || items_[exact->second].kind == FolderItem::Kind::kFolder)
    return NameMatch::kNone;
  return exact->second;
}

// The file of the name `name` exactly, read as name_reading.h reads it:
// the entry's own bytes, or (a Linux file manager saves a double-byte name
// so) its UTF-8 spelling. The exact bytes win, as on Windows, where the
// spelling is no name of the entry's; the spelling is then shadowed.
NameMatch ListingMatcher::match(const std::string& name) const {
  NameMatch match;
  const size_t own = reading_.readsAsUtf8(name) ? NameMatch::kNone : fileNamed(name);
  const std::string fileName = reading_.fileNameFor(name);
  const size_t spelt =
      fileName.empty() || fileName == name ? NameMatch::kNone : fileNamed(fileName);
  if (own != NameMatch::kNone) {
    match.item = own;
    match.shadowed = spelt;
    return match;
  }
  if (spelt != NameMatch::kNone) {
    match.item = spelt;
    return match;
  }
  // Otherwise the one file whose name differs from it only in case.
  const auto folded = folded_.find(foldCase(name));
  if (folded == folded_.end()) return match;
  if (folded->second.size() == 1) {
    match.item = folded->second.front();
  } else {
    // Windows would have to pick one of them, and which it picks depends
    // on where each was made: none is used.
    match.ambiguous = folded->second;
  }
  return match;
}

// Through the listed name: the listing decided which file it is.
const std::string& ListingMatcher::openedAs(const FolderItem& item, const std::string&) const {
  return item.name;
}

bool ListingMatcher::readsAsUtf8(const std::string& fileName) const {
  return reading_.readsAsUtf8(fileName);
}

}  // namespace dunmarsh
