#include "source_folder/listing_matcher.h"

#include <utility>

#include "source_folder/name_folding.h"

namespace dunmarsh {
namespace {

// The hash of an ASCII name's key, which foldCase makes by upper-casing
// its letters, without making the key.
uint64_t hashOfAsciiKey(const std::string& name) {
  NameHash hash;
  for (const char c : name) hash.add(static_cast<unsigned char>(upperAscii(c)));
  return hash.value();
}

// The key of a file named `fileName`, read as `reading` reads it.
std::string keyOfFile(const NameReading& reading, const std::string& fileName) {
  return reading.readsAsUtf8(fileName) ? foldUtf8Case(fileName) : foldCase(fileName);
}

}  // namespace

void ListingKeys::add(const FolderItem& item) {
  const std::string& name = item.name;
  if (!hasHighByte(name)) {
    hashes_.push_back(hashOfAsciiKey(name));
    return;
  }
  std::string key = keyOfFile(reading_, name);
  hashes_.push_back(hashOfName(key));
  beyondAscii_.emplace(hashes_.size() - 1, std::move(key));
}

ListingKeys ListingKeys::of(const std::vector<FolderItem>& items) {
  ListingKeys keys;
  for (const FolderItem& item : items) keys.add(item);
  return keys;
}

ListingMatcher::ListingMatcher(const std::vector<FolderItem>& items, ListingKeys keys)
    : items_(items), reading_(keys.reading_), byKey_(items.size()) {
  if (keys.hashes_.size() != items.size()) keys = ListingKeys::of(items);
  keysBeyondAscii_ = std::move(keys.beyondAscii_);
  byKey_.addInOrder(keys.hashes_);
}

std::string ListingMatcher::keyOf(const std::string& fileName) const {
  return keyOfFile(reading_, fileName);
}

bool ListingMatcher::hasKey(size_t index, const std::string& key) const {
  const auto beyondAscii = keysBeyondAscii_.find(index);
  if (beyondAscii != keysBeyondAscii_.end()) return beyondAscii->second == key;
  const std::string& name = items_[index].name;
  if (name.size() != key.size()) return false;
  for (size_t k = 0; k < name.size(); ++k)
    if (upperAscii(name[k]) != key[k]) return false;
  return true;
}

size_t ListingMatcher::fileNamed(const std::string& fileName, const std::string& key) const {
  size_t found = NameMatch::kNone;
  byKey_.find(hashOfName(key), [&](uint32_t index) {
    if (items_[index].name != fileName) return true;
    found = index;
    return false;
  });
  if (found == NameMatch::kNone || items_[found].kind == FolderItem::Kind::kFolder)
    return NameMatch::kNone;
  return found;
}

// The UTF-8 spelling of a name folds to the key of the name's own bytes
// (name_folding.h): every item match() can find lies on the walk of that
// one key. A hash of kMatchInFull by chance only costs that name a match().
uint64_t ListingMatcher::prepare(const std::string& name) {
  return hasHighByte(name) ? hashOfName(foldCase(name)) : hashOfAsciiKey(name);
}

bool ListingMatcher::mayReach(uint64_t key) const {
  if (key == kMatchInFull) return true;
  bool offered = false;
  byKey_.find(key, [&](uint32_t) { return !(offered = true); });
  return offered;
}

// The file of the name `name` exactly, read as name_reading.h reads it:
// the entry's own bytes, or (a Linux file manager saves a double-byte name
// so) its UTF-8 spelling. The exact bytes win, as on Windows, where the
// spelling is no name of the entry's; the spelling is then shadowed.
NameMatch ListingMatcher::match(const std::string& name) const {
  NameMatch match;
  // The name's own key is the key its bytes fold to, whichever way a file
  // of that name would be read: one walk finds the file of its own bytes
  // and those that differ from it only in case.
  const std::string key = foldCase(name);
  const bool ownReadable = !reading_.readsAsUtf8(name);
  size_t own = NameMatch::kNone;
  std::vector<size_t> folded;
  byKey_.find(hashOfName(key), [&](uint32_t index) {
    const FolderItem& item = items_[index];
    if (ownReadable && item.name == name) {
      if (item.kind != FolderItem::Kind::kFolder) own = index;
      return true;
    }
    // Folders never replace an entry; what else is there (a link, say)
    // is left for the open to judge.
    if (item.kind != FolderItem::Kind::kFolder && item.spelled && hasKey(index, key))
      folded.push_back(index);
    return true;
  });
  const std::string fileName = reading_.fileNameFor(name);
  const size_t spelt = fileName.empty() || fileName == name ? NameMatch::kNone
                                                            : fileNamed(fileName, keyOf(fileName));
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
  if (folded.size() == 1) {
    match.item = folded.front();
  } else if (folded.size() > 1) {
    // Windows would have to pick one of them, and which it picks depends
    // on where each was made: none is used.
    match.ambiguous = std::move(folded);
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
