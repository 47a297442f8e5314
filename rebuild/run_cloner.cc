/*
 * Picks the blocks of an unchanged run that the temporary file can share with the archive, and
 * remembers across runs whether cloning works.
 */
#include "rebuild/run_cloner.h"

namespace dunmarsh {

CloneRange RunCloner::rangeOf(const UnchangedRun& run, int64_t writeStart, PackFile& archive,
                              PackFile& temp) {
  // Short runs never ask: most archives have nothing to clone.
  if (run.length() < kSmallestClone) return CloneRange();
  if (blockSize_ < 0) {
    FileId archiveId, tempId;
    const bool ids = archive.identity(&archiveId) && temp.identity(&tempId);
    const uint32_t archiveBlock = archive.shareableBlockSize();
    // Ends the -1 state, so later runs skip the questions; 0 means nothing is cloned.
    blockSize_ = cloneBlockSize(archiveBlock, temp.shareableBlockSize(),
                                ids && archiveId.volume == tempId.volume);
    if (ids && archiveId.volume != tempId.volume) copyBlockSize_ = archiveBlock;
  }
  // Gathered for the swap's copy only; the bytes still have to be copied into the temporary file
  // now.
  if (copyBlockSize_ > 0) {
    const CloneRange range = cloneRangeOf(run.from(), writeStart, run.length(), copyBlockSize_);
    if (range.length > 0) rangesForCopy_.push_back(range);
  }
  if (blockSize_ == 0) return CloneRange();
  return cloneRangeOf(run.from(), writeStart, run.length(), static_cast<uint32_t>(blockSize_));
}

bool RunCloner::clone(PackFile& archive, PackFile& temp, const CloneRange& range) {
  if (temp.cloneFrom(archive, range.from, range.to, range.length)) return true;
  // Not -1, which would make the next long run ask and try again.
  blockSize_ = 0;
  return false;
}

}  // namespace dunmarsh
