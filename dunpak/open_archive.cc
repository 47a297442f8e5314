#include "dunpak/open_archive.h"

#include "app/exit_status.h"

namespace dunmarsh {

int reportCheck(const ArchiveCheck& check, Console& out) {
  if (check.sound()) return kExitDone;
  out.line(check.problem + ". Nothing was changed.");
  return check.verdict == ArchiveVerdict::kNoMemory ? kExitNoMemory : kExitDamaged;
}

int openArchive(const std::string& path, bool forUpdate, PackFile* archive, ArchiveLayout* layout,
                ArchiveCheck* check, Console& out) {
  const bool open =
      forUpdate ? archive->openForUpdate(path.c_str()) : archive->openForRead(path.c_str());
  if (!open) {
    out.line("File: " + path + " Can't be open!");
    return kExitCannotOpen;
  }
  *check = checkArchive(*archive, path.c_str(), layout);
  return check->sound() ? kExitDone : kExitDamaged;
}

}  // namespace dunmarsh
