// dunpak plan: what `dunmarsh ARCHIVE DIR` would do, worked out without
// doing it: the entries it would replace and with what, the files in DIR
// it would not use and why, the archive's size before and after, and
// whether it would refuse to start. Nothing is opened for writing.
#pragma once

#include "dunpak/command_line.h"
#include "dunpak/exit_status.h"
#include "platform/disk.h"

namespace dunmarsh {

// The plan on `out`; a refusal on `err`, with the rebuild's status.
DunpakStatus runPlan(const DunpakOptions& options, Disk& disk, Console& out, Console& err);

}  // namespace dunmarsh
