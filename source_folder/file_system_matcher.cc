#include "source_folder/file_system_matcher.h"

#include "archive/windows_names.h"
#include "source_folder/name_folding.h"

namespace dunmarsh {

FileSystemMatcher::FileSystemMatcher(const std::vector<FolderItem>& items) : items_(items) {
  exact_.reserve(items_.size());
  folded_.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    const FolderItem& item = items_[i];
    exact_.emplace(item.name, i);
    // Folders never replace an entry; what else is there (a link, say)
    // is left for the open to judge.
    if (item.kind == FolderItem::Kind::kFolder) continue;
    if (!item.asciiAlias.empty())
      folded_[foldCase(withoutTrailingDots(item.asciiAlias))].push_back(i);
    // The short name opens the file whether or not the code page spells
    // its long one ("HERO~RUI.TEX" for "hero\U0001F600.tex").
    if (!item.shortName.empty() && item.shortName != item.name)
      folded_[foldCase(item.shortName)].push_back(i);
    if (item.spelled) folded_[foldCase(withoutTrailingDots(item.name))].push_back(i);
  }
}

NameMatch FileSystemMatcher::match(const std::string& name) const {
  NameMatch match;
  if (hasHighByte(name)) {
    // In such a name, case is for the code page and the file system to
    // decide: it is opened as given, as it always was.
    const auto exact = exact_.find(name);
    if (exact != exact_.end()) {
      match.item = exact->second;
    } else {
      match.unlisted = true;
    }
    return match;
  }
  const std::string key = foldCase(withoutTrailingDots(name));
  const auto folded = folded_.find(key);
  if (folded == folded_.end()) return match;  // surely absent: not opened
  // A long name that matches wins over another file's short name, as it
  // does in the file system.
  match.item = folded->second.front();
  for (size_t candidate : folded->second) {
    if (foldCase(withoutTrailingDots(reachedAs(items_[candidate]))) == key) {
      match.item = candidate;
      break;
    }
  }
  return match;
}

// As the entry forms it: the file system decides which file that opens.
const std::string& FileSystemMatcher::openedAs(const FolderItem&, const std::string& name) const {
  return name;
}

// An entry of a device's name opens the device, never a file.
std::string FileSystemMatcher::whyNoFileOpens(const std::string& name) const {
  return whyWindowsCannotHold(withoutTrailingDots(name));
}

}  // namespace dunmarsh
