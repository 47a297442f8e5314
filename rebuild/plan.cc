#include "rebuild/plan.h"

#include <algorithm>
#include <utility>

#include "archive/archive_check.h"
#include "archive/replacement_path.h"
#include "fileio/temp_file.h"
#include "rebuild/replace.h"
#include "source_folder/source_report.h"

namespace dunmarsh {

std::string replacementUnreadText(const std::string& path) {
  return "Can't read " + path + " whole: it changed while it was read, or a read failed";
}

std::string tooLargeText(const char* packPath) {
  return std::string("The rebuilt archive would reach 2 GiB, too large for ") + packPath;
}

RebuildPlan::RebuildPlan(const ArchiveLayout& layout, const char* packPath, const char* sourceDir,
                         bool backup)
    : layout_(layout),
      packPath_(packPath),
      sourceDir_(sourceDir),
      backup_(backup),
      sizeAfter_(kHeaderLength + uint64_t{layout.tableLength}) {}

RebuildPlan::~RebuildPlan() = default;

bool RebuildPlan::refuse(PackResult result, std::string text) {
  refusals_.push_back({result, std::move(text)});
  return false;
}

bool RebuildPlan::judgeBytesAfterTable() {
  if (backup_) {
    note_ = bytesAfterTableNote(layout_, packPath_);
    return true;
  }
  ArchiveCheck after = checkBytesAfterTable(layout_, packPath_);
  return after.sound() || refuse(after.verdict, std::move(after.problem));
}

bool RebuildPlan::openFolder(Disk& disk, const std::string& archivePath, const FileId* archiveId) {
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> directory = disk.openDirectory(sourceDir_, &why);
  if (directory) directory->startListing();
  return openFolder(disk, std::move(directory), why, archivePath, archiveId);
}

bool RebuildPlan::openFolder(Disk& disk, std::unique_ptr<DiskDirectory> directory, DiskResult why,
                             const std::string& archivePath, const FileId* archiveId) {
  if (!directory) return refuse(PackResult::kNoSourceFolder, sourceFolderProblem(sourceDir_, why));
  // Made while the folder's names are read on a second thread: with many
  // entries and many files, each takes about as long.
  const std::vector<uint64_t> prepared =
      NameMatcher::prepare(platformNameMatching(), layout_.entryCount(), entryNames());
  folder_ =
      SourceFolder::open(disk, sourceDir_, std::move(directory), platformNameMatching(), &why);
  if (!folder_) return refuse(PackResult::kNoSourceFolder, sourceFolderProblem(sourceDir_, why));
  if (archiveId) folder_->exclude(*archiveId);
  for (const FileId& id : filesKeptBeside(disk, archivePath)) folder_->exclude(id);
  // A pack.tmp already there is the one the rebuild empties and writes.
  FileId temp;
  if (disk.identityOf(kTempFileName, &temp)) folder_->exclude(temp);
  folder_->lookUpAhead(layout_.entryCount(), entryNames(), prepared);
  return true;
}

void RebuildPlan::exclude(const FileId& id) { folder_->exclude(id); }

EntryStep RebuildPlan::matchEntry(uint32_t index) {
  const PackEntry entry = layout_.entry(index);
  // Measured from the record as read: the rebuild changes it only after.
  const uint64_t gap = static_cast<uint64_t>(std::max(layout_.gap(index), 0));
  SourceMatch match = folder_->find(index, entry);
  // The file as the folder names it, which may differ from the entry's
  // spelling in case or encoding: the one a message must name. Made only
  // for a message: most entries have no file.
  const auto fileRead = [&] {
    return match.name.empty() ? replacementPath(sourceDir_, entry)
                              : std::string(sourceDir_) + kPathSeparator + match.name;
  };
  EntryStep step;
  step.file = std::move(match.file);
  switch (step.file.result) {
    case IoResult::kDone:
      replacements_.push_back({index, std::move(match.name), step.file.length});
      sizeAfter_ += step.file.length + gap;
      return step;
    case IoResult::kTooLarge:
      step.refused = true;
      refuse(PackResult::kTooLarge,
             "File " + fileRead() + " is 2 GiB or larger, too large for " + packPath_);
      break;
    case IoResult::kUnreadable:
      // Found but not measured: taking the entry's old bytes instead would
      // drop the file from the result silently.
      step.refused = true;
      refuse(PackResult::kReplacementUnread, replacementUnreadText(fileRead()));
      break;
    default:  // absent or empty: the entry keeps its stored bytes
      break;
  }
  sizeAfter_ += entry.storedSize() + gap;
  return step;
}

EntryName RebuildPlan::entryNames() const {
  return [this](uint32_t i) { return replacementName(layout_.entry(i)); };
}

bool RebuildPlan::finish(size_t listedFor) {
  settleUnused();
  listUnused(listedFor);
  nameNearMisses();
  return checkSizeAfter();
}

void RebuildPlan::settleUnused() { folder_->settleOtherNames(); }

void RebuildPlan::listUnused(size_t listedFor) { unused_ = folder_->unusedDraft(listedFor); }

void RebuildPlan::nameNearMisses() { unused_.nameNearest(layout_.entryCount(), entryNames()); }

bool RebuildPlan::checkSizeAfter() {
  if (sizeAfter_ >= static_cast<uint64_t>(kPositionLimit))
    return refuse(PackResult::kTooLarge, tooLargeText(packPath_));
  return true;
}

}  // namespace dunmarsh
