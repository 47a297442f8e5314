// Who matches an entry's name with the names of the folder's listing. The
// folder holds the listing and opens what a matcher picks; a matcher only
// says which listed item a name reaches, by the names alone. Two ways:
// the listing decides (listing_matcher.h, file systems whose names are
// case-sensitive bytes) or the file system does (file_system_matcher.h,
// Windows), chosen once when the folder is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk.h"

namespace dunmarsh {

class ListingKeys;  // listing_matcher.h

// Who matches an entry's name with the folder's names.
enum class NameMatching {
  // The listing decides (file systems whose names are case-sensitive
  // bytes): exact name, else the one ASCII case variant, else the UTF-8
  // spelling of a double-byte name.
  kListing,
  // The file system decides (Windows): the listing, folded to ASCII lower
  // case and holding each file's short name and ASCII alias too, only tells
  // which names are surely absent; the rest are opened by the name the
  // entry forms.
  kFileSystem,
};

// This platform's way: kFileSystem on Windows, kListing elsewhere.
NameMatching platformNameMatching();

// The name by which an entry can reach a listed item: on Windows a few
// names are opened by an ASCII one (FolderItem::asciiAlias), and a name the
// code page can't spell only by its short name.
const std::string& reachedAs(const FolderItem& item);

// What a name reached in the listing.
struct NameMatch {
  static constexpr size_t kNone = SIZE_MAX;

  // The listed item to open, or kNone.
  size_t item = kNone;
  // No item: the name is to be opened as it stands, unlisted (a name the
  // listing can't judge).
  bool unlisted = false;
  // Files that differ from the name only in case where none has it
  // exactly: none of them is used.
  std::vector<size_t> ambiguous;
  // The UTF-8 spelling of the name, passed over for the file of the name's
  // own bytes (`item`).
  size_t shadowed = kNone;
};

class NameMatcher {
 public:
  // The matcher for `matching` over `items`, which must outlive it; with
  // the keys of the items, where they were made as the folder was listed.
  static std::unique_ptr<NameMatcher> make(NameMatching matching,
                                           const std::vector<FolderItem>& items, ListingKeys keys);

  virtual ~NameMatcher() = default;

  // What the name `name` (not empty) reaches.
  virtual NameMatch match(const std::string& name) const = 0;

  // The half of match() that needs no listing, for a caller that makes it
  // while the folder is read (DiskDirectory::startListing): for each of
  // the `count` names `nameOf` forms, a key such that a name whose key
  // mayReach() denies reaches nothing, kMatchInFull for one to be matched
  // in full. Empty where the matching has no such half.
  static constexpr uint64_t kMatchInFull = 0;
  static std::vector<uint64_t> prepare(NameMatching matching, uint32_t count,
                                       const std::function<std::string(uint32_t)>& nameOf);
  virtual bool mayReach(uint64_t) const { return true; }

  // The name the item `item`, reached by `name`, is opened by.
  virtual const std::string& openedAs(const FolderItem& item, const std::string& name) const = 0;

  // Whether a match is named as the entry formed it rather than as the
  // folder lists it.
  virtual bool namesAsFormed() const = 0;

  // Whether the file named `fileName` is read as UTF-8 (name_reading.h).
  virtual bool readsAsUtf8(const std::string& fileName) const = 0;

  // Why an entry forming `name` opens no file (it names a device), or
  // empty.
  virtual std::string whyNoFileOpens(const std::string& name) const = 0;
};

}  // namespace dunmarsh
