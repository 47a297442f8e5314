#include "app/run_status.h"

namespace dunmarsh {

ExitStatus exitStatusOf(PackResult outcome) {
  switch (outcome) {
    case PackResult::kDone:
      return kExitDone;
    case PackResult::kCannotOpen:
      return kExitCannotOpen;
    case PackResult::kArchiveBusy:
      return kExitArchiveBusy;
    case PackResult::kDamaged:
    case PackResult::kUnreadable:  // a run reports a failed read as damage
      return kExitDamaged;
    case PackResult::kNoMemory:
      return kExitNoMemory;
    case PackResult::kNoTempFile:
      return kExitNoTempFile;
    case PackResult::kWriteFailed:
    case PackResult::kExists:  // a run writes only pack.tmp, which it empties
      return kExitWriteFailed;
    case PackResult::kArchiveIsTemp:
      return kExitArchiveIsTemp;
    case PackResult::kNotReplaced:
      return kExitNotReplaced;
    case PackResult::kReplacementUnread:
      return kExitReplacementUnread;
    case PackResult::kNoSourceFolder:
      return kExitNoSourceFolder;
  }
  return kExitNotReplaced;  // not reached: every outcome is named above
}

RebuildSettings rebuildSettingsOf(const Options& options) {
  RebuildSettings settings;
  settings.packPath = options.packPath;
  settings.sourceDir = options.sourceDir;
  settings.backup = options.backup;
  settings.silent = options.silent;
  return settings;
}

}  // namespace dunmarsh
