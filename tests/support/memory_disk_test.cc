#include "tests/support/memory_disk.h"

#include <gtest/gtest.h>

#include <string>

namespace dunmarsh {
namespace {

std::string readAll(DiskFile& file, size_t count, uint64_t offset = 0) {
  std::string out(count, '?');
  size_t got = 0;
  if (!file.readAt(&out[0], count, offset, &got)) return "(failed)";
  out.resize(got);
  return out;
}

TEST(MemoryDiskTest, NormalisesPathsSimply) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"x", "x"},          {"./x", "x"},
      {".\\x", "x"},       {"a\\b", "a/b"},
      {"a//b/", "a/b"},    {"a/./b", "a/b"},
      {"a/../b", "b"},     {"../x", "x"},
      {"/abs/x", "abs/x"}, {"dir\\.\\f.e", "dir/f.e"},
      {".", ""},           {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MemoryDisk::normalise(c.path), c.want) << c.path;

  MemoryDisk disk;
  disk.putFile("dir\\a.bin", "abc");
  std::unique_ptr<DiskFile> file = disk.openForRead("./dir/a.bin");
  ASSERT_TRUE(file);
  EXPECT_EQ(readAll(*file, 10), "abc");
}

TEST(MemoryDiskTest, OpensBehaveLikeTheRealDisk) {
  MemoryDisk disk;
  disk.putFile("dir/old.bin", std::string(1000, 'x'));
  disk.makeDirectory("sub");

  EXPECT_FALSE(disk.openForUpdate("missing.bin"));
  EXPECT_FALSE(disk.exists("missing.bin")) << "openForUpdate must not create";
  EXPECT_FALSE(disk.openForRead("missing.bin"));
  EXPECT_FALSE(disk.openForRead("sub")) << "a directory is no file";
  EXPECT_FALSE(disk.openForUpdate("sub"));
  EXPECT_FALSE(disk.openForCreate("sub"));
  EXPECT_FALSE(disk.openForCreate("nodir/new.bin")) << "the parent must exist";

  std::unique_ptr<DiskFile> created = disk.openForCreate("dir/old.bin");
  ASSERT_TRUE(created);
  EXPECT_EQ(disk.file("dir/old.bin"), "") << "openForCreate empties an existing file";

  // Writing past the end fills the hole with zeros; reading past the end
  // returns what is there.
  ASSERT_TRUE(created->writeAt("AB", 2, 3));
  EXPECT_EQ(disk.file("dir/old.bin"), std::string("\0\0\0AB", 5));
  uint64_t size = 0;
  ASSERT_TRUE(created->size(&size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(readAll(*created, 10, 3), "AB");
  EXPECT_EQ(readAll(*created, 10, 9), "");

  std::unique_ptr<DiskFile> readOnly = disk.openForRead("dir/old.bin");
  ASSERT_TRUE(readOnly);
  EXPECT_FALSE(readOnly->writeAt("Z", 1, 0));
  EXPECT_EQ(disk.file("dir/old.bin"), std::string("\0\0\0AB", 5));
}

// A file held by a handle that does not share deletion can be neither
// removed nor replaced nor renamed, whichever name it was opened under; once
// closed it can. The handles of openForCreate and createCopy share deletion.
TEST(MemoryDiskTest, OpenFilesAreHeldLikeWindowsSharing) {
  MemoryDisk disk;
  disk.putFile("game.pak", "data");
  disk.putFile("other", "x");
  ASSERT_TRUE(disk.link("game.pak", "other.pak"));
  std::unique_ptr<DiskFile> held = disk.openForRead("other.pak");
  ASSERT_TRUE(held);
  EXPECT_EQ(disk.openFileCount(), 1u);

  EXPECT_FALSE(disk.removeFile("game.pak"));
  EXPECT_EQ(disk.replaceFile("game.pak", "moved.pak"), DiskResult::kFailed);
  EXPECT_EQ(disk.replaceFile("other", "game.pak"), DiskResult::kFailed) << "held target";
  EXPECT_TRUE(disk.isFile("game.pak"));
  EXPECT_FALSE(disk.exists("moved.pak"));

  EXPECT_TRUE(held->close());
  EXPECT_TRUE(held->close()) << "a second close does nothing";
  EXPECT_EQ(disk.openFileCount(), 0u);
  EXPECT_EQ(disk.replaceFile("game.pak", "moved.pak"), DiskResult::kDone);
  EXPECT_TRUE(disk.removeFile("moved.pak"));
  EXPECT_EQ(disk.file("other.pak"), "data") << "the other link keeps the bytes";

  std::unique_ptr<DiskFile> created = disk.openForCreate("pack.tmp");
  ASSERT_TRUE(created);
  ASSERT_TRUE(created->writeAt("new", 3, 0));
  EXPECT_EQ(disk.replaceFile("pack.tmp", "game.pak"), DiskResult::kDone);
  EXPECT_EQ(disk.file("game.pak"), "new");
  EXPECT_TRUE(disk.removeFile("game.pak"));
  EXPECT_TRUE(created->close());
}

// The temporary file as the real disks hold it: owned alone (any handle
// already open makes a create busy, and a created file refuses a second
// create), yet it shares deletion, so it can be renamed or removed while it
// is held. Something that is no file is refused by every open.
TEST(MemoryDiskTest, CreatedFileIsOwnedAloneButSharesDeletion) {
  MemoryDisk disk;
  disk.putFile("pack.tmp", "leftover");
  DiskResult why = DiskResult::kDone;
  {
    std::unique_ptr<DiskFile> reader = disk.openForRead("pack.tmp");
    EXPECT_EQ(disk.openForCreate("pack.tmp", &why), nullptr);
    EXPECT_EQ(why, DiskResult::kBusy);
    EXPECT_EQ(disk.file("pack.tmp"), "leftover");
  }
  std::unique_ptr<DiskFile> held = disk.openForCreate("pack.tmp", &why);
  ASSERT_TRUE(held);
  EXPECT_EQ(why, DiskResult::kDone);
  EXPECT_EQ(disk.openForCreate("pack.tmp", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kBusy);
  EXPECT_TRUE(disk.renameNoReplace("pack.tmp", "game.pak"));
  EXPECT_TRUE(held->writeAt("new", 3, 0));
  EXPECT_EQ(disk.file("game.pak"), "new");
  EXPECT_TRUE(disk.removeFile("game.pak"));
  held.reset();

  disk.putSpecial("fifo");
  EXPECT_EQ(disk.openForCreate("fifo", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kNotRegular);
  EXPECT_EQ(disk.openForRead("fifo"), nullptr);
  EXPECT_EQ(disk.openForUpdate("fifo"), nullptr);
  disk.makeDirectory("dir");
  EXPECT_EQ(disk.openForCreate("dir", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kNotRegular);
}

TEST(MemoryDiskTest, ReplaceTakesTheNameInOneStepAndRemoveTakesOnlyFiles) {
  MemoryDisk disk;
  disk.putFile("a", "A");
  disk.putFile("b", "B");
  disk.makeDirectory("a.bak");
  disk.makeDirectory("dir");

  EXPECT_EQ(disk.replaceFile("a", "a.bak"), DiskResult::kFailed) << "a directory of the name";
  EXPECT_EQ(disk.replaceFile("a", "nodir/a"), DiskResult::kFailed) << "no such directory";
  EXPECT_EQ(disk.replaceFile("missing", "c"), DiskResult::kFailed);
  EXPECT_FALSE(disk.removeFile("a.bak")) << "a directory";
  EXPECT_FALSE(disk.removeFile("missing"));
  EXPECT_EQ(disk.file("a"), "A");
  EXPECT_EQ(disk.file("b"), "B");

  EXPECT_EQ(disk.replaceFile(".\\a", "b"), DiskResult::kDone);
  EXPECT_EQ(disk.file("b"), "A");
  EXPECT_FALSE(disk.exists("a"));
  EXPECT_EQ(disk.replaceFile("b", "dir\\a"), DiskResult::kDone);
  EXPECT_EQ(disk.file("dir/a"), "A");
  // The extraction's rename never replaces.
  disk.putFile("part", "P");
  EXPECT_FALSE(disk.renameNoReplace("part", "dir/a"));
  EXPECT_TRUE(disk.renameNoReplace("part", "dir/b"));
  EXPECT_EQ(disk.file("dir/b"), "P");
}

// Between the other volume and the rest, a replace reports it and changes
// nothing, and a link fails; links can be switched off everywhere.
TEST(MemoryDiskTest, OtherVolumeAndNoHardLinks) {
  MemoryDisk disk;
  disk.putFile("far/game.pak", "old");
  disk.putFile("pack.tmp", "new");
  disk.setOtherVolume("far");
  FileId near, far;
  ASSERT_TRUE(disk.identityOf("pack.tmp", &near));
  ASSERT_TRUE(disk.identityOf("far/game.pak", &far));
  EXPECT_NE(near.volume, far.volume);
  EXPECT_EQ(disk.replaceFile("pack.tmp", "far/game.pak"), DiskResult::kOtherVolume);
  EXPECT_FALSE(disk.linkFile("pack.tmp", "far/x"));
  EXPECT_EQ(disk.file("far/game.pak"), "old");
  EXPECT_EQ(disk.file("pack.tmp"), "new");
  EXPECT_TRUE(disk.linkFile("far/game.pak", "far/game.pak.bak.tmp"));

  MemoryDisk copy(disk);
  copy.setHardLinks(false);
  EXPECT_FALSE(copy.linkFile("far/game.pak", "far/second"));
  EXPECT_FALSE(copy.exists("far/second"));
  EXPECT_EQ(copy.replaceFile("pack.tmp", "far/game.pak"), DiskResult::kOtherVolume)
      << "a copy keeps the volumes";
}

// openForUpdate holds a run's lock: a second one is refused as busy until
// the first lets go; what stands at the name says why an open fails.
TEST(MemoryDiskTest, OpenForUpdateHoldsTheRunsLockAndSaysWhyItFails) {
  MemoryDisk disk;
  disk.putFile("game.pak", "old");
  disk.makeDirectory("folder");
  disk.putSpecial("fifo");
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskFile> first = disk.openForUpdate("game.pak", &why);
  ASSERT_TRUE(first);
  EXPECT_EQ(why, DiskResult::kDone);
  EXPECT_EQ(disk.openForUpdate("game.pak", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kBusy);
  EXPECT_TRUE(disk.openForRead("game.pak")) << "readers are not refused";
  first.reset();
  EXPECT_TRUE(disk.openForUpdate("game.pak", &why));
  const struct {
    const char* path;
    DiskResult why;
  } refused[] = {{"missing.pak", DiskResult::kMissing},
                 {"folder", DiskResult::kDirectory},
                 {"fifo", DiskResult::kNotRegular}};
  for (const auto& c : refused) {
    EXPECT_EQ(disk.openForUpdate(c.path, &why), nullptr) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
}

// A copy replaces a file left by a killed run, but not one another run holds
// open; it is held open itself, sharing deletion.
TEST(MemoryDiskTest, CreateCopyReplacesALeftoverButNotABusyFile) {
  MemoryDisk disk;
  disk.putFile("pack.tmp", "rebuilt");
  disk.putFile("game.pak.rebuilt.tmp", "half a copy");
  disk.setAttributes("pack.tmp", 0640);
  DiskResult result = DiskResult::kFailed;
  std::unique_ptr<DiskFile> copy = disk.createCopy("pack.tmp", "game.pak.rebuilt.tmp", &result);
  ASSERT_TRUE(copy);
  EXPECT_EQ(result, DiskResult::kDone);
  EXPECT_EQ(disk.file("game.pak.rebuilt.tmp"), "rebuilt");
  EXPECT_EQ(disk.attributes("game.pak.rebuilt.tmp"), 0u) << "a new file";
  EXPECT_EQ(disk.createCopy("pack.tmp", "game.pak.rebuilt.tmp", &result), nullptr);
  EXPECT_EQ(result, DiskResult::kBusy);
  EXPECT_EQ(disk.replaceFile("game.pak.rebuilt.tmp", "game.pak"), DiskResult::kDone);
  FileAttributes attributes;
  attributes.bits = 0640;
  EXPECT_TRUE(copy->setAttributes(attributes));
  EXPECT_TRUE(copy->close());
  EXPECT_EQ(disk.attributes("game.pak"), 0640u);
  disk.makeDirectory("taken");
  EXPECT_EQ(disk.createCopy("pack.tmp", "taken", &result), nullptr);
  EXPECT_EQ(result, DiskResult::kFailed);
  EXPECT_TRUE(disk.isDirectory("taken"));
}

TEST(MemoryDiskTest, LinkedNamesShareOneIdentityAlsoInACopy) {
  MemoryDisk disk;
  disk.putFile("archive.pak", "old");
  ASSERT_TRUE(disk.link("archive.pak", "pack.tmp"));
  disk.putFile("other.pak", "old");

  FileId a, t, o;
  ASSERT_TRUE(disk.identityOf("archive.pak", &a));
  ASSERT_TRUE(disk.identityOf("./pack.tmp", &t));
  ASSERT_TRUE(disk.identityOf("other.pak", &o));
  EXPECT_EQ(a, t);
  EXPECT_NE(a, o) << "equal bytes are not the same file";
  std::unique_ptr<DiskFile> file = disk.openForUpdate("archive.pak");
  FileId viaFile;
  ASSERT_TRUE(file->identity(&viaFile));
  EXPECT_EQ(viaFile, a);
  file.reset();

  EXPECT_FALSE(disk.openForCreate("pack.tmp")) << "a linked file is not emptied";
  EXPECT_EQ(disk.file("archive.pak"), "old");

  MemoryDisk copy(disk);
  std::unique_ptr<DiskFile> written = copy.openForUpdate("pack.tmp");
  ASSERT_TRUE(written);
  ASSERT_TRUE(written->writeAt("new", 3, 0));
  EXPECT_EQ(copy.file("archive.pak"), "new") << "the copy keeps the link";
  EXPECT_EQ(disk.file("archive.pak"), "old") << "and shares nothing with the original";
  EXPECT_EQ(copy.bytesStored(), 6u) << "a linked file counts once";
  written.reset();
  ASSERT_TRUE(copy.removeFile("archive.pak"));
  EXPECT_TRUE(copy.openForCreate("pack.tmp")) << "with one name left it can be emptied";
}

TEST(MemoryDiskTest, LogsEveryOperationWithItsPath) {
  MemoryDisk disk;
  disk.putFile("a", "xyz");
  FileId id;
  disk.identityOf("missing", &id);
  std::unique_ptr<DiskFile> file = disk.openForUpdate("./a");
  uint64_t size;
  file->size(&size);
  file->writeAt("q", 1, 0);
  file->sync();
  file->close();
  disk.replaceFile("a", "b");
  disk.syncDirectoryOf("b");
  disk.removeFile("b");

  const DiskOp want[] = {DiskOp::kIdentityOf, DiskOp::kOpenForUpdate, DiskOp::kSize,
                         DiskOp::kWrite,      DiskOp::kSync,          DiskOp::kClose,
                         DiskOp::kReplace,    DiskOp::kSyncDirectory, DiskOp::kRemove};
  ASSERT_EQ(disk.operationCount(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(disk.log()[i].number, i + 1);
    EXPECT_EQ(disk.log()[i].op, want[i]) << i;
  }
  EXPECT_EQ(disk.log()[3].path, "a");
  EXPECT_EQ(disk.log()[6].path, "a");
  EXPECT_EQ(disk.log()[6].otherPath, "b");
  EXPECT_FALSE(disk.faultedOperation());
}

// Each kind of operation fails when picked, reports the failure and changes
// nothing; the log shows the hit.
TEST(MemoryDiskTest, FailsTheChosenOperationAndNoOther) {
  const struct {
    DiskOp op;
    bool (*run)(MemoryDisk&);
  } cases[] = {
      {DiskOp::kOpenForUpdate, [](MemoryDisk& d) { return d.openForUpdate("a") != nullptr; }},
      {DiskOp::kOpenForCreate, [](MemoryDisk& d) { return d.openForCreate("a") != nullptr; }},
      {DiskOp::kOpenForRead, [](MemoryDisk& d) { return d.openForRead("a") != nullptr; }},
      {DiskOp::kIdentityOf,
       [](MemoryDisk& d) {
         FileId id;
         return d.identityOf("a", &id);
       }},
      {DiskOp::kRemove, [](MemoryDisk& d) { return d.removeFile("a"); }},
      {DiskOp::kRename, [](MemoryDisk& d) { return d.renameNoReplace("a", "b"); }},
      {DiskOp::kReplace,
       [](MemoryDisk& d) { return d.replaceFile("a", "b") == DiskResult::kDone; }},
      {DiskOp::kLink, [](MemoryDisk& d) { return d.linkFile("a", "b"); }},
      {DiskOp::kCopy,
       [](MemoryDisk& d) {
         DiskResult result;
         return d.createCopy("a", "b", &result) != nullptr;
       }},
      {DiskOp::kNameIdentityOf,
       [](MemoryDisk& d) {
         FileId id;
         return d.nameIdentityOf("a", &id);
       }},
      {DiskOp::kSyncDirectory, [](MemoryDisk& d) { return d.syncDirectoryOf("a"); }},
      {DiskOp::kRead,
       [](MemoryDisk& d) {
         char c;
         size_t got;
         return d.openForRead("a")->readAt(&c, 1, 0, &got);
       }},
      {DiskOp::kWrite, [](MemoryDisk& d) { return d.openForUpdate("a")->writeAt("Z", 1, 0); }},
      {DiskOp::kSize,
       [](MemoryDisk& d) {
         uint64_t n;
         return d.openForRead("a")->size(&n);
       }},
      {DiskOp::kSync, [](MemoryDisk& d) { return d.openForRead("a")->sync(); }},
      {DiskOp::kIdentity,
       [](MemoryDisk& d) {
         FileId id;
         return d.openForRead("a")->identity(&id);
       }},
      {DiskOp::kAttributes,
       [](MemoryDisk& d) {
         FileAttributes attributes;
         return d.openForRead("a")->attributes(&attributes);
       }},
      {DiskOp::kSetAttributes,
       [](MemoryDisk& d) { return d.openForUpdate("a")->setAttributes(FileAttributes()); }},
      {DiskOp::kClose, [](MemoryDisk& d) { return d.openForRead("a")->close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(diskOpName(c.op));
    MemoryDisk unfaulted;
    unfaulted.putFile("a", "abc");
    EXPECT_TRUE(c.run(unfaulted));

    MemoryDisk disk;
    disk.putFile("a", "abc");
    disk.failOperation(1, c.op);
    EXPECT_FALSE(c.run(disk));
    EXPECT_EQ(disk.file("a"), "abc");
    EXPECT_FALSE(disk.exists("b"));
    EXPECT_EQ(disk.openFileCount(), 0u) << "a failed close still closes";
    ASSERT_TRUE(disk.faultedOperation());
    EXPECT_EQ(disk.faultedOperation()->op, c.op);
    EXPECT_EQ(disk.faultedOperation()->path, "a");
    EXPECT_TRUE(c.run(disk)) << "only the one operation fails";
  }
}

TEST(MemoryDiskTest, CountsFaultsAcrossKindsOrWithinOne) {
  MemoryDisk disk;
  disk.putFile("a", "abcdef");
  disk.failOperation(3);  // open, read, read: the second read
  std::unique_ptr<DiskFile> file = disk.openForRead("a");
  EXPECT_EQ(readAll(*file, 2), "ab");
  EXPECT_EQ(readAll(*file, 2), "(failed)");
  EXPECT_EQ(readAll(*file, 2), "ab");
  EXPECT_EQ(disk.faultedOperation()->number, 3u);

  MemoryDisk byKind;
  byKind.putFile("a", "abcdef");
  byKind.failOperation(2, DiskOp::kWrite);
  std::unique_ptr<DiskFile> out = byKind.openForUpdate("a");
  EXPECT_EQ(readAll(*out, 1), "a");
  EXPECT_TRUE(out->writeAt("1", 1, 0));
  EXPECT_EQ(readAll(*out, 1), "1");
  EXPECT_FALSE(out->writeAt("2", 1, 1));
  EXPECT_TRUE(out->writeAt("3", 1, 2));
  EXPECT_EQ(byKind.file("a"), "1b3def");
  EXPECT_EQ(byKind.faultedOperation()->number, 5u);
}

TEST(MemoryDiskTest, ShortReadsAndWrites) {
  MemoryDisk disk;
  disk.putFile("a", "abcdefgh");
  disk.setFault(Fault{1, DiskOp::kRead, FaultEffect::kShort});
  std::unique_ptr<DiskFile> file = disk.openForUpdate("a");
  EXPECT_EQ(readAll(*file, 8), "abcd") << "half arrives and the call succeeds";

  disk.setFault(Fault{1, DiskOp::kWrite, FaultEffect::kShort});
  EXPECT_FALSE(file->writeAt("123456", 6, 4)) << "half is written and the call fails";
  EXPECT_EQ(disk.file("a"), "abcd123h");
}

TEST(MemoryDiskTest, AFullDiskWritesWhatFitsAndFails) {
  MemoryDisk disk;
  disk.putFile("other", "12345");  // 5 bytes already stored
  disk.setQuota(10);
  std::unique_ptr<DiskFile> file = disk.openForCreate("new");
  EXPECT_TRUE(file->writeAt("abc", 3, 0));
  EXPECT_FALSE(file->writeAt("defg", 4, 3)) << "2 of the 4 bytes fit";
  EXPECT_EQ(disk.file("new"), "abcde");
  EXPECT_TRUE(file->writeAt("XY", 2, 1)) << "overwriting takes no room";
  EXPECT_FALSE(file->writeAt("Z", 1, 5));
  EXPECT_FALSE(file->writeAt("Z", 1, 50)) << "a hole takes room too";
  EXPECT_EQ(disk.file("new"), "aXYde");
  EXPECT_EQ(disk.bytesStored(), 10u);
}

}  // namespace
}  // namespace dunmarsh
