#include "rebuild/archive_writer.h"

#include <utility>

namespace dunmarsh {

PackResult ArchiveWriter::stopAt(WriteStop::Where where, PackResult result, std::string piece) {
  stop_.where = where;
  stop_.piece = std::move(piece);
  return result;
}

PackResult ArchiveWriter::start() {
  if (out_.writeAt(layout_.header.bytes, 0, kHeaderLength) != IoResult::kDone)
    return stopAt(WriteStop::Where::kWrite, PackResult::kWriteFailed);
  return PackResult::kDone;
}

PackResult ArchiveWriter::haveCopyBlock() {
  if (copyBlock_) return PackResult::kDone;
  copyBlock_ = allocateBlock(kCopyBlock);
  if (copyBlock_) return PackResult::kDone;
  return stopAt(WriteStop::Where::kNoCopyBlock, PackResult::kNoMemory);
}

PackResult ArchiveWriter::append(const uint8_t* bytes, uint32_t length) {
  if (writePosition_ + length >= kPositionLimit)
    return stopAt(WriteStop::Where::kTooLarge, PackResult::kTooLarge);
  if (out_.writeAt(bytes, writePosition_, length) != IoResult::kDone)
    return stopAt(WriteStop::Where::kWrite, PackResult::kWriteFailed);
  writePosition_ += length;
  return PackResult::kDone;
}

PackResult ArchiveWriter::keepPiece(int64_t position, uint32_t length, uint32_t index,
                                    bool afterEntry) {
  if (length == 0) return PackResult::kDone;
  // Checked with the whole layout already; kept for a file that shrank.
  if (position + length > static_cast<int64_t>(layout_.fileSize)) {
    return stopAt(WriteStop::Where::kOutsideFile, PackResult::kDamaged,
                  layout_.pieceLabel(index, afterEntry));
  }
  if (position + length >= kPositionLimit) {
    return stopAt(WriteStop::Where::kReaches2GiB, PackResult::kDamaged,
                  layout_.pieceLabel(index, afterEntry));
  }
  if (run_.join(position, length, index)) return PackResult::kDone;
  const PackResult copied = copyRun();
  if (copied != PackResult::kDone) return copied;
  run_.start(position, length, index, afterEntry);
  return PackResult::kDone;
}

// The one place where a range of the archive's bytes goes over unchanged.
// The run's whole blocks are shared with the archive where its file system
// allows: the bytes before them copied, then they are cloned (or, should
// that fail, copied with the rest).
PackResult ArchiveWriter::copyRun() {
  if (run_.length() == 0) return PackResult::kDone;
  const CloneRange clone = cloner_.rangeOf(run_, writePosition_, archive_, out_);
  if (clone.length > 0) {
    const PackResult head = copyRunBytes(clone.to - writePosition_);
    if (head != PackResult::kDone) return head;
    if (cloner_.clone(archive_, out_, clone)) {
      run_.skip(clone.length);
      writePosition_ += clone.length;
    }
  }
  return copyRunBytes(run_.length());
}

// Copies the first `count` bytes of the run held back.
PackResult ArchiveWriter::copyRunBytes(int64_t count) {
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
        outcome = append(bytes, length);
        return outcome == PackResult::kDone;
      },
      &unreadAt);
  if (!read) {
    return stopAt(WriteStop::Where::kArchiveRead, PackResult::kDamaged,
                  run_.pieceAt(layout_, unreadAt, writeStart));
  }
  return outcome;
}

// The replacement file's bytes, a block at a time, at the write position;
// the entry's record takes their length.
PackResult ArchiveWriter::copyReplacement(uint32_t index, OpenedFile& file) {
  PackResult outcome = copyRun();
  if (outcome == PackResult::kDone) outcome = haveCopyBlock();
  if (outcome != PackResult::kDone) return outcome;
  if (writePosition_ + file.length >= kPositionLimit)
    return stopAt(WriteStop::Where::kTooLarge, PackResult::kTooLarge);
  layout_.entry(index).setOffset(static_cast<uint32_t>(writePosition_ - kDataBase));
  const IoResult read =
      readInBlocks(file, copyBlock_.get(), kCopyBlock, [&](const uint8_t* bytes, uint32_t length) {
        outcome = append(bytes, length);
        return outcome == PackResult::kDone;
      });
  if (outcome != PackResult::kDone) return outcome;  // the write stopped the reading
  if (read != IoResult::kDone)
    return stopAt(WriteStop::Where::kReplacement, PackResult::kReplacementUnread);
  layout_.entry(index).markReplaced(file.length);
  return PackResult::kDone;
}

PackResult ArchiveWriter::writeEntry(uint32_t index, OpenedFile& replacement) {
  // The gap is measured from the archive as it stands, before the record
  // takes a replacement's length or its new offset, so that it follows a
  // replaced entry too; a negative one, an overlap, carries nothing.
  const PackEntry entry = layout_.entry(index);
  const int64_t storedStart = int64_t{kDataBase} + entry.offset();
  const uint32_t storedSize = entry.storedSize();
  const int32_t gapLength = layout_.gap(index);

  PackResult outcome;
  if (replacement.found()) {
    outcome = copyReplacement(index, replacement);
  } else {
    outcome = keepPiece(storedStart, storedSize, index, false);
    // After keepPiece: a run it ended has been written out.
    const int64_t newStart = size() - storedSize;
    layout_.entry(index).setOffset(static_cast<uint32_t>(newStart - kDataBase));
  }
  if (outcome == PackResult::kDone && gapLength > 0)
    outcome = keepPiece(storedStart + storedSize, static_cast<uint32_t>(gapLength), index, true);
  return outcome;
}

PackResult ArchiveWriter::endEntries() {
  const PackResult outcome = copyRun();
  if (outcome == PackResult::kDone)
    layout_.header.setDataSize(static_cast<uint32_t>(writePosition_ - kDataBase));
  return outcome;
}

PackResult ArchiveWriter::writeTable() {
  const PackResult outcome = append(layout_.table.get(), layout_.tableLength);
  if (outcome != PackResult::kDone) return outcome;
  // The file object may hold small writes back: a failure to write them
  // shows here, before the header is rewritten.
  if (!out_.flush()) return stopAt(WriteStop::Where::kWrite, PackResult::kWriteFailed);
  return PackResult::kDone;
}

PackResult ArchiveWriter::writeHeader() {
  copyBlock_.reset();
  if (out_.writeAt(layout_.header.bytes, 0, kHeaderLength) != IoResult::kDone || !out_.flush())
    return stopAt(WriteStop::Where::kWrite, PackResult::kWriteFailed);
  return PackResult::kDone;
}

PackResult ArchiveWriter::sync() {
  if (!out_.sync()) return stopAt(WriteStop::Where::kSync, PackResult::kWriteFailed);
  return PackResult::kDone;
}

}  // namespace dunmarsh
