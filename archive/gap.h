// The gap rule. The bytes between the end of an entry's stored bytes and the
// start of the next entry (for the last entry, the end of the data area)
// belong to no entry, but a rebuild keeps them: they travel with the entry
// before them, also when that entry is replaced by a file of another length.
#pragma once

#include <cstdint>

namespace dunmarsh {

// Length of the gap after an entry stored at `offset` with `storedSize`
// bytes, when the next piece starts at `next` (all relative to the data
// area). The difference is taken as signed 32-bit, as the format's writers
// did: a negative value means the next entry starts inside this one (they
// overlap), and then nothing follows this entry. Only a positive gap is
// carried.
inline int32_t gapLength(uint32_t offset, uint32_t storedSize, uint32_t next) {
  return static_cast<int32_t>(next - (offset + storedSize));
}

}  // namespace dunmarsh
