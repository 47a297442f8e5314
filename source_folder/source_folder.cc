#include "source_folder/source_folder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "archive/replacement_path.h"
#include "archive/windows_names.h"
#include "platform/code_page.h"
#include "source_folder/name_folding.h"
#include "source_folder/name_reading.h"
#include "source_folder/nearest_name.h"

namespace dunmarsh {
namespace {

// Why a listed file could not be opened or measured, in the system's words
// where it gave some.
std::string unreadableBecause(const OpenedFile& file) {
  if (file.result == IoResult::kUnreadable) return "its length can't be had";
  if (!file.reason.empty()) return file.reason;
  switch (file.refusal) {
    case DiskResult::kMissing:
      return "it was removed after the folder was read";
    case DiskResult::kDenied:
      return "no permission";
    case DiskResult::kDirectory:
      return "a folder has its name now";
    case DiskResult::kNotRegular:
      return "it is not a regular file";
    case DiskResult::kForeignLink:
      return "a link to a file its owner can't read";
    default:
      return "the system refused to open it";
  }
}

}  // namespace

// The name by which an entry can reach a listed item: on Windows a few
// names are opened by an ASCII one (FolderItem::asciiAlias), and a name the
// code page can't spell only by its short name.
const std::string& SourceFolder::reachedAs(const FolderItem& item) {
  if (!item.asciiAlias.empty()) return item.asciiAlias;
  return item.spelled || item.shortName.empty() ? item.name : item.shortName;
}

NameMatching platformNameMatching() {
#ifdef _WIN32
  return NameMatching::kFileSystem;
#else
  return NameMatching::kListing;
#endif
}

std::unique_ptr<SourceFolder> SourceFolder::open(Disk& disk, const char* path,
                                                 NameMatching matching, DiskResult* why) {
  DiskResult failed = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> directory = disk.openDirectory(path, &failed);
  std::vector<FolderItem> items;
  if (directory) failed = directory->list(&items);
  if (!directory || failed != DiskResult::kDone) {
    if (why) *why = failed;
    return nullptr;
  }
  return std::make_unique<SourceFolder>(disk, path, std::move(directory), std::move(items),
                                        matching);
}

SourceFolder::SourceFolder(Disk& disk, std::string path, std::unique_ptr<DiskDirectory> directory,
                           std::vector<FolderItem> items, NameMatching matching)
    : disk_(disk),
      path_(std::move(path)),
      directory_(std::move(directory)),
      items_(std::move(items)),
      states_(items_.size()),
      matching_(matching),
      reading_(matching == NameMatching::kListing ? NameReading::ofLocale() : NameReading(false)) {
  exact_.reserve(items_.size());
  folded_.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    const FolderItem& item = items_[i];
    exact_.emplace(item.name, i);
    // Folders never replace an entry; what else is there (a link, say)
    // is left for the open to judge.
    if (item.kind == FolderItem::Kind::kFolder) continue;
    if (matching_ == NameMatching::kFileSystem) {
      if (!item.asciiAlias.empty())
        folded_[foldCase(withoutTrailingDots(item.asciiAlias))].push_back(i);
      // The short name opens the file whether or not the code page spells
      // its long one ("HERO~RUI.TEX" for "hero\U0001F600.tex").
      if (!item.shortName.empty() && item.shortName != item.name)
        folded_[foldCase(item.shortName)].push_back(i);
    }
    if (!item.spelled) continue;
    if (matching_ == NameMatching::kListing) {
      const bool utf8 = reading_.readsAsUtf8(item.name);
      folded_[utf8 ? foldUtf8Case(item.name) : foldCase(item.name)].push_back(i);
    } else {
      folded_[foldCase(withoutTrailingDots(item.name))].push_back(i);
    }
  }
}

SourceFolder::~SourceFolder() = default;

void SourceFolder::exclude(const FileId& id) { excluded_.push_back(id); }

SourceMatch SourceFolder::find(const PackEntry& entry) { return find(replacementName(entry)); }

SourceMatch SourceFolder::find(const std::string& name) {
  if (name.empty()) return SourceMatch();
  return matching_ == NameMatching::kListing ? findInListing(name) : findThroughFileSystem(name);
}

// The file of the name `name` exactly, read as name_reading.h reads it:
// the entry's own bytes, or (a Linux file manager saves a double-byte name
// so) its UTF-8 spelling. The exact bytes win, as on Windows, where the
// spelling is no name of the entry's; the spelling is then shadowed.
SourceMatch SourceFolder::findInListing(const std::string& name) {
  const size_t none = items_.size();
  size_t own = none;
  const auto exact = exact_.find(name);
  if (exact != exact_.end() && items_[exact->second].kind != FolderItem::Kind::kFolder &&
      !reading_.readsAsUtf8(name))
    own = exact->second;
  size_t spelt = none;
  const std::string fileName = reading_.fileNameFor(name);
  const auto spelling = fileName.empty() || fileName == name ? exact_.end() : exact_.find(fileName);
  if (spelling != exact_.end() && items_[spelling->second].kind != FolderItem::Kind::kFolder)
    spelt = spelling->second;
  if (own != none) {
    if (spelt != none && states_[spelt].use == Use::kUnseen) {
      states_[spelt].use = Use::kShadowed;
      states_[spelt].detail = items_[own].name;
    }
    return openItem(own, name);
  }
  if (spelt != none) return openItem(spelt, name);
  // Otherwise the one file whose name differs from it only in case.
  const auto folded = folded_.find(foldCase(name));
  if (folded == folded_.end()) return SourceMatch();
  const std::vector<size_t>& candidates = folded->second;
  if (candidates.size() == 1) return openItem(candidates.front(), name);
  // Windows would have to pick one of them, and which it picks depends on
  // where each was made: none is used.
  for (size_t index : candidates) {
    ItemState& state = states_[index];
    if (state.use != Use::kUnseen) continue;
    state.use = Use::kAmbiguous;
    state.detail = name;
  }
  return SourceMatch();
}

