// Work done on a second thread while the calling one waits on the disk.
// The flush that puts the rebuilt archive on stable storage leaves the
// processor idle for as long as the device takes; work that needs only
// the processor and memory the caller leaves alone (the report of a folder
// of many unused files) can be done meanwhile.
//
// Where no thread can be started (under a limit on the address space, say)
// wait() does the work on the calling thread: the outcome is the same, only
// later. The thread takes no signal (POSIX): interrupts still reach the
// thread that handles them (platform/interrupts.h).
//
// Error handling: what the work throws (std::bad_alloc) is thrown again by
// wait(); a thread that can't be started is no error.
// background_task-posix.cc / background_task-win32.cc start and join it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

namespace dunmarsh {

class BackgroundTask {
 public:
  // Starts `work`, which must not touch what the caller changes until
  // wait() has returned.
  explicit BackgroundTask(std::function<void()> work);
  // Waits for work that was started and not waited for: what the work
  // uses may go only after it.
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Returns once the work is done, throwing what it threw. Once.
  void wait();
  // Whether the work runs on a thread of its own.
  bool started() const { return started_; }

 private:
  // The platform's side: starting the thread, false where none can be;
  // joining it.
  bool start();
  void join();
  // The work, with what it throws kept for wait().
  void run() noexcept;

  // The platform's entry of the thread, which calls run().
  friend struct BackgroundThread;

  std::function<void()> work_;
  std::exception_ptr thrown_;
  uintptr_t thread_ = 0;  // the system's handle of the thread
  bool started_ = false;
  bool waited_ = false;
};

}  // namespace dunmarsh
