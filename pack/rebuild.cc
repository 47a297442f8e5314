#include "pack/rebuild.h"

#include <memory>
#include <new>
#include <string>

#include "app/exit_status.h"
#include "fileio/loader.h"
#include "fileio/pack_file.h"
#include "pack/archive_check.h"
#include "pack/records.h"
#include "pack/replace.h"
#include "pack/replacement_path.h"
#include "platform/interrupts.h"

namespace dunmarsh {

const char kTempFileName[] = "pack.tmp";

namespace {

using Block = std::unique_ptr<uint8_t[]>;

// One run. It owns "pack.tmp" alone from the moment it opens it until the
// rebuilt archive stands under the archive path: the file stays open (and
// so locked) through the swap. Any failure before the swap removes it and
// closes it, leaving the archive, its backup and the source directory as
// they were.
class Rebuild {
 public:
  Rebuild(const Options& options, Disk& disk, Console& out)
      : options_(options), disk_(disk), out_(out), archive_(disk), temp_(disk) {}

  int run();
  // Ends a run that ran out of memory anywhere (std::bad_alloc). Forms no
  // string: only fixed texts.
  int outOfMemory();

 private:
  int openArchive();
  bool tempIsArchive(const FileId& archiveId);
  int checkArchiveLayout();
  int openTemp();
  int copyEntry(uint32_t index);
  int finish();

  // A piece of `length` bytes read from the archive at `position`: the
  // stored bytes of entry `index`, or with `afterEntry` its gap, the bytes
  // after them.
  int readPiece(int64_t position, uint32_t length, uint32_t index, bool afterEntry, Block* piece);
  int writePiece(const uint8_t* bytes, uint32_t length);
  int writeFailed();

  int fail(int status, const std::string& message);
  // Removes "pack.tmp" while it is still held, then lets it go. False when
  // it could not be removed.
  bool dropTemp();
  const char* discardTemp();
  int replace();
  std::string archiveName() const { return std::string("File: ") + options_.packPath; }
  std::string damaged(const std::string& what) const {
    return archiveName() + " is damaged: " + what;
  }
  // Formed only for a message: most archives never need one.
  std::string pieceLabel(uint32_t index, bool afterEntry) const {
    return layout_.pieceLabel(index, afterEntry);
  }

  const Options& options_;
  Disk& disk_;
  Console& out_;
  PackFile archive_;
  PackFile temp_;
  bool tempCreated_ = false;  // this run holds "pack.tmp" and is to remove it on failure
  bool tempExisted_ = false;  // a leftover "pack.tmp" stood there before the run
  bool swapBegun_ = false;
  // The source directory, held open for the look-ups of all entries.
  std::unique_ptr<DiskDirectory> source_;

