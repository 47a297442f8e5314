// Bytes that go from the archive to the temporary file unchanged: the
// stored bytes and gaps of entries that lie one after another and are not
// replaced, held back and copied together in large blocks once something
// else comes (a replaced entry, a piece elsewhere, the table).
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_layout.h"
#include "fileio/pack_file.h"

namespace dunmarsh {

class UnchangedRun {
 public:
  // Where the run starts in the archive, and its length; 0: no run held.
  int64_t from() const { return from_; }
  int64_t length() const { return length_; }

  // Whether the piece of `length` bytes at `position`, of entry `index`,
  // follows the run: then it has joined it. Otherwise nothing changed.
  bool join(int64_t position, uint32_t length, uint32_t index);
  // Holds the piece as a new run: the stored bytes of entry `index`, or
  // with `afterEntry` its gap. The run held before is dropped.
  void start(int64_t position, uint32_t length, uint32_t index, bool afterEntry);
  void clear() { length_ = 0; }

  // Reads the first `count` bytes of the run from `archive` through
  // `block` (of `blockSize` bytes) and hands each part read to `write`,
  // which returns false to stop; then holds the rest of the run. False
  // when a read failed, with *unreadAt the archive position of the part
  // that was not read; the run is then still held whole.
  bool copy(PackFile& archive, uint8_t* block, uint32_t blockSize, int64_t count,
            const BlockSink& write, int64_t* unreadAt);
  // Lets the first `count` bytes of the run go, written another way (a
  // clone).
  void skip(int64_t count) {
    from_ += count;
    length_ -= count;
  }

  // The piece of the run that holds the archive byte at `position`, when
  // the run's first byte went to `writeStart`: every entry of the run moved
  // by the same distance, so their new offsets in `layout` tell where they
  // were. Formed only for a message.
  std::string pieceAt(const ArchiveLayout& layout, int64_t position, int64_t writeStart) const;

 private:
  int64_t from_ = 0;
  int64_t length_ = 0;
  // The first piece, to name the piece a failed read was in.
  uint32_t firstIndex_ = 0;
  bool firstIsGap_ = false;
  uint32_t lastIndex_ = 0;
};

}  // namespace dunmarsh
