// The rebuild run: copies or replaces every entry of the archive into the
// temporary file (pack/temp_file.h), writes a fresh entry table and header,
// and puts the result in the archive's place.
#pragma once

#include "pack/temp_file.h"
#include "platform/console.h"
#include "platform/disk.h"

namespace dunmarsh {

// What a run needs to know; the command line fills it in app/.
struct RebuildSettings {
  const char* packPath = nullptr;   // the archive; the rebuilt one takes this name again
  const char* sourceDir = nullptr;  // holds the replacement files
  bool backup = false;              // keep the old archive as packPath + ".bak"
  bool silent = false;              // no percentage per entry
};

// How a run ended. Each but kDone has printed its line; app/ gives each
// its exit status (app/run_status.h).
enum class RebuildOutcome {
  kDone,               // the rebuilt archive stands under the archive path
  kCannotOpen,         // the archive cannot be opened for reading and writing
  kDamaged,            // something lies outside the file or reaches 2 GiB, or a read failed
  kNoMemory,           // memory for the table, a piece, a file or the run ran out
  kNoTempFile,         // the temporary file cannot be created
  kWriteFailed,        // the rebuilt archive cannot be written or flushed
  kArchiveIsTemp,      // the archive path names the temporary file itself
  kNotReplaced,        // the rebuilt archive could not be put in the archive's place
  kReplacementUnread,  // a replacement file, found and measured, could not be read whole
};

// Runs once on `disk`, with its messages to `out`. Never throws: memory
// that runs out anywhere in the run ends it as kNoMemory (or, during the
// swap, as wherever the swap got to).
RebuildOutcome runRebuild(const RebuildSettings& settings, Disk& disk, Console& out);

}  // namespace dunmarsh
