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

// An open file can be neither removed nor renamed, whichever name it was
// opened under; once closed it can.
TEST(MemoryDiskTest, OpenFilesAreHeldLikeWindowsSharing) {
  MemoryDisk disk;
  disk.putFile("game.pak", "data");
  ASSERT_TRUE(disk.link("game.pak", "other.pak"));
  std::unique_ptr<DiskFile> held = disk.openForRead("other.pak");
  ASSERT_TRUE(held);
  EXPECT_EQ(disk.openFileCount(), 1u);

  EXPECT_FALSE(disk.removeFile("game.pak"));
  EXPECT_FALSE(disk.renameNoReplace("game.pak", "moved.pak"));
  EXPECT_TRUE(disk.isFile("game.pak"));
  EXPECT_FALSE(disk.exists("moved.pak"));

  EXPECT_TRUE(held->close());
  EXPECT_TRUE(held->close()) << "a second close does nothing";
  EXPECT_EQ(disk.openFileCount(), 0u);
  EXPECT_TRUE(disk.renameNoReplace("game.pak", "moved.pak"));
  EXPECT_TRUE(disk.removeFile("moved.pak"));
  EXPECT_EQ(disk.file("other.pak"), "data") << "the other link keeps the bytes";
}

// The temporary file as the real disks hold it: owned alone (any handle
// already open makes a create busy, and a created file refuses a second
// create), yet it shares deletion, so it can be renamed or removed while it
// is held. Something that is no file is refused by every open.
TEST(MemoryDiskTest, CreatedFileIsOwnedAloneButSharesDeletion) {
  MemoryDisk disk;
  disk.putFile("pack.tmp", "leftover");
  CreateRefusal why = CreateRefusal::kNone;
  {
    std::unique_ptr<DiskFile> reader = disk.openForRead("pack.tmp");
    EXPECT_EQ(disk.openForCreate("pack.tmp", &why), nullptr);
    EXPECT_EQ(why, CreateRefusal::kBusy);
    EXPECT_EQ(disk.file("pack.tmp"), "leftover");
  }
  std::unique_ptr<DiskFile> held = disk.openForCreate("pack.tmp", &why);
  ASSERT_TRUE(held);
  EXPECT_EQ(why, CreateRefusal::kNone);
  EXPECT_EQ(disk.openForCreate("pack.tmp", &why), nullptr);
  EXPECT_EQ(why, CreateRefusal::kBusy);
  EXPECT_TRUE(disk.renameNoReplace("pack.tmp", "game.pak"));
  EXPECT_TRUE(held->writeAt("new", 3, 0));
  EXPECT_EQ(disk.file("game.pak"), "new");
  EXPECT_TRUE(disk.removeFile("game.pak"));
  held.reset();

  disk.putSpecial("fifo");
  EXPECT_EQ(disk.openForCreate("fifo", &why), nullptr);
  EXPECT_EQ(why, CreateRefusal::kNotRegular);
  EXPECT_EQ(disk.openForRead("fifo"), nullptr);
  EXPECT_EQ(disk.openForUpdate("fifo"), nullptr);
  disk.makeDirectory("dir");
  EXPECT_EQ(disk.openForCreate("dir", &why), nullptr);
  EXPECT_EQ(why, CreateRefusal::kNotRegular);
}

TEST(MemoryDiskTest, RenameNeverReplacesAndRemoveTakesOnlyFiles) {
  MemoryDisk disk;
  disk.putFile("a", "A");
  disk.putFile("b", "B");
  disk.makeDirectory("a.bak");
  disk.makeDirectory("dir");

  EXPECT_FALSE(disk.renameNoReplace("a", "b")) << "a file of the new name";
  EXPECT_FALSE(disk.renameNoReplace("a", "a.bak")) << "a directory of the new name";
  EXPECT_FALSE(disk.renameNoReplace("a", "./a")) << "the same name";
  EXPECT_FALSE(disk.renameNoReplace("a", "nodir/a")) << "no such directory";
  EXPECT_FALSE(disk.renameNoReplace("missing", "c"));
  EXPECT_FALSE(disk.removeFile("a.bak")) << "a directory";
  EXPECT_FALSE(disk.removeFile("missing"));
  EXPECT_EQ(disk.file("a"), "A");
  EXPECT_EQ(disk.file("b"), "B");

  EXPECT_TRUE(disk.renameNoReplace(".\\a", "dir\\a"));
  EXPECT_EQ(disk.file("dir/a"), "A");
  EXPECT_FALSE(disk.exists("a"));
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
  disk.renameNoReplace("a", "b");
  disk.syncDirectoryOf("b");
  disk.removeFile("b");

  const DiskOp want[] = {DiskOp::kIdentityOf, DiskOp::kOpenForUpdate, DiskOp::kSize,
                         DiskOp::kWrite,      DiskOp::kSync,          DiskOp::kClose,
                         DiskOp::kRename,     DiskOp::kSyncDirectory, DiskOp::kRemove};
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
