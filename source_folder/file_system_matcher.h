// Names matched by the file system (Windows). The listing, folded to ASCII
// lower case and holding each file's short name and ASCII alias too, only
// spares the open of a name surely absent; any name it cannot judge (a
// byte of 0x80 or more) is opened as it stands.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "source_folder/name_matcher.h"

namespace dunmarsh {

class FileSystemMatcher : public NameMatcher {
 public:
  explicit FileSystemMatcher(const std::vector<FolderItem>& items);

  NameMatch match(const std::string& name) const override;
  const std::string& openedAs(const FolderItem& item, const std::string& name) const override;
  bool namesAsFormed() const override { return true; }
  bool readsAsUtf8(const std::string&) const override { return false; }
  std::string whyNoFileOpens(const std::string& name) const override;

 private:
  const std::vector<FolderItem>& items_;
  std::unordered_map<std::string, size_t> exact_;                // name -> item
  std::unordered_map<std::string, std::vector<size_t>> folded_;  // folded name -> items
};

}  // namespace dunmarsh
