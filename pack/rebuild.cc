#include "pack/rebuild.h"

#include <memory>
#include <new>
#include <string>

#include "app/exit_status.h"
#include "fileio/loader.h"
#include "fileio/pack_file.h"
#include "pack/records.h"
#include "pack/replace.h"
#include "pack/replacement_path.h"
#include "platform/interrupts.h"

namespace dunmarsh {

const char kTempFileName[] = "pack.tmp";

namespace {

using Block = std::unique_ptr<uint8_t[]>;

// One run. Any failure after "pack.tmp" was created closes and removes it,
// leaving the archive, its backup and the source directory as they were.
class Rebuild {
 public:
  Rebuild(const Options& options, Disk& disk, Console& out)
      : options_(options), disk_(disk), out_(out), archive_(disk), temp_(disk) {}

  int run();

 private:
  int openFiles();
  bool tempIsArchive(const FileId& archiveId);
  int readHeaderAndTable();
  int copyEntry(uint32_t index);
  int finish();

  // A piece of `length` bytes read from the archive at `position`: the
  // stored bytes of entry `index`, or with `afterEntry` its gap, the bytes
  // after them.
  int readPiece(int64_t position, uint32_t length, uint32_t index, bool afterEntry, Block* piece);
  int writePiece(const uint8_t* bytes, uint32_t length);
  int writeFailed();

  int fail(int status, const std::string& message);
  std::string archiveName() const { return std::string("File: ") + options_.packPath; }
  std::string damaged(const std::string& what) const {
    return archiveName() + " is damaged: " + what;
  }
  // Record `index` inside the table block.
  PackEntry entryAt(uint32_t index) const {
    return PackEntry(table_.get() + uint64_t{index} * kEntryLength);
  }
  // Formed only for a message: most archives never need one.
  std::string pieceLabel(uint32_t index, bool afterEntry) const {
    const PackEntry entry = entryAt(index);
    return std::string(afterEntry ? "the gap after " : "") + "entry " + std::to_string(index) +
           " (" + entry.name() + "." + entry.extension() + ")";
  }

  const Options& options_;
  Disk& disk_;
  Console& out_;
  PackFile archive_;
  PackFile temp_;
  bool tempCreated_ = false;

