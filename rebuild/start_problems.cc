#include "rebuild/start_problems.h"

#include "fileio/temp_file.h"

namespace dunmarsh {

std::string archiveOpenProblem(const char* packPath, DiskResult why) {
  switch (why) {
    case DiskResult::kMissing:
      return "No such file: check the archive's path and name, then run again.";
    case DiskResult::kDirectory:
      return std::string(packPath) +
             " is a folder: give the archive first, then the folder of replacement files.";
    case DiskResult::kNotRegular:
      return std::string(packPath) +
             " is not a regular file (a device, a pipe or a socket): give the archive's file.";
    case DiskResult::kDenied:
      return "No permission to write it: make it writable (not read-only), then run again.";
    case DiskResult::kInUse:
      return "Another program is using it: close the game and run again.";
    default:
      return "The system refused to open it for reading and writing.";
  }
}

// The second line for a pack.tmp that cannot be created: which folder,
// and what stood in the way.
std::string tempProblem(DiskResult why) {
  std::string folder = currentFolderForConsole();
  if (folder.empty()) folder = "the current folder";  // none the system can give
  switch (why) {
    case DiskResult::kDenied:
      return "No permission to write in " + folder +
             ", where it goes: run it from a folder you can write to.";
    case DiskResult::kNotRegular:
      return std::string(kTempFileName) + " in " + folder +
             " is not a regular file (a folder, a link or a device): remove or rename it, then "
             "run again.";
    case DiskResult::kMissing:
      return "The current folder, " + folder +
             ", can't be found any more: run it from a folder that exists.";
    default:
      return "The system refused to create it in " + folder +
             " (a full disk or an I/O error): run it from a folder you can write to.";
  }
}

}  // namespace dunmarsh
