#include "pack/source_folder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pack/replacement_path.h"
#include "platform/code_page.h"

namespace dunmarsh {
namespace {

// The name with its ASCII letters in lower case. The second byte of a
// double-byte character is part of that character, never a letter: in
// code page 936 "\x81\x41" and "\x81\x61" are two different characters.
std::string foldCase(const std::string& name) {
  std::string folded(name);
  for (size_t at = 0; at < folded.size();) {
    const size_t length = characterLength(folded.data() + at, folded.size() - at);
    if (length == 1 && folded[at] >= 'A' && folded[at] <= 'Z') folded[at] += 'a' - 'A';
    at += length;
  }
  return folded;
}

// The fields an entry forms its name from (pack/records.h).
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

// The edit distance of `a` and `b` when it is at most `limit`, else
// limit + 1; one row at a time.
size_t distanceUpTo(const std::string& a, const std::string& b, size_t limit) {
  const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > limit) return limit + 1;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    size_t best = row[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    if (best > limit) return limit + 1;
  }
  return std::min(row[b.size()], limit + 1);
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
    default:
      return "the system refused to open it";
  }
}

// Comparisons of unused names with entry names that the search for a
// nearest name may make in all: beyond it (tens of thousands of each) only
// names differing in case are named.
constexpr uint64_t kNearestBudget = 4000000;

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
  std::unique_ptr<SourceFolder> folder(
      new SourceFolder(std::move(directory), std::move(items), matching));
  folder->disk_ = &disk;
  folder->path_ = path;
  return folder;
}

SourceFolder::SourceFolder(std::unique_ptr<DiskDirectory> directory, std::vector<FolderItem> items,
                           NameMatching matching)
    : directory_(std::move(directory)),
      items_(std::move(items)),
      states_(items_.size()),
      matching_(matching) {
  exact_.reserve(items_.size());
  folded_.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    const FolderItem& item = items_[i];
    exact_.emplace(item.name, i);
    // Folders never replace an entry; what else is there (a link, say)
    // is left for the open to judge.
    if (item.kind == FolderItem::Kind::kFolder || !item.spelled) continue;
    if (matching_ == NameMatching::kListing) {
      folded_[foldCase(item.name)].push_back(i);
    } else {
      folded_[foldCase(withoutTrailingDots(item.name))].push_back(i);
      if (!item.shortName.empty() && item.shortName != item.name)
        folded_[foldCase(item.shortName)].push_back(i);
    }
  }
}

SourceFolder::~SourceFolder() = default;

void SourceFolder::exclude(const FileId& id) { excluded_.push_back(id); }

SourceMatch SourceFolder::find(const PackEntry& entry) { return find(replacementName(entry)); }

SourceMatch SourceFolder::find(const std::string& name) {
  if (name.empty()) return SourceMatch();
  asked_.push_back(name);
  return matching_ == NameMatching::kListing ? findInListing(name) : findThroughFileSystem(name);
}

SourceMatch SourceFolder::findInListing(const std::string& name) {
  const auto exact = exact_.find(name);
  if (exact != exact_.end() && items_[exact->second].kind != FolderItem::Kind::kFolder)
    return openItem(exact->second, name);
  std::string key = foldCase(name);
  auto folded = folded_.find(key);
  // A Linux file manager saves a double-byte name in its UTF-8 spelling.
  std::string spelling;
  if (folded == folded_.end() && hasHighByte(name) && utf8SpellingOf(name, &spelling)) {
    const auto spelt = exact_.find(spelling);
    if (spelt != exact_.end() && items_[spelt->second].kind != FolderItem::Kind::kFolder)
      return openItem(spelt->second, spelling);
    key = foldCase(spelling);
    folded = folded_.find(key);
  }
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
    // Case in such a name is the code page's and the file system's
    // affair: it is opened as it stands, as it always was.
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
    if (foldCase(withoutTrailingDots(items_[candidate].name)) == key) {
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
      // bytes by a second look.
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
  if (excluded_.empty() || !disk_) return false;
  const std::string path = path_ + kPathSeparator + name;
  FileId id;
  return disk_->identityOf(path.c_str(), &id) &&
         std::find(excluded_.begin(), excluded_.end(), id) != excluded_.end();
}

bool SourceFolder::usedUnderOtherName(const FolderItem& item) {
  if (usedIds_.empty()) return false;
  OpenedFile opened = openFile(*directory_, item.name);
  FileId id;
  const bool used = opened.file && opened.file->identity(&id) &&
                    std::find(usedIds_.begin(), usedIds_.end(), id) != usedIds_.end();
  if (opened.file) opened.file->close();
  return used;
}

std::vector<UnusedItem> SourceFolder::unused() {
  std::vector<UnusedItem> unused;
  std::vector<size_t> noEntry;  // items that wait for a nearest name
  for (size_t i = 0; i < items_.size(); ++i) {
    const FolderItem& item = items_[i];
    const ItemState& state = states_[i];
    UnusedItem report;
    report.name = item.name;
    switch (state.use) {
      case Use::kUsed:
        continue;
      case Use::kEmpty:
        report.reason = UnusedReason::kEmpty;
        break;
      case Use::kUnreadable:
        report.reason = UnusedReason::kUnreadable;
        report.detail = state.detail;
        break;
      case Use::kAmbiguous:
        report.reason = UnusedReason::kAmbiguous;
        report.detail = state.detail;
        break;
      case Use::kOwnFile:
        report.reason = UnusedReason::kRunsOwnFile;
        break;
      case Use::kUnseen:
        if (item.kind == FolderItem::Kind::kFolder) {
          report.reason = UnusedReason::kFolder;
        } else if (item.kind == FolderItem::Kind::kOther) {
          report.reason = UnusedReason::kNotAFile;
        } else if (!item.spelled) {
          report.reason = UnusedReason::kNeverLookedUp;
          report.detail = "the code page can't spell its name";
        } else if (!hasHighByte(item.name) && !someEntryForms(item.name, &report.detail)) {
          report.reason = UnusedReason::kNeverLookedUp;
        } else if (usedUnderOtherName(item)) {
          continue;
        } else {
          noEntry.push_back(unused.size());
        }
        break;
    }
    unused.push_back(std::move(report));
  }
  // The nearest entry name: one that differs only in case, else one a
  // character or two away, within a budget of comparisons.
  // Ties go to the entry that comes first.
  std::unordered_map<std::string, const std::string*> byFold;
  std::vector<std::pair<std::string, const std::string*>> inOrder;
  for (const std::string& asked : asked_) {
    std::string key = foldCase(asked);
    if (byFold.emplace(key, &asked).second) inOrder.emplace_back(std::move(key), &asked);
  }
  const bool searchAll = uint64_t{noEntry.size()} * inOrder.size() <= kNearestBudget;
  for (size_t at : noEntry) {
    UnusedItem& report = unused[at];
    const std::string key = foldCase(report.name);
    const auto same = byFold.find(key);
    if (same != byFold.end()) {
      report.detail = *same->second;
      continue;
    }
    if (!searchAll) continue;
    size_t best = 3;
    for (const auto& [folded, asked] : inOrder) {
      const size_t distance = distanceUpTo(key, folded, best - 1);
      if (distance < best) {
        best = distance;
        report.detail = *asked;
      }
    }
  }
  std::sort(unused.begin(), unused.end(),
            [](const UnusedItem& a, const UnusedItem& b) { return a.name < b.name; });
  return unused;
}

}  // namespace dunmarsh
