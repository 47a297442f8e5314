// Clones the whole blocks of unchanged runs from the archive into the
// temporary file, where both lie on one file system that shares blocks
// (DiskFile::cloneFrom): the rebuild then writes only what changed and
// what could not be aligned. The bytes are always the copy's: a clone that
// fails is cut off and copied, and no clone is tried again in the run.
#pragma once

#include <cstdint>
#include <vector>

#include "fileio/pack_file.h"
#include "rebuild/clone_range.h"
#include "rebuild/unchanged_run.h"

namespace dunmarsh {

class RunCloner {
 public:
  // The part of `run`, written from `writeStart` on, to clone (rebuild/
  // clone_range.h). The files are asked for their block size once, when
  // the first run long enough comes.
  CloneRange rangeOf(const UnchangedRun& run, int64_t writeStart, PackFile& archive,
                     PackFile& temp);

  // Clones `range` from the archive into the temporary file. False when it
  // failed: the temporary file is cut back to range.to, the caller copies
  // the range, and rangeOf gives nothing more.
  bool clone(PackFile& archive, PackFile& temp, const CloneRange& range);

  // When the temporary file lies on another volume than an archive whose
  // file system shares blocks: the ranges that would have been cloned,
  // which the swap's copy beside the archive clones instead
  // (rebuild/clone_copy.h). Empty otherwise.
  const std::vector<CloneRange>& rangesForCopy() const { return rangesForCopy_; }

 private:
  int64_t blockSize_ = -1;  // -1: not asked yet
  // With the temporary file on another volume: the archive's block size.
  uint32_t copyBlockSize_ = 0;
  std::vector<CloneRange> rangesForCopy_;
};

}  // namespace dunmarsh
