/*
 * Decides by arithmetic alone which whole blocks of a run can be cloned; a zero block size or
 * length means none.
 */
#include "rebuild/clone_range.h"

namespace dunmarsh {

uint32_t cloneBlockSize(uint32_t archiveBlock, uint32_t tempBlock, bool sameVolume) {
  return sameVolume && archiveBlock == tempBlock ? archiveBlock : 0;
}

CloneRange cloneRangeOf(int64_t from, int64_t to, int64_t length, uint32_t blockSize) {
  if (blockSize == 0 || from < 0 || to < 0 || length <= 0) return CloneRange();
  const int64_t block = blockSize;
  if ((from - to) % block != 0) return CloneRange();
  // With `to` 16, `length` 8 MiB + 5000 and 4096-byte blocks, start is 4096 and end 8 MiB + 4096.
  const int64_t start = (to + block - 1) / block * block;
  const int64_t end = (to + length) / block * block;
  if (end - start < kSmallestClone) return CloneRange();
  return CloneRange{from + (start - to), start, end - start};
}

}  // namespace dunmarsh
