#include "dunpak/open_archive.h"

#include "rebuild/legacy_texts.h"

namespace dunmarsh {

DunpakStatus reportCheck(const ArchiveCheck& check, const char* ending, Console& err) {
  if (check.sound()) return DunpakStatus::kDone;
  err.line(check.problem + ending);
  return check.verdict == PackResult::kNoMemory ? DunpakStatus::kNoMemory : DunpakStatus::kDamaged;
}

DunpakStatus openArchive(const std::string& path, bool forUpdate, PackFile* archive,
                         ArchiveLayout* layout, ArchiveCheck* check, Console& err) {
  const bool open =
      forUpdate ? archive->openForUpdate(path.c_str()) : archive->openForRead(path.c_str());
  if (!open) {
    err.line(legacy::kArchivePrefix + path + legacy::kCannotOpen);
    return DunpakStatus::kCannotOpen;
  }
  *check = checkArchive(*archive, path.c_str(), layout);
  return DunpakStatus::kDone;
}

}  // namespace dunmarsh
