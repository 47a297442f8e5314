// Opening an archive and checking it, shared by dunpak's verbs.
#pragma once

#include <string>

#include "fileio/pack_file.h"
#include "pack/archive_check.h"
#include "platform/console.h"

namespace dunmarsh {

// Opens `path` (for reading and writing with `forUpdate`, as the rebuild
// opens it; else for reading only) and runs the rebuild's archive check on
// it. Returns 0 for a sound archive; else prints the rebuild's line for the
// fault and returns its status: 1 cannot open, 2 damaged or unreadable, 3
// no memory. *check holds the verdict; `layout` holds the table whenever it
// could be read.
int openArchive(const std::string& path, bool forUpdate, PackFile* archive, ArchiveLayout* layout,
                ArchiveCheck* check, Console& out);

// The status and line for a check that failed.
int reportCheck(const ArchiveCheck& check, Console& out);

}  // namespace dunmarsh
