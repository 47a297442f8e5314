// The tool's exit statuses. docs/reference.md has the same table.
#pragma once

namespace dunmarsh {

enum ExitStatus : int {
  kExitDone = 0,                // the rebuilt archive stands under the archive path
  kExitCannotOpen = 1,          // the archive cannot be opened for reading and writing
  kExitDamaged = 2,             // header, table, an entry or a gap lies outside the file,
                                // or a size, offset or the table reaches 2 GiB; or a read failed
  kExitNoMemory = 3,            // memory for the table or a piece cannot be had
  kExitUsage = 9,               // fewer than two arguments: usage printed
  kExitNoTempFile = 21,         // "pack.tmp" cannot be created: another run or program holds it,
                                // or it is not a regular file (FIFO, socket, directory, link)
  kExitWriteFailed = 22,        // the rebuilt archive cannot be written or flushed to disk
  kExitArchiveIsTemp = 23,      // the archive path names "pack.tmp" itself
  kExitNotReplaced = 24,        // the rebuilt archive could not be put in the archive's place
  kExitReplacementUnread = 25,  // a replacement file, found and measured, could not be read
                                // whole (it shrank, grew, or a read failed)
  kExitStreamClash = 26,        // standard output or error is the archive, "pack.tmp" or the
                                // backup, or a closed one could not be filled: nothing touched
  kExitArchiveBusy = 27,        // another run holds the archive: nothing touched
  kExitNoSourceFolder = 28,     // the source folder is missing, no folder, or can't be read:
                                // nothing touched
};

}  // namespace dunmarsh
