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

// How one standard stream of a child is set up.
struct StreamSetup {
  enum class Kind {
    kCapture,     // input: empty (the null device); output, error: the capture file
    kClosed,      // nothing: no descriptor (POSIX), no handle (Windows)
    kAppend,      // `path` (relative to the child's directory) opened for appending
    kTruncate,    // `path` created or emptied, as a shell's ">" does
    kReaderGone,  // output, error: a pipe whose reading end is already closed
  };
  StreamSetup() = default;
  StreamSetup(Kind kind, const std::string& path) : kind(kind), path(path) {}

  Kind kind = Kind::kCapture;
  std::string path;

  static StreamSetup closed() { return StreamSetup(Kind::kClosed, ""); }
  static StreamSetup append(const std::string& path) { return StreamSetup(Kind::kAppend, path); }
  static StreamSetup truncate(const std::string& path) {
    return StreamSetup(Kind::kTruncate, path);
  }
  static StreamSetup readerGone() { return StreamSetup(Kind::kReaderGone, ""); }
};

struct StandardStreams {
  StandardStreams() = default;
  StandardStreams(const StreamSetup& input, const StreamSetup& output, const StreamSetup& error)
      : input(input), output(output), error(error) {}

  StreamSetup input, output, error;
};

// Runs `program` with `arguments` (not counting the program itself) in
// `workingDirectory`, and waits for it to end. By default standard input is
// empty and standard output and error go to the files `outputFile` and
// `errorFile` (created or emptied), whose bytes are returned; `streams` sets
// them up otherwise (a stream not captured returns nothing).
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const std::string& outputFile,
                         const std::string& errorFile,
                         const StandardStreams& streams = StandardStreams());

#ifndef _WIN32
// A child that runs while the test acts on it: started as runProcess starts
// one, with SIGINT, SIGTERM and SIGHUP at their default actions and
// unblocked whatever this process does with them.
class RunningProcess {
 public:
  RunningProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory, const std::string& outputFile,
                 const std::string& errorFile);
  ~RunningProcess();  // kills and waits for a child still running
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // False once the child has ended (it is not reaped here).
  bool running() const;
  // Sends `signal`; true when the child was still running when it was sent.
  bool signal(int number);
  // Waits for the end; the status of a child ended by a signal is 128 plus
  // its number.
  ProcessResult wait();

 private:
  int pid_ = -1;
  std::string outputFile_, errorFile_;
};
#endif

// The directory holding the running executable, without a trailing separator.
std::string executableDirectory();

// Windows command-line quoting of one argument, such that the C runtime's
// splitting gives back exactly `argument`.
std::string quoteWindowsArgument(const std::string& argument);

}  // namespace dunmarsh
