// What a run says when it cannot start: the second line, after the legacy
// one, naming what stood in the way and what to do next.
#pragma once

#include <string>

#include "platform/disk.h"

namespace dunmarsh {

// The archive `packPath` could not be opened for reading and writing.
std::string archiveOpenProblem(const char* packPath, DiskResult why);

// "pack.tmp" could not be created in the current folder.
std::string tempProblem(DiskResult why);

}  // namespace dunmarsh
