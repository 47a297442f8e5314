/*
 * Pins the exit number of each outcome listed, and checks that the command line's options reach
 * the run's settings.
 */
#include "app/run_status.h"

#include <gtest/gtest.h>

namespace dunmarsh {
namespace {

// Scripts read these numbers (docs/reference.md's table): each outcome keeps its
// own, and the statuses before and after the run keep theirs.
TEST(RunStatusTest, EveryOutcomeHasItsStatus) {
  const struct {
    PackResult outcome;
    // A plain int instead of an ExitStatus: were an enumerator renumbered, both sides would
    // otherwise change together and the test still pass.
    int status;
  } cases[] = {
      {PackResult::kDone, 0},
      {PackResult::kCannotOpen, 1},
      {PackResult::kArchiveBusy, 27},
      {PackResult::kDamaged, 2},
      {PackResult::kUnreadable, 2},
      {PackResult::kNoMemory, 3},
      {PackResult::kNoTempFile, 21},
      {PackResult::kWriteFailed, 22},
      {PackResult::kExists, 22},
      {PackResult::kArchiveIsTemp, 23},
      {PackResult::kNotReplaced, 24},
      {PackResult::kReplacementUnread, 25},
      {PackResult::kNoSourceFolder, 28},
      {PackResult::kAttributesNotKept, 29},
      {PackResult::kTooLarge, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(static_cast<int>(exitStatusOf(c.outcome)), c.status);
  }
  // exitStatusOf returns neither of these two, so the table above cannot cover them.
  EXPECT_EQ(static_cast<int>(ExitStatus::kUsage), 9);
  EXPECT_EQ(static_cast<int>(ExitStatus::kStreamClash), 26);
}

TEST(RunStatusTest, SettingsCarryTheOptions) {
  Options options;
  options.packPath = "game.pak";
  options.sourceDir = "mods";
  // Both flags start as false in Options, so true here shows that they were carried over.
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
