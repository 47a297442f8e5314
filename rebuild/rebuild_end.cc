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
#include "rebuild/rebuild_run.h"
#include "rebuild/replace.h"
#include "rebuild/run_cloner.h"
#include "rebuild/start_problems.h"
#include "source_folder/source_report.h"

namespace dunmarsh {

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

}  // namespace dunmarsh
