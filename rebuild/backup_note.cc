/*
 * Asks the disk whether a file stands at the archive's path plus ".bak", and words the message for
 * a run and for a plan.
 */
#include "rebuild/backup_note.h"

namespace dunmarsh {

bool earlierBackupStands(Disk& disk, const std::string& archivePath) {
  // Only the answer counts, not the id; a look-up that fails also reads as no backup.
  FileId id;
  return disk.identityOf((archivePath + ".bak").c_str(), &id);
}

std::string earlierBackupReplacedLine(const std::string& archivePath) {
  return "The earlier backup " + archivePath +
         ".bak was replaced by the archive as it stood before this run; to keep the game's "
         "original, copy it aside once.";
}

std::string earlierBackupWouldGoLine(const std::string& archivePath) {
  return "With -b, dunmarsh would replace the earlier backup " + archivePath +
         ".bak with the archive as it stands now; to keep the game's original, copy it aside "
         "once.";
}

}  // namespace dunmarsh
