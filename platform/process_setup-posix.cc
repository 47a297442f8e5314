#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/interrupts.h"
#include "platform/process_setup.h"

namespace dunmarsh {
namespace {

// Opens the null device on descriptor `fd` when nothing is open there.
// Called for 0, 1 and 2 in turn, so the lowest free number open() hands out
// is `fd` itself.
bool fillIfClosed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return true;
  const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  if (opened < 0) return false;
  if (opened == fd) return true;
  const bool moved = ::dup2(opened, fd) == fd;
  ::close(opened);
  return moved;
}

}  // namespace

bool prepareProcess() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!fillIfClosed(fd)) return false;
  }
  // A write to a pipe nobody reads fails with EPIPE instead of killing the
  // run; console writes are not checked, so the run goes on as it would.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  catchInterrupts();
  return true;
}

bool standardStreamIdentity(StandardStream stream, FileId* id) {
  struct stat st;
  const int fd = stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // As the Disk gives it (disk-linux.cc), so that the two compare.
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  return true;
}

void writeStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace dunmarsh
