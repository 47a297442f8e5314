// The last step of a rebuild: the rebuilt archive takes the old one's name.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/disk.h"
#include "rebuild/clone_range.h"

namespace dunmarsh {

// Names the swap works with besides the archive and the temporary file, in
// the archive's own directory: its path as given plus a suffix.
extern const char kStagingSuffix[];     // the rebuilt archive copied across
extern const char kBackupLinkSuffix[];  // the backup before it takes its name

// The files a run keeps beside the archive at `archivePath` (its real path)
// that stand there now: the backup, the swap's copy and the backup's link.
// A run never reads them as replacements.
std::vector<FileId> filesKeptBeside(Disk& disk, const std::string& archivePath);

// Puts the rebuilt archive, the temporary file `tempName`, under
// `archivePath` so that the archive path never stands empty: it is renamed
// over the archive in one step. When it lies on another file system than
// the archive, it is first copied into the archive's directory
// (archivePath + kStagingSuffix, created exclusively and flushed; the
// ranges `rebuilt.sameAsArchive` names cloned from the archive), the copy
// is renamed over the archive, and only then is `tempName` removed. With
// backup, the old archive takes the backup name (archivePath + ".bak")
// first, while it still stands under its own: a hard link, or where the file
// system has none a flushed copy, is made under archivePath +
// kBackupLinkSuffix and renamed over any earlier backup. The copies this
// step makes take the archive's attributes through their open files
// (`rebuilt.attributes`); the temporary file has them from the caller.
//
// A name left under either suffix by a killed run is removed first; they
// only ever hold copies. Nothing is deleted before the step that makes it
// unneeded has succeeded.
//
// A staging copy is removed again whenever the step fails.
//
// After the last rename the archive path is looked at once more, without
// following links: when it then names another file than the one this step
// renamed (`rebuilt.id`, when known), another program changed it meanwhile
// and the step fails, saying so.
//
// The temporary file may still be open when its handles share deletion; it
// must be on stable storage. Returns true when the rebuilt archive stands
// under archivePath (with backup, the old archive under the backup name).
// Otherwise the archive is unchanged (but for the look after the last
// rename) and one line on `err` names the step that failed and where each
// file now is. `out` has the legacy backup line.
struct RebuiltFile {
  bool known = false;  // whether the fields below are set
  FileId id;           // the temporary file's identity
  FileAttributes attributes;
  // Where the temporary file lies on another volume: ranges of it that
  // hold the archive's bytes, which its copy beside the archive clones
  // from the archive (rebuild/clone_copy.h) when the archive path still
  // names the file `archiveId` says.
  std::vector<CloneRange> sameAsArchive;
  FileId archiveId;
};
bool replaceArchive(const char* archivePath, const char* tempName, bool backup, Disk& disk,
                    Console& out, Console& err, const RebuiltFile& rebuilt = RebuiltFile());

}  // namespace dunmarsh
