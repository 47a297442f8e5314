// Runs another program and captures what it writes, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace dunmarsh {

struct ProcessResult {
  bool started = false;  // false when the program could not be run at all
  int status = -1;       // exit status; on POSIX a signal gives 128 + its number
  std::string output;    // standard output, byte for byte
  std::string errors;    // standard error, byte for byte
};

// Runs `program` with `arguments` (not counting the program itself) in
// `workingDirectory`, standard input empty, and waits for it to end.
// Standard output and error go to the files `outputFile` and `errorFile`
// (created or emptied), whose bytes are returned.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const std::string& outputFile,
                         const std::string& errorFile);

// A program started by startProcess, to be waited for with waitForProcess
// (once; until then it may run alongside others).
struct StartedProcess {
  bool started = false;
  long long id = -1;  // the process id; on Windows the process handle
  std::string outputFile, errorFile;
};

// Starts the program as runProcess does, without waiting for it.
StartedProcess startProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingDirectory, const std::string& outputFile,
                            const std::string& errorFile);

// Waits for a started program to end and collects what it wrote.
ProcessResult waitForProcess(StartedProcess& process);

// The directory holding the running executable, without a trailing separator.
std::string executableDirectory();

// Windows command-line quoting of one argument, such that the C runtime's
// splitting gives back exactly `argument`.
std::string quoteWindowsArgument(const std::string& argument);

}  // namespace dunmarsh
