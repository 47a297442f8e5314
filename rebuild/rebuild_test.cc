// The run on the in-memory disk where another program acts on the archive
// while the run holds it.
#include "rebuild/rebuild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "source_folder/source_folder.h"
#include "tests/support/memory_disk.h"
#include "tests/support/string_console.h"
#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

const char kArchive[] = "data/game.pak";

std::string archiveBytes() {
  return ArchiveBuilder().entry("intro", "txt", "old intro").entry("map", "dat", "old map").build();
}

RebuildSettings settings(bool backup) {
  RebuildSettings s;
  s.packPath = kArchive;
  s.sourceDir = "src";
  s.backup = backup;
  s.silent = true;
  return s;
}

// Puts another file at the archive path once the run has created pack.tmp,
// as another program that replaces the archive during the run would (on
// Linux, where nothing stops it).
class ArchiveReplacedDisk : public MemoryDisk {
 public:
  std::unique_ptr<DiskFile> openForCreate(const char* path, DiskResult* why,
                                          std::string* systemText) override {
    std::unique_ptr<DiskFile> file = MemoryDisk::openForCreate(path, why, systemText);
    if (file) putNewFile(kArchive, "another program's archive");
    return file;
  }
};

// The archive path no longer names the file the run read: nothing is
// replaced or deleted, and the rebuilt archive stays in pack.tmp.
TEST(RebuildTest, AnArchiveReplacedDuringTheRunIsLeftAlone) {
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "with -b" : "without -b");
    ArchiveReplacedDisk disk;
    disk.putFile(kArchive, archiveBytes());
    disk.putFile("src/map.dat", "new map");
    StringConsole out, err;
    EXPECT_EQ(runRebuild(settings(backup), disk, out, err), PackResult::kNotReplaced);
    EXPECT_NE(err.text().find("File: data/game.pak is no longer the file this run read"),
              std::string::npos)
        << err.text();
    EXPECT_EQ(disk.file(kArchive), "another program's archive");
    EXPECT_FALSE(disk.exists("data/game.pak.bak"));
    EXPECT_EQ(
        disk.file("pack.tmp"),
        ArchiveBuilder().entry("intro", "txt", "old intro").entry("map", "dat", "new map").build());
    EXPECT_EQ(disk.openFileCount(), 0u);
  }
}

// A second run on an archive that a run holds is refused before it touches
// anything.
TEST(RebuildTest, ASecondRunIsRefusedWhileOneHoldsTheArchive) {
  MemoryDisk disk;
  disk.putFile(kArchive, archiveBytes());
  disk.putFile("pack.tmp", "left by an earlier run");
  std::unique_ptr<DiskFile> firstRun = disk.openForUpdate(kArchive);
  ASSERT_TRUE(firstRun);
  StringConsole out, err;
  EXPECT_EQ(runRebuild(settings(true), disk, out, err), PackResult::kArchiveBusy);
  EXPECT_NE(err.text().find("is in use by another program or another run"), std::string::npos)
      << err.text();
  EXPECT_EQ(disk.file("pack.tmp"), "left by an earlier run");
  EXPECT_EQ(disk.file(kArchive), archiveBytes());
  EXPECT_FALSE(disk.exists("data/game.pak.bak"));
}

// A replacement file that is there but can't be read leaves its entry as
// it was, and the end of the run names it with the system's reason.
TEST(RebuildTest, UnreadableReplacementIsNamedAndItsEntryKept) {
  MemoryDisk disk;
  disk.putFile(kArchive, archiveBytes());
  disk.putFile("src/intro.txt", "new intro");
  disk.putFile("src/map.dat", "new map");
  disk.denyReading("src/map.dat");
  const std::string rebuilt =
      ArchiveBuilder().entry("intro", "txt", "new intro").entry("map", "dat", "old map").build();
  StringConsole out, err;
  EXPECT_EQ(runRebuild(settings(false), disk, out, err), PackResult::kDone);
  EXPECT_EQ(err.text(), std::string("Not used: src") + kPathSeparator +
                            "map.dat: it can't be read (Permission denied), so its entry kept its "
                            "bytes\nReplaced 1 of 2 entries; data/game.pak is now " +
                            std::to_string(rebuilt.size()) + " bytes.\n");
  EXPECT_EQ(disk.file(kArchive), rebuilt);
}

