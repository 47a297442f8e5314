// Rebuilds on loop-mounted XFS and btrfs, where the rebuild clones the
// archive's unchanged blocks instead of copying them: the rebuilt archive
// and the console text are the copy's byte for byte, the rebuilt archive
// shares its blocks with the backup, and a kill at any moment leaves the
// archive whole. Needs root and loop devices; skipped, saying why, without.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/reliability/killed_run.h"
#include "tests/reliability/loop_mount.h"
#include "tests/support/clone_fixture.h"
#include "tests/support/expected_rebuild.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kMiB = int64_t{1} << 20;

class SharedBlocksTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    mount_ = std::make_unique<LoopMount>(scratch_.path(), GetParam(), 512);
    if (!mount_->mounted()) GTEST_SKIP() << "skipped: " << mount_->why();
    tool_ = executableDirectory() + "/dunmarsh";
  }

  // A fresh folder on the mounted file system with the archive and its
  // replacement files.
  std::string freshFolder(const std::string& name) {
    const fs::path dir = mount_->path() / name;
    fs::create_directories(dir / "mods");
    writeWholeFile((dir / "game.pak").string(), fixture_.archive);
    for (const auto& [file, bytes] : fixture_.replacements)
      writeWholeFile((dir / "mods" / file).string(), bytes);
    return dir.string();
  }

  // A run in `dir`, with cloning turned off or not.
  ChildEnd rebuild(const std::string& dir, bool clone, const KillPlan& plan = KillPlan()) {
    if (!clone) ::setenv("DUNMARSH_NO_CLONE", "1", 1);
    const ChildEnd end = runChild(tool_, {"game.pak", "mods", "-b"}, dir, plan);
    ::unsetenv("DUNMARSH_NO_CLONE");
    return end;
  }

  const CloneFixture fixture_ = cloneFixture();
  const std::optional<ExpectedRebuild> expected_ =
      expectedRebuild(fixture_.archive, fixture_.replacements);
  ScratchDir scratch_;
  std::unique_ptr<LoopMount> mount_;
  std::string tool_;
};

// Lead bytes, gaps, an overlapping entry, a replaced packed entry and a
// replacement that moves the rest by a whole block: the clone's archive
// is the copy's, and the only bytes it did not write are shared.
TEST_P(SharedBlocksTest, TheClonedRebuildIsTheCopysByteForByte) {
  ASSERT_TRUE(expected_);
  const std::string copyDir = freshFolder("copied");
  const std::string cloneDir = freshFolder("cloned");
  const ChildEnd copied = rebuild(copyDir, false);
  const ChildEnd cloned = rebuild(cloneDir, true);
  ASSERT_EQ(copied.exitStatus, 0);
  ASSERT_EQ(cloned.exitStatus, 0);
  EXPECT_EQ(cloned.output, copied.output);
  for (const std::string& dir : {copyDir, cloneDir}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(readWholeFile(dir + "/game.pak") == expected_->archive);
    EXPECT_TRUE(readWholeFile(dir + "/game.pak.bak") == fixture_.archive);
    EXPECT_FALSE(fs::exists(dir + "/pack.tmp"));
  }
  // With the backup kept, the rebuilt archive shares what it cloned.
  EXPECT_EQ(sharedBytes(copyDir + "/game.pak"), 0);
  EXPECT_GE(sharedBytes(cloneDir + "/game.pak"), 6 * kMiB);
}

// The current folder, and so pack.tmp, on another file system: the copy
// the swap makes beside the archive clones what it can from the archive,
// and is the copy's byte for byte too.
TEST_P(SharedBlocksTest, TheCopyAcrossFileSystemsClonesFromTheArchive) {
  ASSERT_TRUE(expected_);
  const std::string dir = freshFolder("across");
  const std::string here = scratch_.path().string();
  const ChildEnd cloned =
      runChild(tool_, {dir + "/game.pak", dir + "/mods", "-b"}, here, KillPlan());
  ASSERT_EQ(cloned.exitStatus, 0);
  EXPECT_TRUE(readWholeFile(dir + "/game.pak") == expected_->archive);
  EXPECT_TRUE(readWholeFile(dir + "/game.pak.bak") == fixture_.archive);
  EXPECT_FALSE(fs::exists(here + "/pack.tmp"));
  EXPECT_FALSE(fs::exists(dir + "/game.pak.rebuilt.tmp"));
  EXPECT_GE(sharedBytes(dir + "/game.pak"), 6 * kMiB);
}

// Kills spread over a cloning run: the archive is always the old one or
// the rebuilt one, whole.
TEST_P(SharedBlocksTest, AKilledCloningRunLeavesTheArchiveWhole) {
  ASSERT_TRUE(expected_);
  const ChildEnd unkilled = rebuild(freshFolder("timed"), true);
  ASSERT_EQ(unkilled.exitStatus, 0);
  constexpr int kRounds = 16;
  int kills = 0, whole = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string dir = freshFolder("round" + std::to_string(round));
    KillPlan plan;
    plan.kill = true;
    plan.delay = unkilled.duration * round / kRounds;
    const ChildEnd end = rebuild(dir, true, plan);
    if (!end.killed) continue;
    ++kills;
    const std::string archive = readWholeFile(dir + "/game.pak");
    const bool old = archive == fixture_.archive;
    const bool rebuilt = archive == expected_->archive;
    EXPECT_TRUE(old || rebuilt) << "round " << round << ": the archive is neither";
    whole += old || rebuilt;
  }
  std::printf("  %s: unkilled run %.1f ms; %d of %d killed runs left the archive whole\n",
              GetParam(), std::chrono::duration<double, std::milli>(unkilled.duration).count(),
              whole, kills);
  EXPECT_GT(kills, 0);
}

INSTANTIATE_TEST_SUITE_P(LoopMounted, SharedBlocksTest, ::testing::Values("xfs", "btrfs"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace
}  // namespace dunmarsh
