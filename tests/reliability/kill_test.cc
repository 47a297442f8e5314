// Kills real rebuilds of an archive of some 40 MiB with SIGKILL at moments
// spread over a rebuild's length, with and without -b, and checks after each
// kill that the archive path holds the old or the whole rebuilt archive and
// that a second run in the same directory finishes the job. Again with the
// archive on another file system than the current directory, where the
// rebuilt archive is copied beside the archive before it takes its name.
// Prints how many kills it made and how many left the data whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/reliability/killed_run.h"
#include "tests/reliability/other_file_system.h"
#include "tests/support/expected_rebuild.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"
#include "tools/archive_writer.h"
#include "tools/random.h"

namespace dunmarsh {
namespace {

namespace fs = std::filesystem;
using std::chrono::nanoseconds;

// Some 40 MiB in a few thousand entries. Under AddressSanitizer the tool
// runs several times slower, and a third of it keeps the test near a minute.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kEntries = 1000;
#else
constexpr uint32_t kEntries = 3000;
#endif

const char kArchive[] = "game.pak";
const char kBackup[] = "game.pak.bak";
const char kTemp[] = "pack.tmp";
// Printed right before the rebuilt header is written, the table being on
// disk: what follows is the flush to disk and the replace step.
const char kLastStep[] = "Write head..";

// Whether the file at `path` holds exactly `bytes`. Compared block by
// block after the length: the test looks at some hundred files of 40 MiB.
bool holds(const fs::path& path, const std::string& bytes) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  if (error || size != bytes.size()) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (size_t at = 0; at < bytes.size(); at += block.size()) {
    const size_t length = std::min(block.size(), bytes.size() - at);
    if (!in.read(block.data(), static_cast<std::streamsize>(length))) return false;
    if (bytes.compare(at, length, block.data(), length) != 0) return false;
  }
  return true;
}

// What one name holds after a kill.
enum class Holds { kNothing, kOldArchive, kRebuiltArchive, kEarlierBackup, kSomethingElse };

// What a kill left behind, as a person looking at the directory finds it.
enum class Left { kOldArchive, kRebuiltArchive, kNothingWhole };

struct Round {
  bool backup = false;
  bool earlierBackup = false;
  bool absolutePath = false;
  bool acrossFileSystems = false;  // the archive in the other file system
  KillPlan plan;
};

// Names the swap gives its own files beside the archive.
const char kStaging[] = "game.pak.rebuilt.tmp";
const char kBackupLink[] = "game.pak.bak.tmp";

class KillTest : public ::testing::Test {
 protected:
  // A few thousand entries of up to 28 KiB, some with gap bytes after them
  // or stored empty; every ninth has a replacement file of another length,
  // and a few of those files are empty, which leaves the entry as it is.
  static void SetUpTestSuite() {
    Random random(20261215);
    ArchiveBuilder builder;
    std::map<std::string, std::string> replacements;
    for (uint32_t i = 0; i < kEntries; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "e%04u", i);
      const char* extension = i % 3 == 0 ? "dat" : (i % 3 == 1 ? "tex" : "snd");
      const size_t size = i % 50 == 7 ? 0 : random.below(28 * 1024);
      const std::string gap = i % 11 == 3 ? random.bytes(1 + random.below(64)) : std::string();
      builder.entry(name, extension, random.bytes(size), gap);
      if (i % 9 == 4) {
        const size_t length = i % 90 == 4 ? 0 : 1 + random.below(40 * 1024);
        replacements[std::string(name) + "." + extension] = random.bytes(length);
      }
    }
    oldArchive_ = new std::string(builder.build());
    std::optional<ExpectedRebuild> expected = expectedRebuild(*oldArchive_, replacements);
    if (expected) rebuilt_ = new std::string(expected->archive);
    earlierBackup_ =
        new std::string(ArchiveBuilder().entry("old", "sav", "earlier backup").build());
    replacements_ = new std::map<std::string, std::string>(replacements);
  }

  static void TearDownTestSuite() {
    delete oldArchive_;
    delete rebuilt_;
    delete earlierBackup_;
    delete replacements_;
  }

  void SetUp() override {
    ASSERT_NE(rebuilt_, nullptr) << "the generated archive has no expected rebuild";
    tool_ = executableDirectory() + "/dunmarsh";
    ASSERT_TRUE(fs::exists(tool_)) << tool_;
    sourceDir_ = scratch_.path() / "source";
    fs::create_directory(sourceDir_);
    for (const auto& [file, bytes] : *replacements_)
      writeWholeFile((sourceDir_ / file).string(), bytes);
  }

