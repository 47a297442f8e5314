// Replacement files: measure one, open one, and read its bytes a block at a
// time, so that a file of any length the format allows moves through a
// block of fixed size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fileio/io_result.h"
#include "platform/disk.h"

namespace dunmarsh {

// The file's length in *size (0 for an empty file) with kDone; or kAbsent
// (missing, not a regular file, not readable or not measurable), or
// kTooLarge. Reads nothing.
IoResult queryFileSize(const char* path, uint32_t* size, Disk& disk);

// A replacement file opened once and measured through that handle. With
// kDone, `file` is open and `length` (at least 1) is its length then.
// Otherwise `file` is null and `result` says why: kAbsent, kEmpty,
// kTooLarge, or kUnreadable (opened but not measured).
struct OpenedFile {
  IoResult result = IoResult::kAbsent;
  std::unique_ptr<DiskFile> file;
  uint32_t length = 0;
  // With kAbsent from a look-up in a directory, why the open failed
  // (DiskDirectory::openForRead): kMissing when nothing has the name; for a
  // name that is there but could not be opened kDenied, kDirectory,
  // kNotRegular or kFailed, with the system's message in `reason` for
  // kDenied and kFailed ("Permission denied"). kDone otherwise, and after
  // an open by path, which tells no reason.
  DiskResult refusal = DiskResult::kDone;
  std::string reason;

  bool found() const { return result == IoResult::kDone; }
};

// Memory for the file object and the name throws std::bad_alloc
// (fileio/block.h).
OpenedFile openFile(const char* path, Disk& disk);
// As openFile, for the file `name` in a directory held open.
OpenedFile openFile(DiskDirectory& directory, const std::string& name);

// Reads the `length` bytes of a found file through `block` (`room` bytes,
// at least 2) and hands them to `take`, then closes the file. A file
// shorter than `room` costs one read: it asks for one byte more than the
// file was measured to hold, which shows the end in the same call. kDone
// when every byte arrived and the file ended there; kUnreadable when a
// read failed or the file shrank or grew since it was measured (what
// `take` was given is then not the file); kWriteFailed when `take` said
// no.
IoResult readInBlocks(OpenedFile& opened, uint8_t* block, size_t room, const BlockSink& take);

}  // namespace dunmarsh
