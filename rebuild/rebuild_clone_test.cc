// The rebuild on a disk that shares blocks: whatever it clones, and however
// a clone fails, the rebuilt archive and the console text are the copy's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "rebuild/rebuild.h"
#include "tests/support/clone_fixture.h"
#include "tests/support/expected_rebuild.h"
#include "tests/support/memory_disk.h"
#include "tests/support/string_console.h"

namespace dunmarsh {
namespace {

const char kArchive[] = "data/game.pak";
constexpr uint64_t kMiB = uint64_t{1} << 20;

struct Outcome {
  PackResult result = PackResult::kDone;
  std::string archive, out, err;
  uint64_t cloned = 0, written = 0, cloneCalls = 0;
};

// With `archiveElsewhere`, the archive's folder lies on another volume
// than pack.tmp: the swap's copy beside the archive clones instead.
Outcome rebuildWith(uint32_t blockSize, std::optional<Fault> fault = std::nullopt,
                    bool archiveElsewhere = false) {
  const CloneFixture fixture = cloneFixture();
  MemoryDisk disk;
  if (archiveElsewhere) disk.setOtherVolume("data");
  disk.putFile(kArchive, fixture.archive);
  for (const auto& [name, bytes] : fixture.replacements) disk.putFile("src/" + name, bytes);
  disk.setShareableBlockSize(blockSize);
  if (fault) disk.setFault(*fault);
  RebuildSettings settings;
  settings.packPath = kArchive;
  settings.sourceDir = "src";
  StringConsole out, err;
  Outcome outcome;
  outcome.result = runRebuild(settings, disk, out, err);
  outcome.archive = disk.file(kArchive).value_or("<none>");
  outcome.out = out.text();
  outcome.err = err.text();
  outcome.cloned = disk.bytesCloned();
  outcome.written = disk.bytesWritten();
  for (const DiskOpRecord& op : disk.log()) outcome.cloneCalls += op.op == DiskOp::kCloneFrom;
  return outcome;
}

// Sets or, with an empty value on Windows, removes the variable.
void setVariable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

void expectSameAsCopy(const Outcome& got, const Outcome& copied) {
  EXPECT_EQ(got.result, PackResult::kDone);
  EXPECT_TRUE(got.archive == copied.archive) << "the rebuilt archive differs from the copy's";
  EXPECT_EQ(got.out, copied.out);
  EXPECT_EQ(got.err, copied.err);
}

TEST(RebuildCloneTest, ClonedRunsGiveTheCopysBytes) {
  const Outcome copied = rebuildWith(0);
  const std::optional<ExpectedRebuild> expected =
      expectedRebuild(cloneFixture().archive, cloneFixture().replacements);
  ASSERT_TRUE(expected);
  ASSERT_EQ(copied.result, PackResult::kDone) << copied.err;
  EXPECT_TRUE(copied.archive == expected->archive);
  EXPECT_EQ(copied.cloned, 0u);
  for (uint32_t block : {4096u, 65536u}) {
    SCOPED_TRACE(block);
    const Outcome cloned = rebuildWith(block);
    expectSameAsCopy(cloned, copied);
    // The first entry and its gap, the 2 MiB entry and its gap, and the
    // last one, each but the blocks cut by its ends; the overlapping
    // entry is copied.
    EXPECT_EQ(cloned.cloneCalls, 3u);
    EXPECT_GT(cloned.cloned, 6 * kMiB);
    EXPECT_EQ(cloned.written + cloned.cloned, copied.written);
  }
}

// The first, second or third clone fails outright or half way: the run
// copies that range instead, tries no clone again, and ends as the copy.
// (Should cutting the file back fail too, the copy still writes the whole
// range over what the clone left.)
TEST(RebuildCloneTest, AFailedCloneIsCutOffAndCopied) {
  const Outcome copied = rebuildWith(0);
  for (FaultEffect effect : {FaultEffect::kFail, FaultEffect::kShort}) {
    for (uint64_t which : {1, 2, 3}) {
      SCOPED_TRACE(std::string(effect == FaultEffect::kFail ? "failed" : "half done") + " clone " +
                   std::to_string(which));
      const Outcome got = rebuildWith(4096, Fault{which, DiskOp::kCloneFrom, effect});
      expectSameAsCopy(got, copied);
      EXPECT_EQ(got.cloneCalls, which);
    }
  }
}

// pack.tmp on another volume than the archive: nothing is cloned into it,
// and the copy the swap makes beside the archive clones what pack.tmp
// took unchanged from the archive, falling back as the run does.
TEST(RebuildCloneTest, TheCopyAcrossVolumesClonesFromTheArchive) {
  const Outcome copied = rebuildWith(0, std::nullopt, true);
  ASSERT_EQ(copied.result, PackResult::kDone) << copied.err;
  EXPECT_TRUE(copied.archive == rebuildWith(0).archive);
  const Outcome cloned = rebuildWith(4096, std::nullopt, true);
  expectSameAsCopy(cloned, copied);
  EXPECT_EQ(cloned.cloneCalls, 3u);
  EXPECT_GT(cloned.cloned, 6 * kMiB);
  // pack.tmp written whole, as before; its copy all but what was cloned.
  EXPECT_EQ(cloned.written + cloned.cloned, copied.written + cloned.archive.size());
  for (FaultEffect effect : {FaultEffect::kFail, FaultEffect::kShort}) {
    SCOPED_TRACE(effect == FaultEffect::kFail ? "failed" : "half done");
    const Outcome got = rebuildWith(4096, Fault{2, DiskOp::kCloneFrom, effect}, true);
    expectSameAsCopy(got, copied);
    EXPECT_EQ(got.cloneCalls, 2u);
  }
}

TEST(RebuildCloneTest, TheVariableTurnsCloningOff) {
  const Outcome copied = rebuildWith(0);
  struct Case {
    const char* value;
    bool clones;
  };
  for (const Case& c : {Case{"1", false}, Case{"yes", false}, Case{"0", true}, Case{"", true}}) {
    SCOPED_TRACE(c.value);
    setVariable(kNoCloneVariable, c.value);
    const Outcome got = rebuildWith(4096);
    setVariable(kNoCloneVariable, "");
    expectSameAsCopy(got, copied);
    EXPECT_EQ(got.cloned > 0, c.clones);
  }
}

}  // namespace
}  // namespace dunmarsh
