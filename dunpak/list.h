// dunpak list: the entries of an archive, one row each, and totals.
#pragma once

#include "dunpak/command_line.h"
#include "platform/disk.h"

namespace dunmarsh {

int runList(const DunpakOptions& options, Disk& disk, Console& out);

}  // namespace dunmarsh
