// The swap's copy of the rebuilt archive beside the archive, when the
// temporary file lies on another file system: the ranges the rebuild took
// unchanged from the archive (RunCloner::rangesForCopy) are cloned from
// the archive, on the copy's own file system, and the rest is copied.
#pragma once

#include <vector>

#include "fileio/pack_file.h"
#include "rebuild/clone_range.h"

namespace dunmarsh {

// Copies `from` whole into the empty file `to`, cloning `ranges` (in
// order, offsets in `to` and in `archive`) from `archive` when it is
// given; a clone that fails is cut off and copied from `from`, and no
// clone is tried after it. Then flushes `to` to stable storage. False when
// a read, a write or the flush failed. Memory for the copy block comes
// from operator new.
bool copyWithClones(PackFile& from, PackFile* archive, const std::vector<CloneRange>& ranges,
                    PackFile& to);

}  // namespace dunmarsh
