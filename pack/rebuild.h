// The rebuild run: copies or replaces every entry of the archive into the
// temporary file, writes a fresh entry table and header, and puts the result
// in the archive's place.
#pragma once

#include "app/options.h"
#include "platform/console.h"
#include "platform/disk.h"

namespace dunmarsh {

// The temporary file, in the current directory.
extern const char kTempFileName[];

// Runs with the process's options on the real disk and standard output.
// Returns an exit status (app/exit_status.h).
int runRebuild();

int runRebuild(const Options& options, Disk& disk, Console& out);

}  // namespace dunmarsh
