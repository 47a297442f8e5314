// Opening an archive and checking it, shared by dunpak's verbs.
#pragma once

#include <string>

#include "archive/archive_check.h"
#include "dunpak/exit_status.h"
#include "fileio/pack_file.h"
#include "platform/console.h"

namespace dunmarsh {

// Opens `path` (for reading and writing with `forUpdate`, as the rebuild
// opens it; else for reading only). When it cannot be opened, writes the
// rebuild's line ("File: PATH Can't be open!") to `err` and returns
// kCannotOpen. Otherwise runs the rebuild's archive check on it and returns
// kDone, whatever the check found: *check holds the verdict and its line,
// unprinted (reportCheck prints it), and `layout` holds the table whenever
// it could be read.
DunpakStatus openArchive(const std::string& path, bool forUpdate, PackFile* archive,
                         ArchiveLayout* layout, ArchiveCheck* check, Console& err);

// kDone for a sound check. Otherwise writes the check's line to `err`,
// closed by `ending` (". Nothing was changed." where that tells the reader
// something; list and test never change anything), and returns kNoMemory
// when memory for the table ran out, else kDamaged (also for a read that
// failed).
DunpakStatus reportCheck(const ArchiveCheck& check, const char* ending, Console& err);

// The status of a job that met `refusal`, which is the rebuild's status for
// it too: a plan's refusal, an archive check's verdict.
DunpakStatus statusOf(PackResult refusal);

}  // namespace dunmarsh
