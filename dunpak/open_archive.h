// Opening an archive and checking it, shared by dunpak's verbs.
#pragma once

#include <string>

#include "archive/archive_check.h"
#include "dunpak/exit_status.h"
#include "fileio/pack_file.h"
#include "platform/console.h"
#include "platform/disk.h"

namespace dunmarsh {

// Opens `path` on `disk` (for reading and writing with `forUpdate`, as the
// rebuild opens it; else for reading only). When it cannot be opened,
// writes the rebuild's line ("File: PATH Can't be open!") to `err`, then
// why (missing, a folder, no permission, held by another program) and
// what to do, and returns kCannotOpen. Otherwise runs the rebuild's archive check on it and returns
// kDone, whatever the check found: *check holds the verdict and its line,
// unprinted (reportCheck prints it), and `layout` holds the table whenever
// it could be read.
DunpakStatus openArchive(Disk& disk, const std::string& path, bool forUpdate, PackFile* archive,
                         ArchiveLayout* layout, ArchiveCheck* check, Console& err);

// kDone for a sound check. Otherwise writes the check's line to `err`,
// closed by `ending` (". Nothing was changed." where that tells the reader
// something; list and test never change anything; a file that is no pack
// archive gets the rebuild's line whole), and returns kNoMemory
// when memory for the table ran out, else kDamaged (also for a read that
// failed).
DunpakStatus reportCheck(const ArchiveCheck& check, const char* ending, Console& err);

// For a single argument that is no command: when it names a file (an
// archive dropped on the program), the line that says how to list it;
// otherwise `otherwise`.
std::string loneFileLine(const std::string& arg, Disk& disk, const std::string& otherwise);

// The status of a job that met `refusal`, which is the rebuild's status for
// it too: a plan's refusal, an archive check's verdict.
DunpakStatus statusOf(PackResult refusal);

}  // namespace dunmarsh
