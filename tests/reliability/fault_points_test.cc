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

#include "platform/console.h"
#include "rebuild/rebuild.h"
#include "tests/support/expected_rebuild.h"
#include "tests/support/memory_disk.h"
#include "tests/support/string_console.h"
#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

const char kArchive[] = "data/game.pak";
const char kBackup[] = "data/game.pak.bak";
const char kStaging[] = "data/game.pak.rebuilt.tmp";
const char kBackupLink[] = "data/game.pak.bak.tmp";
constexpr uint32_t kArchiveMode = 0640;
const char kTemp[] = "pack.tmp";
const char kSourceDir[] = "src";

uint64_t gFaultPointsTried = 0;

// An archive with bytes before its first entry, gaps after some entries, a
// packed entry and an empty one. Three entries have replacement files of
// other lengths; "music.wav" has an empty file, which counts as absent.
std::string fixtureArchive() {
  EntryPlan packed;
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

// What sets a scenario apart from a run with a backup on one volume.
enum ScenarioFlag : unsigned {
  kNoBackup = 1 << 0,      // the run keeps no backup
  kLeftoverTemp = 1 << 1,  // a leftover pack.tmp, larger than the output
  kOtherVolume = 1 << 2,   // the archive's directory lies on another volume
  kNoHardLinks = 1 << 3,   // the file system has no hard links
};

struct Scenario {
  Scenario(const char* name, unsigned flags)
      : name(name),
        backup((flags & kNoBackup) == 0),
        staleTemp((flags & kLeftoverTemp) != 0),
        otherVolume((flags & kOtherVolume) != 0),
        hardLinks((flags & kNoHardLinks) == 0) {}

  const char* name;
  bool backup;
  bool staleTemp;
  bool otherVolume;
  bool hardLinks;
};

// A failing case names its scenario.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

const Scenario kWithBackup("WithBackup", 0);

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
  disk.setAttributes(kArchive, kArchiveMode);
  if (scenario.otherVolume) disk.setOtherVolume("data");
  disk.setHardLinks(scenario.hardLinks);
  return disk;
}

struct RunResult {
  PackResult status = PackResult::kDone;
  std::string console;  // standard output: the legacy text
  std::string errors;   // standard error: what failed, where the files are
};

