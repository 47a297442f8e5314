// dunpak list: the entries of an archive, one row each, and totals.
#pragma once

#include "dunpak/command_line.h"
#include "dunpak/exit_status.h"
#include "platform/disk.h"

namespace dunmarsh {

DunpakStatus runList(const DunpakOptions& options, Disk& disk, Console& out, Console& err);

}  // namespace dunmarsh
