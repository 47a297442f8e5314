// dunpak test: checks an archive as the rebuild does before it starts, and
// notes what is odd but no damage.
#pragma once

#include "dunpak/command_line.h"
#include "dunpak/exit_status.h"
#include "platform/disk.h"

namespace dunmarsh {

DunpakStatus runTest(const DunpakOptions& options, Disk& disk, Console& out, Console& err);

}  // namespace dunmarsh
