#include <conio.h>

#include "platform/console_wait.h"
#include "platform/windows_api.h"

namespace dunmarsh {
namespace {

ConsoleStart consoleStart() {
  ConsoleStart start;
  // Room for two is enough to tell one process from several.
  DWORD processes[2];
  start.processesOnConsole = GetConsoleProcessList(processes, 2);
  DWORD mode = 0;
  start.inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  // Wine's own function: its console then is the Unix terminal it was
  // started from, which stays open after the program.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  start.hostTerminal = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  return start;
}

}  // namespace

void waitForKeyIfConsoleIsOwn(Console& err) {
  if (!shouldWaitForKey(consoleStart())) return;
  err.line(kPressAKey);
  // Keys pressed while the run worked do not count.
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  _getch();
}

}  // namespace dunmarsh