// A file that fails while it is read is named as the folder has it: when
// it was found by case, the entry's own spelling names no file.
TEST(RebuildTest, ReadFailureNamesTheFileRead) {
  // Where the file system matches names, it opens the file by the entry's.
  if (platformNameMatching() != NameMatching::kListing) GTEST_SKIP() << "names matched by Windows";
  const auto prepare = [](MemoryDisk& disk) {
    disk.putFile(kArchive, archiveBytes());
    disk.putFile("src/MAP.DAT", "new map");
  };
  MemoryDisk trial;
  prepare(trial);
  StringConsole out, err;
  ASSERT_EQ(runRebuild(settings(false), trial, out, err), PackResult::kDone);
  // The first read of MAP.DAT, among the reads, failed in a second run.
  Fault fault;
  fault.onlyOf = DiskOp::kReadAt;
  for (const DiskOpRecord& record : trial.log()) {
    if (record.op != DiskOp::kReadAt) continue;
    ++fault.number;
    if (record.path.find("MAP.DAT") != std::string::npos) break;
  }
  MemoryDisk disk;
  prepare(disk);
  disk.setFault(fault);
  StringConsole out2, err2;
  EXPECT_EQ(runRebuild(settings(false), disk, out2, err2), PackResult::kReplacementUnread);
  EXPECT_NE(err2.text().find(std::string("Can't read src") + kPathSeparator +
                             "MAP.DAT whole: it changed while it was read, or a read failed"),
            std::string::npos)
      << err2.text();
  EXPECT_EQ(disk.file(kArchive), archiveBytes());
}

// The folder of replacement files must be there and be a folder: otherwise
// nothing is touched, not even a leftover pack.tmp.
TEST(RebuildTest, SourceFolderThatCannotBeUsedTouchesNothing) {
  MemoryDisk disk;
  disk.putFile(kArchive, archiveBytes());
  disk.putFile("pack.tmp", "left by an earlier run");
  StringConsole out, err;
  EXPECT_EQ(runRebuild(settings(true), disk, out, err), PackResult::kNoSourceFolder);
  EXPECT_EQ(err.text(),
            "The folder of replacement files src does not exist: check its name, then run again. "
            "Nothing was changed.\n");
  disk.makeDirectory("src");
  disk.denyReading("src");
  EXPECT_EQ(runRebuild(settings(true), disk, out, err), PackResult::kNoSourceFolder);
  EXPECT_EQ(disk.file("pack.tmp"), "left by an earlier run");
  EXPECT_EQ(disk.file(kArchive), archiveBytes());
  EXPECT_FALSE(disk.exists("data/game.pak.bak"));
  EXPECT_EQ(disk.openFileCount(), 0u);
}

// The folder is opened and read while the archive is checked: a damaged
// archive is still what a run with no folder tells.
TEST(RebuildTest, DamagedArchiveIsToldBeforeAMissingFolder) {
  MemoryDisk disk;
  std::string damaged = archiveBytes();
  damaged.resize(damaged.size() - 1);  // the table's last byte
  disk.putFile(kArchive, damaged);
  StringConsole out, err;
  EXPECT_EQ(runRebuild(settings(false), disk, out, err), PackResult::kDamaged);
  EXPECT_EQ(err.text().find("replacement files"), std::string::npos) << err.text();
  EXPECT_EQ(disk.file(kArchive), damaged);
}

// A write to pack.tmp that fails (a full disk) names the folder it goes in
// and about how much room the rebuilt archive needs there: the archive's
// own size when nothing is replaced, and more as replacements grow it.
TEST(RebuildTest, AFailedWriteSaysWhereAndHowMuchRoomIsNeeded) {
  struct Case {
    const char* what;
    std::string replacement;  // for map.dat; empty: none
    uint64_t quota;           // room for pack.tmp beyond the files
  } cases[] = {
      {"nothing replaced", "", 20},
      {"a replacement 100 bytes larger", std::string(107, 'm'), 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk;
    disk.putFile(kArchive, archiveBytes());
    disk.makeDirectory("src");
    if (!c.replacement.empty()) disk.putFile("src/map.dat", c.replacement);
    disk.setQuota(disk.bytesStored() + c.quota);
    StringConsole out, err;
    EXPECT_EQ(runRebuild(settings(false), disk, out, err), PackResult::kWriteFailed);
    const uint64_t needed = archiveBytes().size() + (c.replacement.empty() ? 0 : 100);
    EXPECT_EQ(err.text(), "Can't write tmp file pack.tmp (disk full or I/O error): it goes in " +
                              std::filesystem::current_path().string() +
                              ", and the rebuilt archive needs about " + std::to_string(needed) +
                              " bytes there; the temporary file pack.tmp was removed. Nothing "
                              "was changed.\n");
    EXPECT_EQ(disk.file(kArchive), archiveBytes());
  }
}

// pack.tmp that cannot be created for a reason of the system's own gives
// the system's words for it.
TEST(RebuildTest, ACreateThatFailsGivesTheSystemsReason) {
  MemoryDisk disk;
  disk.putFile(kArchive, archiveBytes());
  disk.makeDirectory("src");
  disk.failOperation(1, DiskOp::kOpenForCreate);
  StringConsole out, err;
  EXPECT_EQ(runRebuild(settings(false), disk, out, err), PackResult::kNoTempFile);
  EXPECT_EQ(err.text(), "The system refused to create it in " +
                            std::filesystem::current_path().string() +
                            " (Input/output error): run it from a folder you can write to.\n");
  EXPECT_EQ(disk.file(kArchive), archiveBytes());
}

}  // namespace
}  // namespace dunmarsh
