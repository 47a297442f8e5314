#include "rebuild/rebuild.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "archive/archive_check.h"
#include "archive/records.h"
#include "archive/replacement_path.h"
#include "fileio/block.h"
#include "fileio/loader.h"
#include "fileio/pack_file.h"
#include "platform/interrupts.h"
#include "rebuild/legacy_texts.h"
#include "rebuild/replace.h"
#include "rebuild/run_cloner.h"
#include "rebuild/start_problems.h"
#include "rebuild/unchanged_run.h"
#include "source_folder/source_folder.h"
#include "source_folder/source_report.h"

namespace dunmarsh {
namespace {

// Every piece moves through one block of this size, whatever its length:
// memory stays at the entry table and a fixed amount, and a piece near
// 2 GiB needs no more than a small one. A block that stays in the
// processor's cache copies faster than a larger one: on the benchmark's
// 512 MiB archive 256 KiB took about two thirds of the system time of
// 8 MiB, and a thousand calls more cost nothing to speak of.
constexpr uint32_t kCopyBlock = 256u << 10;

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
  RebuiltFile rebuiltFile(const FileId& tempId);
  bool tempIsArchive(const FileId& archiveId);
  PackResult checkArchiveLayout();
  void noteBytesAfterTable();
  PackResult openSource();
  PackResult openTemp();
  PackResult copyEntry(uint32_t index);
  PackResult finish();

  // The steps of one entry.
  PackResult findReplacement(uint32_t index, OpenedFile* file);
  PackResult copyReplacement(uint32_t index, OpenedFile& file);
  void showProgress(uint32_t index);

  // A piece of `length` bytes of the archive at `position` that goes over
  // unchanged: the stored bytes of entry `index`, or with `afterEntry` its
  // gap, the bytes after them. It joins the run when it follows it.
  PackResult keepPiece(int64_t position, uint32_t length, uint32_t index, bool afterEntry);
  // Copies the run held back and starts none.
  PackResult copyRun();
  // Copies the first `count` bytes of the run held back.
  PackResult copyRunBytes(int64_t count);
  PackResult haveCopyBlock();
  PackResult writePiece(const uint8_t* bytes, uint32_t length);
  PackResult writeFailed();
  // Where the next byte goes, after the run held back.
  int64_t nextWritePosition() const { return writePosition_ + run_.length(); }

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
  // Formed only for a message: most archives never need one.
  std::string pieceLabel(uint32_t index, bool afterEntry) const {
    return layout_.pieceLabel(index, afterEntry);
  }
  std::string replacementOf(uint32_t index) const {
    return replacementPath(settings_.sourceDir, layout_.entry(index));
  }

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
  bool swapBegun_ = false;
  // The entry whose replacement file is being loaded, for a message should
  // memory run out meanwhile; -1 at any other time.
  int64_t loading_ = -1;
  // The source directory, listed once and held open for the look-ups.
  std::unique_ptr<SourceFolder> source_;
  uint32_t replaced_ = 0;  // entries that took a replacement file

