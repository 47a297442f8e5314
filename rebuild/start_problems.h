// What a run says when it cannot start: the second line, after the legacy
// one, naming what stood in the way and what to do next.
#pragma once

#include <string>

#include "archive/archive_check.h"
#include "platform/disk.h"

namespace dunmarsh {

// The archive `packPath` could not be opened for reading and writing.
std::string archiveOpenProblem(const char* packPath, DiskResult why);

// The archive `packPath` is locked (DiskResult::kBusy): by another run of
// this tool, or by another program that locks files. One sentence, said in
// place of the legacy line.
std::string archiveBusyProblem(const char* packPath);

// "pack.tmp" could not be created in the current folder; `systemText`: the
// system's words for why, where it gave some.
std::string tempProblem(DiskResult why, const std::string& systemText = std::string());

// A write to "pack.tmp" failed: where it goes and about how many bytes
// the rebuilt archive needs there, with no full stop at the end.
std::string tempWriteProblem(uint64_t bytesNeeded);

// The length of the archive a rebuild of `layout` writes when no entry is
// replaced (read before any record changes).
uint64_t rebuiltSizeUnreplaced(const ArchiveLayout& layout);

// The current folder's name, where pack.tmp goes; "the current folder"
// when it cannot be had.
std::string currentFolder();

}  // namespace dunmarsh
