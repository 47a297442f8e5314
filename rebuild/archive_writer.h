// Writes the rebuilt archive into the temporary file: the header's place,
// then each entry in table order (its stored bytes, or a replacement file's
// bytes, and the gap after it), then the entry table and the header, each
// step called once in that order. Bytes
// that go over unchanged are held back as a run (rebuild/unchanged_run.h)
// and copied together once something else comes. It says nothing: a step
// that fails returns its result, and stop() tells the caller what to say.
//
// Error handling: every step returns a PackResult; kDone goes on, anything
// else ends the writing and stop() says where it ended. Memory for a copy
// block that can't be had is kNoMemory; other memory throws std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_layout.h"
#include "archive/pack_result.h"
#include "fileio/block.h"
#include "fileio/loader.h"
#include "fileio/pack_file.h"
#include "rebuild/run_cloner.h"
#include "rebuild/unchanged_run.h"

namespace dunmarsh {

// Where the writing ended.
struct WriteStop {
  enum class Where {
    kNone,
    kOutsideFile,  // a piece of the archive lies outside the file (kDamaged)
    kReaches2GiB,  // a piece of the archive reaches 2 GiB (kDamaged)
    kArchiveRead,  // a read of the archive failed (kDamaged)
    kTooLarge,     // the rebuilt archive would reach 2 GiB (kTooLarge)
    kReplacement,  // the replacement file could not be read whole (kReplacementUnread)
    kWrite,        // the temporary file could not be written (kWriteFailed)
    kSync,         // the temporary file could not be flushed to disk (kWriteFailed)
    kNoCopyBlock,  // no memory for the copy block (kNoMemory)
  };
  Where where = Where::kNone;
  // For the archive's pieces: which piece ("entry 3 (name.ext)").
  std::string piece;
};

class ArchiveWriter {
 public:
  // From `archive`, whose checked layout is `layout`, into `out`, open and
  // empty. The table's records take their new offsets and sizes as the
  // entries go.
  ArchiveWriter(PackFile& archive, ArchiveLayout& layout, PackFile& out)
      : archive_(archive), layout_(layout), out_(out) {}

  // The header as read, holding its place until finish() rewrites it.
  PackResult start();
  // Entry `index`, the next in table order: `replacement`, when found, in
  // place of its stored bytes; then its gap, when positive.
  PackResult writeEntry(uint32_t index, OpenedFile& replacement);
  // After the last entry: the run held back, and the header's data size.
  PackResult endEntries();
  // Then the table, and the rebuilt header, each flushed; then the whole
  // file on stable storage.
  PackResult writeTable();
  PackResult writeHeader();
  PackResult sync();

  // The bytes written; after writeTable(), the rebuilt archive's size.
  int64_t size() const { return writePosition_ + run_.length(); }
  const WriteStop& stop() const { return stop_; }
  // Ranges of the written file that hold the archive's bytes, for a copy
  // of it made on the archive's volume (rebuild/run_cloner.h).
  const std::vector<CloneRange>& rangesForCopy() const { return cloner_.rangesForCopy(); }

 private:
  // A piece of `length` bytes of the archive at `position` that goes over
  // unchanged: the stored bytes of entry `index`, or with `afterEntry` its
  // gap. It joins the run when it follows it.
  PackResult keepPiece(int64_t position, uint32_t length, uint32_t index, bool afterEntry);
  // A range of unchanged bytes: the run held back, cloned or copied, and
  // none held.
  PackResult copyRun();
  PackResult copyRunBytes(int64_t count);
  PackResult copyReplacement(uint32_t index, OpenedFile& file);
  PackResult haveCopyBlock();
  // Appends `length` bytes at the write position.
  PackResult append(const uint8_t* bytes, uint32_t length);
  PackResult stopAt(WriteStop::Where where, PackResult result, std::string piece = "");

  PackFile& archive_;
  ArchiveLayout& layout_;
  PackFile& out_;
  int64_t writePosition_ = kDataBase;  // where the run goes; its bytes not yet written
  UnchangedRun run_;
  RunCloner cloner_;
  Block copyBlock_;  // kCopyBlock bytes, had once
  WriteStop stop_;
};

}  // namespace dunmarsh
