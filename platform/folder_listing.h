// Reading a folder's names in one go, for the disks' DiskDirectory::list
// (platform/disk.h): on Linux from the descriptor that holds the folder, on
// Windows by the folder's path, with wide names brought to the ANSI code
// page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/background_task.h"
#include "platform/disk.h"

namespace dunmarsh {

#ifdef _WIN32
DiskResult listFolder(const std::string& path, std::vector<FolderItem>* items);
#else
DiskResult listFolder(int folderFd, std::vector<FolderItem>* items);
#endif

// A listing begun on a second thread and taken once, for the disks'
// DiskDirectory::startListing and list.
class ListingAhead {
 public:
  using List = std::function<DiskResult(std::vector<FolderItem>*)>;

  ListingAhead() = default;
  // Held in place: the second thread writes into it.
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  void start(List list);
  bool started() const { return task_ != nullptr; }
  // Waits for the listing; what it threw (std::bad_alloc) is thrown here.
  DiskResult take(std::vector<FolderItem>* items);

 private:
  std::vector<FolderItem> items_;
  DiskResult result_ = DiskResult::kFailed;
  std::unique_ptr<BackgroundTask> task_;  // gone first: it fills the two above
};

}  // namespace dunmarsh
