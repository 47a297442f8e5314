// The tool's exit statuses. docs/reference.md has the same table. Scripts
// read these numbers: none may change. A scoped enum, so that no bare int
// passes for a status; main alone turns it into the process's exit code.
//
// Error handling: the run's PackResult becomes an ExitStatus in one place
// (app/run_status.h); main catches std::bad_alloc before the run starts,
// and the run catches its own.
#pragma once

namespace dunmarsh {

enum class ExitStatus : int {
  kDone = 0,                // the rebuilt archive stands under the archive path
  kCannotOpen = 1,          // the archive cannot be opened for reading and writing
  kDamaged = 2,             // header, table, an entry or a gap lies outside the file,
                            // or a size, offset or the table reaches 2 GiB; or a read failed
  kNoMemory = 3,            // memory for the table or a piece cannot be had
  kUsage = 9,               // fewer than two arguments: usage printed
  kNoTempFile = 21,         // "pack.tmp" cannot be created: another run or program holds it,
                            // or it is not a regular file (FIFO, socket, directory, link)
  kWriteFailed = 22,        // the rebuilt archive cannot be written or flushed to disk
  kArchiveIsTemp = 23,      // the archive path names "pack.tmp" itself
  kNotReplaced = 24,        // the rebuilt archive could not be put in the archive's place
  kReplacementUnread = 25,  // a replacement file, found and measured, could not be read
                            // whole (it shrank, grew, or a read failed)
  kStreamClash = 26,        // standard output or error is the archive, "pack.tmp" or the
                            // backup, or a closed one could not be filled: nothing touched
  kArchiveBusy = 27,        // another run holds the archive: nothing touched
  kNoSourceFolder = 28,     // the source folder is missing, no folder, or can't be read:
                            // nothing touched
  kAttributesNotKept = 29,  // the rebuilt archive could not be given the archive's owner,
                            // group or permission bits: archive untouched, pack.tmp removed
};

}  // namespace dunmarsh
