// What the process sets up before it opens anything, and what it can tell
// about its standard streams. process_setup-posix.cc / process_setup-win32.cc.
#pragma once

#include <string>

#include "platform/disk.h"

namespace dunmarsh {

// Called first in main, before any file is opened:
// - a standard descriptor (0, 1 or 2) that was closed at start is opened on
//   the null device, so that no file the run opens later can take its number
//   and receive console text;
// - a reader of standard output that goes away costs the run nothing: SIGPIPE
//   is ignored, and the failed writes are never looked at;
// - interrupts are caught (platform/interrupts.h).
// False when a closed standard descriptor could not be filled: then the next
// file opened would take its place, and the run must open none.
bool prepareProcess();

enum class StandardStream { kOutput, kError };

// Identity of the file a standard stream writes to. False when it writes to
// no regular file (a terminal, a pipe, the null device, nothing).
bool standardStreamIdentity(StandardStream stream, FileId* id);

// Writes `text` to standard error as it is, at once.
void writeStandardError(const std::string& text);

}  // namespace dunmarsh