  // Where the archive of the round in `dir` lies.
  fs::path archiveDirectory(const fs::path& dir, const Round& round) const {
    return round.acrossFileSystems ? far_->path() / dir.filename() : dir;
  }

  // A fresh working directory and, across file systems, a fresh directory
  // there, holding the old archive and, when asked, an earlier backup.
  fs::path freshDirectory(int index, const Round& round) {
    const fs::path dir = scratch_.path() / ("round-" + std::to_string(index));
    fs::create_directory(dir);
    const fs::path home = archiveDirectory(dir, round);
    fs::create_directories(home);
    writeWholeFile((home / kArchive).string(), *oldArchive_);
    if (round.earlierBackup) writeWholeFile((home / kBackup).string(), *earlierBackup_);
    return dir;
  }

  void removeDirectory(const fs::path& dir, const Round& round) {
    fs::remove_all(archiveDirectory(dir, round));
    fs::remove_all(dir);
  }

  std::vector<std::string> arguments(const fs::path& dir, const Round& round) const {
    const bool absolute = round.absolutePath || round.acrossFileSystems;
    std::vector<std::string> args{
        absolute ? (archiveDirectory(dir, round) / kArchive).string() : kArchive,
        sourceDir_.string(), "-s"};
    if (round.backup) args.push_back("-b");
    return args;
  }

  Holds whatIsAt(const fs::path& path) const {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(path, error))) return Holds::kNothing;
    if (holds(path, *oldArchive_)) return Holds::kOldArchive;
    if (holds(path, *rebuilt_)) return Holds::kRebuiltArchive;
    if (holds(path, *earlierBackup_)) return Holds::kEarlierBackup;
    return Holds::kSomethingElse;
  }

  // Sorts what is on disk into the outcomes a kill may leave; anything else
  // (an empty or truncated archive path, a backup that changed when it
  // should not) is kNothingWhole. The swap's own files beside the archive
  // may hold anything: they are only ever copies.
  Left whatIsLeft(const fs::path& dir, const Round& round) const {
    const fs::path home = archiveDirectory(dir, round);
    const Holds archive = whatIsAt(home / kArchive);
    const Holds backup = whatIsAt(home / kBackup);
    const Holds temp = whatIsAt(dir / kTemp);
    const Holds earlier = round.earlierBackup ? Holds::kEarlierBackup : Holds::kNothing;

    // The earlier backup stays until the old archive takes its name.
    if (backup != earlier && !(round.backup && backup == Holds::kOldArchive))
      return Left::kNothingWhole;
    if (archive == Holds::kOldArchive) return Left::kOldArchive;
    // The rebuilt archive stands, with -b beside the old one as the backup.
    // pack.tmp is gone, or across file systems a whole spare copy until
    // the run removes it.
    const bool tempGone =
        temp == Holds::kNothing || (round.acrossFileSystems && temp == Holds::kRebuiltArchive);
    if (archive == Holds::kRebuiltArchive && tempGone &&
        (!round.backup || backup == Holds::kOldArchive))
      return Left::kRebuiltArchive;
    return Left::kNothingWhole;
  }

  // Runs the tool again to its end: it must succeed, emptying any
  // half-written pack.tmp and removing whatever the kill left of the swap's
  // own files, and give the rebuilt archive again.
  void runAgain(const fs::path& dir, const Round& round, Left left) {
    const Holds before = left == Left::kOldArchive ? Holds::kOldArchive : Holds::kRebuiltArchive;
    const ProcessResult end =
        runProcess(tool_, arguments(dir, round), dir.string(),
                   (scratch_.path() / "out.txt").string(), (scratch_.path() / "err.txt").string());
    ASSERT_EQ(end.status, 0) << end.output;
    const fs::path home = archiveDirectory(dir, round);
    EXPECT_EQ(whatIsAt(home / kArchive), Holds::kRebuiltArchive) << "second run";
    EXPECT_EQ(whatIsAt(dir / kTemp), Holds::kNothing) << "second run";
    EXPECT_EQ(whatIsAt(home / kBackup), round.backup          ? before
                                        : round.earlierBackup ? Holds::kEarlierBackup
                                                              : Holds::kNothing)
        << "second run";
    if (round.acrossFileSystems) {
      EXPECT_EQ(whatIsAt(home / kStaging), Holds::kNothing) << "second run";
    }
    if (round.backup) {
      EXPECT_EQ(whatIsAt(home / kBackupLink), Holds::kNothing) << "second run";
    }
  }

  // One unkilled run, with an earlier backup when `backup`: checks its
  // result and returns it for its timing.
  ChildEnd referenceRun(bool backup, const KillPlan& watch, bool across = false) {
    Round round;
    round.backup = backup;
    round.earlierBackup = backup;
    round.acrossFileSystems = across;
    round.plan = watch;
    const fs::path dir = freshDirectory(1000, round);
    const ChildEnd end = runChild(tool_, arguments(dir, round), dir.string(), round.plan);
    EXPECT_EQ(end.exitStatus, 0) << end.output;
    EXPECT_TRUE(end.anchorSeen) << watch.anchor << " never came: " << end.output;
    EXPECT_EQ(whatIsLeft(dir, round), Left::kRebuiltArchive);
    removeDirectory(dir, round);
    return end;
  }

  // Runs every round, each followed by a second run, and prints the
  // figures. Returns the number of kills; every one must leave data whole.
  void killRounds(const std::vector<Round>& rounds) {
    int kills = 0, whole = 0, finishedFirst = 0;
    std::map<Left, int> outcomes;
    for (size_t i = 0; i < rounds.size(); ++i) {
      const Round& round = rounds[i];
      SCOPED_TRACE(describe(i, round));
      const fs::path dir = freshDirectory(static_cast<int>(i), round);
      const ChildEnd end = runChild(tool_, arguments(dir, round), dir.string(), round.plan);
      const Left left = whatIsLeft(dir, round);
      if (end.killed) {
        ++kills;
        ++outcomes[left];
        if (left != Left::kNothingWhole) ++whole;
      } else {
        // The run ended before the kill landed: it must have succeeded.
        ++finishedFirst;
        EXPECT_EQ(end.exitStatus, 0) << end.output;
        EXPECT_EQ(left, Left::kRebuiltArchive);
      }
      EXPECT_NE(left, Left::kNothingWhole);
      if (left != Left::kNothingWhole) runAgain(dir, round, left);
      removeDirectory(dir, round);
    }
    std::printf("kills: %d, data whole after: %d\n", kills, whole);
    std::printf(
        "  left after a kill: old archive %d, rebuilt archive %d;"
        " runs that ended before their kill: %d\n",
        outcomes[Left::kOldArchive], outcomes[Left::kRebuiltArchive], finishedFirst);
    std::printf("  archive of %.1f MiB in %u entries, %zu replacement files\n",
                oldArchive_->size() / 1048576.0, kEntries, replacements_->size());
    EXPECT_GT(kills, 0);
    EXPECT_EQ(whole, kills);
  }

  static std::string describe(size_t index, const Round& round);

  static std::string* oldArchive_;
  static std::string* rebuilt_;
  static std::string* earlierBackup_;
  static std::map<std::string, std::string>* replacements_;

  ScratchDir scratch_;
  std::string tool_;
  fs::path sourceDir_;
  std::unique_ptr<OtherFileSystem> far_;
};

