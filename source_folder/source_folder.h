// The folder of replacement files, read once. Its listing is taken when the
// folder is opened and every entry is matched against it in memory, so that
// only a file that matched is ever opened: a look-up per entry costs a hash
// probe instead of a call into the file system. A file created in the folder
// after that is not seen.
//
// Which file replaces an entry is what Windows would open under the name the
// entry forms (replacementName): the exact name first, otherwise the one
// file whose name differs from it only in case, letters compared as
// Windows' file systems compare them (source_folder/name_folding.h). Where
// two or more files differ from the name only in case and none has it
// exactly, none is used and all are reported as ambiguous. On Linux each
// file name is read one way (source_folder/name_reading.h): under a UTF-8
// locale a name in UTF-8 stands for the entry name that converts to it, and
// is that entry's exact name when the entry's own bytes have no file.
//
// Where the file system matches names itself (Windows), the listing serves
// only as a filter that spares the open of a name surely absent; any name
// the filter cannot judge (a byte of 0x80 or more) is opened as it stands.
// The filter holds what the file system folds to an ASCII name besides
// (FolderItem::asciiAlias), so that no ASCII name it would open is missed.
// Each of the two ways is a NameMatcher (source_folder/name_matcher.h),
// chosen once by open().
//
// Every item of the folder is accounted for: after the run, unused() names
// each file or folder that replaced nothing, with why (source_folder/source_report.h
// formats them, for the rebuild and for a dry run alike).
//
// Error handling: open() answers as Disk's opens do, null with the
// DiskResult that stopped it through its last parameter. A look-up never
// fails: what it found, or why nothing, is in its SourceMatch (an IoResult
// from the loader); a file it could not use is reported by unused().
// Memory that runs out is std::bad_alloc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/records.h"
#include "fileio/loader.h"
#include "platform/disk.h"
#include "source_folder/name_matcher.h"
#include "source_folder/nearest_name.h"

namespace dunmarsh {

// Why an item of the folder replaced nothing.
enum class UnusedReason {
  kNoEntry,        // no entry forms its name; `detail`: the nearest entry name
                   // (differing in case or by a character or two), or empty
                   // (none near, or past the items a report prints)
  kNeverLookedUp,  // no entry can form such a name; `detail` says why
  kEmpty,          // matched, but holds no byte: the entry kept its bytes
  kFolder,         // a folder: files in subfolders are never looked at
  kNotAFile,       // neither file nor folder (a pipe, a device, a broken link)
  kUnreadable,     // matched, but could not be opened or measured;
                   // `detail`: the system's reason
  kAmbiguous,      // it and another file differ from an entry's name only in
                   // case, and neither has it exactly; `detail`: that name
  kRunsOwnFile,    // the archive, pack.tmp, the backup or a staging copy,
                   // under whatever name: never read as a replacement
  kShadowed,       // the UTF-8 spelling of an entry's name, whose file
                   // under the name's own bytes was used; `detail`: that file
  kReadAsUtf8,     // its bytes are an entry's name, but it is read as UTF-8
                   // and stands for another name, which no entry has
                   // (the last reason: kUnusedReasons counts up to it)
};

constexpr size_t kUnusedReasons = static_cast<size_t>(UnusedReason::kReadAsUtf8) + 1;

struct UnusedItem {
  std::string name;  // as the folder lists it
  UnusedReason reason = UnusedReason::kNoEntry;
  std::string detail;
};

// What in the folder replaced nothing: every item, or the first of them in
// the order of their names and the rest only counted, by reason.
struct UnusedItems {
  std::vector<UnusedItem> listed;  // in the order of their names' bytes
  // Those past `listed`, by reason (indexed by UnusedReason).
  std::array<uint64_t, kUnusedReasons> moreByReason{};

  uint64_t more() const;
};

// What SourceFolder::unusedDraft() gives: the unused items with the near
// misses' nearest names still to be found, then that search, which reads
// the entries' names alone and touches neither the folder nor the disk
// (so it may run on another thread while the disk is busy).
struct UnusedDraft {
  struct NearMiss {
    size_t line;       // in items.listed
    std::string name;  // as the folder reads it
    bool readsAsUtf8;  // its listed name is read as UTF-8 (NameReading)
  };

  UnusedItems items;
  std::vector<NearMiss> nearMisses;

  // Gives each near miss the nearest of the names entries 0 to
  // `entryCount` - 1 form, or says why its own bytes are no miss. Once.
  void nameNearest(uint32_t entryCount, const EntryName& entryName);
};

// What an entry found in the folder.
struct SourceMatch {
  // found(): the file, opened through the held folder and measured
  // (`file.length`), nothing read yet. Otherwise why not: kAbsent (no such
  // name, ambiguous, unreadable, one of the run's own files), kEmpty or
  // kTooLarge.
  OpenedFile file;
  // The folder's name for the file that matched; empty when none did. On
  // Windows a name opened as it stands is given as the entry formed it.
  std::string name;
};

class SourceFolder {
 public:
  // Opens and lists the folder `path`. Null when it cannot be used, with
  // *why (when given) saying why: kMissing, kNotFolder, kDenied or kFailed.
  // Memory for the listing throws std::bad_alloc.
  static std::unique_ptr<SourceFolder> open(Disk& disk, const char* path, NameMatching matching,
                                            DiskResult* why = nullptr);
  // The same for the folder `path` on `disk` already held by `directory`,
  // listed and read through it (tests give a directory of their own).
  static std::unique_ptr<SourceFolder> open(Disk& disk, const char* path,
                                            std::unique_ptr<DiskDirectory> directory,
                                            NameMatching matching, DiskResult* why = nullptr);

