// runProcess with fork and exec: the child changes directory and takes the
// descriptors prepared for it as its standard streams before it execs.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

// The descriptor a stream gets, opened close-on-exec in this process: -1
// for a closed stream, -2 when it could not be opened.
int openStream(int number, const StreamSetup& setup, const std::string& directory,
               const std::string& captureFile) {
  const int flags = O_CLOEXEC | (number == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  // Joined by hand because the file is opened in this process, before the child has changed
  // directory.
  const std::string path = directory + "/" + setup.path;
  int fd = -2;
  switch (setup.kind) {
    case StreamSetup::Kind::kCapture:
      // Reading the null device gives end of file at once, so a child that reads its input does
      // not hang.
      fd = number == STDIN_FILENO ? ::open("/dev/null", flags)
                                  : ::open(captureFile.c_str(), flags | O_CREAT | O_TRUNC, 0644);
      break;
    case StreamSetup::Kind::kClosed:
      return -1;
    case StreamSetup::Kind::kAppend:
      fd = ::open(path.c_str(), flags | O_CREAT | O_APPEND, 0644);
      break;
    case StreamSetup::Kind::kTruncate:
      fd = ::open(path.c_str(), flags | O_CREAT | O_TRUNC, 0644);
      break;
    case StreamSetup::Kind::kReaderGone: {
      int ends[2];
      // With the reading end closed, a write by the child raises SIGPIPE, or fails with EPIPE if
      // it ignores that signal.
      if (::pipe2(ends, O_CLOEXEC) != 0) return -2;
      ::close(ends[0]);
      return ends[1];
    }
  }
  // A failed open gives -1, which here would mean a closed stream, so it is turned into -2.
  return fd < 0 ? -2 : fd;
}

// Starts the child; its pid, or -1.
pid_t startChild(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory, const std::string& outputFile,
                 const std::string& errorFile, const StandardStreams& streams) {
  // Everything the child needs is prepared before the fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> strings;
  // The strings own the bytes that argv points into. All of them are added before any address is
  // taken, since growing the vector could move them.
  strings.push_back(program);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(&s[0]);
  argv.push_back(nullptr);

  int fds[3] = {openStream(0, streams.input, workingDirectory, std::string()),
                openStream(1, streams.output, workingDirectory, outputFile),
                openStream(2, streams.error, workingDirectory, errorFile)};
  // A closed stream, -1, counts as opened. Only -2 stops the fork, and the caller then sees the
  // same -1 as for a failed fork.
  const bool opened = fds[0] != -2 && fds[1] != -2 && fds[2] != -2;
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&interrupts, signal);
  pid_t pid = opened ? ::fork() : -1;
  if (pid == 0) {
    // The signals start as a user's shell would give them, whatever this
    // test process was given: a test runner may have them ignored.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    // The default actions go in before the signals are unblocked, so none can reach a handler
    // inherited from this process.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(signal, &fallback, nullptr);
    ::sigprocmask(SIG_UNBLOCK, &interrupts, nullptr);
    // A child that fails before or at exec ends with 127, as a shell reports a command it cannot
    // run. The caller therefore sees a started process with status 127. _exit skips the exit
    // handlers and buffers copied from the parent.
    if (::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
    // Every prepared descriptor is 3 or above (this process holds 0 to 2),
    // and dup2 clears close-on-exec on the copy.
    for (int number = 0; number < 3; ++number) {
      // A closed stream has to be closed explicitly, or the child would keep the one inherited
      // from this process.
      if (fds[number] < 0) {
        ::close(number);
      } else if (::dup2(fds[number], number) < 0) {
        ::_exit(127);
      }
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Runs in the parent on success and failure alike, so descriptors that did open are released
  // even when another did not.
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
  return pid;
}

bool captured(const StreamSetup& setup) { return setup.kind == StreamSetup::Kind::kCapture; }

// Reaps the child, so it may be called once for each pid. If waiting fails, the result keeps
// started as false.
ProcessResult waitChild(pid_t pid, const std::string& outputFile, const std::string& errorFile,
                        bool outputCaptured, bool errorCaptured) {
  ProcessResult result;
  int status = 0;
  // A signal handled in this process can interrupt the wait, which is then simply taken up again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  result.started = true;
  // An exit with 3 gives 3; an end by SIGKILL, number 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read only after the child has ended, so its own writes are complete.
  if (outputCaptured) result.output = readWholeFile(outputFile);
  if (errorCaptured) result.errors = readWholeFile(errorFile);
  return result;
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const std::string& outputFile,
                         const std::string& errorFile, const StandardStreams& streams) {
  const pid_t pid =
      startChild(program, arguments, workingDirectory, outputFile, errorFile, streams);
  if (pid < 0) return ProcessResult();
  return waitChild(pid, outputFile, errorFile, captured(streams.output), captured(streams.error));
}

StartedProcess startProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingDirectory, const std::string& outputFile,
                            const std::string& errorFile) {
  StartedProcess process;
  process.outputFile = outputFile;
  process.errorFile = errorFile;
  const pid_t pid =
      startChild(program, arguments, workingDirectory, outputFile, errorFile, StandardStreams());
  process.started = pid > 0;
  process.id = pid;
  return process;
}

ProcessResult waitForProcess(StartedProcess& process) {
  if (!process.started) return ProcessResult();
  // Cleared before waiting, so a second call returns an empty result instead of waiting for a pid
  // already reaped.
  process.started = false;
  return waitChild(static_cast<pid_t>(process.id), process.outputFile, process.errorFile, true,
                   true);
}

RunningProcess::RunningProcess(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::string& workingDirectory, const std::string& outputFile,
                               const std::string& errorFile)
    : outputFile_(outputFile), errorFile_(errorFile) {
  pid_ = startChild(program, arguments, workingDirectory, outputFile, errorFile, StandardStreams());
}

RunningProcess::~RunningProcess() {
  // Covers a failed start and a child already waited for. The test matters: kill with -1 would
  // signal every process this one may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  // Reaping the killed child keeps it from staying behind as a zombie.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

bool RunningProcess::running() const {
  if (pid_ <= 0) return false;
  // Zeroed because waitid also returns 0 when the child has not ended yet; si_pid staying 0 tells
  // that case apart.
  siginfo_t info = {};
  // WNOWAIT: looks without reaping, so wait() still gets the status.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return false;
  return info.si_pid == 0;
}

bool RunningProcess::signal(int number) {
  // kill also succeeds on a child that has ended but is not yet reaped, so its result alone would
  // not show that the child was running.
  if (!running()) return false;
  return ::kill(pid_, number) == 0;
}

ProcessResult RunningProcess::wait() {
  if (pid_ <= 0) return ProcessResult();
  const pid_t pid = pid_;
  // Forgotten before the wait, so the destructor cannot kill a process that has since been given
  // the same pid.
  pid_ = -1;
  return waitChild(pid, outputFile_, errorFile_, true, true);
}

std::string executableDirectory() {
  char path[PATH_MAX];
  // readlink adds no terminator, so the string below is built from the returned length.
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string self(path, static_cast<size_t>(length));
  return self.substr(0, self.rfind('/'));
}

}  // namespace dunmarsh