std::string* KillTest::oldArchive_ = nullptr;
std::string* KillTest::rebuilt_ = nullptr;
std::string* KillTest::earlierBackup_ = nullptr;
std::map<std::string, std::string>* KillTest::replacements_ = nullptr;

KillPlan after(KillPlan::From from, const std::string& anchor) {
  KillPlan plan;
  plan.from = from;
  plan.anchor = anchor;
  return plan;
}

// Lengths of an unkilled run, the longer of the runs with and without -b.
struct Timing {
  nanoseconds whole{0};          // start to end
  nanoseconds afterLastStep{0};  // "Write head.." to end
  // The archive closed (the run only read from it) to the end: what
  // follows is the flush of pack.tmp and the swap, with pack.tmp still held
  // open until the swap is done, so its own close comes too late to time.
  nanoseconds afterTempClosed{0};
};

// Kill moments: a few right after the start; evenly over the length of an
// unkilled run; evenly over the stretch after "Write head..", which holds
// the last write, the flush to disk and the replace step; and from the
// moment pack.tmp is closed, spaced ever closer towards that moment, since
// the deletes and renames take microseconds while the directory flushes
// after them take far longer.
std::vector<Round> plannedRounds(const Timing& timing) {
  std::vector<Round> rounds;
  auto add = [&rounds](KillPlan plan, nanoseconds delay) {
    const size_t i = rounds.size();
    Round round;
    round.backup = i % 2 == 1;
    round.earlierBackup = i % 3 == 0;
    round.absolutePath = i % 4 >= 2;
    round.plan = plan;
    round.plan.kill = true;
    round.plan.delay = delay;
    rounds.push_back(round);
  };
  for (int micros : {0, 300, 2000, 8000}) add(KillPlan(), std::chrono::microseconds(micros));
  const int kSpread = 16;
  for (int k = 0; k < kSpread; ++k) add(KillPlan(), timing.whole * (2 * k + 1) / (2 * kSpread));
  const int kLastStepKills = 12;
  const KillPlan lastStep = after(KillPlan::From::kOutputText, kLastStep);
  for (int k = 0; k < kLastStepKills; ++k) add(lastStep, timing.afterLastStep * k / kLastStepKills);
  const KillPlan closed = after(KillPlan::From::kFileClosed, kArchive);
  add(closed, nanoseconds(0));
  add(closed, nanoseconds(0));
  for (int shift = 10; shift >= 0; --shift) add(closed, timing.afterTempClosed / (1 << shift));
  add(closed, timing.afterTempClosed);
  return rounds;
}

