// How an operation of the file layer ended: a transfer of the file object
// (PackFile::readHead, readAt, writeAt) or the loading of a replacement file
// (fileio/loader.h). The transfers' numbers are the file object's old codes.
// Operations that can only succeed or fail (opening, flushing, closing,
// measuring) answer with a bool.
#pragma once

#include <cstdint>

namespace dunmarsh {

enum class IoResult : int32_t {
  kDone = 0,
  kNotOpen = -1,
  kReadFailed = -2,   // the read failed, or the file ended before the bytes asked for
  kWriteFailed = -3,  // the write failed, or the disk took fewer bytes
  kBadArguments = -7,
  // Replacement files.
  kAbsent = -8,       // missing, not a regular file, or not readable
  kEmpty = -9,        // found, but holds no byte: nothing to load
  kTooLarge = -10,    // 2 GiB or more: cannot go into an archive
  kUnreadable = -11,  // found and opened, but not measured or not read whole:
                      // it shrank, grew, or a read failed
  kNoMemory = -12,    // no block for its bytes could be had (fileio/block.h)
};

}  // namespace dunmarsh
