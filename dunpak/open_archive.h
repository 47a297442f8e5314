// Opening an archive and checking it, shared by dunpak's verbs.
#pragma once

#include <string>

#include "dunpak/exit_status.h"
#include "fileio/pack_file.h"
#include "pack/archive_check.h"
#include "platform/console.h"

namespace dunmarsh {

// Opens `path` (for reading and writing with `forUpdate`, as the rebuild
// opens it; else for reading only) and runs the rebuild's archive check on
// it. Returns kDone for a sound archive; kCannotOpen, with the rebuild's
// line for it on `err`; else kDamaged, and *check holds the verdict for
// reportCheck. `layout` holds the table whenever it could be read.
DunpakStatus openArchive(const std::string& path, bool forUpdate, PackFile* archive,
                         ArchiveLayout* layout, ArchiveCheck* check, Console& err);

// The status for a check, and for one that failed its line on `err`:
// kDamaged (also unreadable) or kNoMemory.
DunpakStatus reportCheck(const ArchiveCheck& check, Console& err);

}  // namespace dunmarsh
