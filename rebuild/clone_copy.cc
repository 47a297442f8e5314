/*
 * Fills the new file front to back, alternating copied gaps with cloned ranges, then flushes it.
 * Both kinds of step meet at one offset, `copied`, so whatever cloning leaves undone is copied at
 * the end.
 */
#include "rebuild/clone_copy.h"

#include <algorithm>
#include <memory>

namespace dunmarsh {
namespace {

constexpr uint32_t kBlock = 256u << 10;

// Copies the bytes of `from` in [start, end) to the same offsets of `to`.
bool copyRange(PackFile& from, PackFile& to, uint8_t* block, int64_t start, int64_t end) {
  for (int64_t at = start; at < end;) {
    const uint32_t count = static_cast<uint32_t>(std::min<int64_t>(end - at, kBlock));
    uint8_t* bytes = block;
    if (from.readAt(&bytes, at, count) != IoResult::kDone ||
        to.writeAt(bytes, at, count) != IoResult::kDone)
      return false;
    at += count;
  }
  return true;
}

}  // namespace

bool copyWithClones(PackFile& from, PackFile* archive, const std::vector<CloneRange>& ranges,
                    PackFile& to) {
  uint64_t size = 0;
  if (!from.size(&size)) return false;
  const std::unique_ptr<uint8_t[]> block(new uint8_t[kBlock]);
  const int64_t end = static_cast<int64_t>(size);
  int64_t copied = 0;  // everything before it is in `to`
  for (const CloneRange& range : ranges) {
    if (archive == nullptr) break;
    // Stopping here is no failure: the last copy takes everything from `copied` on.
    if (range.to < copied || range.to + range.length > end) break;  // not this file's
    if (!copyRange(from, to, block.get(), copied, range.to)) return false;
    copied = range.to;
    // `copied` stays at the range's start when the clone fails, so the last copy writes that
    // stretch from `from`.
    if (!to.cloneFrom(*archive, range.from, range.to, range.length)) break;
    copied += range.length;
  }
  return copyRange(from, to, block.get(), copied, end) && to.sync();
}

}  // namespace dunmarsh
