#include "rebuild/run_cloner.h"

namespace dunmarsh {

CloneRange RunCloner::rangeOf(const UnchangedRun& run, int64_t writeStart, PackFile& archive,
                              PackFile& temp) {
  // Short runs never ask: most archives have nothing to clone.
  if (run.length() < kSmallestClone || blockSize_ == 0) return CloneRange();
  if (blockSize_ < 0) {
    FileId archiveId, tempId;
    const bool sameVolume =
        archive.identity(&archiveId) && temp.identity(&tempId) && archiveId.volume == tempId.volume;
    blockSize_ =
        cloneBlockSize(archive.shareableBlockSize(), temp.shareableBlockSize(), sameVolume);
  }
  return cloneRangeOf(run.from(), writeStart, run.length(), static_cast<uint32_t>(blockSize_));
}

bool RunCloner::clone(PackFile& archive, PackFile& temp, const CloneRange& range) {
  if (temp.cloneFrom(archive, range.from, range.to, range.length)) return true;
  blockSize_ = 0;
  return false;
}

}  // namespace dunmarsh
