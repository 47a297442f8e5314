/*
 * Feeds made-up console starts to shouldWaitForKey; only the first row meets all three conditions,
 * and the others fail one or two.
 */
#include "platform/console_wait.h"

#include <gtest/gtest.h>

namespace dunmarsh {
namespace {

TEST(ConsoleWaitTest, OnlyAConsoleMadeForTheProgramAloneWaits) {
  const struct {
    const char* start;
    // In order: process count, console input, host terminal; {1, true, true} is refused by the
    // last alone.
    ConsoleStart console;
    bool wait;
  } cases[] = {
      {"double-clicked, or an archive dropped on it: its own console", {1, true, false}, true},
      {"from a console: the shell shares it", {2, true, false}, false},
      {"from a batch file run by a shell", {3, true, false}, false},
      {"its own console, input redirected from a file", {1, false, false}, false},
      {"from a console, input from a pipe", {2, false, false}, false},
      {"no console at all (a service, a GUI's child)", {0, false, false}, false},
      {"under wine from a Unix terminal, which stays open", {1, true, true}, false},
  };
  for (const auto& c : cases) {
    // Adds the row's description to a failure message, since the rows share one check.
    SCOPED_TRACE(c.start);
    EXPECT_EQ(shouldWaitForKey(c.console), c.wait);
  }
}

}  // namespace
}  // namespace dunmarsh
