// The rebuild run: copies or replaces every entry of the archive into the
// temporary file (fileio/temp_file.h), writes a fresh entry table and header,
// and puts the result in the archive's place.
//
// Error handling: every step of the run, the plan's (rebuild/plan.h), the
// archive writer's and the swap's ends in a PackResult (archive/pack_result.h);
// the run prints each message once, the legacy line on `out` and the rest on
// `err`. std::bad_alloc is caught once, in runRebuild.
#pragma once

#include "archive/pack_result.h"
#include "fileio/temp_file.h"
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

// Runs once on `disk`. The legacy console text goes to `out`; every other
// message (why the run stopped, what became of the files) to `err`. Never
// throws: memory
// that runs out anywhere in the run ends it as kNoMemory (or, during the
// swap, as wherever the swap got to).
PackResult runRebuild(const RebuildSettings& settings, Disk& disk, Console& out, Console& err);

}  // namespace dunmarsh
