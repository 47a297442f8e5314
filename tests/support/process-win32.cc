// startProcess with CreateProcessA: the capture files are opened as
// inheritable handles and handed to the child as its standard handles.
#include "platform/windows_api.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {

namespace {

HANDLE openInheritable(const char* path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

StartedProcess startProcess(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workingDirectory, const std::string& outputFile,
                            const std::string& errorFile) {
  StartedProcess started;
  started.outputFile = outputFile;
  started.errorFile = errorFile;
  std::string commandLine = quoteWindowsArgument(program);
  for (const std::string& argument : arguments) commandLine += " " + quoteWindowsArgument(argument);

  HANDLE out = openInheritable(outputFile.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = openInheritable(errorFile.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE in = openInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  const bool handlesOpen =
      out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE;
  const bool created =
      handlesOpen && CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                    nullptr, workingDirectory.c_str(), &startup, &process);
  for (HANDLE handle : {out, err, in})
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (!created) return started;
  CloseHandle(process.hThread);
  started.started = true;
  started.id = reinterpret_cast<intptr_t>(process.hProcess);
  return started;
}

ProcessResult waitForProcess(StartedProcess& started) {
  ProcessResult result;
  if (!started.started) return result;
  started.started = false;
  HANDLE process = reinterpret_cast<HANDLE>(static_cast<intptr_t>(started.id));
  DWORD status = 0;
  WaitForSingleObject(process, INFINITE);
  const bool gotStatus = GetExitCodeProcess(process, &status);
  CloseHandle(process);
  if (!gotStatus) return result;
  result.started = true;
  result.status = static_cast<int>(status);
  result.output = readWholeFile(started.outputFile);
  result.errors = readWholeFile(started.errorFile);
  return result;
}

std::string executableDirectory() {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return ".";
  std::string self(path, length);
  return self.substr(0, self.find_last_of("\\/"));
}

}  // namespace dunmarsh
