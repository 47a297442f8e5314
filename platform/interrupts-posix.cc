#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/interrupts.h"

namespace dunmarsh {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reads: the name, and a descriptor of the file it named
// when the run took it. The descriptor keeps that file in being, so no other
// file can take its device and inode number while the run holds it (a file
// made right after another was removed often gets the same number).
std::atomic<const char*> gRemoves{nullptr};
std::atomic<int> gOwned{-1};
std::atomic<const char*> gLine{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read from a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");
// The mask the hold found, given back when it ends.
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
  const int owned = gOwned.load();
  struct stat named, kept;
  if (path != nullptr && owned >= 0 && ::stat(path, &named) == 0 && ::fstat(owned, &kept) == 0 &&
      named.st_dev == kept.st_dev && named.st_ino == kept.st_ino)
    ::unlink(path);
  if (const char* line = gLine.load()) {
    size_t length = 0;
    while (line[length] != '\0') ++length;
    // Nothing to do about a write that fails: the process ends either way.
    if (::write(STDERR_FILENO, line, length) == static_cast<ssize_t>(length))
      (void)!::write(STDERR_FILENO, "\n", 1);
  }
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
  // Non-blocking: were the name a FIFO by now, the open must not wait.
  const int fd = path != nullptr ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  gRemoves.store(nullptr);
  const int previous = gOwned.exchange(fd);
  if (previous >= 0) ::close(previous);
  if (fd >= 0) gRemoves.store(path);
}

void interruptSays(const char* line) { gLine.store(line); }

InterruptHold::InterruptHold() {
  const sigset_t set = interruptSet();
  ::sigprocmask(SIG_BLOCK, &set, &gMaskBeforeHold);
}

InterruptHold::~InterruptHold() {
  // A signal that came while held is delivered here, before this returns.
  ::sigprocmask(SIG_SETMASK, &gMaskBeforeHold, nullptr);
}

void interruptSelf() { ::raise(SIGINT); }

}  // namespace dunmarsh
