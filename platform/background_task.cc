/*
 * Runs the work at most once, on a second thread or else inside wait(), which also passes on its
 * exception.
 */
#include "platform/background_task.h"

#include <utility>

namespace dunmarsh {

BackgroundTask::BackgroundTask(std::function<void()> work) : work_(std::move(work)) {
  started_ = start();
}

BackgroundTask::~BackgroundTask() {
  if (started_ && !waited_) join();
}

void BackgroundTask::wait() {
  if (waited_) return;
  // Set before joining, so that the destructor doesn't join again after a rethrow.
  waited_ = true;
  if (started_) {
    join();
  } else {
    run();
  }
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void BackgroundTask::run() noexcept {
  try {
    work_();
  } catch (...) {
    thrown_ = std::current_exception();
  }
}

}  // namespace dunmarsh
