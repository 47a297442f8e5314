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

// The name by which an entry can reach a listed item: on Windows a few
// names are opened by an ASCII one (FolderItem::asciiAlias), and a name the
// code page can't spell only by its short name.
const std::string& reachedAs(const FolderItem& item) {
  if (!item.asciiAlias.empty()) return item.asciiAlias;
  return item.spelled || item.shortName.empty() ? item.name : item.shortName;
}

// The fields an entry forms its name from (archive/records.h).
constexpr size_t kNameLength = 21;
constexpr size_t kExtensionLength = 3;

bool hasHighByte(const std::string& name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Windows drops the dots and spaces that end the last part of a path:
// "hero." (an entry with no extension) opens the file "hero".
std::string withoutTrailingDots(const std::string& name) {
  const size_t end = name.find_last_not_of(". ");
  return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}

// Whether some entry forms `name` (replacementName), tried at each dot
// that could stand between an entry's name and its extension. Otherwise
// *why says what stands in the way.
bool someEntryForms(const std::string& name, std::string* why) {
  bool dot = false;
  bool fits = false;
  for (size_t at = name.find('.'); at != std::string::npos; at = name.find('.', at + 1)) {
    dot = true;
    const size_t extension = name.size() - at - 1;
    if (at > kNameLength || extension > kExtensionLength) continue;
    fits = true;
    uint8_t record[kEntryLength] = {};
    std::memcpy(record, name.data(), at);
    std::memcpy(record + kNameLength, name.data() + at + 1, extension);
    if (replacementName(PackEntry(record)) == name) return true;
  }
  if (!dot) {
    *why = "it has no dot; the name an entry forms always has one before its extension";
  } else if (!fits) {
    *why = "too long: an entry's name has at most " + std::to_string(kNameLength) +
           " bytes before the dot and " + std::to_string(kExtensionLength) + " after it";
  } else {
    *why = "no entry's name can hold it (a separator, a drive colon, or dots alone)";
  }
  return false;
}

// Whether Windows opens something else than a file by `name` (a device by
// a device's name), or none at all.
bool windowsOpensNoFile(const std::string& name) {
  return !whyWindowsCannotHold(withoutTrailingDots(name)).empty();
}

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

SourceFolder::Unused SourceFolder::unusedReport(size_t index, UnusedItem* report) {
  const ItemState& state = states_[index];
  report->name = items_[index].name;
  switch (state.use) {
    case Use::kUsed:
      return Unused::kNot;
    case Use::kEmpty:
      report->reason = UnusedReason::kEmpty;
      break;
    case Use::kUnreadable:
      report->reason = UnusedReason::kUnreadable;
      report->detail = state.detail;
      break;
    case Use::kAmbiguous:
      report->reason = UnusedReason::kAmbiguous;
      report->detail = state.detail;
      break;
    case Use::kOwnFile:
      report->reason = UnusedReason::kRunsOwnFile;
      break;
    case Use::kShadowed:
      report->reason = UnusedReason::kShadowed;
      report->detail = state.detail;
      break;
    case Use::kUnseen:
      return unseenReport(items_[index], report);
  }
  return Unused::kReported;
}

SourceFolder::Unused SourceFolder::unseenReport(const FolderItem& item, UnusedItem* report) {
  const std::string& reached = reachedAs(item);
  if (item.kind == FolderItem::Kind::kFolder) {
    report->reason = UnusedReason::kFolder;
  } else if (item.kind == FolderItem::Kind::kOther) {
    report->reason = UnusedReason::kNotAFile;
  } else if (!item.spelled && item.asciiAlias.empty() && item.shortName.empty()) {
    report->reason = UnusedReason::kNeverLookedUp;
    report->detail = "the code page can't spell its name";
  } else if (!hasHighByte(reached) && !someEntryForms(reached, &report->detail)) {
    report->reason = UnusedReason::kNeverLookedUp;
  } else if (matching_ == NameMatching::kFileSystem && windowsOpensNoFile(reached)) {
    // An entry of a device's name opens the device, never this file: the
    // name is no near miss of its own.
    report->reason = UnusedReason::kNeverLookedUp;
    report->detail = whyWindowsCannotHold(withoutTrailingDots(reached));
  } else if (usedUnderOtherName(reached)) {
    return Unused::kNot;
  } else {
    return Unused::kNoEntry;
  }
  return Unused::kReported;
}

std::vector<UnusedItem> SourceFolder::unused(uint32_t entryCount, const EntryName& entryName,
                                             size_t nearestFor) {
  std::vector<UnusedItem> found;
  // For each, the name entries reach it by when no entry forms it (its
  // nearest entry name is sought by that), else empty.
  std::vector<std::string> reached;
  for (size_t i = 0; i < items_.size(); ++i) {
    UnusedItem report;
    const Unused verdict = unusedReport(i, &report);
    if (verdict == Unused::kNot) continue;
    reached.push_back(verdict == Unused::kNoEntry ? reachedAs(items_[i]) : std::string());
    found.push_back(std::move(report));
  }
  std::vector<size_t> order(found.size());
  for (size_t n = 0; n < order.size(); ++n) order[n] = n;
  std::sort(order.begin(), order.end(),
            [&found](size_t a, size_t b) { return found[a].name < found[b].name; });
  std::vector<UnusedItem> unused;
  unused.reserve(found.size());
  NearestNames nearest(entryCount, entryName);
  for (size_t n : order) {
    UnusedItem& item = found[n];
    if (!reached[n].empty() && unused.size() < nearestFor) {
      item.detail = nearest.nearestTo(reached[n]);
      // An entry has its very bytes, but the name is read as UTF-8: no near
      // miss, the two names meet.
      if (item.detail == item.name && reading_.readsAsUtf8(item.name)) {
        item.reason = UnusedReason::kReadAsUtf8;
        item.detail.clear();
      }
    }
    unused.push_back(std::move(item));
  }
  return unused;
}

}  // namespace dunmarsh
