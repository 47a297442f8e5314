// The one mapping from how a rebuild ended to the tool's exit status, and
// from the command line's options to what the run needs.
#pragma once

#include "app/exit_status.h"
#include "app/options.h"
#include "rebuild/rebuild.h"

namespace dunmarsh {

ExitStatus exitStatusOf(PackResult outcome);

RebuildSettings rebuildSettingsOf(const Options& options);

}  // namespace dunmarsh
