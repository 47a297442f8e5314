#include "pack/replace.h"

#include <string>

namespace dunmarsh {
namespace {

bool replaceWithBackup(const std::string& archive, const std::string& temp, Disk& disk,
                       Console& out) {
  const std::string backup = archive + ".bak";
  // Fails harmlessly when there is no earlier backup.
  const bool earlierRemoved = disk.removeFile(backup.c_str());
  const bool archiveMoved = disk.renameNoReplace(archive.c_str(), backup.c_str());
  const bool rebuiltMoved = disk.renameNoReplace(temp.c_str(), archive.c_str());
  if (archiveMoved || rebuiltMoved) {
    disk.syncDirectoryOf(archive.c_str());
    disk.syncDirectoryOf(temp.c_str());
  }
  if (archiveMoved) out.line("File be bakup to " + backup);
  if (archiveMoved && rebuiltMoved) return true;

  const std::string where = ", the rebuilt archive is " + temp + " in the current directory";
  if (archiveMoved) {
    out.line("Can't rename " + temp + " to " + archive + ": the old archive is " + backup + where);
  } else if (rebuiltMoved) {
    out.line("Can't rename File: " + archive + " to " + backup +
             ": it was gone; the rebuilt archive now stands under " + archive +
             " and no backup was made");
  } else {
    out.line("Can't rename File: " + archive + " to " + backup + ": " + archive +
             " is left unchanged" + (earlierRemoved ? ", the earlier backup was deleted" : "") +
             where);
  }
  return false;
}

bool replaceWithoutBackup(const std::string& archive, const std::string& temp, Disk& disk,
                          Console& out) {
  const bool removed = disk.removeFile(archive.c_str());
  const bool rebuiltMoved = disk.renameNoReplace(temp.c_str(), archive.c_str());
  if (removed || rebuiltMoved) {
    disk.syncDirectoryOf(archive.c_str());
    disk.syncDirectoryOf(temp.c_str());
  }
  if (rebuiltMoved) return true;

  const std::string where = ", the rebuilt archive is " + temp + " in the current directory";
  if (removed) {
    out.line("Can't rename " + temp + " to " + archive + ": the old archive was deleted" + where);
  } else {
    out.line("Can't delete File: " + archive + ": it is left unchanged" + where);
  }
  return false;
}

}  // namespace

bool replaceArchive(const char* archivePath, const char* tempName, bool backup, Disk& disk,
                    Console& out) {
  return backup ? replaceWithBackup(archivePath, tempName, disk, out)
                : replaceWithoutBackup(archivePath, tempName, disk, out);
}

}  // namespace dunmarsh
