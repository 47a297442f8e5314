#include "source_folder/source_report.h"

#include "platform/disk.h"

namespace dunmarsh {

std::string sourceFolderProblem(const char* folder, DiskResult why) {
  const std::string name(folder);
  switch (why) {
    case DiskResult::kMissing:
      return "The folder of replacement files " + name +
             " does not exist: check its name, then run again";
    case DiskResult::kNotFolder:
      return name + " is not a folder: give the folder that holds the replacement files";
    case DiskResult::kDenied:
      return "No permission to read the folder of replacement files " + name;
    default:
      return "The system refused to read the folder of replacement files " + name;
  }
}

std::string unusedReason(const UnusedItem& item) {
  switch (item.reason) {
    case UnusedReason::kNoEntry:
      if (item.detail.empty()) return "no entry has that name";
      return "no entry has that name; the nearest is " + item.detail;
    case UnusedReason::kNeverLookedUp:
      return "no entry can have that name: " + item.detail;
    case UnusedReason::kEmpty:
      return "it is empty, so its entry kept its bytes";
    case UnusedReason::kFolder:
      return "a folder: files in folders within the folder are not looked at";
    case UnusedReason::kNotAFile:
      return "not a regular file";
    case UnusedReason::kUnreadable:
      return "it can't be read (" + item.detail + "), so its entry kept its bytes";
    case UnusedReason::kAmbiguous:
      return "more than one file differs from " + item.detail +
             " only in case, and none has that name exactly: none was used";
    case UnusedReason::kShadowed:
      return "shadowed by " + item.detail +
             ", which has its entry's name in the archive's own bytes and was used instead";
    case UnusedReason::kReadAsUtf8:
      return "under this locale its name is read as UTF-8 and stands for a name no entry has; "
             "the entry stored under its bytes can't be replaced from a folder here";
    case UnusedReason::kRunsOwnFile:
      return "it is the archive, pack.tmp or the backup of this run, which is never read as a "
             "replacement";
  }
  return std::string();
}

std::string unusedLine(const char* folder, const UnusedItem& item) {
  return "Not used: " + std::string(folder) + kPathSeparator + item.name + ": " +
         unusedReason(item);
}

void reportUnused(const char* folder, const std::vector<UnusedItem>& items, Console& err) {
  for (const UnusedItem& item : items) err.line(unusedLine(folder, item));
}

std::string closingLine(uint32_t replaced, uint32_t entries, const char* packPath, uint64_t size) {
  return "Replaced " + std::to_string(replaced) + " of " + std::to_string(entries) + " entries; " +
         packPath + " is now " + std::to_string(size) + " bytes.";
}

}  // namespace dunmarsh
