// startProcess with fork and exec: the child changes directory and takes the
// capture files as its standard output and error before it execs.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {

StartedProcess startProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingDirectory, const std::string& outputFile,
                            const std::string& errorFile) {
  StartedProcess process;
  process.outputFile = outputFile;
  process.errorFile = errorFile;
  // Everything the child needs is prepared before the fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> strings;
  strings.push_back(program);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(&s[0]);
  argv.push_back(nullptr);

  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  int out = ::open(outputFile.c_str(), flags, 0644);
  int err = ::open(errorFile.c_str(), flags, 0644);
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || in < 0) {
    for (int fd : {out, err, in})
      if (fd >= 0) ::close(fd);
    return process;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // dup2 clears close-on-exec on the new descriptors.
    if (::chdir(workingDirectory.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0)
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  ::close(in);
  if (pid < 0) return process;
  process.started = true;
  process.id = pid;
  return process;
}

ProcessResult waitForProcess(StartedProcess& process) {
  ProcessResult result;
  if (!process.started) return result;
  process.started = false;
  int status = 0;
  while (::waitpid(static_cast<pid_t>(process.id), &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  result.started = true;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = readWholeFile(process.outputFile);
  result.errors = readWholeFile(process.errorFile);
  return result;
}

std::string executableDirectory() {
  char path[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string self(path, static_cast<size_t>(length));
  return self.substr(0, self.rfind('/'));
}

}  // namespace dunmarsh
