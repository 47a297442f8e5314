// Writing an entry's file with any one disk operation failing: never a
// partial file under the entry's name.
#include "dunpak/extraction.h"

#include <gtest/gtest.h>

#include "dunpak/extract.h"
#include "tests/support/memory_disk.h"
#include "tests/support/string_console.h"
#include "tools/archive_writer.h"

namespace dunmarsh {
namespace {

// Writes entry 0 of a one-entry archive to out/a.txt on `disk`, through a
// part file or an unnamed file.
// No result: the disk made no unnamed file, and the caller writes by name.
std::optional<PackResult> writeOne(MemoryDisk& disk, bool overwrite, bool unnamed = false) {
  PackFile archive(disk);
  if (!archive.openForRead("game.pak")) return PackResult::kUnreadable;
  FileId id;
  if (unnamed) return writeEntryUnnamed(archive, 0, 5, "out", "out/a.txt", overwrite, disk, &id);
  return writeEntryFile(archive, 0, 5, "out/a.txt", overwrite, disk, &id);
}

TEST(WriteEntryFileTest, AnyFailingOperationLeavesNoPartialFile) {
  MemoryDisk setup;
  setup.putFile("game.pak", ArchiveBuilder().entry("a", "txt", "fresh").build());
  setup.makeDirectory("out");
  setup.setUnnamedFiles(true);
  for (const bool unnamed : {false, true}) {
    for (const bool overwrite : {false, true}) {
      MemoryDisk before(setup);
      if (overwrite) before.putFile("out/a.txt", "older file");
      // Once without a fault to count the operations, then each one failed.
      MemoryDisk counting(before);
      ASSERT_EQ(writeOne(counting, overwrite, unnamed), PackResult::kDone);
      EXPECT_EQ(counting.file("out/a.txt"), "fresh");
      for (uint64_t n = 1; n <= counting.operationCount(); ++n) {
        SCOPED_TRACE("unnamed " + std::to_string(unnamed) + ", overwrite " +
                     std::to_string(overwrite) + ", operation " + std::to_string(n));
        MemoryDisk disk(before);
        disk.failOperation(n);
        const std::optional<PackResult> outcome = writeOne(disk, overwrite, unnamed);
        std::map<std::string, std::string> files = disk.files();
        EXPECT_EQ(files.count("out/a.txt.dunpak-part"), 0u);
        EXPECT_EQ(disk.openFileCount(), 0u);
        if (outcome == PackResult::kDone) {
          EXPECT_EQ(files["out/a.txt"], "fresh");
        } else if (files.count("out/a.txt")) {
          // Only the old file may stand there, never a part of the new one.
          EXPECT_EQ(files["out/a.txt"], "older file");
        }
      }
    }
  }
}

// An unnamed file takes no name that is taken, and a disk without unnamed
// files leaves everything to the part file.
TEST(WriteEntryFileTest, AnUnnamedFileTakesOnlyAFreeName) {
  MemoryDisk disk;
  disk.putFile("game.pak", ArchiveBuilder().entry("a", "txt", "fresh").build());
  disk.putFile("out/a.txt", "mine");
  EXPECT_EQ(writeOne(disk, false, true), std::nullopt);
  disk.setUnnamedFiles(true);
  EXPECT_EQ(writeOne(disk, false, true), PackResult::kExists);
  EXPECT_EQ(disk.filesUnder("out"), (std::map<std::string, std::string>{{"out/a.txt", "mine"}}));
  disk.makeDirectory("out/b.txt");
  PackFile archive(disk);
  ASSERT_TRUE(archive.openForRead("game.pak"));
  FileId id;
  EXPECT_EQ(writeEntryUnnamed(archive, 0, 5, "out", "out/b.txt", true, disk, &id),
            PackResult::kExists);
  EXPECT_TRUE(disk.isDirectory("out/b.txt"));
  EXPECT_EQ(writeOne(disk, true, true), PackResult::kDone);
  EXPECT_EQ(disk.filesUnder("out"), (std::map<std::string, std::string>{{"out/a.txt", "fresh"}}));
  EXPECT_EQ(disk.openFileCount(), 1u);  // the archive
}

TEST(WriteEntryFileTest, AnExistingFileIsKeptWithoutOverwrite) {
  MemoryDisk disk;
  disk.putFile("game.pak", ArchiveBuilder().entry("a", "txt", "fresh").build());
  disk.putFile("out/a.txt", "mine");
  EXPECT_EQ(writeOne(disk, false), PackResult::kExists);
  EXPECT_EQ(disk.filesUnder("out"), (std::map<std::string, std::string>{{"out/a.txt", "mine"}}));
  // A part file left by a killed run is this tool's own: it is emptied and
  // used, with or without overwrite.
  PackFile archive(disk);
  ASSERT_TRUE(archive.openForRead("game.pak"));
  FileId id;
  for (const bool overwrite : {false, true}) {
    disk.putFile("out/b.txt.dunpak-part", "left by a killed run, longer than the entry");
    disk.removeFile("out/b.txt");
    EXPECT_EQ(writeEntryFile(archive, 0, 5, "out/b.txt", overwrite, disk, &id), PackResult::kDone);
    EXPECT_EQ(disk.file("out/b.txt"), "fresh");
    EXPECT_FALSE(disk.exists("out/b.txt.dunpak-part"));
  }
}

// dunpak x -s game.pak out, on `disk`.
DunpakStatus extractAll(MemoryDisk& disk, StringConsole& out, StringConsole& err) {
  DunpakOptions options;
  options.verb = Verb::kExtract;
  options.archive = "game.pak";
  options.dir = "out";
  options.silent = true;
  return runExtract(options, disk, out, err);
}

// A second extraction into a full disk: the file already there is called
// so, before anything is written (writing first would fail on the full disk
// and hide it), and the one that can't be written is named as such.
TEST(ExtractTest, ASecondExtractionIntoAFullDiskSaysWhatExists) {
  for (const bool unnamed : {false, true}) {
    SCOPED_TRACE(unnamed ? "unnamed files" : "part files");
    MemoryDisk disk;
    disk.setUnnamedFiles(unnamed);
    disk.putFile("game.pak",
                 ArchiveBuilder().entry("a", "txt", "first").entry("b", "txt", "second").build());
    disk.makeDirectory("out");
    disk.putFile("out/a.txt", "first");
    disk.setQuota(disk.bytesStored());  // no byte more
    StringConsole out, err;
    EXPECT_EQ(extractAll(disk, out, err), DunpakStatus::kNotWritten);
    EXPECT_EQ(err.text(), std::string("Not written: entry 0, a.txt: out") + kPathSeparator +
                              "a.txt already exists (-f overwrites it)\n"
                              "Not written: entry 1, b.txt: out" +
                              kPathSeparator +
                              "b.txt cannot be written (No space left on device)\n");
    EXPECT_EQ(disk.file("out/a.txt"), "first");
    EXPECT_FALSE(disk.exists("out/b.txt"));
  }
}

}  // namespace
// A file that cannot be written is named with the reason the disk gave
// for the failing call, where it gave one.
TEST(ExtractTest, AFileThatCannotBeWrittenIsNamedWithTheReason) {
  struct Case {
    const char* what;
    bool unnamed;
    DiskOp failing;
    const char* said;  // after "cannot be written"
  };
  const Case cases[] = {
      {"a write, part file", false, DiskOp::kWriteAt, " (Input/output error)"},
      {"a write, unnamed file", true, DiskOp::kWriteAt, " (Input/output error)"},
      {"making the part file", false, DiskOp::kOpenForCreate, " (Input/output error)"},
      {"naming the part file", false, DiskOp::kRenameNoReplace, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk;
    disk.setUnnamedFiles(c.unnamed);
    disk.putFile("game.pak", ArchiveBuilder().entry("b", "txt", "second").build());
    disk.makeDirectory("out");
    disk.failOperation(1, c.failing);
    StringConsole out, err;
    EXPECT_EQ(extractAll(disk, out, err), DunpakStatus::kNotWritten);
    EXPECT_EQ(err.text(), std::string("Not written: entry 0, b.txt: out") + kPathSeparator +
                              "b.txt cannot be written" + c.said + "\n");
    EXPECT_EQ(out.text(), "Extracted 0 of 1 entries to out.\n");
    EXPECT_EQ(disk.filesUnder("out"), (std::map<std::string, std::string>{}));
  }
}

}  // namespace dunmarsh
