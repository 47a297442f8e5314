// The last step of a rebuild: the rebuilt archive takes the old one's name.
#pragma once

#include "platform/console.h"
#include "platform/disk.h"

namespace dunmarsh {

// Without backup, deletes the archive and renames the temporary file to its
// name. With backup, deletes any earlier backup (archivePath + ".bak"),
// renames the archive to the backup name, renames the temporary file to the
// archive's name and names the backup on the console. Every step runs
// whatever the one before it gave; renames never replace a file, so a step
// that fails makes the next rename fail too and nothing is lost.
//
// Both files must be closed, and the temporary file on stable storage.
// Returns true when the rebuilt archive stands under archivePath and, with
// backup, the old archive under the backup name; otherwise prints one line
// saying what failed and where each file now is.
bool replaceArchive(const char* archivePath, const char* tempName, bool backup,
                    Disk& disk = realDisk(), Console& out = standardOutput());

}  // namespace dunmarsh
