// Blocks of bytes whose length comes from the data: an entry table, an
// entry's stored bytes or its gap, a replacement file, a stretch being
// extracted.
//
// What running out of memory means, in one place: a block like these is
// asked for only through allocateBlock, which answers null when there is no
// memory for it, and the caller reports that as its layer's "no memory"
// result (IoResult::kNoMemory, PackResult::kNoMemory), naming the block in
// its message. Every other allocation (a name, a message, a file object or
// its buffers) is small and throws std::bad_alloc, which nothing catches on
// its way up but the run's boundary (runRebuild, which ends the run as "no
// memory" and removes pack.tmp) and each program's main (dunmarsh's before
// the run starts; dunpak's for every verb, an extraction's part file
// removing itself on the way up), both with the reserve of
// platform/memory_reserve.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace dunmarsh {

using Block = std::unique_ptr<uint8_t[]>;

// A block of `length` bytes, or null when the memory cannot be had. Never
// throws.
inline Block allocateBlock(size_t length) { return Block(new (std::nothrow) uint8_t[length]); }

}  // namespace dunmarsh
