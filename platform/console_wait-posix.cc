#include "platform/console_wait.h"

namespace dunmarsh {

// A terminal outlives the programs run in it: nothing to wait for.
void waitForKeyIfConsoleIsOwn(Console& err) { (void)err; }

}  // namespace dunmarsh
