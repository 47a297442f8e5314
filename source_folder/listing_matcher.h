// Names matched by the listing alone, where names are case-sensitive bytes
// (Linux): the exact name, else its UTF-8 spelling (name_reading.h), else
// the one file whose name differs from it only in case.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "source_folder/name_matcher.h"
#include "source_folder/name_reading.h"
#include "source_folder/name_table.h"

namespace dunmarsh {

// The keys ListingMatcher finds a folder's items by, made one item at a
// time: as the folder is listed (DiskDirectory::listEach), a large folder's
// keys are made while the system reads its later names.
class ListingKeys {
 public:
  ListingKeys() : reading_(NameReading::ofLocale()) {}

  // The keys of `items`, added in turn.
  static ListingKeys of(const std::vector<FolderItem>& items);

  // The next item's key.
  void add(const FolderItem& item);

 private:
  friend class ListingMatcher;

  NameReading reading_;
  // The hash of each item's key, in the items' order.
  std::vector<uint64_t> hashes_;
  // The keys of the names beyond ASCII, by the item's number. An ASCII
  // name's key is the name with its letters upper-cased, made again when
  // it is compared: most names are ASCII, and a folder of many is not held
  // twice.
  std::unordered_map<size_t, std::string> beyondAscii_;
};

class ListingMatcher : public NameMatcher {
 public:
  // With the keys of `items`, each added in turn (made here where they
  // are not all there).
  ListingMatcher(const std::vector<FolderItem>& items, ListingKeys keys);

  NameMatch match(const std::string& name) const override;
  // NameMatcher::prepare's key of `name`: the hash of the key its own
  // bytes fold to, by which match() walks the table.
  static uint64_t prepare(const std::string& name);
  bool mayReach(uint64_t key) const override;
  const std::string& openedAs(const FolderItem& item, const std::string& name) const override;
  bool namesAsFormed() const override { return false; }
  bool readsAsUtf8(const std::string& fileName) const override;
  std::string whyNoFileOpens(const std::string&) const override { return std::string(); }

 private:
  // Whether the item `index` is found by the key `key`: its name folded as
  // it is read (name_folding.h, name_reading.h).
  bool hasKey(size_t index, const std::string& key) const;
  // The key of a file named `fileName`.
  std::string keyOf(const std::string& fileName) const;
  // The item listed as `fileName` exactly, among those of the key `key`;
  // kNone when there is none, or it is a folder.
  size_t fileNamed(const std::string& fileName, const std::string& key) const;

  const std::vector<FolderItem>& items_;
  NameReading reading_;
  // Every item, by the key its name folds to: a look-up by the key of a
  // name finds the item of that very name and those that differ from it
  // only in case in one walk.
  NameTable byKey_;
  // ListingKeys::beyondAscii_.
  std::unordered_map<size_t, std::string> keysBeyondAscii_;
};

}  // namespace dunmarsh
