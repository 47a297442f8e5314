// The last step of a rebuild: the rebuilt archive takes the old one's name.
#pragma once

#include "platform/console.h"
#include "platform/disk.h"

namespace dunmarsh {

// Names the swap works with besides the archive and the temporary file, in
// the archive's own directory: its path as given plus a suffix.
extern const char kStagingSuffix[];     // the rebuilt archive copied across
extern const char kBackupLinkSuffix[];  // the backup before it takes its name

// Puts the rebuilt archive, the temporary file `tempName`, under
// `archivePath` so that the archive path never stands empty: it is renamed
// over the archive in one step. When it lies on another file system than
// the archive, it is first copied into the archive's directory
// (archivePath + kStagingSuffix, created exclusively and flushed), the copy
// is renamed over the archive, and only then is `tempName` removed. With
// backup, the old archive takes the backup name (archivePath + ".bak")
// first, while it still stands under its own: a hard link, or where the file
// system has none a flushed copy, is made under archivePath +
// kBackupLinkSuffix and renamed over any earlier backup. The rebuilt archive
// takes the archive's permission bits (owner and group as root; attributes
// on Windows) before it is renamed.
//
// A name left under either suffix by a killed run is removed first; they
// only ever hold copies. Nothing is deleted before the step that makes it
// unneeded has succeeded.
//
// The temporary file may still be open when its handles share deletion; it
// must be on stable storage. Returns true when the rebuilt archive stands
// under archivePath (with backup, the old archive under the backup name).
// Otherwise the archive is unchanged and one line on `err` names the step
// that failed and where each file now is. `out` has the legacy backup line.
bool replaceArchive(const char* archivePath, const char* tempName, bool backup, Disk& disk,
                    Console& out, Console& err);

}  // namespace dunmarsh
