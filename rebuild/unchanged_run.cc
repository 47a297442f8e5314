/*
 * Gathers adjoining archive pieces into one run and copies it in blocks. A piece that join refuses
 * needs start, which overwrites the held run, so copy or skip comes first. pieceAt maps an archive
 * position back to a label.
 */
#include "rebuild/unchanged_run.h"

#include <algorithm>

#include "archive/records.h"

namespace dunmarsh {

bool UnchangedRun::join(int64_t position, uint32_t length, uint32_t index) {
  // After clear() from_ keeps its old value, so the length test stops a piece at that position
  // from joining an empty run.
  if (length_ == 0 || position != from_ + length_) return false;
  length_ += length;
  lastIndex_ = index;
  return true;
}

void UnchangedRun::start(int64_t position, uint32_t length, uint32_t index, bool afterEntry) {
  from_ = position;
  length_ = length;
  firstIndex_ = index;
  firstIsGap_ = afterEntry;
  lastIndex_ = index;
}

bool UnchangedRun::copy(PackFile& archive, uint8_t* block, uint32_t blockSize, int64_t count,
                        const BlockSink& write, int64_t* unreadAt) {
  bool writing = true;
  for (int64_t done = 0; writing && done < count;) {
    const uint32_t part = static_cast<uint32_t>(std::min<int64_t>(count - done, blockSize));
    uint8_t* bytes = block;
    if (archive.readAt(&bytes, from_ + done, part) != IoResult::kDone) {
      *unreadAt = from_ + done;
      return false;
    }
    writing = write(bytes, part);
    done += part;
  }
  // Also reached when `write` stopped the loop: the full count is let go and true returned, so
  // only the sink knows of the stop.
  skip(count);
  return true;
}

std::string UnchangedRun::pieceAt(const ArchiveLayout& layout, int64_t position,
                                  int64_t writeStart) const {
  // A run from 1000 written to 900 gives 100: an entry now at 940 was at 1040.
  const int64_t moved = from_ - writeStart;
  std::string label = layout.pieceLabel(firstIndex_, firstIsGap_);
  for (uint32_t i = firstIndex_ + (firstIsGap_ ? 1 : 0); i <= lastIndex_; ++i) {
    const PackEntry entry = layout.entry(i);
    const int64_t start = int64_t{kDataBase} + entry.offset() + moved;
    if (start > position) break;
    label = layout.pieceLabel(i, position >= start + entry.storedSize());
  }
  return label;
}

}  // namespace dunmarsh
