// Replacement files: measure one, and read one whole into a new block.
#pragma once

#include <cstdint>
#include <string>

#include "fileio/block.h"
#include "fileio/io_result.h"
#include "platform/disk.h"

namespace dunmarsh {

// The file's length in *size (0 for an empty file) with kDone; or kAbsent
// (missing, not a regular file, not readable or not measurable), or
// kTooLarge. Reads nothing.
IoResult queryFileSize(const char* path, uint32_t* size, Disk& disk);

// A replacement file as loaded: with kDone, `bytes` holds every byte of a
// file of at least one byte, `length` of them, and the file ended there.
// Otherwise `bytes` is null and `result` says why: kAbsent, kEmpty,
// kTooLarge, kUnreadable, or kNoMemory (no block for its bytes).
struct LoadedFile {
  IoResult result = IoResult::kAbsent;
  Block bytes;
  uint32_t length = 0;

  bool loaded() const { return result == IoResult::kDone; }
};

// Opens the file once, measures it and reads it whole through the same
// handle into a new block of exactly its length. Memory for anything but
// that block (the file object, the name) throws std::bad_alloc
// (fileio/block.h).
LoadedFile loadFile(const char* path, Disk& disk);

// As loadFile, for the file `name` in a directory held open.
LoadedFile loadFile(DiskDirectory& directory, const std::string& name);

}  // namespace dunmarsh
