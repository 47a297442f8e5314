/*
 * Builds the texts that tell a user why a rebuild could not start or could not write its temporary
 * file, and what to do about it. The functions only return strings or a size: printing, and ending
 * the line, is left to the caller. Messages about the temporary file name the folder through
 * currentFolder, since that file is made in the folder the program runs in.
 */
#include "rebuild/start_problems.h"

#include <vector>

#include "fileio/temp_file.h"

namespace dunmarsh {

std::string archiveOpenProblem(const char* packPath, DiskResult why) {
  switch (why) {
    case DiskResult::kMissing:
      return "No such file: check the archive's path and name, then run again.";
    case DiskResult::kDirectory:
      // A folder here suggests arguments given in the wrong order, so the text spells the order
      // out.
      return std::string(packPath) +
             " is a folder: give the archive first, then the folder of replacement files.";
    case DiskResult::kNotRegular:
      return std::string(packPath) +
             " is not a regular file (a device, a pipe or a socket): give the archive's file.";
    case DiskResult::kDenied:
      return "No permission to write it: make it writable (not read-only), then run again.";
    case DiskResult::kReadOnly:
      return "It is on a read-only file system (or write-protected medium): copy it, with the "
             "folder of replacement files, to a disk you can write to and run there.";
    case DiskResult::kInUse:
      return "Another program is using it: close the game and run again.";
    // Takes each result without a case above, so there is a text whatever `why` holds.
    default:
      return "The system refused to open it for reading and writing.";
  }
}

std::string archiveBusyProblem(const char* packPath) {
  return std::string("File: ") + packPath +
         " is in use by another program or another run of this tool, which holds a lock on "
         "it: wait for that run to end, or close the program, then run again.";
}

std::string tempWriteProblem(uint64_t bytesNeeded) {
  return std::string("Can't write tmp file ") + kTempFileName +
         " (disk full or I/O error): it goes in " + currentFolder() +
         ", and the rebuilt archive needs about " + std::to_string(bytesNeeded) + " bytes there";
}

// Size of the rebuilt archive if no entry were replaced: each entry goes in with its present
// stored size, so two entries stored in 100 and 250 bytes give the layout {100, 250}. Replacements
// that differ in size make the real figure differ.
uint64_t rebuiltSizeUnreplaced(const ArchiveLayout& layout) {
  std::vector<uint32_t> sizes(layout.entryCount());
  for (uint32_t i = 0; i < layout.entryCount(); ++i) sizes[i] = layout.entry(i).storedSize();
  return layout.rebuiltSize(sizes);
}

// Never returns an empty string, so callers can put the result straight into a sentence.
std::string currentFolder() {
  std::string folder = currentFolderForConsole();
  if (folder.empty()) folder = "the current folder";  // none the system can give
  return folder;
}

// The second line for a pack.tmp that cannot be created: which folder,
// and what stood in the way.
std::string tempProblem(DiskResult why, const std::string& systemText) {
  const std::string folder = currentFolder();
  switch (why) {
    case DiskResult::kDenied:
      return "No permission to write in " + folder +
             ", where it goes: run it from a folder you can write to.";
    case DiskResult::kNotRegular:
      return std::string(kTempFileName) + " in " + folder +
             " is not a regular file (a folder, a link or a device): remove or rename it, then "
             "run again.";
    case DiskResult::kReadOnly:
      return folder +
             ", where it goes, is on a read-only file system: run it from a folder "
             "you can write to.";
    case DiskResult::kMissing:
      return "The current folder, " + folder +
             ", can't be found any more: run it from a folder that exists.";
    default:
      // The system's own words go in the brackets when there are some; with an empty systemText a
      // general cause stands there, so the brackets are never empty.
      return "The system refused to create it in " + folder + " (" +
             (systemText.empty() ? "a full disk or an I/O error" : systemText) +
             "): run it from a folder you can write to.";
  }
}

}  // namespace dunmarsh
