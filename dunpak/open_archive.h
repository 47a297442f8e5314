// Opening an archive and reading its table, shared by dunpak's verbs.
#pragma once

#include <string>

#include "fileio/pack_file.h"
#include "pack/archive_table.h"
#include "platform/console.h"

namespace dunmarsh {

// Opens `path` (for reading and writing with `forUpdate`, as the rebuild
// does; else for reading) and reads its table; with `wholeCheck`, checks
// every entry and gap as well. On failure prints the rebuild's message for
// the fault and returns its status (1, 2 or 3).
int openArchive(const std::string& path, bool forUpdate, bool wholeCheck, PackFile* archive,
                ArchiveTable* table, Console& out);

}  // namespace dunmarsh
