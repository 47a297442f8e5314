/*
 * Derives gaps, rebuilt size and message labels from a header and table already read; nothing here
 * checks bounds, so the table must be loaded.
 */
#include "archive/archive_layout.h"

#include <algorithm>

#include "archive/gap.h"

namespace dunmarsh {

uint32_t ArchiveLayout::nextStart(uint32_t index) const {
  return index + 1 < entryCount() ? entry(index + 1).offset() : header.dataSize();
}

int32_t ArchiveLayout::gap(uint32_t index) const {
  const PackEntry e = entry(index);
  return gapLength(e.offset(), e.storedSize(), nextStart(index));
}

// Needs one size per entry, in table order. A negative gap is raised to 0 before the cast, since
// as uint64_t it would add nearly 2^64.
uint64_t ArchiveLayout::rebuiltSize(const std::vector<uint32_t>& storedSizes) const {
  uint64_t size = kHeaderLength + uint64_t{tableLength};
  for (uint32_t i = 0; i < entryCount(); ++i)
    size += storedSizes[i] + static_cast<uint64_t>(std::max(gap(i), 0));
  return size;
}

std::string ArchiveLayout::pieceLabel(uint32_t index, bool afterEntry) const {
  const PackEntry e = entry(index);
  return std::string(afterEntry ? "the gap after " : "") + "entry " + std::to_string(index) + " (" +
         e.fileName() + ")";
}

}  // namespace dunmarsh