  // The header and the entry table as read and checked; the table's
  // records take their new offsets as the run goes.
  ArchiveLayout layout_;
  int64_t writePosition_ = kDataBase;  // where the run goes; its bytes not yet written
  UnchangedRun run_;
  RunCloner cloner_;
  Block copyBlock_;  // kCopyBlock bytes, had once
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
  if (swapBegun_) {
    // The swap ran out of memory: only the names can tell where things are.
    // pack.tmp is kept already; its identity was taken before the swap.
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
    note(archiveName() +
         " is in use by another run of this tool, which holds it until its rebuilt archive "
         "is in place: wait for that run to end, then run again. Nothing was changed.");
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

// The whole layout is checked before "pack.tmp" is touched, so that a
// damaged archive leaves a leftover "pack.tmp" as it was. The rebuilt
// archive ends with its table: bytes after the old one are lost unless the
// backup keeps them, so without -b such an archive is refused.
PackResult Rebuild::checkArchiveLayout() {
  ArchiveCheck check = checkArchive(archive_, settings_.packPath, &layout_);
  if (check.sound() && !settings_.backup) check = checkBytesAfterTable(layout_, settings_.packPath);
  if (check.sound()) {
    noteBytesAfterTable();
    return PackResult::kDone;
  }
  // The check's other results are damage, a failed read (reported as
  // damage too) and no memory for the table.
  const bool noMemory = check.verdict == PackResult::kNoMemory;
  return fail(noMemory ? PackResult::kNoMemory : PackResult::kDamaged, check.problem);
}

// With -b: the bytes after the table go on in the backup alone.
void Rebuild::noteBytesAfterTable() {
  const std::string text = bytesAfterTableNote(layout_, settings_.packPath);
  if (!text.empty()) err_.line(text);
}

// Listed before pack.tmp is made: a folder that can't be used leaves
// everything as it was. The run's own files are never read from it, should
// it be their folder.
PackResult Rebuild::openSource() {
  DiskResult why = DiskResult::kFailed;
  source_ = SourceFolder::open(disk_, settings_.sourceDir, platformNameMatching(), &why);
  if (!source_)
    return fail(PackResult::kNoSourceFolder, sourceFolderProblem(settings_.sourceDir, why));
  source_->exclude(archiveId_);
  for (const FileId& id : filesKeptBeside(disk_, archivePath_)) source_->exclude(id);
  return PackResult::kDone;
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
  // The header as read holds its place until the rebuilt one replaces it.
  if (temp_.file().writeAt(layout_.header.bytes, 0, kHeaderLength) != IoResult::kDone)
    return writeFailed();
  FileId tempId;
  if (temp_.file().identity(&tempId)) source_->exclude(tempId);
  return PackResult::kDone;
}

PackResult Rebuild::haveCopyBlock() {
  if (copyBlock_) return PackResult::kDone;
  copyBlock_ = allocateBlock(kCopyBlock);
  if (copyBlock_) return PackResult::kDone;
  return fail(PackResult::kNoMemory,
              "Not enough memory for a copy block of " + std::to_string(kCopyBlock) + " bytes");
}

PackResult Rebuild::keepPiece(int64_t position, uint32_t length, uint32_t index, bool afterEntry) {
  if (length == 0) return PackResult::kDone;
  // Checked with the whole layout already; kept for a file that shrank.
  if (position + length > static_cast<int64_t>(layout_.fileSize))
    return fail(PackResult::kDamaged,
                damaged(pieceLabel(index, afterEntry) + " lies outside the file"));
  if (position + length >= kPositionLimit)
    return fail(PackResult::kDamaged, damaged(pieceLabel(index, afterEntry) + " reaches 2 GiB"));
  if (run_.join(position, length, index)) return PackResult::kDone;
  const PackResult copied = copyRun();
  if (copied != PackResult::kDone) return copied;
  run_.start(position, length, index, afterEntry);
  return PackResult::kDone;
}

PackResult Rebuild::copyRun() {
  if (run_.length() == 0) return PackResult::kDone;
  // The run's whole blocks shared with the archive, where its file system
  // allows: the bytes before them copied, then they are cloned (or, should
  // that fail, copied with the rest).
  const CloneRange clone = cloner_.rangeOf(run_, writePosition_, archive_, temp_.file());
  if (clone.length > 0) {
    const PackResult head = copyRunBytes(clone.to - writePosition_);
    if (head != PackResult::kDone) return head;
    if (cloner_.clone(archive_, temp_.file(), clone)) {
      run_.skip(clone.length);
      writePosition_ += clone.length;
    }
  }
  return copyRunBytes(run_.length());
}

PackResult Rebuild::copyRunBytes(int64_t count) {
  PackResult outcome = haveCopyBlock();
  if (outcome != PackResult::kDone) {
    run_.clear();
    return outcome;
  }
  const int64_t writeStart = writePosition_;
  int64_t unreadAt = 0;
  const bool read = run_.copy(
      archive_, copyBlock_.get(), kCopyBlock, count,
      [&](const uint8_t* bytes, uint32_t length) {
        outcome = writePiece(bytes, length);
        return outcome == PackResult::kDone;
      },
      &unreadAt);
  if (!read) {
    return fail(PackResult::kDamaged,
                archiveName() + " can't be read: " + run_.pieceAt(layout_, unreadAt, writeStart));
  }
  return outcome;
}

PackResult Rebuild::writeFailed() {
  return fail(PackResult::kWriteFailed,
              std::string("Can't write tmp file ") + temp_.name() + " (disk full or I/O error)");
}

// Appends `length` bytes at the write position.
PackResult Rebuild::writePiece(const uint8_t* bytes, uint32_t length) {
  if (writePosition_ + length >= kPositionLimit) {
    return fail(
        PackResult::kWriteFailed,
        std::string("The rebuilt archive would reach 2 GiB, too large for ") + settings_.packPath);
  }
  if (temp_.file().writeAt(bytes, writePosition_, length) != IoResult::kDone) return writeFailed();
  writePosition_ += length;
  return PackResult::kDone;
}

// The look-up: the entry's replacement file, when the source directory
// holds one of at least one byte, is opened into *file. A file that is
// measured but cannot be taken ends the run; an absent, empty or unopenable
// one leaves *file not found (the folder's report names it at the end).
PackResult Rebuild::findReplacement(uint32_t index, OpenedFile* file) {
  loading_ = index;
  *file = std::move(source_->find(layout_.entry(index)).file);
  loading_ = -1;
  switch (file->result) {
    case IoResult::kDone:
      return PackResult::kDone;
    case IoResult::kTooLarge:
      return fail(PackResult::kWriteFailed, "File " + replacementOf(index) +
                                                " is 2 GiB or larger, too large for " +
                                                settings_.packPath);
    case IoResult::kUnreadable:
      // Found but not measured: taking the entry's old bytes instead would
      // drop the file from the result without a word.
      return fail(PackResult::kReplacementUnread,
                  "Can't read " + replacementOf(index) +
                      " whole: it changed while it was read, or a read failed");
    default:  // absent or empty: the entry keeps its stored bytes
      return PackResult::kDone;
  }
}

// The replacement file's bytes, a block at a time, at the write position;
// the entry's record takes their length.
PackResult Rebuild::copyReplacement(uint32_t index, OpenedFile& file) {
  PackResult outcome = copyRun();
  if (outcome == PackResult::kDone) outcome = haveCopyBlock();
  if (outcome != PackResult::kDone) return outcome;
  if (writePosition_ + file.length >= kPositionLimit) {
    return fail(
        PackResult::kWriteFailed,
        std::string("The rebuilt archive would reach 2 GiB, too large for ") + settings_.packPath);
  }
  layout_.entry(index).setOffset(static_cast<uint32_t>(writePosition_ - kDataBase));
  bool writeFailedMeanwhile = false;
  const IoResult read =
      readInBlocks(file, copyBlock_.get(), kCopyBlock, [&](const uint8_t* bytes, uint32_t length) {
        writeFailedMeanwhile = writePiece(bytes, length) != PackResult::kDone;
        return !writeFailedMeanwhile;
      });
  if (writeFailedMeanwhile) return PackResult::kWriteFailed;  // reported by writePiece
  if (read != IoResult::kDone) {
    return fail(PackResult::kReplacementUnread,
                "Can't read " + replacementOf(index) +
                    " whole: it changed while it was read, or a read failed");
  }
  out_.item(legacy::kGetFile + replacementOf(index));
  layout_.entry(index).markReplaced(file.length);
  ++replaced_;
  return PackResult::kDone;
}

void Rebuild::showProgress(uint32_t index) {
  if (settings_.silent) return;
  out_.write(std::to_string(int64_t{index} * 100 / layout_.entryCount()) + legacy::kComplete);
  out_.showNow();
}

PackResult Rebuild::copyEntry(uint32_t index) {
  // The gap is measured from the archive as it stands, before the record
  // takes a replacement's length or its new offset, so that it follows a
  // replaced entry too; a negative one, an overlap, carries nothing.
  const PackEntry entry = layout_.entry(index);
  const int64_t storedStart = int64_t{kDataBase} + entry.offset();
  const uint32_t storedSize = entry.storedSize();
  const int32_t gapLength = layout_.gap(index);

  OpenedFile file;
  PackResult outcome = findReplacement(index, &file);
  if (outcome != PackResult::kDone) return outcome;
  if (file.found()) {
    outcome = copyReplacement(index, file);
  } else {
    outcome = keepPiece(storedStart, storedSize, index, false);
    // After keepPiece: a run it ended has been written out.
    const int64_t newStart = nextWritePosition() - storedSize;
    layout_.entry(index).setOffset(static_cast<uint32_t>(newStart - kDataBase));
  }
  if (outcome == PackResult::kDone && gapLength > 0)
    outcome = keepPiece(storedStart + storedSize, static_cast<uint32_t>(gapLength), index, true);
  if (outcome == PackResult::kDone) showProgress(index);
  return outcome;
}

PackResult Rebuild::finish() {
  const PackResult run = copyRun();
  if (run != PackResult::kDone) return run;
  layout_.header.setDataSize(static_cast<uint32_t>(writePosition_ - kDataBase));
  out_.line(legacy::kWriteTable);
  const PackResult table = writePiece(layout_.table.get(), layout_.tableLength);
  if (table != PackResult::kDone) return table;
  PackFile& temp = temp_.file();
  // The file object may hold small writes back: a failure to write them
  // shows here, before the next step is announced.
  if (!temp.flush()) return writeFailed();
  out_.line(legacy::kWriteHeader);
  if (temp.writeAt(layout_.header.bytes, 0, kHeaderLength) != IoResult::kDone || !temp.flush())
    return writeFailed();
  layout_.table.reset();
  copyBlock_.reset();

  // The old archive goes only once the rebuilt one is on stable storage.
  if (!temp.sync()) {
    return fail(PackResult::kWriteFailed,
                std::string("Can't flush tmp file ") + temp_.name() + " to disk");
  }
  return replace();
}

// Whether the archive path still names the file this run read: another
// program may have put another file there meanwhile, which the swap must
// not replace.
bool Rebuild::archiveStillNamed() {
  FileId named;
  return disk_.identityOf(archivePath_.c_str(), &named) && named == archiveId_;
}

// The rebuilt archive's identity, and the attributes it takes from the
// archive, through the open files.
RebuiltFile Rebuild::rebuiltFile(const FileId& tempId) {
  RebuiltFile rebuilt;
  rebuilt.id = tempId;
  rebuilt.known = archive_.attributes(&rebuilt.attributes);
  rebuilt.sameAsArchive = cloner_.rangesForCopy();
  rebuilt.archiveId = archiveId_;
  if (rebuilt.known) temp_.file().setAttributes(rebuilt.attributes);
  return rebuilt;
}

// The swap, with "pack.tmp" still held. The name is checked first to still
// name the file this run wrote: another program may have renamed or
// replaced it, and what stands there now must not take the archive's
// place. Nothing is deleted then.
PackResult Rebuild::replace() {
  FileId tempId;
  if (!temp_.namesThisFile(&tempId)) {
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
  const RebuiltFile rebuilt = rebuiltFile(tempId);
  // Held, and so locked, up to here; closed now because an open archive
  // cannot be replaced where the system has sharing modes.
  archive_.close();
  swapBegun_ = true;
  const InterruptHold hold;  // an interrupt waits for the swap to end
  // pack.tmp is kept before the hold ends, however the swap ends (memory
  // may run out in it): what a failed swap left there is the rebuilt
  // archive, which the held interrupt must not remove. Written and flushed
  // already: a failure to close changes nothing.
  struct KeptAtEnd {
    TempFile& temp;
    ~KeptAtEnd() { temp.keep(); }
  } const kept{temp_};
  const bool replaced = replaceArchive(archivePath_.c_str(), temp_.name(), settings_.backup, disk_,
                                       out_, err_, rebuilt);
  return replaced ? PackResult::kDone : PackResult::kNotReplaced;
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
  const std::vector<UnusedItem> unused = source_->unused(
      layout_.entryCount(), [this](uint32_t i) { return replacementName(layout_.entry(i)); });
  outcome = finish();
  if (outcome == PackResult::kDone) {
    // What in the folder went unused, and what the run came to.
    reportUnused(settings_.sourceDir, unused, err_);
    err_.line(closingLine(replaced_, layout_.entryCount(), settings_.packPath, writePosition_));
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