  ~SourceFolder();
  SourceFolder(const SourceFolder&) = delete;
  SourceFolder& operator=(const SourceFolder&) = delete;

  // A file of the run's own (the archive, pack.tmp, the backup): a file
  // that turns out to be it, by identity, is never used, whatever its name.
  void exclude(const FileId& id);

  // The file that replaces an entry forming the name `name`
  // (replacementName; empty: a name the rule refuses, never looked up).
  // Ask once per entry; what was found is recorded for unused().
  SourceMatch find(const std::string& name);
  // The same for entry `index`, `entry`, through what lookUpAhead() found.
  SourceMatch find(uint32_t index, const PackEntry& entry);

  // Looks up the names of entries 0 to `entryCount` - 1 in one pass,
  // before the first find(): a rebuild copies between its look-ups, and
  // each would wait for the folder's tables to come back into the
  // processor's cache. The files are opened by find(), in turn. Where the
  // half of each look-up that needs no listing was made while the folder
  // was read (`prepared`, NameMatcher::prepare), most names reach nothing
  // and are never formed again.
  void lookUpAhead(uint32_t entryCount, const EntryName& entryName,
                   const std::vector<uint64_t>& prepared = {});

  // After every entry has been asked for: the items that replaced nothing,
  // with why. The first `listedFor` of them (the lines a report prints) are
  // listed, the rest counted: a folder of 90,000 unused files is neither
  // held nor sorted to print 20 of them. The names the entries formed are
  // asked for again through `entryName`, for the nearest one to a listed
  // file no entry names (NearestNames). Called once.
  UnusedItems unused(uint32_t entryCount, const EntryName& entryName, size_t listedFor = SIZE_MAX);
  // The same in steps, for a caller that takes the last two on another
  // thread. settleOtherNames() opens what it must: where some entry's file
  // was opened unlisted (Windows), the unseen items that open that same
  // file under another name are used after all. unusedDraft() then reads
  // only what is in memory, and leaves the nearest names to
  // UnusedDraft::nameNearest(). Each called once, in that order, instead of
  // unused().
  void settleOtherNames();
  UnusedDraft unusedDraft(size_t listedFor = SIZE_MAX);

  size_t itemCount() const { return items_.size(); }

 private:
  enum class Use : uint8_t {
    kUnseen,
    kUsed,
    kEmpty,
    kUnreadable,
    kAmbiguous,
    kOwnFile,
    kShadowed,
  };

  // What unused() makes of an item: not unused after all, reported with
  // its reason, or one no entry forms the name of (kNoEntry, whose nearest
  // entry name is sought once all are known).
  enum class Unused : uint8_t { kNot, kReported, kNoEntry };

  SourceFolder(Disk& disk, std::string path, std::unique_ptr<DiskDirectory> directory,
               std::vector<FolderItem> items, NameMatching matching, ListingKeys keys);

  // What a look-up found besides the file: files it shadowed or that
  // matched it as well, recorded for unused().
  void noteRivals(const NameMatch& found, const std::string& name);
  // A name no listed item judged, opened as it stands.
  SourceMatch openUnlisted(const std::string& name);
  // The item `index` found for `name`: openItem(), named as the matcher
  // names it.
  SourceMatch openFound(size_t index, const std::string& name);
  // The item `index` matched `name`: opened, measured and recorded.
  SourceMatch openItem(size_t index, const std::string& name);
  // What opening `name` came to: used, empty, unreadable or the run's own.
  Use judge(OpenedFile& file, const std::string& name);
  bool isOwnFile(DiskFile& file);
  // Whether the item `name`, which could not be opened, is one of the run's
  // own files (held by the run where the system has sharing modes).
  bool isOwnUnopened(const std::string& name);
  // Whether anything at all stands at `name` in the folder now.
  bool standsThere(const std::string& name);
  // Whether the item that opens by `name` is a file an entry opened under
  // a name of its own.
  bool usedUnderOtherName(const std::string& name);
  // The item `index` for unused(): its name and, when it is reported, its
  // reason and detail.
  Unused unusedReport(size_t index, UnusedItem* report) const;
  // The same for an item no entry matched, which settleOtherNames() found
  // no other use of.
  Unused unseenReport(const FolderItem& item, UnusedItem* report) const;

  Disk& disk_;
  const std::string path_;
  std::unique_ptr<DiskDirectory> directory_;
  std::vector<FolderItem> items_;
  std::vector<Use> uses_;  // by item
  // By item, for the few that have one: the system's reason it could not be
  // read, the name two files matched, or the file that shadowed it.
  std::unordered_map<size_t, std::string> details_;
  std::unique_ptr<NameMatcher> matcher_;  // over items_
  // By entry, what lookUpAhead() found: an item, or one of these.
  static constexpr uint32_t kNothingAhead = UINT32_MAX;
  static constexpr uint32_t kLookUpAgain = UINT32_MAX - 1;  // unlisted, or with rivals
  std::vector<uint32_t> ahead_;
  std::vector<FileId> excluded_;
  std::vector<FileId> usedIds_;  // files opened unlisted, under names as formed
};

}  // namespace dunmarsh
