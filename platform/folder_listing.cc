/*
 * Runs a given listing in the background, then hands over its items and result.
 */
#include "platform/folder_listing.h"

#include <utility>

namespace dunmarsh {

void ListingAhead::start(List list) {
  task_ =
      std::make_unique<BackgroundTask>([this, list = std::move(list)] { result_ = list(&items_); });
}

DiskResult ListingAhead::take(std::vector<FolderItem>* items) {
  // Moved out first, so started() is false again even if wait() throws.
  std::unique_ptr<BackgroundTask> task = std::move(task_);
  task->wait();
  *items = std::move(items_);
  return result_;
}

}  // namespace dunmarsh
