#include "app/run_status.h"

#include <gtest/gtest.h>

namespace dunmarsh {
namespace {

// Scripts read these numbers (the README's table): each outcome keeps its
// own, and the statuses before and after the run keep theirs.
TEST(RunStatusTest, EveryOutcomeHasItsStatus) {
  const struct {
    RebuildOutcome outcome;
    int status;
  } cases[] = {
      {RebuildOutcome::kDone, 0},
      {RebuildOutcome::kCannotOpen, 1},
      {RebuildOutcome::kDamaged, 2},
      {RebuildOutcome::kNoMemory, 3},
      {RebuildOutcome::kNoTempFile, 21},
      {RebuildOutcome::kWriteFailed, 22},
      {RebuildOutcome::kArchiveIsTemp, 23},
      {RebuildOutcome::kNotReplaced, 24},
      {RebuildOutcome::kReplacementUnread, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(exitStatusOf(c.outcome), c.status);
  }
  EXPECT_EQ(kExitUsage, 9);
  EXPECT_EQ(kExitStreamClash, 26);
}

TEST(RunStatusTest, SettingsCarryTheOptions) {
  Options options;
  options.packPath = "game.pak";
  options.sourceDir = "mods";
  options.backup = true;
  options.silent = true;
  const RebuildSettings settings = rebuildSettingsOf(options);
  EXPECT_STREQ(settings.packPath, "game.pak");
  EXPECT_STREQ(settings.sourceDir, "mods");
  EXPECT_TRUE(settings.backup);
  EXPECT_TRUE(settings.silent);
}

}  // namespace
}  // namespace dunmarsh
