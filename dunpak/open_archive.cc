#include "dunpak/open_archive.h"

namespace dunmarsh {

DunpakStatus reportCheck(const ArchiveCheck& check, Console& err) {
  if (check.sound()) return DunpakStatus::kDone;
  err.line(check.problem + ". Nothing was changed.");
  return check.verdict == PackResult::kNoMemory ? DunpakStatus::kNoMemory : DunpakStatus::kDamaged;
}

DunpakStatus openArchive(const std::string& path, bool forUpdate, PackFile* archive,
                         ArchiveLayout* layout, ArchiveCheck* check, Console& err) {
  const bool open =
      forUpdate ? archive->openForUpdate(path.c_str()) : archive->openForRead(path.c_str());
  if (!open) {
    err.line("File: " + path + " Can't be open!");
    return DunpakStatus::kCannotOpen;
  }
  *check = checkArchive(*archive, path.c_str(), layout);
  return check->sound() ? DunpakStatus::kDone : DunpakStatus::kDamaged;
}

}  // namespace dunmarsh
