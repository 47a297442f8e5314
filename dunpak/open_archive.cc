#include "dunpak/open_archive.h"

#include "rebuild/legacy_texts.h"

namespace dunmarsh {

DunpakStatus statusOf(PackResult refusal) {
  switch (refusal) {
    case PackResult::kDone:
      return DunpakStatus::kDone;
    case PackResult::kNoMemory:
      return DunpakStatus::kNoMemory;
    case PackResult::kTooLarge:
      return DunpakStatus::kTooLarge;
    case PackResult::kReplacementUnread:
      return DunpakStatus::kReplacementUnread;
    case PackResult::kNoSourceFolder:
      return DunpakStatus::kNoSourceFolder;
    default:  // a failed read is reported as damage, as the rebuild reports it
      return DunpakStatus::kDamaged;
  }
}

DunpakStatus reportCheck(const ArchiveCheck& check, const char* ending, Console& err) {
  if (check.sound()) return DunpakStatus::kDone;
  err.line(check.problem + ending);
  return statusOf(check.verdict);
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
