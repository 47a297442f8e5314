#include "app/run_status.h"

namespace dunmarsh {

ExitStatus exitStatusOf(RebuildOutcome outcome) {
  switch (outcome) {
    case RebuildOutcome::kDone:
      return kExitDone;
    case RebuildOutcome::kCannotOpen:
      return kExitCannotOpen;
    case RebuildOutcome::kDamaged:
      return kExitDamaged;
    case RebuildOutcome::kNoMemory:
      return kExitNoMemory;
    case RebuildOutcome::kNoTempFile:
      return kExitNoTempFile;
    case RebuildOutcome::kWriteFailed:
      return kExitWriteFailed;
    case RebuildOutcome::kArchiveIsTemp:
      return kExitArchiveIsTemp;
    case RebuildOutcome::kNotReplaced:
      return kExitNotReplaced;
    case RebuildOutcome::kReplacementUnread:
      return kExitReplacementUnread;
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
