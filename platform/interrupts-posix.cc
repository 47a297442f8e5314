#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/interrupts.h"

namespace dunmarsh {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reads. The name is published last, so a handler that sees
// it sees its identity too.
std::atomic<const char*> gRemoves{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read from a signal handler");
dev_t gDevice = 0;
ino_t gInode = 0;
// The mask holdInterrupts found, given back by releaseInterrupts.
sigset_t gMaskBeforeHold;

sigset_t interruptSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterrupts) sigaddset(&set, signal);
  return set;
}

// Only async-signal-safe calls from here on.
void onInterrupt(int signal) {
  const char* path = gRemoves.load();
  struct stat st;
  if (path != nullptr && ::stat(path, &st) == 0 && st.st_dev == gDevice && st.st_ino == gInode)
    ::unlink(path);
  // End as the signal would have: its default action, delivered once the
  // handler lets it through.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal);
  ::sigprocmask(SIG_UNBLOCK, &own, nullptr);
  ::_exit(128 + signal);  // not reached: the default action of each ends the process
}

}  // namespace

void catchInterrupts() {
  struct sigaction handler = {};
  handler.sa_handler = onInterrupt;
  // A second interrupt waits while the first one is handled.
  handler.sa_mask = interruptSet();
  for (int signal : kInterrupts) {
    struct sigaction previous;
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &handler, nullptr);
  }
}

void interruptRemoves(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return;
  gDevice = st.st_dev;
  gInode = st.st_ino;
  gRemoves.store(path);
}

void holdInterrupts() {
  const sigset_t set = interruptSet();
  ::sigprocmask(SIG_BLOCK, &set, &gMaskBeforeHold);
}

void releaseInterrupts() {
  gRemoves.store(nullptr);
  // A signal that came while held is delivered here, before this returns.
  ::sigprocmask(SIG_SETMASK, &gMaskBeforeHold, nullptr);
}

void interruptSelf() { ::raise(SIGINT); }

}  // namespace dunmarsh
