// runProcess with CreateProcessA: the capture files are opened as
// inheritable handles and handed to the child as its standard handles.
#include "platform/windows_api.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {

namespace {

// Opens a file whose handle a child can inherit; without the security attributes the handle would
// stay private to this process. Sharing reads and writes lets others have the file open at the
// same time.
HANDLE openInheritable(const char* path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The handle a stream gets: null for a closed stream, INVALID_HANDLE_VALUE
// when it could not be opened.
HANDLE openStream(bool input, const StreamSetup& setup, const std::string& directory,
                  const std::string& captureFile) {
  // The path is relative to the child's directory, while the file is opened here, in a process
  // that may be in another one.
  const std::string path = directory + "\\" + setup.path;
  switch (setup.kind) {
    case StreamSetup::Kind::kCapture:
      return input ? openInheritable("NUL", GENERIC_READ, OPEN_EXISTING)
                   : openInheritable(captureFile.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    case StreamSetup::Kind::kClosed:
      return nullptr;
    case StreamSetup::Kind::kAppend:
      // Append access without general write access makes each write land at the end of the file,
      // and OPEN_ALWAYS creates the file if it is absent.
      return openInheritable(path.c_str(), input ? GENERIC_READ : FILE_APPEND_DATA, OPEN_ALWAYS);
    case StreamSetup::Kind::kTruncate:
      return openInheritable(path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    case StreamSetup::Kind::kReaderGone: {
      SECURITY_ATTRIBUTES inherit = {};
      inherit.nLength = sizeof inherit;
      inherit.bInheritHandle = TRUE;
      HANDLE reader = nullptr;
      HANDLE writer = nullptr;
      if (!CreatePipe(&reader, &writer, &inherit, 0)) return INVALID_HANDLE_VALUE;
      // Closed before the child is created. Both ends are inheritable, so otherwise the child
      // would hold a reader itself and its writes would not fail.
      CloseHandle(reader);
      return writer;
    }
  }
  return INVALID_HANDLE_VALUE;
}

bool captured(const StreamSetup& setup) { return setup.kind == StreamSetup::Kind::kCapture; }

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory, const std::string& outputFile,
                         const std::string& errorFile, const StandardStreams& streams) {
  ProcessResult result;
  // Windows takes one command line instead of an argument array. The program comes first, since
  // the child finds it there as its argument 0.
  std::string commandLine = quoteWindowsArgument(program);
  for (const std::string& argument : arguments) commandLine += " " + quoteWindowsArgument(argument);

  HANDLE out = openStream(false, streams.output, workingDirectory, outputFile);
  HANDLE err = openStream(false, streams.error, workingDirectory, errorFile);
  HANDLE in = openStream(true, streams.input, workingDirectory, std::string());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  // With this flag the three handles are used as given, so a null one leaves the child without
  // that stream.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // Null passes this test, because it stands for a stream closed on purpose.
  const bool handlesOpen =
      out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE;
  // Handle inheritance is turned on here, without which the inheritable handles would not reach
  // the child.
  const bool created =
      handlesOpen && CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                    nullptr, workingDirectory.c_str(), &startup, &process);
  // The child has its own copies by now, so these are closed whether or not it was created.
  for (HANDLE handle : {out, err, in})
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
  if (!created) return result;

  DWORD status = 0;
  WaitForSingleObject(process.hProcess, INFINITE);
  // The exit code must be fetched after the wait and before the process handle is closed.
  const bool gotStatus = GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (!gotStatus) return result;
  result.started = true;
  result.status = static_cast<int>(status);
  // Only a captured stream has a file of its own to read back; for the others the result stays
  // empty.
  if (captured(streams.output)) result.output = readWholeFile(outputFile);
  if (captured(streams.error)) result.errors = readWholeFile(errorFile);
  return result;
}

std::string executableDirectory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A length equal to the buffer size means the path was cut off, so it is treated like a failure.
  if (length == 0 || length >= MAX_PATH) return ".";
  std::string self(path, length);
  return self.substr(0, self.find_last_of("\\/"));
}

}  // namespace dunmarsh