std::string KillTest::describe(size_t index, const Round& round) {
  const char* from = round.plan.from == KillPlan::From::kStart        ? "the start"
                     : round.plan.from == KillPlan::From::kOutputText ? "\"Write head..\""
                                                                      : "the archive closed";
  return "round " + std::to_string(index) + (round.acrossFileSystems ? " across" : "") +
         (round.backup ? " with -b" : " without -b") +
         (round.earlierBackup ? " and an earlier backup" : "") + ", killed " +
         std::to_string(round.plan.delay.count() / 1000) + " us after " + from;
}

double milliseconds(nanoseconds span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

TEST_F(KillTest, AKilledRebuildAlwaysLeavesACompleteArchive) {
  ASSERT_GT(oldArchive_->size(), kEntries * 10240u);
  ASSERT_NE(*oldArchive_, *rebuilt_);
  Timing timing;
  for (bool backup : {false, true}) {
    const ChildEnd text = referenceRun(backup, after(KillPlan::From::kOutputText, kLastStep));
    const ChildEnd closed = referenceRun(backup, after(KillPlan::From::kFileClosed, kArchive));
    timing.whole = std::max({timing.whole, text.duration, closed.duration});
    timing.afterLastStep = std::max(timing.afterLastStep, text.afterAnchor);
    timing.afterTempClosed = std::max(timing.afterTempClosed, closed.afterAnchor);
  }
  ASSERT_FALSE(HasFailure());

  killRounds(plannedRounds(timing));
  std::printf("  unkilled run: %.1f ms, %.1f ms of it after \"%s\", %.2f ms after %s closed\n",
              milliseconds(timing.whole), milliseconds(timing.afterLastStep), kLastStep,
              milliseconds(timing.afterTempClosed), kArchive);
}

// The archive on another file system: after "Write head.." the run flushes
// pack.tmp, copies it beside the archive, flushes the copy and renames it
// over the archive. Kills spread evenly over that stretch, and a few over
// the whole run.
TEST_F(KillTest, AKilledMoveAcrossFileSystemsAlwaysLeavesACompleteArchive) {
  far_.reset(new OtherFileSystem(scratch_.path() / "far", "512m"));
  if (!far_->apartFrom(scratch_.path()))
    GTEST_SKIP() << "skipped: " << far_->path() << " is on the same file system";
  Timing timing;
  for (bool backup : {false, true}) {
    const ChildEnd text = referenceRun(backup, after(KillPlan::From::kOutputText, kLastStep), true);
    timing.whole = std::max(timing.whole, text.duration);
    timing.afterLastStep = std::max(timing.afterLastStep, text.afterAnchor);
  }
  ASSERT_FALSE(HasFailure());

  std::vector<Round> rounds;
  auto add = [&rounds](KillPlan plan, nanoseconds delay) {
    const size_t i = rounds.size();
    Round round;
    round.acrossFileSystems = true;
    round.backup = i % 2 == 1;
    round.earlierBackup = i % 3 == 0;
    round.plan = plan;
    round.plan.kill = true;
    round.plan.delay = delay;
    rounds.push_back(round);
  };
  for (int k = 0; k < 4; ++k) add(KillPlan(), timing.whole * (2 * k + 1) / 8);
  const KillPlan lastStep = after(KillPlan::From::kOutputText, kLastStep);
  const int kSpread = 28;
  for (int k = 0; k < kSpread; ++k) add(lastStep, timing.afterLastStep * k / kSpread);
  killRounds(rounds);
  std::printf("  unkilled run across file systems (%s): %.1f ms, %.1f ms of it after \"%s\"\n",
              far_->mounted() ? "a tmpfs mounted for the test" : "/dev/shm",
              milliseconds(timing.whole), milliseconds(timing.afterLastStep), kLastStep);
}

}  // namespace
}  // namespace dunmarsh
