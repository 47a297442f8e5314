#include <process.h>

#include "platform/background_task.h"
#include "platform/windows_api.h"

namespace dunmarsh {
namespace {

// Enough for the work given here, which keeps its data on the heap; a
// small stack also leaves room in a 32-bit address space.
constexpr unsigned kStackSize = 256 * 1024;

}  // namespace

struct BackgroundThread {
  // The C runtime's own start (_beginthreadex) calls it: that start sets up
  // what the runtime keeps per thread.
  static unsigned __stdcall entry(void* task) {
    static_cast<BackgroundTask*>(task)->run();
    return 0;
  }
};

bool BackgroundTask::start() {
  thread_ = _beginthreadex(nullptr, kStackSize, BackgroundThread::entry, this,
                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  return thread_ != 0;
}

void BackgroundTask::join() {
  const HANDLE thread = reinterpret_cast<HANDLE>(thread_);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

}  // namespace dunmarsh
