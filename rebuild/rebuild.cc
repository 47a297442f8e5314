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
#include "platform/interrupts.h"
#include "rebuild/archive_writer.h"
#include "rebuild/backup_note.h"
#include "rebuild/legacy_texts.h"
#include "rebuild/plan.h"
#include "rebuild/replace.h"
#include "rebuild/run_cloner.h"
#include "rebuild/start_problems.h"
#include "source_folder/source_report.h"

namespace dunmarsh {
namespace {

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

// Lets "pack.tmp" go, removed when this run holds it, and returns the end
// of the failure's line: what became of it, and "Nothing was changed." only
// when nothing was. A fixed text, so that it serves when memory has run out.
const char* Rebuild::discardTemp() {
  if (!temp_.owned()) return ". Nothing was changed.";
  if (!temp_.discard())
    return "; the temporary file pack.tmp could not be removed. Nothing else was changed.";
  if (tempExisted_) {
    return "; the temporary file pack.tmp, left by an earlier run, was removed. Nothing else "
           "was changed.";
  }
  return "; the temporary file pack.tmp was removed. Nothing was changed.";
}

PackResult Rebuild::fail(PackResult outcome, const std::string& message) {
  archive_.close();
  err_.line(message + discardTemp());
  return outcome;
}

PackResult Rebuild::outOfMemory() {
  if (loading_ >= 0) {
    // The replacement file could not be opened or held: named, as when
    // its block could not be had.
    const uint32_t index = static_cast<uint32_t>(loading_);
    loading_ = -1;
    return fail(PackResult::kNoMemory, "Not enough memory for " + replacementOf(index));
  }
  archive_.close();
  if (swapHold_) {
    // The swap ran out of memory: what pack.tmp holds is the rebuilt
    // archive, wherever it got to. Only the names can tell where that is;
    // its identity was taken before the swap.
    temp_.keep();
    swapHold_.reset();
    FileId rebuilt, archive;
    const bool stands = temp_.identity(&rebuilt) &&
                        disk_.identityOf(archivePath_.c_str(), &archive) && rebuilt == archive;
    if (stands) return PackResult::kDone;
    err_.line("Not enough memory to finish putting the rebuilt archive in place");
    return PackResult::kNotReplaced;
  }
  err_.write("Not enough memory to go on");
  err_.write(discardTemp());
  err_.endLine();
  return PackResult::kNoMemory;
}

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
  return plan_->openFolder(disk_, archivePath_, &archiveId_) ? PackResult::kDone : refused();
}

PackResult Rebuild::openTemp() {
  const DiskResult created = temp_.create();
  if (created != DiskResult::kDone) {
    archive_.close();
    if (created == DiskResult::kBusy) {
      err_.line(std::string("Another run or program is using ") + temp_.name() +
                " in the current directory. Nothing was changed.");
    } else {
      out_.line(legacy::kNoTempFile);
      note(tempProblem(created));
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

PackResult Rebuild::writerStopped(PackResult outcome, uint32_t index) {
  const WriteStop& stop = writer_->stop();
  switch (stop.where) {
    case WriteStop::Where::kOutsideFile:
      return fail(outcome, damaged(stop.piece + " lies outside the file"));
    case WriteStop::Where::kReaches2GiB:
      return fail(outcome, damaged(stop.piece + " reaches 2 GiB"));
    case WriteStop::Where::kArchiveRead:
      return fail(outcome, archiveName() + " can't be read: " + stop.piece);
    case WriteStop::Where::kTooLarge:
      return fail(outcome, tooLargeText(settings_.packPath));
    case WriteStop::Where::kReplacement:
      return fail(outcome, replacementUnreadText(fileRead(index)));
    case WriteStop::Where::kNoCopyBlock:
      return fail(outcome,
                  "Not enough memory for a copy block of " + std::to_string(kCopyBlock) + " bytes");
    case WriteStop::Where::kSync:
      return fail(outcome, std::string("Can't flush tmp file ") + temp_.name() + " to disk");
    case WriteStop::Where::kWrite:
    case WriteStop::Where::kNone:
      break;
  }
  return writeFailed();
}

PackResult Rebuild::writeFailed() {
  const int64_t needed = static_cast<int64_t>(sizeUnreplaced_) + growth_;
  return fail(PackResult::kWriteFailed, tempWriteProblem(std::max<int64_t>(needed, 0)));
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
  layout_.table.reset();
  // The old archive goes only once the rebuilt one is on stable storage.
  outcome = writer_->sync();
  if (outcome != PackResult::kDone) return writerStopped(outcome);
  return replace();
}

// Whether the archive path still names the file this run read: another
// program may have put another file there meanwhile, which the swap must
// not replace.
bool Rebuild::archiveStillNamed() {
  FileId named;
  return disk_.identityOf(archivePath_.c_str(), &named) && named == archiveId_;
}

// The rebuilt archive takes the archive's owner, group and permission
// bits through the open files, before the swap: one that stood in the
// archive's place without them would change who may read it (root's
// 0600 file where a player's 0644 one was). A run that can't give them
// stops, the archive untouched, naming what could not be kept.
PackResult Rebuild::keepAttributes(FileAttributes* attributes) {
  if (!archive_.attributes(attributes)) {
    return fail(PackResult::kAttributesNotKept,
                "Can't read the owner, group and permission bits of " + archiveName() +
                    ", which the rebuilt archive must keep");
  }
  const std::string lost = attributesNotGiven(temp_.file(), *attributes);
  if (lost.empty()) return PackResult::kDone;
  return fail(PackResult::kAttributesNotKept, "Can't give the rebuilt archive " + lost + " of " +
                                                  archiveName() +
                                                  ", so it did not take the archive's place");
}

// The swap, with "pack.tmp" still held. The name is checked first to still
// name the file this run wrote: another program may have renamed or
// replaced it, and what stands there now must not take the archive's
// place. Nothing is deleted then.
PackResult Rebuild::replace() {
  if (!temp_.namesThisFile()) {
    temp_.keep();
    archive_.close();
    err_.line(std::string("Can't find the rebuilt archive under the name ") + temp_.name() +
              " in the current directory (another program renamed or replaced it, or it can't "
              "be looked at): File: " +
              settings_.packPath + " is left unchanged and nothing was deleted");
    return PackResult::kNotReplaced;
  }
  if (!archiveStillNamed()) {
    temp_.keep();
    archive_.close();
    err_.line(archiveName() + " is no longer the file this run read (another program replaced " +
              "or moved it meanwhile): it is left unchanged, nothing was deleted, and the " +
              "rebuilt archive is " + temp_.name() + " in the current directory");
    return PackResult::kNotReplaced;
  }
  replacesEarlierBackup_ = settings_.backup && earlierBackupStands(disk_, archivePath_);
  FileAttributes attributes;
  const PackResult kept = keepAttributes(&attributes);
  if (kept != PackResult::kDone) return kept;
  // Held, and so locked, up to here; closed now because an open archive
  // cannot be replaced where the system has sharing modes.
  archive_.close();
  // pack.tmp goes with the swap, which keeps or discards it before the
  // hold ends: what a failed swap left there is the rebuilt archive, which
  // the held interrupt must not remove.
  swapHold_.emplace();
  // A held interrupt ends the process when the hold ends, with these words.
  interruptSays("Interrupted: the lines above say where each file is.");
  const SharedWithArchive shared{writer_->rangesForCopy(), archiveId_};
  const PackResult replaced = replaceArchive(archivePath_.c_str(), temp_, settings_.backup,
                                             &attributes, disk_, out_, err_, shared);
  interruptSays(replaced == PackResult::kDone
                    ? "Interrupted: the rebuilt archive was already in place."
                    : "Interrupted: the line above says where each file is.");
  swapHold_.reset();
  return replaced;
}

PackResult Rebuild::run() {
  PackResult outcome = openArchive();
  if (outcome == PackResult::kDone) outcome = checkArchiveLayout();
  if (outcome == PackResult::kDone) outcome = openSource();
  if (outcome == PackResult::kDone) outcome = openTemp();
  if (outcome != PackResult::kDone) return outcome;
  out_.line(legacy::kLoading);
  for (uint32_t i = 0; i < layout_.entryCount(); ++i) {
    outcome = copyEntry(i);
    if (outcome != PackResult::kDone) return outcome;
  }
  // Taken while the table, which names the entries, is still held.
  if (!plan_->finish(kUnusedLinesShown)) return refused();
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

}  // namespace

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