RunResult rebuild(MemoryDisk& disk, bool backup) {
  RebuildSettings options;
  options.packPath = kArchive;
  options.sourceDir = kSourceDir;
  options.backup = backup;
  StringConsole console, errors;
  RunResult run;
  run.status = runRebuild(options, disk, console, errors);
  run.console = console.text();
  run.errors = errors.text();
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
// that the rebuilt archive cannot be written; in the checks right before the
// swap that "pack.tmp" still names the file written (its identity through
// the open file and through the name) and that the archive path still names
// the file read, in the swap's renames and copies and its check of the
// staging copy, that it could not be put in place. A source folder that
// can't be opened or listed stops the run before anything is touched. A
// replacement file that was opened but could not be measured or read whole
// stops the run. Operations whose failure changes nothing that matters
// (closing a file only read from, closing "pack.tmp" after the swap, making
// a rename durable, a link that a copy stands in for, removing a leftover or
// the spare pack.tmp, a replacement file that cannot be opened and so counts
// as absent, the checks that keep the run's own files from being read as
// replacements, the check of the archive path after the swap, which is no
// proof either way when it fails) give 0. The archive's attributes that
// cannot be read, or given to pack.tmp, stop the run before the swap; a
// copy the swap makes that can't be given them is not put in place.
PackResult statusFor(const DiskOpRecord& hit, bool swapCheck) {
  const bool onArchive = hit.path == MemoryDisk::normalise(kArchive);
  const bool onReplacement = replacementHit(hit).has_value();
  switch (hit.op) {
    case DiskOp::kOpenForUpdate:
      return PackResult::kCannotOpen;
    case DiskOp::kOpenForCreate:
      return PackResult::kNoTempFile;
    case DiskOp::kReadAt:
    case DiskOp::kSize:
      if (onReplacement) return PackResult::kReplacementUnread;
      return onArchive ? PackResult::kDamaged : PackResult::kDone;
    case DiskOp::kIdentity:
      if (swapCheck) return PackResult::kNotReplaced;
      return onArchive ? PackResult::kDamaged : PackResult::kDone;
    case DiskOp::kWriteAt:
    case DiskOp::kSync:
      return PackResult::kWriteFailed;
    case DiskOp::kIdentityOf:
    case DiskOp::kNameIdentityOf:
      return swapCheck ? PackResult::kNotReplaced : PackResult::kDone;
    case DiskOp::kReplaceFile:
    case DiskOp::kCreateCopy:
      return PackResult::kNotReplaced;
    case DiskOp::kOpenDirectory:
    case DiskOp::kList:
      return PackResult::kNoSourceFolder;
    case DiskOp::kAttributes:
    case DiskOp::kSetAttributes:
      return hit.path == kTemp || onArchive ? PackResult::kAttributesNotKept
                                            : PackResult::kNotReplaced;
    case DiskOp::kClose:
    case DiskOp::kRemoveFile:
    case DiskOp::kLinkFile:
    case DiskOp::kOpenForRead:
    case DiskOp::kSyncDirectoryOf:
    case DiskOp::kRenameNoReplace:  // extraction only
    case DiskOp::kDirectoryExists:
    case DiskOp::kCreateDirectory:
    case DiskOp::kCreateNew:
    case DiskOp::kCreateUnnamed:  // extraction only
    case DiskOp::kNameUnnamed:
    case DiskOp::kSetSize:  // a failed clone: the range is copied
    case DiskOp::kShareableBlockSize:
    case DiskOp::kCloneFrom:
      return PackResult::kDone;
  }
  return PackResult::kDone;  // not reached: every operation is named above
}

// For each operation of a run, whether it is one of the run's checks right
// before the swap: of the name "pack.tmp" (the first one after the run took
// the file), and of the archive path (the first one after pack.tmp was put
// on stable storage); or, once pack.tmp is on stable storage, a check of the
// identity of pack.tmp or of a staging copy. (The swap may check both
// names again, to learn on which volume they lie; that check only saves a
// copy. Checks before then, of the files a run never reads as replacements,
// only keep a file from being read.)
std::vector<bool> swapChecksAt(const std::vector<DiskOpRecord>& ops) {
  const std::string archive = MemoryDisk::normalise(kArchive);
  std::vector<bool> checks;
  bool opened = false, tempChecked = false, synced = false, archiveChecked = false;
  for (const DiskOpRecord& op : ops) {
    const bool tempCheck =
        opened && !tempChecked && op.op == DiskOp::kNameIdentityOf && op.path == kTemp;
    const bool archiveCheck =
        synced && !archiveChecked && op.op == DiskOp::kIdentityOf && op.path == archive;
    const bool ownFileCheck =
        synced && ((op.op == DiskOp::kIdentity && (op.path == kTemp || op.path == kStaging)) ||
                   ((op.op == DiskOp::kIdentityOf || op.op == DiskOp::kNameIdentityOf) &&
                    op.path == kStaging));
    checks.push_back(tempCheck || archiveCheck || ownFileCheck);
    tempChecked = tempChecked || tempCheck;
    archiveChecked = archiveChecked || archiveCheck;
    opened = opened || (op.op == DiskOp::kOpenForCreate && op.path == kTemp && !op.faulted);
    synced = synced || (op.op == DiskOp::kSync && op.path == kTemp);
  }
  return checks;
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
                  const std::set<PackResult>& statuses) {
  ++gFaultPointsTried;
  const std::string oldArchive = fixtureArchive();
  const std::string archive = contentOf(after, kArchive);
  const std::string backup = contentOf(after, kBackup);
  const std::string temp = contentOf(after, kTemp);
  const std::string fullRebuild = expectedWith({"intro.txt", "hero.tex", "end.ms"});

  EXPECT_TRUE(statuses.count(run.status)) << "status " << static_cast<int>(run.status);
  EXPECT_EQ(after.openFileCount(), 0u) << "a file was left open";
  EXPECT_EQ(after.filesUnder(kSourceDir), before.filesUnder(kSourceDir))
      << "the source directory changed";
  // No file appears but the ones the run works with. A staging copy stays
  // only when the swap could not tell it for its own, and then it is whole.
  std::set<std::string> allowed = {MemoryDisk::normalise(kArchive), MemoryDisk::normalise(kBackup),
                                   kTemp};
  for (const auto& file : before.files()) allowed.insert(file.first);
  for (const auto& file : after.files()) {
    if (file.first == kStaging && run.status == PackResult::kNotReplaced) {
      EXPECT_EQ(file.second, fullRebuild) << "a partial staging copy stayed";
    } else {
      EXPECT_TRUE(allowed.count(file.first)) << file.first;
    }
  }
  // The archive path holds the old or the rebuilt archive, whatever failed.
  EXPECT_TRUE(archive == oldArchive || run.status == PackResult::kDone)
      << "the archive path changed";

  // With -b, the backup is the earlier one or, once the message said so,
  // the old archive.
  const bool backupMade =
      run.console.find(std::string("File be bakup to ") + kBackup) != std::string::npos;
  if (scenario.backup && backupMade) {
    EXPECT_EQ(backup, oldArchive) << "the old archive is not the backup";
  } else {
    EXPECT_EQ(backup, kEarlierBackup) << "the earlier backup changed";
  }

  if (run.status == PackResult::kDone) {
    // Success: the rebuilt archive is in place and complete, with the old
    // archive's permission bits. A fault on a replacement file may make
    // that file count as absent, and then its entry is copied and no "Get
    // File:" line printed for it.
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
    if (!hit || (hit->op != DiskOp::kAttributes && hit->op != DiskOp::kSetAttributes)) {
      EXPECT_EQ(after.attributes(kArchive), kArchiveMode) << "the archive's permission bits";
    }
    // pack.tmp goes, unless it was copied across and could not be removed
    // afterwards, which the run says.
    if (temp != "(none)") {
      EXPECT_EQ(temp, archive);
      EXPECT_NE(run.errors.find("is a spare copy of the rebuilt archive"), std::string::npos);
    }
    EXPECT_EQ(scenario.backup, backupMade);
    return;
  }

  // Failure. The rebuilt archive is complete or absent wherever it lies; it
  // survives as pack.tmp only when the swap itself failed.
  if (run.status == PackResult::kNotReplaced) {
    EXPECT_EQ(temp, fullRebuild) << "the rebuilt archive is not whole in " << kTemp;
    EXPECT_NE(run.errors.find(" is left unchanged"), std::string::npos) << run.errors;
    if (backupMade) {
      EXPECT_NE(run.errors.find(std::string("the old archive is also ") + kBackup),
                std::string::npos)
          << run.errors;
    }
  } else if (!tempOpened(after) && scenario.staleTemp) {
    EXPECT_EQ(temp, kStaleTemp) << kTemp << " was changed before the run opened it";
  } else {
    EXPECT_EQ(temp, "(none)") << "a partial " << kTemp << " was left behind";
  }
}

// The run without faults, whose operations the loops below fail one by one.
std::vector<DiskOpRecord> countOperations(const Scenario& scenario) {
  MemoryDisk disk = fixtureDisk(scenario);
  RunResult run = rebuild(disk, scenario.backup);
  EXPECT_EQ(run.status, PackResult::kDone) << run.console << run.errors;
  checkOutcome(scenario, fixtureDisk(scenario), disk, run, std::nullopt, {PackResult::kDone});
  --gFaultPointsTried;  // that was no fault point

  // The swap begins only once the rebuilt archive is on stable storage and
  // the name pack.tmp was seen to still name it, and the run holds pack.tmp
  // until the swap is done: a sync and a check of the name come before the
  // first link, copy, replace or remove, and the close of pack.tmp after.
  bool synced = false, checked = false, swapped = false, closedAfter = false;
  for (const DiskOpRecord& op : disk.log()) {
    if (op.path == kTemp && op.op == DiskOp::kSync) synced = true;
    if (op.path == kTemp && op.op == DiskOp::kNameIdentityOf) checked = synced;
    if (op.path == kTemp && op.op == DiskOp::kClose) {
      EXPECT_TRUE(swapped) << kTemp << " was closed before the swap";
      closedAfter = swapped;
    }
    if (op.op == DiskOp::kRemoveFile || op.op == DiskOp::kReplaceFile ||
        op.op == DiskOp::kLinkFile || op.op == DiskOp::kCreateCopy) {
      if (!swapped) {
        EXPECT_TRUE(checked) << describe(op) << " before " << kTemp << " was synced and checked";
      }
      swapped = true;
    }
  }
  EXPECT_TRUE(closedAfter) << kTemp << " was not closed after the swap";
  return disk.log();
}

// Runs once with `fault` set and checks the result against the operation
// the fault was meant to strike in the unfaulted run.
void runWithFault(const Scenario& scenario, const Fault& fault, const DiskOpRecord& target,
                  const std::set<PackResult>& statuses) {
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
    std::cout << "console:\n" << run.console << "\nerrors:\n" << run.errors << "\n";
}

void failEveryOperation(const Scenario& scenario) {
  const std::vector<DiskOpRecord> ops = countOperations(scenario);
  // The run reaches every kind of step whose failure matters.
  const std::string archive = MemoryDisk::normalise(kArchive);
  std::vector<std::pair<DiskOp, std::string>> steps = {
      {DiskOp::kReadAt, archive},
      {DiskOp::kWriteAt, kTemp},
      {DiskOp::kSync, kTemp},
      {DiskOp::kIdentity, kTemp},
      {DiskOp::kNameIdentityOf, kTemp},
      {DiskOp::kIdentityOf, archive},
      {DiskOp::kSetAttributes, scenario.otherVolume ? kStaging : kTemp},
      {DiskOp::kClose, kTemp},
      {DiskOp::kReadAt, "src/hero.tex"},
      {DiskOp::kReplaceFile, scenario.otherVolume ? kStaging : kTemp},
      {DiskOp::kAttributes, archive},
  };
  if (scenario.otherVolume) steps.push_back({DiskOp::kCreateCopy, kTemp});
  if (scenario.backup) {
    steps.push_back({DiskOp::kLinkFile, archive});
    steps.push_back({DiskOp::kReplaceFile, kBackupLink});
    if (!scenario.hardLinks) steps.push_back({DiskOp::kCreateCopy, archive});
  }
  for (const auto& [kind, path] : steps) {
    bool found = false;
    for (const DiskOpRecord& op : ops) found = found || (op.op == kind && op.path == path);
    ASSERT_TRUE(found) << diskOpName(kind) << " " << path;
  }
  const std::vector<bool> checks = swapChecksAt(ops);
  for (size_t i = 0; i < ops.size(); ++i) {
    const DiskOpRecord& op = ops[i];
    runWithFault(scenario, Fault{op.number, std::nullopt, FaultEffect::kFail}, op,
                 {statusFor(op, checks[i])});
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Every operation of the run failing in turn, in each scenario.
class FaultPointsScenarioTest : public testing::TestWithParam<Scenario> {};

TEST_P(FaultPointsScenarioTest, EveryOperationFailing) { failEveryOperation(GetParam()); }

const Scenario kScenarios[] = {
    kWithBackup,
    {"WithoutBackup", kNoBackup},
    // The rebuilt archive is copied into the archive's directory first.
    {"AcrossVolumes", kOtherVolume},
    {"AcrossVolumesWithoutBackup", kOtherVolume | kNoBackup},
    // The backup is a copy.
    {"WithoutHardLinks", kNoHardLinks},
    // A leftover pack.tmp from an earlier run must neither be trusted nor
    // survive in part.
    {"OverALeftoverTemporaryFile", kLeftoverTemp},
};

INSTANTIATE_TEST_SUITE_P(FaultPointsTest, FaultPointsScenarioTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

// A read that delivers half its bytes, and a write that takes half of them,
// at every read and every write of the run.
TEST(FaultPointsTest, EveryTransferCutShort) {
  const Scenario& scenario = kWithBackup;
  const std::vector<DiskOpRecord> ops = countOperations(scenario);
  std::map<DiskOp, uint64_t> ofKind;
  for (const DiskOpRecord& op : ops) {
    if (op.op != DiskOp::kReadAt && op.op != DiskOp::kWriteAt) continue;
    // A read may ask for more than the run needs (reading ahead, or the
    // look past a replacement file's end), and half of it may still be
    // enough.
    std::set<PackResult> statuses = {statusFor(op, false)};
    if (op.op == DiskOp::kReadAt) statuses.insert(PackResult::kDone);
    const uint64_t n = ++ofKind[op.op];
    runWithFault(scenario, Fault{n, op.op, FaultEffect::kShort}, op, statuses);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(ofKind[DiskOp::kReadAt], 0u);
  EXPECT_GT(ofKind[DiskOp::kWriteAt], 0u);
}

// The disk fills up after every few bytes of the rebuilt archive, from no
// room at all to room enough.
TEST(FaultPointsTest, DiskFullAtEveryPoint) {
  const Scenario& scenario = kWithBackup;
  const MemoryDisk before = fixtureDisk(scenario);
  const uint64_t used = before.bytesStored();
  const uint64_t output = expectedWith({"intro.txt", "hero.tex", "end.ms"}).size();
  for (uint64_t room = 0; room <= output + 3; room += room < 40 ? 1 : 9) {
    SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(output) + " bytes");
    MemoryDisk disk(before);
    disk.setQuota(used + room);
    RunResult run = rebuild(disk, scenario.backup);
    checkOutcome(scenario, before, disk, run, std::nullopt,
                 {room >= output ? PackResult::kDone : PackResult::kWriteFailed});
  }
}

// pack.tmp is the archive under another name. Whatever single operation
// fails, the run must not empty it.
TEST(FaultPointsTest, ArchiveLinkedAsTheTemporaryFileIsNeverEmptied) {
  MemoryDisk before = fixtureDisk(kWithBackup);
  ASSERT_TRUE(before.link(kArchive, kTemp));
  MemoryDisk counted(before);
  ASSERT_EQ(rebuild(counted, true).status, PackResult::kArchiveIsTemp);
  for (const DiskOpRecord& op : counted.log()) {
    SCOPED_TRACE(describe(op));
    ++gFaultPointsTried;
    MemoryDisk disk(before);
    disk.failOperation(op.number);
    RunResult run = rebuild(disk, true);
    EXPECT_NE(run.status, PackResult::kDone);
    EXPECT_EQ(contentOf(disk, kArchive), fixtureArchive()) << run.errors;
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
