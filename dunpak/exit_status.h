// dunpak's exit statuses. docs/reference.md has the same table. The numbers the
// rebuild also gives mean the same there.
//
// Error handling: each verb prints why it stopped and returns a
// DunpakStatus; a PackResult from the rooms below becomes one through
// statusOf (dunpak/open_archive.h). Memory that runs out is std::bad_alloc,
// caught in main for every verb.
#pragma once

namespace dunmarsh {

enum class DunpakStatus : int {
  kDone = 0,
  kCannotOpen = 1,  // the archive cannot be opened (list, extract: for reading; test: as
                    // the rebuild opens it, for reading and writing)
  kDamaged = 2,     // the rebuild's check fails: something lies outside the file, reaches
                    // 2 GiB, or a read failed; test, plan without -b: bytes after the table
  kNoMemory = 3,    // memory ran out: for the entry table, or anywhere (nothing partial left)
  kUsage = 9,       // no command: the usage text was printed
  kTooLarge = 22,   // plan: a replacement file, or the rebuilt archive, would reach 2 GiB
  kReplacementUnread = 25,  // plan: a file that would replace an entry can't be measured
  kStreamClash = 26,        // a closed standard descriptor could not be filled
  kNoSourceFolder = 28,     // plan: DIR is missing, not a folder, or cannot be read
  kNoDirectory = 31,        // extract: DIR is not a directory and cannot be made
  kNotWritten = 32,         // extract: an entry's file could not be written
  kNameMissing = 33,        // extract: a NAME.EXT asked for is not in the archive
};

}  // namespace dunmarsh
