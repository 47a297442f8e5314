// Replacement files: measure one, and read one whole into a new block.
#pragma once

#include <cstdint>
#include <string>

#include "platform/disk.h"

namespace dunmarsh {

// Sizes reported by queryFileSize and loadFile besides a length.
enum : int32_t {
  kFileAbsent = -1,    // missing, not a regular file, or not readable
  kFileTooLarge = -2,  // 2 GiB or more: cannot go into an archive
};

// The file's length, kFileAbsent, or kFileTooLarge. Reads nothing.
int32_t queryFileSize(const char* path, Disk& disk = realDisk());

// Reads the whole file into a new block of exactly its length, stored in
// *buffer, which must be null on entry (else the call is refused and changes
// nothing). The length, kFileAbsent or kFileTooLarge goes to *size. True only
// when the block holds every byte of a file of at least one byte; on false
// *buffer is null. The caller frees the block with delete[]. A block that
// cannot be allocated throws std::bad_alloc, after the file is closed.
bool loadFile(const char* path, uint8_t** buffer, int32_t* size, Disk& disk = realDisk());

// As loadFile, for the file `name` in a directory held open.
bool loadFile(DiskDirectory& directory, const std::string& name, uint8_t** buffer, int32_t* size);

}  // namespace dunmarsh
