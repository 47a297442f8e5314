// Reading a folder's names in one go, for the disks' DiskDirectory::list
// (platform/disk.h): on Linux from the descriptor that holds the folder, on
// Windows by the folder's path, with wide names brought to the ANSI code
// page.
#pragma once

#include <string>
#include <vector>

#include "platform/disk.h"

namespace dunmarsh {

#ifdef _WIN32
DiskResult listFolder(const std::string& path, std::vector<FolderItem>* items);
#else
DiskResult listFolder(int folderFd, std::vector<FolderItem>* items);
#endif

}  // namespace dunmarsh
