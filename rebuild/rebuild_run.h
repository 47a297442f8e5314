// The run of one rebuild, shared by the two files that carry it out:
// rebuild.cc takes its steps, rebuild_end.cc ends it (a failure, memory
// that runs out, the swap). Only rebuild/ includes this header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_layout.h"
#include "archive/pack_result.h"
#include "archive/replacement_path.h"
#include "fileio/pack_file.h"
#include "fileio/temp_file.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/interrupts.h"
#include "rebuild/archive_writer.h"
#include "rebuild/legacy_texts.h"
#include "rebuild/plan.h"
#include "rebuild/rebuild.h"

namespace dunmarsh {

// One run. It owns "pack.tmp" alone from the moment it creates it until
// the rebuilt archive stands under the archive path: the file stays open
// (and so locked) through the swap. Any failure before the swap discards
// it, leaving the archive, its backup and the source directory as they
// were.
class Rebuild {
 public:
  Rebuild(const RebuildSettings& settings, Disk& disk, Console& out, Console& err)
      : settings_(settings),
        disk_(disk),
        out_(out),
        err_(err),
        archive_(disk),
        temp_(disk, kTempFileName, OnInterrupt::kRemoved) {}

  PackResult run();
  // Ends a run that ran out of memory anywhere (std::bad_alloc).
  PackResult outOfMemory();

 private:
  PackResult openArchive();
  PackResult cannotOpenArchive(DiskResult why);
  bool archiveStillNamed();
  PackResult keepAttributes(FileAttributes* attributes);
  bool tempIsArchive(const FileId& archiveId);
  PackResult checkArchiveLayout();
  void startSource();
  PackResult openSource();
  PackResult openTemp();
  PackResult copyEntry(uint32_t index);
  PackResult finish();

  // The plan's first refusal ends the run.
  PackResult refused();
  // The writer stopped with `outcome` (at entry `index`, when in one): the
  // message for where it stopped.
  PackResult writerStopped(PackResult outcome, uint32_t index = 0);
  void showProgress(uint32_t index);

  PackResult fail(PackResult outcome, const std::string& message);
  // Words of the tool's own, beside the legacy lines.
  void note(const std::string& text) { err_.line(text); }
  const char* discardTemp();
  PackResult replace();
  std::string archiveName() const {
    return legacy::kArchivePrefix + std::string(settings_.packPath);
  }
  std::string damaged(const std::string& what) const {
    return archiveName() + " is damaged: " + what;
  }
  std::string replacementOf(uint32_t index) const {
    return replacementPath(settings_.sourceDir, layout_.entry(index));
  }
  // The file read for entry `index`, as the folder names it (a case
  // variant or a UTF-8 spelling of the entry's name).
  std::string fileRead(uint32_t index) const {
    const std::vector<Replacement>& taken = plan_->replacements();
    if (taken.empty() || taken.back().index != index) return replacementOf(index);
    return std::string(settings_.sourceDir) + kPathSeparator + taken.back().file;
  }
  PackResult writeFailed();

  const RebuildSettings& settings_;
  Disk& disk_;
  Console& out_;  // the legacy console text only
  Console& err_;  // every other message
  // The archive's real path: packPath, or where the symbolic link packPath
  // leads, so that the real file is rebuilt and the link stays.
  std::string archivePath_;
  FileId archiveId_;  // the file opened and read
  PackFile archive_;
  TempFile temp_;
  bool tempExisted_ = false;  // a leftover "pack.tmp" stood there before the run
  // Held from the swap's start to its end, so that an interrupt waits for
  // it. A member, not a local: should memory run out in the swap, pack.tmp
  // is let go (outOfMemory) before an interrupt that waited may remove it.
  std::optional<InterruptHold> swapHold_;
  // The entry whose replacement file is being loaded, for a message should
  // memory run out meanwhile; -1 at any other time.
  int64_t loading_ = -1;
  // The folder of replacement files, opened and its listing started before
  // the archive's table is read; or why it could not be opened.
  std::unique_ptr<DiskDirectory> sourceDirectory_;
  DiskResult sourceWhy_ = DiskResult::kFailed;
  // What the run does, entry by entry; made once the layout is checked.
  std::optional<RebuildPlan> plan_;
  // For a failed write: the rebuilt archive's length were nothing replaced,
  // and what the replacements so far added to it.
  uint64_t sizeUnreplaced_ = 0;
  int64_t growth_ = 0;
  bool replacesEarlierBackup_ = false;  // with -b, a backup from before stood

  // The header and the entry table as read and checked; the table's
  // records take their new offsets as the run goes.
  ArchiveLayout layout_;
  // Writes pack.tmp; made once it is created.
  std::optional<ArchiveWriter> writer_;
};

}  // namespace dunmarsh
