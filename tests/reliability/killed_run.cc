/*
 * Forks a child with its standard output on a pipe, then loops between waiting for news and
 * checking whether the kill is due. One object polls the pipe and, for a file anchor, an inotify
 * descriptor, and notes when the anchor was noticed. The loop ends at the kill or at the end of
 * output; the child is then reaped, the pipe is read to its end, and the result is worked out from
 * the wait status and the clock.
 */
#include "tests/reliability/killed_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace dunmarsh {
namespace {

using Clock = std::chrono::steady_clock;

// Expects a span that isn't negative, which the caller ensures by handling a passed deadline
// first. 2.5 s becomes tv_sec 2 and tv_nsec 500000000.
timespec toTimespec(Clock::duration span) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
  timespec out;
  out.tv_sec = static_cast<time_t>(ns / 1000000000);
  out.tv_nsec = static_cast<long>(ns % 1000000000);
  return out;
}

// Appends what the child has written so far. False at the end of its output.
bool drainOutput(int fd, std::string* output) {
  char block[4096];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      output->append(block, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EAGAIN means the pipe is empty but still open for writing; a read of 0 or any other error
    // counts as the end.
    return n < 0 && errno == EAGAIN;
  }
}

// True when the pending events name `file` as closed after writing.
bool drainEvents(int fd, const std::string& file) {
  alignas(inotify_event) char block[4096];
  bool seen = false;
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return seen;
    for (ssize_t at = 0; at < n;) {
      const inotify_event* event = reinterpret_cast<const inotify_event*>(block + at);
      // The name is padded with null bytes up to `len`, so it is compared as a C string, not by
      // length.
      if ((event->mask & IN_CLOSE_WRITE) && event->len > 0 && file == event->name) seen = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

// The child's outputs as this side watches them.
class Watch {
 public:
  Watch(int output, const std::string& dir, const KillPlan& plan) : plan_(plan) {
    fds_[0] = pollfd{output, POLLIN, 0};
    // poll skips a negative descriptor, so this slot stays idle unless a file is watched.
    fds_[1] = pollfd{-1, POLLIN, 0};
    if (plan.from == KillPlan::From::kFileClosed) {
      fds_[1].fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fds_[1].fd < 0 || ::inotify_add_watch(fds_[1].fd, dir.c_str(), IN_CLOSE_WRITE) < 0)
        throw std::runtime_error("inotify failed on " + dir);
    }
  }
  ~Watch() {
    if (fds_[1].fd >= 0) ::close(fds_[1].fd);
  }

  // Waits for news until `limit` (none: no limit) and takes it in. False
  // once the child's output has ended.
  bool wait(const timespec* limit, ChildEnd* end) {
    ::ppoll(fds_, 2, limit, nullptr);
    const bool open = drainOutput(fds_[0].fd, &end->output);
    if (end->anchorSeen || plan_.anchor.empty()) return open;
    if (plan_.from == KillPlan::From::kOutputText) {
      // The whole output is searched again each time, since the anchor may arrive split between
      // two reads.
      end->anchorSeen = end->output.find(plan_.anchor) != std::string::npos;
    } else if (plan_.from == KillPlan::From::kFileClosed) {
      end->anchorSeen = drainEvents(fds_[1].fd, plan_.anchor);
    }
    if (end->anchorSeen) anchorTime_ = Clock::now();
    return open;
  }

  Clock::time_point anchorTime() const { return anchorTime_; }

 private:
  const KillPlan& plan_;
  pollfd fds_[2];
  Clock::time_point anchorTime_;
};

}  // namespace

ChildEnd runChild(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const KillPlan& plan) {
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once `words` is complete; growing it later could move the strings and
  // leave them dangling.
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);

  int pipeEnds[2];
  // Close-on-exec shuts both pipe ends in the new program, but the copy dup2 makes on standard
  // output doesn't inherit the flag and stays open.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  const int output = pipeEnds[0];
  ::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) | O_NONBLOCK);
  // Made before the fork, so that even a file closed right at the child's start is reported.
  Watch watch(output, dir, plan);

  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0 || ::dup2(pipeEnds[1], STDOUT_FILENO) < 0) ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);

  ChildEnd end;
  bool open = true;
  bool sent = false;
  while (open) {
    const bool armed = plan.kill && (plan.from == KillPlan::From::kStart || end.anchorSeen);
    if (!armed) {
      open = watch.wait(nullptr, &end);
      continue;
    }
    const Clock::time_point due =
        (plan.from == KillPlan::From::kStart ? start : watch.anchorTime()) + plan.delay;
    const Clock::time_point now = Clock::now();
    if (now >= due) {
      ::kill(pid, SIGKILL);
      sent = true;
      break;
    }
    const timespec limit = toTimespec(due - now);
    open = watch.wait(&limit, &end);
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  const Clock::time_point finished = Clock::now();
  // What it wrote before it ended is still in the pipe.
  while (watch.wait(nullptr, &end)) {
  }
  ::close(output);

  end.duration = finished - start;
  // The anchor may first be noticed while draining the pipe after the child was reaped: noticed at
  // 51 ms with the end at 50 ms, this gives 0, not -1 ms.
  if (end.anchorSeen) end.afterAnchor = finished - std::min(watch.anchorTime(), finished);
  // A child that exited just before the signal reached it doesn't count as killed, even though the
  // signal was sent.
  end.killed = sent && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
  return end;
}

}  // namespace dunmarsh
