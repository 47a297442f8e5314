// dunpak's exit statuses. The README has the same table. The numbers the
// rebuild also gives mean the same there (app/exit_status.h).
#pragma once

#include "app/exit_status.h"

namespace dunmarsh {

enum DunpakStatus : int {
  // kExitDone 0, kExitCannotOpen 1, kExitDamaged 2, kExitNoMemory 3 and
  // kExitUsage 9 as the rebuild's.
  kExitNoDirectory = 31,  // extract: DIR is not a directory and cannot be made
  kExitNotWritten = 32,   // extract: an entry's file could not be written
  kExitNameMissing = 33,  // extract: a NAME.EXT asked for is not in the archive
};

}  // namespace dunmarsh
