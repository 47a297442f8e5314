// Every fault point of a rebuild. A run with replacements is made once on an
// in-memory disk to number its file-system operations; then, on a fresh copy
// of the disk each time, operation N fails (or reads short, writes short, or
// meets a full disk) and the files left behind are checked: nothing is lost,
// no partial archive stands anywhere, and the status tells the truth.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/options.h"
#include "pack/rebuild.h"
#include "platform/console.h"
#include "tests/support/archive_builder.h"
#include "tests/support/memory_disk.h"

namespace dunmarsh {
namespace {

const char kArchive[] = "data/game.pak";
const char kBackup[] = "data/game.pak.bak";
const char kTemp[] = "pack.tmp";
const char kSourceDir[] = "src";

uint64_t gFaultPointsTried = 0;

// An archive with bytes before its first entry, gaps after some entries, a
// packed entry and an empty one. Three entries have replacement files of
// other lengths; "music.wav" has an empty file, which counts as absent.
std::string fixtureArchive() {
  EntrySpec packed;
  packed.name = "music";
  packed.extension = "wav";
  packed.bytes = std::string(120, 'm');
  packed.unpackedSize = 300;
  packed.packedFlag = 1;
  packed.tail = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  return ArchiveBuilder()
      .headerWords(0x11223344, 0x55667788)
      .lead("LEAD")
      .entry("intro", "txt", std::string(40, 'i'), "gap05")
      .entry(packed)
      .entry("hero", "tex", std::string(64, 'h'), "g3g")
      .entry("map", "dat", "")
      .entry("end", "ms", std::string(33, 'e'), "tail007")
      .trailer(0xab, 0xcd)
      .build();
}

const std::map<std::string, std::string>& replacementFiles() {
  static const std::map<std::string, std::string> files = {
      {"intro.txt", std::string(70, 'I')},
      {"hero.tex", "HERO-10-by"},
      {"end.ms", std::string(33, 'E')},
  };
  return files;
}

const std::string kEarlierBackup = "an earlier backup, kept until the swap";
const std::string kStaleTemp(2000, 'S');

struct Scenario {
  bool backup = true;
  bool staleTemp = false;  // a leftover pack.tmp, larger than the output
};

MemoryDisk fixtureDisk(const Scenario& scenario) {
  MemoryDisk disk;
  disk.putFile(kArchive, fixtureArchive());
  disk.putFile(kBackup, kEarlierBackup);
  for (const auto& [name, bytes] : replacementFiles()) {
    disk.putFile(std::string(kSourceDir) + "/" + name, bytes);
  }
  disk.putFile("src/music.wav", "");
  disk.putFile("src/notes.txt", "not an entry");
  if (scenario.staleTemp) disk.putFile(kTemp, kStaleTemp);
  return disk;
}

struct RunResult {
  int status = -1;
  std::string console;
};

RunResult rebuild(MemoryDisk& disk, bool backup) {
  Options options;
  options.packPath = kArchive;
  options.sourceDir = kSourceDir;
  options.backup = backup;
  StringConsole console;
  RunResult run;
  run.status = runRebuild(options, disk, console);
  run.console = console.text();
  return run;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Replacement files the run says it took, "name.ext", in the order printed.
// Each "Get File:" line may follow a progress text ending in a carriage
// return on the same line.
std::vector<std::string> filesTaken(const std::string& console) {
  std::vector<std::string> taken;
  std::istringstream lines(console);
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(line.rfind('\r') + 1);
    if (!startsWith(line, "Get File:")) continue;
    const std::string path = MemoryDisk::normalise(line.substr(9));
    taken.push_back(path.substr(path.rfind('/') + 1));
  }
  return taken;
}

// The replacement file an operation touched, if it touched one.
std::optional<std::string> replacementHit(const DiskOpRecord& hit) {
  const std::string prefix = std::string(kSourceDir) + "/";
  if (!startsWith(hit.path, prefix)) return std::nullopt;
  return hit.path.substr(prefix.size());
}

// The status a single failed operation must give. A failure on the archive
// before anything is written means it cannot be read; on the temporary file,
// that the rebuilt archive cannot be written; in the deletes and renames of
// the swap, that it could not be put in place. Operations whose failure
// changes nothing that matters (closing a file only read from, making a
// rename durable, a replacement file that then counts as absent) give 0.
int statusFor(const DiskOpRecord& hit) {
  const bool onArchive = hit.path == MemoryDisk::normalise(kArchive);
  const bool onTemp = hit.path == kTemp;
  switch (hit.op) {
    case DiskOp::kOpenForUpdate:
      return kExitCannotOpen;
    case DiskOp::kOpenForCreate:
      return kExitNoTempFile;
    case DiskOp::kRead:
    case DiskOp::kSize:
    case DiskOp::kIdentity:
      return onArchive ? kExitDamaged : kExitDone;
    case DiskOp::kWrite:
    case DiskOp::kSync:
      return kExitWriteFailed;
    case DiskOp::kClose:
      return onTemp ? kExitWriteFailed : kExitDone;
    case DiskOp::kRemove:
    case DiskOp::kRename:
      return kExitNotReplaced;
    case DiskOp::kOpenForRead:
    case DiskOp::kIdentityOf:
    case DiskOp::kSyncDirectory:
    case DiskOp::kDirectoryExists:  // extraction only
    case DiskOp::kCreateDirectory:
    case DiskOp::kCreateNew:
      return kExitDone;
  }
  return -1;
}

std::string describe(const DiskOpRecord& hit) {
  std::string text =
      "operation " + std::to_string(hit.number) + ", " + diskOpName(hit.op) + " " + hit.path;
  if (!hit.otherPath.empty()) text += " -> " + hit.otherPath;
  return text;
}

// What the rebuilt archive must be when exactly the files in `taken` were
// used.
std::string expectedWith(const std::vector<std::string>& taken) {
  std::map<std::string, std::string> used;
  for (const std::string& name : taken) used[name] = replacementFiles().at(name);
  std::optional<ExpectedRebuild> expected = expectedRebuild(fixtureArchive(), used);
  return expected ? expected->archive : "(the oracle found the archive damaged)";
}

std::string contentOf(const MemoryDisk& disk, const char* path) {
  return disk.file(path).value_or("(none)");
}

// Whether the run got as far as creating (and so emptying) pack.tmp.
bool tempOpened(const MemoryDisk& disk) {
  for (const DiskOpRecord& op : disk.log()) {
    if (op.op == DiskOp::kOpenForCreate && op.path == kTemp && !op.faulted) return true;
  }
  return false;
}

// Checks everything a run under one fault may leave behind. `hit` is the
// operation the fault struck, or nothing when none was struck (a quota the
// run fitted in). `statuses` are the acceptable statuses.
void checkOutcome(const Scenario& scenario, const MemoryDisk& before, const MemoryDisk& after,
                  const RunResult& run, const std::optional<DiskOpRecord>& hit,
                  const std::set<int>& statuses) {
  ++gFaultPointsTried;
  const std::string oldArchive = fixtureArchive();
  const std::string archive = contentOf(after, kArchive);
  const std::string backup = contentOf(after, kBackup);
  const std::string temp = contentOf(after, kTemp);
  const std::string fullRebuild = expectedWith({"intro.txt", "hero.tex", "end.ms"});

  EXPECT_TRUE(statuses.count(run.status)) << "status " << run.status;
  EXPECT_EQ(after.openFileCount(), 0u) << "a file was left open";
  EXPECT_EQ(after.filesUnder(kSourceDir), before.filesUnder(kSourceDir))
      << "the source directory changed";
  // No file appears but the ones the run works with.
  std::set<std::string> allowed = {MemoryDisk::normalise(kArchive), MemoryDisk::normalise(kBackup),
                                   kTemp};
  for (const auto& file : before.files()) allowed.insert(file.first);
  for (const auto& file : after.files()) EXPECT_TRUE(allowed.count(file.first)) << file.first;

  if (run.status == kExitDone) {
    // Success: the rebuilt archive is in place and complete. A fault on a
    // replacement file may make that file count as absent, and then its
    // entry is copied and no "Get File:" line printed for it.
    std::vector<std::string> taken = filesTaken(run.console);
    std::vector<std::string> all = {"intro.txt", "hero.tex", "end.ms"};
    if (taken != all) {
      std::optional<std::string> skipped = hit ? replacementHit(*hit) : std::nullopt;
      std::vector<std::string> allBut;
      for (const std::string& name : all) {
        if (!skipped || name != *skipped) allBut.push_back(name);
      }
      EXPECT_EQ(taken, allBut) << "replacement files used";
    }
    EXPECT_EQ(archive, expectedWith(taken)) << "the archive is not the rebuilt one";
    EXPECT_EQ(temp, "(none)") << kTemp << " was left behind";
    if (scenario.backup) {
      EXPECT_EQ(backup, oldArchive) << "the old archive is not the backup";
      EXPECT_NE(run.console.find(std::string("File be bakup to ") + kBackup), std::string::npos);
    } else {
      EXPECT_EQ(backup, kEarlierBackup);
    }
    return;
  }

  // Failure. The rebuilt archive is complete or absent wherever it lies; it
  // survives as pack.tmp only when the swap itself failed.
  if (run.status == kExitNotReplaced) {
    EXPECT_EQ(temp, fullRebuild) << "the rebuilt archive is not whole in " << kTemp;
  } else if (!tempOpened(after) && scenario.staleTemp) {
    EXPECT_EQ(temp, kStaleTemp) << kTemp << " was changed before the run opened it";
  } else {
    EXPECT_EQ(temp, "(none)") << "a partial " << kTemp << " was left behind";
  }

  if (archive == oldArchive) {
    // The archive stands; the earlier backup may be gone only when the
    // swap deleted it and then could not move the archive, and says so.
    if (backup != kEarlierBackup) {
      EXPECT_TRUE(scenario.backup) << "the earlier backup changed without -b";
      EXPECT_EQ(backup, "(none)") << "the earlier backup was overwritten";
      EXPECT_NE(run.console.find("the earlier backup was deleted"), std::string::npos)
          << run.console;
    }
  } else {
    // The archive path is empty: with -b the old archive is the backup, and
    // the message names it; without -b it was deleted, which the message
    // says, and the rebuilt archive waits whole in pack.tmp.
    EXPECT_EQ(archive, "(none)") << "the archive was changed in place";
    EXPECT_EQ(run.status, kExitNotReplaced);
    EXPECT_EQ(temp, fullRebuild);
    if (scenario.backup) {
      EXPECT_EQ(backup, oldArchive) << "the old archive is lost";
      EXPECT_NE(run.console.find(std::string("the old archive is ") + kBackup), std::string::npos)
          << run.console;
    } else {
      EXPECT_EQ(backup, kEarlierBackup);
      EXPECT_NE(run.console.find("the old archive was deleted"), std::string::npos) << run.console;
    }
  }
}

// The run without faults, whose operations the loops below fail one by one.
std::vector<DiskOpRecord> countOperations(const Scenario& scenario) {
  MemoryDisk disk = fixtureDisk(scenario);
  RunResult run = rebuild(disk, scenario.backup);
  EXPECT_EQ(run.status, kExitDone) << run.console;
  checkOutcome(scenario, fixtureDisk(scenario), disk, run, std::nullopt, {kExitDone});
  --gFaultPointsTried;  // that was no fault point

  // The old archive may go only once the rebuilt one is on stable storage
  // and closed: a sync and a close of pack.tmp come before the first delete
  // or rename.
  bool synced = false, closed = false;
  for (const DiskOpRecord& op : disk.log()) {
    if (op.path == kTemp && op.op == DiskOp::kSync) synced = true;
    if (op.path == kTemp && op.op == DiskOp::kClose) closed = synced;
    if (op.op == DiskOp::kRemove || op.op == DiskOp::kRename) {
      EXPECT_TRUE(closed) << describe(op) << " before " << kTemp << " was synced and closed";
      break;
    }
  }
  return disk.log();
}

// Runs once with `fault` set and checks the result against the operation
// the fault was meant to strike in the unfaulted run.
void runWithFault(const Scenario& scenario, const Fault& fault, const DiskOpRecord& target,
                  const std::set<int>& statuses) {
  SCOPED_TRACE(describe(target) + (fault.effect == FaultEffect::kShort ? " (short)" : ""));
  const MemoryDisk before = fixtureDisk(scenario);
  MemoryDisk disk(before);
  disk.setFault(fault);
  RunResult run = rebuild(disk, scenario.backup);
  std::optional<DiskOpRecord> hit = disk.faultedOperation();
  ASSERT_TRUE(hit) << "the fault struck nothing";
  EXPECT_EQ(hit->op, target.op);
  EXPECT_EQ(hit->path, target.path);
  const int partsBefore =
      testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  checkOutcome(scenario, before, disk, run, hit, statuses);
  if (testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() >
      partsBefore)
    std::cout << "console:\n" << run.console << "\n";
}

void failEveryOperation(const Scenario& scenario) {
  const std::vector<DiskOpRecord> ops = countOperations(scenario);
  // The run reaches every kind of step whose failure matters.
  const std::string archive = MemoryDisk::normalise(kArchive);
  const std::pair<DiskOp, std::string> steps[] = {
      {DiskOp::kRead, archive},
      {DiskOp::kWrite, kTemp},
      {DiskOp::kSync, kTemp},
      {DiskOp::kClose, kTemp},
      {DiskOp::kRead, "src/hero.tex"},
      {DiskOp::kRemove, scenario.backup ? kBackup : archive},
      {DiskOp::kRename, scenario.backup ? archive : kTemp},
  };
  for (const auto& [kind, path] : steps) {
    bool found = false;
    for (const DiskOpRecord& op : ops) found = found || (op.op == kind && op.path == path);
    ASSERT_TRUE(found) << diskOpName(kind) << " " << path;
  }
  for (const DiskOpRecord& op : ops) {
    runWithFault(scenario, Fault{op.number, std::nullopt, FaultEffect::kFail}, op, {statusFor(op)});
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(FaultPointsTest, EveryOperationFailingWithBackup) { failEveryOperation({true, false}); }

TEST(FaultPointsTest, EveryOperationFailingWithoutBackup) { failEveryOperation({false, false}); }

// A leftover pack.tmp from an earlier run must neither be trusted nor
// survive in part.
TEST(FaultPointsTest, EveryOperationFailingOverALeftoverTemporaryFile) {
  failEveryOperation({true, true});
}

// A read that delivers half its bytes, and a write that takes half of them,
// at every read and every write of the run.
TEST(FaultPointsTest, EveryTransferCutShort) {
  const Scenario scenario{true, false};
  const std::vector<DiskOpRecord> ops = countOperations(scenario);
  std::map<DiskOp, uint64_t> ofKind;
  for (const DiskOpRecord& op : ops) {
    if (op.op != DiskOp::kRead && op.op != DiskOp::kWrite) continue;
    // A read may ask for more than the run needs (reading ahead), and half
    // of it may still be enough.
    std::set<int> statuses = {statusFor(op)};
    if (op.op == DiskOp::kRead) statuses.insert(kExitDone);
    const uint64_t n = ++ofKind[op.op];
    runWithFault(scenario, Fault{n, op.op, FaultEffect::kShort}, op, statuses);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(ofKind[DiskOp::kRead], 0u);
  EXPECT_GT(ofKind[DiskOp::kWrite], 0u);
}

// The disk fills up after every few bytes of the rebuilt archive, from no
// room at all to room enough.
TEST(FaultPointsTest, DiskFullAtEveryPoint) {
  const Scenario scenario{true, false};
  const MemoryDisk before = fixtureDisk(scenario);
  const uint64_t used = before.bytesStored();
  const uint64_t output = expectedWith({"intro.txt", "hero.tex", "end.ms"}).size();
  for (uint64_t room = 0; room <= output + 3; room += room < 40 ? 1 : 9) {
    SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(output) + " bytes");
    MemoryDisk disk(before);
    disk.setQuota(used + room);
    RunResult run = rebuild(disk, scenario.backup);
    checkOutcome(scenario, before, disk, run, std::nullopt,
                 {room >= output ? kExitDone : kExitWriteFailed});
  }
}

// pack.tmp is the archive under another name. Whatever single operation
// fails, the run must not empty it.
TEST(FaultPointsTest, ArchiveLinkedAsTheTemporaryFileIsNeverEmptied) {
  MemoryDisk before = fixtureDisk({true, false});
  ASSERT_TRUE(before.link(kArchive, kTemp));
  MemoryDisk counted(before);
  ASSERT_EQ(rebuild(counted, true).status, kExitArchiveIsTemp);
  for (const DiskOpRecord& op : counted.log()) {
    SCOPED_TRACE(describe(op));
    ++gFaultPointsTried;
    MemoryDisk disk(before);
    disk.failOperation(op.number);
    RunResult run = rebuild(disk, true);
    EXPECT_NE(run.status, kExitDone);
    EXPECT_EQ(contentOf(disk, kArchive), fixtureArchive()) << run.console;
    EXPECT_EQ(contentOf(disk, kBackup), kEarlierBackup);
    EXPECT_EQ(disk.openFileCount(), 0u);
  }
}

class ReportFaultPoints : public testing::Environment {
 public:
  void TearDown() override { std::cout << "fault points tried: " << gFaultPointsTried << "\n"; }
};

}  // namespace
}  // namespace dunmarsh

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new dunmarsh::ReportFaultPoints);
  return RUN_ALL_TESTS();
}