SourceMatch SourceFolder::findThroughFileSystem(const std::string& name) {
  if (hasHighByte(name)) {
    // In such a name, case is for the code page and the file system to
    // decide: it is opened as given, as it always was.
    const auto exact = exact_.find(name);
    if (exact != exact_.end()) return openItem(exact->second, name);
    SourceMatch match;
    match.file = openFile(*directory_, name);
    if (match.file.file) {
      FileId id;
      if (isOwnFile(*match.file.file)) {
        match.file.file->close();
        match.file = OpenedFile();
        return match;
      }
      if (match.file.file->identity(&id)) usedIds_.push_back(id);
    }
    match.name = name;
    return match;
  }
  const std::string key = foldCase(withoutTrailingDots(name));
  const auto folded = folded_.find(key);
  if (folded == folded_.end()) return SourceMatch();  // surely absent: not opened
  // A long name that matches wins over another file's short name, as it
  // does in the file system.
  size_t index = folded->second.front();
  for (size_t candidate : folded->second) {
    if (foldCase(withoutTrailingDots(reachedAs(items_[candidate]))) == key) {
      index = candidate;
      break;
    }
  }
  SourceMatch match = openItem(index, name);
  match.name = name;
  return match;
}

SourceMatch SourceFolder::openItem(size_t index, const std::string& name) {
  SourceMatch match;
  // Through the listed name where the listing decides; as the entry forms
  // it where the file system does.
  const FolderItem& item = items_[index];
  const std::string& opened = matching_ == NameMatching::kListing ? item.name : name;
  match.file = openFile(*directory_, opened);
  match.name = item.name;
  ItemState& state = states_[index];
  const Use use = judge(match.file, opened);
  if (use == Use::kUnreadable) {
    if (item.kind == FolderItem::Kind::kOther) return match;  // reported as not a file
    if (isOwnUnopened(opened)) {
      state.use = Use::kOwnFile;
      return match;
    }
    state.detail = unreadableBecause(match.file);
    // Something that can't be opened as a file may have taken the name
    // since the listing: it was not removed.
    if (match.file.refusal == DiskResult::kMissing && standsThere(opened))
      state.detail = "something that is not a regular file has its name now";
  }
  if (state.use == Use::kUnseen || use == Use::kUsed) state.use = use;
  return match;
}

SourceFolder::Use SourceFolder::judge(OpenedFile& file, const std::string& name) {
  switch (file.result) {
    case IoResult::kDone:
    case IoResult::kTooLarge:
      break;
    case IoResult::kEmpty:
      // Measured and closed already. pack.tmp is empty until its first
      // bytes leave the file object's buffer: told from a file of no
      // bytes by opening it again.
      if (!excluded_.empty()) {
        std::unique_ptr<DiskFile> again = directory_->openForRead(name);
        if (again && isOwnFile(*again)) return Use::kOwnFile;
      }
      return Use::kEmpty;
    default:
      return Use::kUnreadable;
  }
  if (file.file && isOwnFile(*file.file)) {
    file.file->close();
    file = OpenedFile();
    return Use::kOwnFile;
  }
  return Use::kUsed;
}

bool SourceFolder::isOwnFile(DiskFile& file) {
  if (excluded_.empty()) return false;
  FileId id;
  // A file whose identity can't be had can't be told from the run's own.
  if (!file.identity(&id)) return true;
  return std::find(excluded_.begin(), excluded_.end(), id) != excluded_.end();
}

bool SourceFolder::isOwnUnopened(const std::string& name) {
  if (excluded_.empty()) return false;
  const std::string path = path_ + kPathSeparator + name;
  FileId id;
  return disk_.identityOf(path.c_str(), &id) &&
         std::find(excluded_.begin(), excluded_.end(), id) != excluded_.end();
}

bool SourceFolder::standsThere(const std::string& name) {
  const std::string path = path_ + kPathSeparator + name;
  FileId id;
  return disk_.nameIdentityOf(path.c_str(), &id);
}

bool SourceFolder::usedUnderOtherName(const std::string& name) {
  if (usedIds_.empty()) return false;
  OpenedFile opened = openFile(*directory_, name);
  FileId id;
  const bool used = opened.file && opened.file->identity(&id) &&
                    std::find(usedIds_.begin(), usedIds_.end(), id) != usedIds_.end();
  if (opened.file) opened.file->close();
  return used;
}

}  // namespace dunmarsh
