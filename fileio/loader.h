// Replacement files: measure one, and read one whole into a new block.
#pragma once

#include <cstdint>
#include <string>

#include "platform/disk.h"

namespace dunmarsh {

// Sizes reported by queryFileSize and loadFile besides a length.
enum : int32_t {
  kFileAbsent = -1,      // missing, not a regular file, or not readable
  kFileTooLarge = -2,    // 2 GiB or more: cannot go into an archive
  kFileUnreadable = -3,  // found and opened, but not measured or not read
                         // whole: it shrank, grew, or a read failed
  kFileNoMemory = -4,    // no block for its bytes could be had
};

// The file's length, kFileAbsent, or kFileTooLarge. Reads nothing.
int32_t queryFileSize(const char* path, Disk& disk = realDisk());

// Opens the file once, measures it and reads it whole through the same
// handle into a new block of exactly its length, stored in *buffer, which
// must be null on entry (else the call is refused and changes nothing). The
// length, or one of the codes above, goes to *size. True only when the
// block holds every byte of a file of at least one byte, and the file ended
// there; on false *buffer is null. The caller frees the block with
// delete[]. Never throws.
bool loadFile(const char* path, uint8_t** buffer, int32_t* size, Disk& disk = realDisk());

// As loadFile, for the file `name` in a directory held open.
bool loadFile(DiskDirectory& directory, const std::string& name, uint8_t** buffer, int32_t* size);

}  // namespace dunmarsh
