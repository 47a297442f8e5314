// The last step of a rebuild: the rebuilt archive takes the old one's name.
#pragma once

#include <string>
#include <vector>

#include "archive/pack_result.h"
#include "fileio/pack_file.h"
#include "fileio/temp_file.h"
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

// Puts the rebuilt archive, held by `rebuilt` (pack.tmp), under
// `archivePath` so that the archive path never stands empty: it is renamed
// over the archive in one step. When it lies on another file system than
// the archive, it is first copied into the archive's directory
// (archivePath + kStagingSuffix, created exclusively and flushed; the
// ranges `shared` names cloned from the archive), and the copy is renamed
// over the archive. With backup, the old archive takes the
// backup name (archivePath + ".bak") first, while it still stands under its
// own: a hard link, or where the file system has none a flushed copy, is
// made under archivePath + kBackupLinkSuffix and renamed over any earlier
// backup. The file renamed over the archive, and a copy made for the
// backup, take `attributes` (the archive's, when known) through their open
// files.
//
// `rebuilt` goes with the step: it is kept once it was renamed over the
// archive, discarded once a copy of it was, and kept with a message saying
// where it is when the step fails. It must be on stable storage and still
// name the file it made (TempFile::namesThisFile).
//
// A name left under either suffix by a killed run is removed first; they
// only ever hold copies. Nothing is deleted before the step that makes it
// unneeded has succeeded. A staging copy is removed again whenever the step
// fails.
//
// After the last rename the archive path is looked at once more, without
// following links: when it then names another file than the one this step
// renamed, another program changed it meanwhile and the step fails, saying
// so.
//
// kDone when the rebuilt archive stands under archivePath (with backup,
// the old archive under the backup name). Otherwise kNotReplaced: the
// archive is unchanged (but for the check after the last rename) and one
// line on `err` names the step that failed and where each file now is.
// `out` has the legacy backup line. `attributes`, the archive's when known,
// are the ones the rebuilt archive was given before the swap: each copy the
// swap makes takes them too, or is not used.
// Where the rebuilt archive lies on another volume than the archive:
// ranges of it that hold the archive's bytes, which its copy beside the
// archive clones from the archive (rebuild/clone_copy.h) when the archive
// path still names the file `archiveId` says. Empty: the copy copies all.
struct SharedWithArchive {
  std::vector<CloneRange> sameAsArchive;
  FileId archiveId;
};

PackResult replaceArchive(const char* archivePath, TempFile& rebuilt, bool backup,
                          const FileAttributes* attributes, Disk& disk, Console& out, Console& err,
                          const SharedWithArchive& shared = SharedWithArchive());

// Gives `file` the archive's `attributes` (PackFile::setAttributes) and
// says, in words, what of them it did not take ("the owner and group
// (1000:1000)", "the permission bits (0644)"); empty when it took them all.
// A copy that would stand in the archive's place without them would change
// who may read it, so every caller stops when this is not empty.
std::string attributesNotGiven(PackFile& file, const FileAttributes& attributes);

}  // namespace dunmarsh
