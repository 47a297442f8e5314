// Standard output and error must never write into a file the run rebuilds,
// writes or renames.
#pragma once

#include "app/exit_status.h"
#include "app/options.h"
#include "platform/disk.h"

namespace dunmarsh {

// Called before the run touches anything. When standard output or error is
// the archive, "pack.tmp" or the backup (by file identity, however named: a
// link, another path), says so on standard error (unless standard error is
// itself one of them: then nowhere) and returns ExitStatus::kStreamClash;
// otherwise ExitStatus::kDone. Looks only; opens nothing for writing.
ExitStatus checkStandardStreams(const Options& options, Disk& disk);

}  // namespace dunmarsh
