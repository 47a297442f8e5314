#include "app/run_status.h"

namespace dunmarsh {

ExitStatus exitStatusOf(PackResult outcome) {
  switch (outcome) {
    case PackResult::kDone:
      return ExitStatus::kDone;
    case PackResult::kCannotOpen:
      return ExitStatus::kCannotOpen;
    case PackResult::kArchiveBusy:
      return ExitStatus::kArchiveBusy;
    case PackResult::kDamaged:
    case PackResult::kUnreadable:  // a run reports a failed read as damage
      return ExitStatus::kDamaged;
    case PackResult::kNoMemory:
      return ExitStatus::kNoMemory;
    case PackResult::kNoTempFile:
      return ExitStatus::kNoTempFile;
    case PackResult::kWriteFailed:
    case PackResult::kExists:    // a run writes only pack.tmp, which it empties
    case PackResult::kTooLarge:  // the archive it would write can't be written
      return ExitStatus::kWriteFailed;
    case PackResult::kArchiveIsTemp:
      return ExitStatus::kArchiveIsTemp;
    case PackResult::kNotReplaced:
      return ExitStatus::kNotReplaced;
    case PackResult::kReplacementUnread:
      return ExitStatus::kReplacementUnread;
    case PackResult::kNoSourceFolder:
      return ExitStatus::kNoSourceFolder;
    case PackResult::kAttributesNotKept:
      return ExitStatus::kAttributesNotKept;
  }
  return ExitStatus::kNotReplaced;  // not reached: every outcome is named above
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