  // The header and the entry table as read and checked; the table's
  // records take their new offsets as the run goes.
  ArchiveLayout layout_;
  int64_t writePosition_ = kDataBase;
};

bool Rebuild::dropTemp() {
  // Removed while still held: once it is let go, the name may be another
  // run's.
  const bool removed = disk_.removeFile(kTempFileName);
  tempCreated_ = false;
  temp_.close();
  return removed;
}

// The console says what became of "pack.tmp", and "Nothing was changed."
// only when nothing was.
// Lets "pack.tmp" go, removed when this run holds it, and returns the end
// of the failure's line: what became of it, and "Nothing was changed." only
// when nothing was. A fixed text, so that it serves when memory has run out.
const char* Rebuild::discardTemp() {
  if (!tempCreated_) return ". Nothing was changed.";
  if (!dropTemp())
    return "; the temporary file pack.tmp could not be removed. Nothing else was changed.";
  if (tempExisted_) {
    return "; the temporary file pack.tmp, left by an earlier run, was removed. Nothing else "
           "was changed.";
  }
  return "; the temporary file pack.tmp was removed. Nothing was changed.";
}

int Rebuild::fail(int status, const std::string& message) {
  archive_.close();
  out_.line(message + discardTemp());
  return status;
}

int Rebuild::outOfMemory() {
  archive_.close();
  if (swapBegun_) {
    releaseInterrupts();
    // The swap ran out of memory: only the names can tell where things are.
    FileId rebuilt, archive;
    const bool stands = temp_.identity(&rebuilt) && disk_.identityOf(options_.packPath, &archive) &&
                        rebuilt == archive;
    temp_.close();
    if (stands) return kExitDone;
    out_.write("Not enough memory to finish putting the rebuilt archive in place");
    out_.endLine();
    return kExitNotReplaced;
  }
  out_.write("Not enough memory to go on");
  out_.write(discardTemp());
  out_.endLine();
  return kExitNoMemory;
}

// identityOf gives the same false for a free name and for one it failed to
// look up. Taking a failed look-up as free would let openForCreate empty the
// archive, so the name is asked about once more through an open file.
bool Rebuild::tempIsArchive(const FileId& archiveId) {
  FileId tempId;
  tempExisted_ = disk_.identityOf(kTempFileName, &tempId);
  if (tempExisted_) return tempId == archiveId;
  std::unique_ptr<DiskFile> probe = disk_.openForRead(kTempFileName);
  tempExisted_ = probe != nullptr;
  return probe && probe->identity(&tempId) && tempId == archiveId;
}

int Rebuild::openArchive() {
  if (!archive_.openForUpdate(options_.packPath)) {
    out_.line(archiveName() + " Can't be open!");
    return kExitCannotOpen;
  }
  // Creating "pack.tmp" empties it: it must not be the archive under
  // another name (a hard or symbolic link, "./pack.tmp").
  FileId archiveId;
  if (!archive_.identity(&archiveId)) return fail(kExitDamaged, archiveName() + " can't be read");
  if (tempIsArchive(archiveId)) {
    return fail(kExitArchiveIsTemp, archiveName() + " is the temporary file " + kTempFileName +
                                        " itself; move or rename it first");
  }
  return kExitDone;
}

// The whole layout is checked before "pack.tmp" is touched, so that a
// damaged archive leaves a leftover "pack.tmp" as it was.
int Rebuild::checkArchiveLayout() {
  const ArchiveCheck check = checkArchive(archive_, options_.packPath, &layout_);
  switch (check.verdict) {
    case ArchiveVerdict::kSound:
      return kExitDone;
    case ArchiveVerdict::kNoMemory:
      return fail(kExitNoMemory, check.problem);
    case ArchiveVerdict::kDamaged:
    case ArchiveVerdict::kUnreadable:
      break;
  }
  return fail(kExitDamaged, check.problem);
}

int Rebuild::openTemp() {
  DiskResult refusal = DiskResult::kDone;
  if (!temp_.openForCreate(kTempFileName, &refusal)) {
    archive_.close();
    if (refusal == DiskResult::kBusy) {
      out_.line(std::string("Another run or program is using ") + kTempFileName +
                " in the current directory. Nothing was changed.");
    } else {
      out_.line("Can't open tmp file to be write!");
    }
    return kExitNoTempFile;
  }
  tempCreated_ = true;
  interruptRemoves(kTempFileName);
  // The header as read holds its place until the rebuilt one replaces it.
  if (temp_.writeAt(layout_.header.bytes, 0, kHeaderLength) != kTransferDone) return writeFailed();
  return kExitDone;
}

int Rebuild::readPiece(int64_t position, uint32_t length, uint32_t index, bool afterEntry,
                       Block* piece) {
  // Checked with the whole layout already; kept for a file that shrank.
  if (position + length > static_cast<int64_t>(layout_.fileSize))
    return fail(kExitDamaged, damaged(pieceLabel(index, afterEntry) + " lies outside the file"));
  if (position + length >= kPositionLimit)
    return fail(kExitDamaged, damaged(pieceLabel(index, afterEntry) + " reaches 2 GiB"));
  piece->reset(new (std::nothrow) uint8_t[length]);
  if (!*piece) {
    return fail(kExitNoMemory, "Not enough memory for " + pieceLabel(index, afterEntry) + ", " +
                                   std::to_string(length) + " bytes");
  }
  uint8_t* block = piece->get();
  if (archive_.readAt(&block, position, length) != kTransferDone)
    return fail(kExitDamaged, archiveName() + " can't be read: " + pieceLabel(index, afterEntry));
  return kExitDone;
}

int Rebuild::writeFailed() {
  return fail(kExitWriteFailed,
              std::string("Can't write tmp file ") + kTempFileName + " (disk full or I/O error)");
}

// Appends `length` bytes at the write position.
int Rebuild::writePiece(const uint8_t* bytes, uint32_t length) {
  if (writePosition_ + length >= kPositionLimit) {
    return fail(
        kExitWriteFailed,
        std::string("The rebuilt archive would reach 2 GiB, too large for ") + options_.packPath);
  }
  if (temp_.writeAt(bytes, writePosition_, length) != kTransferDone) return writeFailed();
  writePosition_ += length;
  return kExitDone;
}

int Rebuild::copyEntry(uint32_t index) {
  const uint32_t count = layout_.entryCount();
  PackEntry entry = layout_.entry(index);
  const std::string name = replacementName(entry);

  // The entry's gap: the bytes from the end of its stored bytes to the next
  // entry's start (the end of the data area for the last entry). It is taken
  // from the archive as it stands, so it follows a replaced entry too.
  const uint32_t offset = entry.offset();
  const uint32_t storedSize = entry.storedSize();
  const int32_t gapLength = layout_.gap(index);
  const int64_t storedStart = int64_t{kDataBase} + offset;
  const int64_t gapStart = storedStart + storedSize;

  uint8_t* loaded = nullptr;
  int32_t loadedSize = 0;
  // Formed only for a message: most entries never need one.
  auto path = [&] { return replacementPath(options_.sourceDir, entry); };
  const bool replaced = !name.empty() && loadFile(*source_, name, &loaded, &loadedSize);
  Block data(loaded);
  uint32_t dataLength = storedSize;
  if (replaced) {
    out_.item("Get File:" + path());
    entry.markReplaced(static_cast<uint32_t>(loadedSize));
    dataLength = static_cast<uint32_t>(loadedSize);
  } else if (loadedSize == kFileTooLarge) {
    return fail(kExitWriteFailed,
                "File " + path() + " is 2 GiB or larger, too large for " + options_.packPath);
  } else if (loadedSize == kFileUnreadable) {
    // Found and measured: taking the entry's old bytes instead would drop
    // the file from the result without a word.
    return fail(kExitReplacementUnread,
                "Can't read " + path() + " whole: it changed while it was read, or a read failed");
  } else if (loadedSize == kFileNoMemory) {
    return fail(kExitNoMemory, "Not enough memory for " + path());
  } else if (storedSize > 0) {
    int status = readPiece(storedStart, storedSize, index, false, &data);
    if (status != kExitDone) return status;
  }

  const int64_t newOffset = writePosition_ - kDataBase;
  if (dataLength > 0) {
    int status = writePiece(data.get(), dataLength);
    if (status != kExitDone) return status;
  }
  entry.setOffset(static_cast<uint32_t>(newOffset));
  data.reset();

  if (gapLength > 0) {
    Block gap;
    const uint32_t length = static_cast<uint32_t>(gapLength);
    int status = readPiece(gapStart, length, index, true, &gap);
    if (status == kExitDone) status = writePiece(gap.get(), length);
    if (status != kExitDone) return status;
  }

  if (!options_.silent) {
    out_.write(std::to_string(int64_t{index} * 100 / count) + "%,Complete.\r");
    out_.showNow();
  }
  return kExitDone;
}

int Rebuild::finish() {
  layout_.header.setDataSize(static_cast<uint32_t>(writePosition_ - kDataBase));
  out_.line("Write entiesData....");
  int status = writePiece(layout_.table.get(), layout_.tableLength);
  if (status != kExitDone) return status;
  // The file object may hold small writes back: a failure to write them
  // shows here, before the next step is announced.
  if (!temp_.flush()) return writeFailed();
  out_.line("Write head..");
  if (temp_.writeAt(layout_.header.bytes, 0, kHeaderLength) != kTransferDone || !temp_.flush())
    return writeFailed();
  layout_.table.reset();

  archive_.close();  // only read from
  // The old archive goes only once the rebuilt one is on stable storage.
  if (!temp_.sync()) {
    return fail(kExitWriteFailed,
                std::string("Can't flush tmp file ") + kTempFileName + " to disk");
  }
  return replace();
}

// The swap, with "pack.tmp" still held. The name is checked first to still
// name the file this run wrote: another program may have renamed or
// replaced it, and what stands there now must not take the archive's
// place. Nothing is deleted then.
int Rebuild::replace() {
  FileId written, named;
  if (!temp_.identity(&written) || !disk_.identityOf(kTempFileName, &named) || written != named) {
    tempCreated_ = false;
    temp_.close();
    out_.line(std::string("Can't find the rebuilt archive under the name ") + kTempFileName +
              " in the current directory (another program renamed or replaced it, or it can't "
              "be looked at): File: " +
              options_.packPath + " is left unchanged and nothing was deleted");
    return kExitNotReplaced;
  }
  swapBegun_ = true;
  holdInterrupts();
  const bool replaced =
      replaceArchive(options_.packPath, kTempFileName, options_.backup, disk_, out_);
  releaseInterrupts();
  // Written and flushed already: a failure to close changes nothing.
  tempCreated_ = false;
  temp_.close();
  return replaced ? kExitDone : kExitNotReplaced;
}

int Rebuild::run() {
  int status = openArchive();
  if (status == kExitDone) status = checkArchiveLayout();
  if (status == kExitDone) status = openTemp();
  if (status != kExitDone) return status;
  out_.line("loading files,please wait....");
  source_ = disk_.openDirectory(options_.sourceDir);
  for (uint32_t i = 0; i < layout_.entryCount(); ++i) {
    status = copyEntry(i);
    if (status != kExitDone) return status;
  }
  return finish();
}

}  // namespace

// Memory may run out anywhere: in a block, a file buffer, a message. Every
// such failure ends the run the same way.
int runRebuild(const Options& options, Disk& disk, Console& out) {
  Rebuild rebuild(options, disk, out);
  try {
    return rebuild.run();
  } catch (const std::bad_alloc&) {
    return rebuild.outOfMemory();
  }
}

int runRebuild() { return runRebuild(gOptions, realDisk(), standardOutput()); }

}  // namespace dunmarsh
