/*
 * Opens the files of one folder that answer to entry names, and keeps for each listed item what
 * became of it. Opening reads the listing once and builds a matcher over it; find() then turns a
 * name into an item, or into a file opened by name without one, and opens it. lookUpAhead() may
 * run first to settle the matches without opening anything, leaving find() by index to open what
 * was settled. uses_ and details_, indexed like items_, collect the outcomes, while excluded_
 * holds the identities of files that must not be taken as sources.
 */
#include "source_folder/source_folder.h"

#include <algorithm>
#include <utility>

#include "archive/replacement_path.h"
#include "source_folder/listing_matcher.h"

namespace dunmarsh {
namespace {

// Why a listed file could not be opened or measured, in the system's words
// where it gave some.
std::string unreadableBecause(const OpenedFile& file) {
  // This result outranks any reason text; the refusal is consulted only when neither applies.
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

std::unique_ptr<SourceFolder> SourceFolder::open(Disk& disk, const char* path,
                                                 NameMatching matching, DiskResult* why) {
  // Starts as a general failure, so that `why` has a defined value even if the disk sets none.
  DiskResult failed = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> directory = disk.openDirectory(path, &failed);
  if (!directory) {
    if (why) *why = failed;
    return nullptr;
  }
  return open(disk, path, std::move(directory), matching, why);
}

// Takes over the directory, which the folder then keeps for opening files. `why` is written only
// on failure, when null is returned. For any matching but kListing the keys go on empty.
std::unique_ptr<SourceFolder> SourceFolder::open(Disk& disk, const char* path,
                                                 std::unique_ptr<DiskDirectory> directory,
                                                 NameMatching matching, DiskResult* why) {
  std::vector<FolderItem> items;
  // The listing's keys are made as the names come: with the folder read
  // ahead, while the system reads the rest.
  ListingKeys keys;
  const DiskResult listed =
      matching == NameMatching::kListing
          ? directory->listEach(&items, [&keys](const FolderItem& item) { keys.add(item); })
          : directory->list(&items);
  if (listed != DiskResult::kDone) {
    if (why) *why = listed;
    return nullptr;
  }
  return std::unique_ptr<SourceFolder>(new SourceFolder(
      disk, path, std::move(directory), std::move(items), matching, std::move(keys)));
}

// uses_ and matcher_ are built from the member items_, as the parameter is emptied by the move;
// items_ must therefore be initialised before both.
SourceFolder::SourceFolder(Disk& disk, std::string path, std::unique_ptr<DiskDirectory> directory,
                           std::vector<FolderItem> items, NameMatching matching, ListingKeys keys)
    : disk_(disk),
      path_(std::move(path)),
      directory_(std::move(directory)),
      items_(std::move(items)),
      uses_(items_.size(), Use::kUnseen),
      matcher_(NameMatcher::make(matching, items_, std::move(keys))) {}

SourceFolder::~SourceFolder() = default;

// Exclusions are tested when a file is opened, so one added after a find() does not undo what that
// call returned.
void SourceFolder::exclude(const FileId& id) { excluded_.push_back(id); }

// Matches every entry beforehand without opening a file or touching uses_. An entry beyond the end
// of `prepared` has no hash to rule it out and is matched by its name; one with an empty name
// stays at kNothingAhead.
void SourceFolder::lookUpAhead(uint32_t entryCount, const EntryName& entryName,
                               const std::vector<uint64_t>& prepared) {
  ahead_.assign(entryCount, kNothingAhead);
  for (uint32_t i = 0; i < entryCount; ++i) {
    if (i < prepared.size() && !matcher_->mayReach(prepared[i])) continue;
    const std::string name = entryName(i);
    if (name.empty()) continue;
    const NameMatch found = matcher_->match(name);
    // What a look-up notes besides its file is noted in table order, by
    // looking up again in turn: the few names that meet others do.
    if (found.unlisted || found.shadowed != NameMatch::kNone || !found.ambiguous.empty()) {
      ahead_[i] = kLookUpAgain;
    } else if (found.item != NameMatch::kNone) {
      ahead_[i] = static_cast<uint32_t>(found.item);
    }
  }
}

SourceMatch SourceFolder::find(uint32_t index, const PackEntry& entry) {
  // Also covers a folder where lookUpAhead() was never called, as ahead_ is then empty.
  if (index >= ahead_.size()) return find(replacementName(entry));
  const uint32_t found = ahead_[index];
  if (found == kNothingAhead) return SourceMatch();
  if (found == kLookUpAgain) return find(replacementName(entry));
  return openFound(found, replacementName(entry));
}

SourceMatch SourceFolder::find(const std::string& name) {
  if (name.empty()) return SourceMatch();
  const NameMatch found = matcher_->match(name);
  // Noted before the returns below, so rivals are recorded even when no item is found.
  noteRivals(found, name);
  if (found.unlisted) return openUnlisted(name);
  if (found.item == NameMatch::kNone) return SourceMatch();
  return openFound(found.item, name);
}

// Marks only items still unseen, so an earlier outcome stands. A shadowed item's detail is the
// name of the item that won; an ambiguous one's is the name asked for.
void SourceFolder::noteRivals(const NameMatch& found, const std::string& name) {
  if (found.shadowed != NameMatch::kNone && uses_[found.shadowed] == Use::kUnseen) {
    uses_[found.shadowed] = Use::kShadowed;
    details_[found.shadowed] = items_[found.item].name;
  }
  for (size_t index : found.ambiguous) {
    if (uses_[index] != Use::kUnseen) continue;
    uses_[index] = Use::kAmbiguous;
    details_[index] = name;
  }
}

SourceMatch SourceFolder::openFound(size_t index, const std::string& name) {
  SourceMatch match = openItem(index, name);
  if (matcher_->namesAsFormed()) match.name = name;
  return match;
}

// No item stands for this file, so uses_ can't record it: its identity goes to usedIds_ instead,
// where usedUnderOtherName() looks. One of the excluded files gives an empty match, without even a
// name.
SourceMatch SourceFolder::openUnlisted(const std::string& name) {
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

SourceMatch SourceFolder::openItem(size_t index, const std::string& name) {
  SourceMatch match;
  const FolderItem& item = items_[index];
  const std::string& opened = matcher_->openedAs(item, name);
  match.file = openFile(*directory_, opened);
  match.name = item.name;
  Use& state = uses_[index];
  const Use use = judge(match.file, opened);
  if (use == Use::kUnreadable) {
    // Returns before the state is touched, leaving uses_ as it was.
    if (item.kind == FolderItem::Kind::kOther) return match;  // reported as not a file
    if (isOwnUnopened(opened)) {
      state = Use::kOwnFile;
      return match;
    }
    // Something that can't be opened as a file may have taken the name
    // since the listing: it was not removed.
    details_[index] = match.file.refusal == DiskResult::kMissing && standsThere(opened)
                          ? "something that is not a regular file has its name now"
                          : unreadableBecause(match.file);
  }
  // The first outcome stays unless a later one is kUsed: kEmpty or kShadowed then kUsed ends as
  // kUsed, while kUsed then kUnreadable remains kUsed.
  if (state == Use::kUnseen || use == Use::kUsed) state = use;
  return match;
}

// A file too large still counts as used, its result left in `file` for the caller. An excluded
// file found open is closed and `file` reset, so that its contents can't be read through the
// match.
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

// Asks by path, as there is no open file to ask. Unlike in isOwnFile(), an identity that can't be
// had means no here, and the item is then reported as unreadable.
bool SourceFolder::isOwnUnopened(const std::string& name) {
  if (excluded_.empty()) return false;
  const std::string path = path_ + kPathSeparator + name;
  FileId id;
  return disk_.identityOf(path.c_str(), &id) &&
         std::find(excluded_.begin(), excluded_.end(), id) != excluded_.end();
}

// Only whether the name has an identity matters; the identity itself is dropped.
bool SourceFolder::standsThere(const std::string& name) {
  const std::string path = path_ + kPathSeparator + name;
  FileId id;
  return disk_.nameIdentityOf(path.c_str(), &id);
}

// Compares identities, not names, so it finds a file that openUnlisted() took under another
// spelling. It knows only the files taken so far, and a name that can't be opened counts as not
// used.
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
