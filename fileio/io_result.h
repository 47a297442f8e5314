// Error handling: a transfer of the file object (PackFile::readHead,
// readAt, writeAt) or the loading of a replacement file (fileio/loader.h)
// returns an IoResult, and the caller tells the cases apart by name.
// Operations that can only succeed or fail (opening, flushing, closing,
// measuring) answer with a bool; an open or a creation that says why it
// failed (PackFile::openForUpdate, TempFile::create) passes the disk's
// DiskResult through (platform/disk.h). Memory that runs out is
// std::bad_alloc (fileio/block.h).
#pragma once

namespace dunmarsh {

enum class IoResult {
  kDone,
  kNotOpen,
  kReadFailed,   // the read failed, or the file ended before the bytes asked for
  kWriteFailed,  // the write failed, or the disk took fewer bytes
  kBadArguments,
  // Replacement files.
  kAbsent,      // missing, not a regular file, or not readable
  kEmpty,       // found, but holds no byte: nothing to load
  kTooLarge,    // 2 GiB or more: cannot go into an archive
  kUnreadable,  // found and opened, but not measured or not read whole:
                // it shrank, grew, or a read failed
  kNoMemory,    // no block for its bytes could be had (fileio/block.h)
};

}  // namespace dunmarsh
