/*
 * Decides from the passed values alone, so tests can run without a console.
 */
#include "platform/console_wait.h"

namespace dunmarsh {

const char kPressAKey[] = "Press any key to close this window.";

bool shouldWaitForKey(const ConsoleStart& start) {
  return start.processesOnConsole == 1 && start.inputIsConsole && !start.hostTerminal;
}

}  // namespace dunmarsh
