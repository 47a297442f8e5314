// Reading a folder's names in one go, for the disks' DiskDirectory::list
// (platform/disk.h): on Linux from the descriptor that holds the folder, on
// Windows by the folder's path, with wide names brought to the ANSI code
// page. And a listing started on a second thread, taken once, for
// DiskDirectory::startListing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/background_task.h"
#include "platform/disk.h"

#ifndef _WIN32
#include <pthread.h>

#include <deque>
#endif

namespace dunmarsh {

using ItemListed = DiskDirectory::ItemListed;

#ifdef _WIN32

DiskResult listFolder(const std::string& path, std::vector<FolderItem>* items);

// The second thread lists the folder whole, each name brought to the code
// page; take() waits for it.
class ListingAhead {
 public:
  ListingAhead() = default;
  // Held in place: the second thread writes into it.
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  void start(const std::string& path);
  bool started() const { return task_ != nullptr; }
  // Waits for the listing; what it threw (std::bad_alloc) is thrown here.
  DiskResult take(std::vector<FolderItem>* items);

 private:
  std::vector<FolderItem> items_;
  DiskResult result_ = DiskResult::kFailed;
  std::unique_ptr<BackgroundTask> task_;  // gone first: it fills the two above
};

#else

// `listed`, when given, is told of each item as it joins *items.
DiskResult listFolder(int folderFd, std::vector<FolderItem>* items,
                      const ItemListed& listed = nullptr);

// The second thread only reads the kernel's records of the folder, which
// is most of the time a large folder's listing takes; take() makes them
// items as they come, so that its caller's work on the names (`listed`)
// is done while the kernel reads the rest.
class ListingAhead {
 public:
  ListingAhead() = default;
  ~ListingAhead();
  // Held in place: the second thread writes into it.
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  void start(int folderFd);
  bool started() const { return task_ != nullptr; }
  // Waits for the records as they come and the listing's end; what the
  // thread threw (std::bad_alloc) is thrown here.
  DiskResult take(std::vector<FolderItem>* items, const ItemListed& listed);

 private:
  // The second thread's work.
  void readAhead();

  int folderFd_ = -1;
  // The C library's own: the standard library's condition variable would
  // ask for a newer libstdc++ than the one the programs are built for.
  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t ready_ = PTHREAD_COND_INITIALIZER;
  // One read's records, as getdents64() lays them out.
  using Records = std::vector<char>;

  // Guarded by mutex_: the reads not yet taken; buffers taken, for the
  // thread to read into again; the end.
  std::deque<Records> read_;
  std::vector<Records> spare_;
  bool ended_ = false;
  DiskResult result_ = DiskResult::kFailed;
  std::unique_ptr<BackgroundTask> task_;  // gone first: it fills the above
};

#endif

}  // namespace dunmarsh
