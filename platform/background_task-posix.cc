#include <pthread.h>
#include <signal.h>

#include "platform/background_task.h"

namespace dunmarsh {
namespace {

// Enough for the work given here, which keeps its data on the heap; a
// small stack also leaves room under a limit on the address space.
constexpr size_t kStackSize = 256 * 1024;

}  // namespace

struct BackgroundThread {
  static void* entry(void* task) {
    static_cast<BackgroundTask*>(task)->run();
    return nullptr;
  }
};

bool BackgroundTask::start() {
  static_assert(sizeof(pthread_t) <= sizeof thread_, "a thread's handle fits");
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, kStackSize);
  // The new thread starts with every signal blocked, so that an interrupt
  // is handled where it was before there was a second thread.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, BackgroundThread::entry, this) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (started) thread_ = static_cast<uintptr_t>(thread);
  return started;
}

void BackgroundTask::join() { pthread_join(static_cast<pthread_t>(thread_), nullptr); }

}  // namespace dunmarsh
