// What a rebuild with a backup says when a backup from an earlier run
// stands: the new backup takes its place (scripts rely on ".bak" being the
// archive as it was before the last run), so a game's original archive,
// kept by a first run, is gone after a second. Said on standard error.
#pragma once

#include <string>

#include "platform/disk.h"

namespace dunmarsh {

// Whether a file stands at the backup name of the archive at `archivePath`
// (its real path), which a run with a backup replaces.
bool earlierBackupStands(Disk& disk, const std::string& archivePath);

// After a run that replaced it: "The earlier backup game.pak.bak was
// replaced by the archive as it stood before this run; to keep the game's
// original, copy it aside once."
std::string earlierBackupReplacedLine(const std::string& archivePath);

// For dunpak plan -b: the same, as what the rebuild would do.
std::string earlierBackupWouldGoLine(const std::string& archivePath);

}  // namespace dunmarsh
