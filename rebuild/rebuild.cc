#include "rebuild/rebuild.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_check.h"
#include "archive/records.h"
#include "archive/replacement_path.h"
#include "fileio/loader.h"
#include "fileio/pack_file.h"
#include "platform/background_task.h"
#include "platform/interrupts.h"
#include "rebuild/archive_writer.h"
#include "rebuild/backup_note.h"
#include "rebuild/legacy_texts.h"
#include "rebuild/plan.h"
#include "rebuild/rebuild_run.h"
#include "rebuild/replace.h"
#include "rebuild/run_cloner.h"
#include "rebuild/start_problems.h"
#include "source_folder/source_report.h"

namespace dunmarsh {

// identityOf gives the same false for a free name and for one it failed to
// look up. Taking a failed look-up as free would let openForCreate empty the
// archive, so the name is asked about once more through an open file.
bool Rebuild::tempIsArchive(const FileId& archiveId) {
  FileId tempId;
  tempExisted_ = disk_.identityOf(temp_.name(), &tempId);
  if (tempExisted_) return tempId == archiveId;
  std::unique_ptr<DiskFile> probe = disk_.openForRead(temp_.name());
  tempExisted_ = probe != nullptr;
  return probe && probe->identity(&tempId) && tempId == archiveId;
}

// The legacy line, then what stood in the way and what to do next.
PackResult Rebuild::cannotOpenArchive(DiskResult why) {
  if (why == DiskResult::kBusy) {
    note(archiveBusyProblem(settings_.packPath) + " Nothing was changed.");
    return PackResult::kArchiveBusy;
  }
  out_.line(archiveName() + legacy::kCannotOpen);
  note(archiveOpenProblem(settings_.packPath, why));
  return PackResult::kCannotOpen;
}

PackResult Rebuild::openArchive() {
  archivePath_ = disk_.resolveLink(settings_.packPath);
  DiskResult why = DiskResult::kFailed;
  if (!archive_.openForUpdate(archivePath_.c_str(), &why)) return cannotOpenArchive(why);
  // Creating "pack.tmp" empties it: it must not be the archive under
  // another name (a hard or symbolic link, "./pack.tmp").
  if (!archive_.identity(&archiveId_))
    return fail(PackResult::kDamaged, archiveName() + " can't be read");
  if (tempIsArchive(archiveId_)) {
    return fail(PackResult::kArchiveIsTemp, archiveName() + " is the temporary file " +
                                                temp_.name() + " itself; move or rename it first");
  }
  return PackResult::kDone;
}

PackResult Rebuild::refused() {
  const Refusal& first = plan_->refusals().front();
  return fail(first.result, first.text);
}

// The whole layout is checked before "pack.tmp" is touched, so that a
// damaged archive leaves a leftover "pack.tmp" as it was.
PackResult Rebuild::checkArchiveLayout() {
  const ArchiveCheck check = checkArchive(archive_, settings_.packPath, &layout_);
  if (!check.sound()) {
    // The check's other results are damage, a failed read (reported as
    // damage too) and no memory for the table.
    const bool noMemory = check.verdict == PackResult::kNoMemory;
    return fail(noMemory ? PackResult::kNoMemory : PackResult::kDamaged, check.problem);
  }
  sizeUnreplaced_ = rebuiltSizeUnreplaced(layout_);
  plan_.emplace(layout_, settings_.packPath, settings_.sourceDir, settings_.backup);
  if (!plan_->judgeBytesAfterTable()) return refused();
  if (!plan_->note().empty()) err_.line(plan_->note());
  return PackResult::kDone;
}

// Listed before pack.tmp is made: a folder that can't be used leaves
// everything as it was.
PackResult Rebuild::openSource() {
  return plan_->openFolder(disk_, std::move(sourceDirectory_), sourceWhy_, archivePath_,
                           &archiveId_)
             ? PackResult::kDone
             : refused();
}

// The folder is read on a second thread while the archive's table is read
// and checked; what stands in the way of either is told in that order.
void Rebuild::startSource() {
  sourceDirectory_ = disk_.openDirectory(settings_.sourceDir, &sourceWhy_);
  if (sourceDirectory_) sourceDirectory_->startListing();
}

PackResult Rebuild::openTemp() {
  std::string systemText;
  const DiskResult created = temp_.create(&systemText);
  if (created != DiskResult::kDone) {
    archive_.close();
    if (created == DiskResult::kBusy) {
      err_.line(std::string("Another run or program is using ") + temp_.name() +
                " in the current directory. Nothing was changed.");
    } else {
      out_.line(legacy::kNoTempFile);
      note(tempProblem(created, systemText));
    }
    return PackResult::kNoTempFile;
  }
  writer_.emplace(archive_, layout_, temp_.file());
  const PackResult started = writer_->start();
  if (started != PackResult::kDone) return writerStopped(started);
  FileId tempId;
  if (temp_.file().identity(&tempId)) plan_->exclude(tempId);
  return PackResult::kDone;
}

void Rebuild::showProgress(uint32_t index) {
  if (settings_.silent) return;
  out_.write(std::to_string(int64_t{index} * 100 / layout_.entryCount()) + legacy::kComplete);
  out_.showNow();
}

PackResult Rebuild::copyEntry(uint32_t index) {
  loading_ = index;
  EntryStep step = plan_->matchEntry(index);
  loading_ = -1;
  if (step.refused) return refused();
  if (step.file.found()) growth_ += int64_t{step.file.length} - layout_.entry(index).storedSize();
  const PackResult outcome = writer_->writeEntry(index, step.file);
  if (outcome != PackResult::kDone) return writerStopped(outcome, index);
  if (step.file.found()) out_.item(legacy::kGetFile + replacementOf(index));
  showProgress(index);
  return PackResult::kDone;
}

PackResult Rebuild::finish() {
  // The report of the folder's unused files needs only what is in memory:
  // it is made while the rebuilt archive is written out and flushed and
  // the processor waits on the disk. With many files it takes a while.
  plan_->settleUnused();
  BackgroundTask report([this] {
    plan_->listUnused(kUnusedLinesShown);
    plan_->nameNearMisses();
  });
  PackResult outcome = writer_->endEntries();
  if (outcome == PackResult::kDone) {
    out_.line(legacy::kWriteTable);
    outcome = writer_->writeTable();
  }
  if (outcome == PackResult::kDone) {
    out_.line(legacy::kWriteHeader);
    outcome = writer_->writeHeader();
  }
  if (outcome != PackResult::kDone) return writerStopped(outcome);
  // The old archive goes only once the rebuilt one is on stable storage.
  outcome = writer_->sync();
  if (outcome != PackResult::kDone) return writerStopped(outcome);
  report.wait();
  layout_.table.reset();
  return replace();
}

PackResult Rebuild::run() {
  PackResult outcome = openArchive();
  if (outcome == PackResult::kDone) startSource();
  if (outcome == PackResult::kDone) outcome = checkArchiveLayout();
  if (outcome == PackResult::kDone) outcome = openSource();
  if (outcome == PackResult::kDone) outcome = openTemp();
  if (outcome != PackResult::kDone) return outcome;
  out_.line(legacy::kLoading);
  for (uint32_t i = 0; i < layout_.entryCount(); ++i) {
    outcome = copyEntry(i);
    if (outcome != PackResult::kDone) return outcome;
  }
  if (!plan_->checkSizeAfter()) return refused();
  outcome = finish();
  if (outcome == PackResult::kDone) {
    // What in the folder went unused, and what the run came to.
    reportUnused(settings_.sourceDir, plan_->unused(), err_);
    if (replacesEarlierBackup_) err_.line(earlierBackupReplacedLine(archivePath_));
    const uint32_t replaced = static_cast<uint32_t>(plan_->replacements().size());
    err_.line(closingLine(replaced, layout_.entryCount(), settings_.packPath,
                          static_cast<uint64_t>(writer_->size())));
  }
  return outcome;
}

// Memory may run out anywhere: in a block, a file buffer, a message. Every
// such failure ends the run here, the one place below main that catches
// it (fileio/block.h).
PackResult runRebuild(const RebuildSettings& settings, Disk& disk, Console& out, Console& err) {
  Rebuild rebuild(settings, disk, out, err);
  try {
    return rebuild.run();
  } catch (const std::bad_alloc&) {
    return rebuild.outOfMemory();
  }
}

}  // namespace dunmarsh
