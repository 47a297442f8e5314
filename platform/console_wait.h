// A console that stays open. Started by a double-click or by dropping an
// archive on the program, Windows makes a console for it alone and closes
// it the moment the program ends, before anything can be read. Such a run
// waits for a key before it ends; a run started from a console or a script
// never does. console_wait-win32.cc / console_wait-posix.cc (nothing to do).
#pragma once

#include "platform/console.h"

namespace dunmarsh {

// What the process can tell about the console it was started with.
struct ConsoleStart {
  // Processes attached to the process's console, itself included; 0 when
  // it has none.
  unsigned processesOnConsole = 0;
  // Standard input reads from that console (not a file, pipe or the null
  // device).
  bool inputIsConsole = false;
  // The console is a terminal of the host system that outlives the program
  // (a Windows program run under wine from a Unix terminal, where the
  // console looks like one of its own).
  bool hostTerminal = false;
};

// True when the console was made for this process alone and a key can be
// read from it: a person is looking at a window that closes with the
// program. False when a shell or another program shares the console (it
// stays open), or standard input is redirected (a script; nobody to press a
// key).
bool shouldWaitForKey(const ConsoleStart& start);

// The line written to standard error before the wait.
extern const char kPressAKey[];

// Called last in main: when shouldWaitForKey holds for this process, writes
// kPressAKey to `err` and waits for a key. Elsewhere than Windows nothing.
void waitForKeyIfConsoleIsOwn(Console& err);

}  // namespace dunmarsh
