// Which bytes of a rebuild can share the archive's blocks instead of being
// copied, on file systems that let two files hold the same blocks. An
// unchanged run (rebuild/unchanged_run.h) lands in the rebuilt archive at
// the same offset as in the archive, or shifted by the bytes dropped or
// added before it; where that shift is a whole number of blocks, the run's
// whole blocks can be cloned. Decisions only: nothing here touches a file.
#pragma once

#include <cstdint>

namespace dunmarsh {

// Shorter stretches are copied: cloning costs a call per extent and a
// copy-on-write later, and below this measured slower than copying.
constexpr int64_t kSmallestClone = int64_t{1} << 20;

// The block size clones between the archive and the temporary file align
// to: their common one when both report the same and lie on one volume,
// else 0, no cloning.
uint32_t cloneBlockSize(uint32_t archiveBlock, uint32_t tempBlock, bool sameVolume);

// Bytes of the archive at `from` that go to `to` in the rebuilt archive;
// `length` 0: nothing to clone.
struct CloneRange {
  int64_t from = 0;
  int64_t to = 0;
  int64_t length = 0;
};

// The whole blocks of a run of `length` bytes read at `from` and written
// at `to` that can be cloned with blocks of `blockSize` bytes (0: none):
// the run's bytes before the first block boundary at or after `to`, and
// after the last one, are copied. Nothing when the shift (from - to) is no
// whole number of blocks or fewer than kSmallestClone bytes remain.
CloneRange cloneRangeOf(int64_t from, int64_t to, int64_t length, uint32_t blockSize);

}  // namespace dunmarsh
