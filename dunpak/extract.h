// dunpak extract: writes entries to the files a rebuild looks up.
#pragma once

#include "dunpak/command_line.h"
#include "dunpak/exit_status.h"
#include "platform/disk.h"

namespace dunmarsh {

DunpakStatus runExtract(const DunpakOptions& options, Disk& disk, Console& out, Console& err);

}  // namespace dunmarsh