  uint64_t archiveSize_ = 0;
  PackHeader header_;
  Block table_;
  uint32_t tableLength_ = 0;
  int64_t writePosition_ = kDataBase;
};

int Rebuild::fail(int status, const std::string& message) {
  out_.line(message + ". Nothing was changed.");
  archive_.close();
  if (tempCreated_) {
    temp_.close();
    disk_.removeFile(kTempFileName);
  }
  return status;
}

// identityOf gives the same false for a free name and for one it failed to
// look up. Taking a failed look-up as free would let openForCreate empty the
// archive, so the name is asked about once more through an open file.
bool Rebuild::tempIsArchive(const FileId& archiveId) {
  FileId tempId;
  if (disk_.identityOf(kTempFileName, &tempId)) return tempId == archiveId;
  std::unique_ptr<DiskFile> probe = disk_.openForRead(kTempFileName);
  return probe && probe->identity(&tempId) && tempId == archiveId;
}

int Rebuild::openFiles() {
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
  if (!temp_.openForCreate(kTempFileName)) {
    out_.line("Can't open tmp file to be write!");
    archive_.close();
    return kExitNoTempFile;
  }
  tempCreated_ = true;
  interruptRemoves(kTempFileName);
  return kExitDone;
}

int Rebuild::readHeaderAndTable() {
  if (!archive_.size(&archiveSize_)) return fail(kExitDamaged, archiveName() + " can't be read");
  if (archiveSize_ < kHeaderLength)
    return fail(kExitDamaged, damaged("it is shorter than its header"));
  if (!archive_.readHead(header_.bytes, kHeaderLength))
    return fail(kExitDamaged, archiveName() + " can't be read");

  const int64_t tableStart = int64_t{kDataBase} + header_.dataSize();
  const uint64_t length = tableLength(header_.entryCount());
  if (tableStart + length >= static_cast<uint64_t>(kPositionLimit))
    return fail(kExitDamaged, damaged("its entry table reaches 2 GiB"));
  if (tableStart + length > archiveSize_)
    return fail(kExitDamaged, damaged("its entry table lies outside the file"));
  tableLength_ = static_cast<uint32_t>(length);
  table_.reset(new (std::nothrow) uint8_t[tableLength_]);
  if (!table_) {
    return fail(kExitNoMemory, "Not enough memory for the entry table of " +
                                   std::to_string(tableLength_) + " bytes");
  }
  uint8_t* block = table_.get();
  if (archive_.readAt(&block, tableStart, tableLength_) != kTransferDone)
    return fail(kExitDamaged, archiveName() + " can't be read");

  // The header as read holds its place until the rebuilt one replaces it.
  if (temp_.writeAt(header_.bytes, 0, kHeaderLength) != kTransferDone) return writeFailed();
  return kExitDone;
}

int Rebuild::readPiece(int64_t position, uint32_t length, uint32_t index, bool afterEntry,
                       Block* piece) {
  if (position + length > static_cast<int64_t>(archiveSize_))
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
  const uint32_t count = header_.entryCount();
  PackEntry entry = entryAt(index);
  const std::string path = replacementPath(options_.sourceDir, entry);

  // The entry's gap: the bytes from the end of its stored bytes to the next
  // entry's start (the end of the data area for the last entry). It is taken
  // from the archive as it stands, so it follows a replaced entry too.
  const uint32_t offset = entry.offset();
  const uint32_t storedSize = entry.storedSize();
  const uint32_t next = index + 1 < count ? entryAt(index + 1).offset() : header_.dataSize();
  const int32_t gapLength = static_cast<int32_t>(next - (offset + storedSize));
  const int64_t storedStart = int64_t{kDataBase} + offset;
  const int64_t gapStart = storedStart + storedSize;

  uint8_t* loaded = nullptr;
  int32_t loadedSize = 0;
  bool replaced = false;
  if (!path.empty()) {
    try {
      replaced = loadFile(path.c_str(), &loaded, &loadedSize, disk_);
    } catch (const std::bad_alloc&) {
      return fail(kExitNoMemory, "Not enough memory for " + path);
    }
  }
  Block data(loaded);
  uint32_t dataLength = storedSize;
  if (replaced) {
    out_.line("Get File:" + path);
    entry.markReplaced(static_cast<uint32_t>(loadedSize));
    dataLength = static_cast<uint32_t>(loadedSize);
  } else if (loadedSize == kFileTooLarge) {
    return fail(kExitWriteFailed,
                "Get File:" + path + " is 2 GiB or larger, too large for " + options_.packPath);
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
  header_.setDataSize(static_cast<uint32_t>(writePosition_ - kDataBase));
  out_.line("Write entiesData....");
  int status = writePiece(table_.get(), tableLength_);
  if (status != kExitDone) return status;
  // The file object may hold small writes back: a failure to write them
  // shows here, before the next step is announced.
  if (!temp_.flush()) return writeFailed();
  out_.line("Write head..");
  if (temp_.writeAt(header_.bytes, 0, kHeaderLength) != kTransferDone || !temp_.flush())
    return writeFailed();
  table_.reset();

  archive_.close();  // only read from
  // The old archive goes only once the rebuilt one is on stable storage.
  if (!temp_.sync() || !temp_.close()) {
    return fail(kExitWriteFailed,
                std::string("Can't flush tmp file ") + kTempFileName + " to disk");
  }
  holdInterrupts();
  const bool replaced =
      replaceArchive(options_.packPath, kTempFileName, options_.backup, disk_, out_);
  releaseInterrupts();
  return replaced ? kExitDone : kExitNotReplaced;
}

int Rebuild::run() {
  int status = openFiles();
  if (status == kExitDone) status = readHeaderAndTable();
  if (status != kExitDone) return status;
  out_.line("loading files,please wait....");
  for (uint32_t i = 0; i < header_.entryCount(); ++i) {
    status = copyEntry(i);
    if (status != kExitDone) return status;
  }
  return finish();
}

}  // namespace

int runRebuild(const Options& options, Disk& disk, Console& out) {
  return Rebuild(options, disk, out).run();
}

int runRebuild() { return runRebuild(gOptions, realDisk(), standardOutput()); }

}  // namespace dunmarsh
