// The rebuild's decisions, made once for the rebuild and for `dunpak plan`,
// which shows them without writing anything: which entries take which file
// of the folder, the first reason the run would stop, the files of the
// folder that replace nothing, and the size of the rebuilt archive.
//
// The steps come in the rebuild's order, each called once: the bytes after
// the table, the folder, each entry in table order, then finish() (or its
// steps). The rebuild copies as the steps go and stops at the first
// refusal; the dry run takes every step and closes each file it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_layout.h"
#include "archive/pack_result.h"
#include "fileio/loader.h"
#include "platform/disk.h"
#include "source_folder/source_folder.h"

namespace dunmarsh {

// Why the rebuild would stop: its result and its message, without the
// message's ending (the rebuild adds what became of pack.tmp, the dry run a
// full stop).
struct Refusal {
  PackResult result = PackResult::kDone;
  std::string text;
};

// An entry the rebuild replaces, and the file it takes.
struct Replacement {
  uint32_t index = 0;
  std::string file;     // its name in the folder, as the folder holds it
  uint32_t length = 0;  // the entry's stored size after the rebuild
};

// What one entry comes to.
struct EntryStep {
  // found(): the entry takes this file, open and measured, nothing read
  // yet. Otherwise it keeps its stored bytes, or the run stops (refused).
  OpenedFile file;
  bool refused = false;  // the plan's last refusal is why
};

class RebuildPlan {
 public:
  // For the archive `packPath`, whose checked layout is `layout`, and the
  // folder `sourceDir`; `backup`: the old archive is kept as packPath +
  // ".bak". The layout must outlive the plan.
  RebuildPlan(const ArchiveLayout& layout, const char* packPath, const char* sourceDir,
              bool backup);
  ~RebuildPlan();
  RebuildPlan(const RebuildPlan&) = delete;
  RebuildPlan& operator=(const RebuildPlan&) = delete;

  // Bytes after the entry table, which the rebuilt archive does not keep:
  // without a backup the run stops (false, refused); with one it goes on
  // and note() says that only the backup keeps them.
  bool judgeBytesAfterTable();

  // Lists the folder once. False, refused, when it can't be used. The
  // run's own files that stand there are never read as replacements: the
  // archive (its identity `archiveId`, when known) and the files kept
  // beside its real path `archivePath` (rebuild/replace.h).
  bool openFolder(Disk& disk, const std::string& archivePath, const FileId* archiveId);
  // The same for the folder opened already as `directory`, its listing
  // started (DiskDirectory::startListing), or that could not be, `why`.
  bool openFolder(Disk& disk, std::unique_ptr<DiskDirectory> directory, DiskResult why,
                  const std::string& archivePath, const FileId* archiveId);
  // Another file of the run's own, by identity (pack.tmp).
  void exclude(const FileId& id);

  // Entry `index`, asked once per entry in table order, before the rebuild
  // changes its record.
  EntryStep matchEntry(uint32_t index);

  // After every entry: the folder's unused items, the first `listedFor`
  // of them (the lines a report prints) listed and the rest counted
  // (SourceFolder::unused), and the size after, refused when it reaches
  // 2 GiB. False when refused.
  bool finish(size_t listedFor = SIZE_MAX);
  // The same in steps, for a run that takes the middle two beside other
  // work: what the folder must still open to know its unused items
  // (SourceFolder::settleOtherNames); the unused items and the entry names
  // nearest to those no entry names, which read only the folder's items
  // and the entries' names in the table (which must stay held; the copy
  // changes only offsets and sizes meanwhile) and touch no disk, so they
  // may run on another thread; the size after.
  void settleUnused();
  void listUnused(size_t listedFor);
  void nameNearMisses();
  bool checkSizeAfter();

  // Every refusal, in the order the steps met them. The rebuild stops at
  // the first, which gives its result.
  const std::vector<Refusal>& refusals() const { return refusals_; }
  bool refused() const { return !refusals_.empty(); }
  // With a backup, what becomes of the bytes after the table; else empty.
  const std::string& note() const { return note_; }
  const std::vector<Replacement>& replacements() const { return replacements_; }
  const UnusedItems& unused() const { return unused_.items; }
  uint64_t sizeBefore() const { return layout_.fileSize; }
  uint64_t sizeAfter() const { return sizeAfter_; }

 private:
  bool refuse(PackResult result, std::string text);
  // The name each entry forms (replacementName), read from the table.
  EntryName entryNames() const;

  const ArchiveLayout& layout_;
  const char* packPath_;
  const char* sourceDir_;
  const bool backup_;
  std::unique_ptr<SourceFolder> folder_;
  std::vector<Refusal> refusals_;
  std::string note_;
  std::vector<Replacement> replacements_;
  UnusedDraft unused_;
  uint64_t sizeAfter_;
};

// The messages the rebuild also gives while it copies, should a file change
// after it was measured or the archive grow past the format's limit.
std::string replacementUnreadText(const std::string& path);
std::string tooLargeText(const char* packPath);

}  // namespace dunmarsh
