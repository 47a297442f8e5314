#include "dunpak/open_archive.h"

#include "rebuild/legacy_texts.h"
#include "rebuild/start_problems.h"

namespace dunmarsh {
namespace {

// Why `path` could not be opened for reading. The read-only open says no
// more than that it failed, so the name is looked at again: what stands
// there, and what its folder's own open of it says.
DiskResult readOpenReason(Disk& disk, const std::string& path) {
  if (disk.directoryExists(path.c_str())) return DiskResult::kDirectory;
  FileId id;
  if (!disk.identityOf(path.c_str(), &id)) return DiskResult::kMissing;
  const size_t cut = path.find_last_of(kPathSeparators);
  std::string folder = cut == std::string::npos ? "." : path.substr(0, cut);
  if (folder.empty() || folder.back() == ':') folder += kPathSeparator;  // "/", "C:\"
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> directory = disk.openDirectory(folder.c_str(), &why);
  if (!directory) return DiskResult::kFailed;
  if (directory->openForRead(name, &why)) return DiskResult::kFailed;  // it opens now
  return why;
}

// The second line after "File: PATH Can't be open!" for an open for reading.
std::string readProblem(const std::string& path, DiskResult why) {
  switch (why) {
    case DiskResult::kMissing:
    case DiskResult::kNotRegular:
      return archiveOpenProblem(path.c_str(), why);
    case DiskResult::kDirectory:
      return path + " is a folder: give the archive's file.";
    case DiskResult::kDenied:
      return "No permission to read it: run as a user who may read it, or copy it to a folder "
             "of your own.";
    default:
      return "The system refused to open it for reading (another program may be holding it: "
             "close the game and run again).";
  }
}

}  // namespace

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
  // Word for word as the rebuild refuses it, whatever the verb.
  err.line(check.problem + (check.notPackArchive ? ". Nothing was changed." : ending));
  return statusOf(check.verdict);
}

DunpakStatus openArchive(Disk& disk, const std::string& path, bool forUpdate, PackFile* archive,
                         ArchiveLayout* layout, ArchiveCheck* check, Console& err) {
  DiskResult why = DiskResult::kFailed;
  const bool open =
      forUpdate ? archive->openForUpdate(path.c_str(), &why) : archive->openForRead(path.c_str());
  if (!open) {
    if (forUpdate && why == DiskResult::kBusy) {
      err.line(archiveBusyProblem(path.c_str()));
      return DunpakStatus::kCannotOpen;
    }
    err.line(legacy::kArchivePrefix + path + legacy::kCannotOpen);
    err.line(forUpdate ? archiveOpenProblem(path.c_str(), why)
                       : readProblem(path, readOpenReason(disk, path)));
    return DunpakStatus::kCannotOpen;
  }
  *check = checkArchive(*archive, path.c_str(), layout);
  return DunpakStatus::kDone;
}

std::string loneFileLine(const std::string& arg, Disk& disk, const std::string& otherwise) {
  FileId id;
  if (disk.directoryExists(arg.c_str()) || !disk.identityOf(arg.c_str(), &id)) return otherwise;
  return typedArgument(arg) + " is a file, not a command: dunpak list " + typedArgument(arg) +
         " lists what it holds.";
}

}  // namespace dunmarsh
