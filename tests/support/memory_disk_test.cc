/*
 * Runs the contract tests shared by all disks against the in-memory disk in two set-ups, then
 * tests what only this disk offers: chosen faults, a quota, a second volume, special and
 * unreadable files, and its log. An adapter passes the contract's set-up and look-up calls to the
 * disk's own test calls. Those are not logged, so fault numbers and log checks count only calls
 * made through the disk, its files and its folders. Handles are declared after their disk and so
 * are destroyed before it.
 */
#include "tests/support/memory_disk.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/disk_contract.h"

namespace dunmarsh {
namespace {

// The in-memory disk, set up and looked at through its own test calls,
// which count as no operation.
class MemoryDiskUnderTest : public DiskUnderTest {
 public:
  // As Linux has it on XFS: unnamed files and shared blocks.
  explicit MemoryDiskUnderTest(bool likeLinux) {
    // Both traits are set before the contract sees the disk, so every operation of a test runs
    // under the same ones.
    disk_.setUnnamedFiles(likeLinux);
    if (likeLinux) disk_.setShareableBlockSize(4096);
  }
  Disk& disk() override { return disk_; }
  void putFile(const std::string& path, const std::string& bytes) override {
    disk_.putFile(path, bytes);
  }
  void makeDirectory(const std::string& path) override { disk_.makeDirectory(path); }
  void putLink(const std::string& existing, const std::string& newName) override {
    // A failed assertion here only returns from this method; the test that called it goes on,
    // though it is marked as failed.
    ASSERT_TRUE(disk_.link(existing, newName));
  }
  // No symbolic links here.
  bool putSymbolicLink(const std::string&, const std::string&) override { return false; }
  void interruptAfter(const std::function<void()>& steps) override {
    // The steps run to their end first, so the interruption falls after a finished operation and
    // not in the middle of one.
    steps();
    disk_.interrupt();
  }
  std::optional<std::string> file(const std::string& path) override { return disk_.file(path); }
  bool exists(const std::string& path) override { return disk_.exists(path); }
  bool isDirectory(const std::string& path) override { return disk_.isDirectory(path); }

 private:
  MemoryDisk disk_;
};

// Each call builds a new disk, so no files, log or open handles pass from one contract test to the
// next.
std::unique_ptr<DiskUnderTest> memoryDisk() { return std::make_unique<MemoryDiskUnderTest>(false); }
std::unique_ptr<DiskUnderTest> memoryDiskWithUnnamedFiles() {
  return std::make_unique<MemoryDiskUnderTest>(true);
}

// What every disk promises (disk_contract_*.cc), on this one, as Windows
// and as Linux have it.
INSTANTIATE_TEST_SUITE_P(MemoryDisk, DiskContractTest,
                         ::testing::Values(DiskMaker{"Memory", memoryDisk},
                                           DiskMaker{"MemoryUnnamed", memoryDiskWithUnnamedFiles}),
                         diskMakerName);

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

  // The same rule has to hold for every call that takes a path: the file is put, opened, replaced
  // and read back under different spellings.
  MemoryDisk disk;
  disk.putFile("dir\\a.bin", "abc");
  std::unique_ptr<DiskFile> file = disk.openForRead("./dir/a.bin");
  ASSERT_TRUE(file);
  EXPECT_EQ(readUpTo(*file, 10), "abc");
  // A reading handle blocks a replace, so it has to be let go before the next call.
  file.reset();
  EXPECT_EQ(disk.replaceFile(".\\dir\\a.bin", "dir/b.bin"), DiskResult::kDone);
  EXPECT_EQ(disk.file("dir\\b.bin"), "abc");
  EXPECT_FALSE(disk.exists("dir/a.bin"));
}

// A file held by a handle that does not share deletion can be neither
// removed nor replaced nor renamed, whichever name it was opened under; once
// closed it can. (The handles of openForCreate and createCopy share
// deletion, as on every disk.)
TEST(MemoryDiskTest, OpenFilesAreHeldLikeWindowsSharing) {
  MemoryDisk disk;
  disk.putFile("game.pak", "data");
  disk.putFile("other", "x");
  // Gives the file two names, so holding it through one can be shown to protect the other.
  ASSERT_TRUE(disk.link("game.pak", "other.pak"));
  std::unique_ptr<DiskFile> held = disk.openForRead("other.pak");
  ASSERT_TRUE(held);
  EXPECT_EQ(disk.openFileCount(), 1u);

  // All three refusals concern "game.pak", though the handle was opened as "other.pak": the hold
  // belongs to the file and not to a name.
  EXPECT_FALSE(disk.removeFile("game.pak"));
  EXPECT_EQ(disk.replaceFile("game.pak", "moved.pak"), DiskResult::kFailed);
  EXPECT_EQ(disk.replaceFile("other", "game.pak"), DiskResult::kFailed) << "held target";
  EXPECT_TRUE(disk.isFile("game.pak"));
  EXPECT_FALSE(disk.exists("moved.pak"));

  // Closed explicitly, so that the result of close can be checked and the hold is shown to end
  // there, before the handle object is destroyed.
  EXPECT_TRUE(held->close());
  EXPECT_EQ(disk.openFileCount(), 0u);
  EXPECT_EQ(disk.replaceFile("game.pak", "moved.pak"), DiskResult::kDone);
  // Removes one of the two names; the bytes must survive under the remaining one.
  EXPECT_TRUE(disk.removeFile("moved.pak"));
  EXPECT_EQ(disk.file("other.pak"), "data") << "the other link keeps the bytes";
}

// As on Windows, a create is busy while any handle holds the file, a
// reader's too. Something that is neither file nor directory (a FIFO, a
// device) is refused by every open.
TEST(MemoryDiskTest, AnyHandleMakesACreateBusyAndSpecialFilesAreRefused) {
  MemoryDisk disk;
  disk.putFile("pack.tmp", "leftover");
  // Starts as kDone so that the kBusy below can only have come from the call.
  DiskResult why = DiskResult::kDone;
  {
    // Lives only to the end of this block; the create that follows relies on the reader being
    // gone.
    std::unique_ptr<DiskFile> reader = disk.openForRead("pack.tmp");
    EXPECT_EQ(disk.openForCreate("pack.tmp", &why), nullptr);
    EXPECT_EQ(why, DiskResult::kBusy);
    // A refused create must not have emptied the file on its way to failing.
    EXPECT_EQ(disk.file("pack.tmp"), "leftover");
  }
  // The returned handle is a temporary and closes at the end of this statement.
  EXPECT_NE(disk.openForCreate("pack.tmp", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kDone);

  disk.putSpecial("fifo");
  EXPECT_EQ(disk.openForCreate("fifo", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kNotRegular);
  EXPECT_EQ(disk.openForRead("fifo"), nullptr);
  EXPECT_EQ(disk.openForUpdate("fifo"), nullptr);
}

// Between the other volume and the rest, a replace reports it and changes
// nothing, and a link fails; links can be switched off everywhere.
TEST(MemoryDiskTest, OtherVolumeAndNoHardLinks) {
  MemoryDisk disk;
  disk.putFile("far/game.pak", "old");
  disk.putFile("pack.tmp", "new");
  // Set after the files are put, which is fine: the volume is worked out from the name at each
  // call and not stored with the file.
  disk.setOtherVolume("far");
  FileId near, far;
  ASSERT_TRUE(disk.identityOf("pack.tmp", &near));
  ASSERT_TRUE(disk.identityOf("far/game.pak", &far));
  EXPECT_NE(near.volume, far.volume);
  EXPECT_EQ(disk.replaceFile("pack.tmp", "far/game.pak"), DiskResult::kOtherVolume);
  EXPECT_FALSE(disk.linkFile("pack.tmp", "far/x"));
  EXPECT_EQ(disk.file("far/game.pak"), "old");
  EXPECT_EQ(disk.file("pack.tmp"), "new");
  // A link within the far volume works, so the refusal above came from crossing volumes and not
  // from links as such.
  EXPECT_TRUE(disk.linkFile("far/game.pak", "far/game.pak.bak.tmp"));

  MemoryDisk copy(disk);
  // Switched off on a copy of the disk; the two names are on the same volume, so only the switch
  // can make this link fail.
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
  // Starts as a failure, so kDone after the open shows that success is reported through it as
  // well.
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskFile> first = disk.openForUpdate("game.pak", &why);
  ASSERT_TRUE(first);
  EXPECT_EQ(why, DiskResult::kDone);
  EXPECT_EQ(disk.openForUpdate("game.pak", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kBusy);
  // This reader is a temporary and gone at once, so it cannot affect the opens that follow.
  EXPECT_TRUE(disk.openForRead("game.pak")) << "readers are not refused";
  // Destroying the handle has to give up the lock, just as closing it would.
  first.reset();
  EXPECT_TRUE(disk.openForUpdate("game.pak", &why));
  const struct {
    const char* path;
    DiskResult why;
  } refused[] = {{"missing.pak", DiskResult::kMissing},
                 {"folder", DiskResult::kDirectory},
                 {"fifo", DiskResult::kNotRegular}};
  // The same variable is reused, so each row also shows that the previous reason is overwritten.
  for (const auto& c : refused) {
    EXPECT_EQ(disk.openForUpdate(c.path, &why), nullptr) << c.path;
    EXPECT_EQ(why, c.why) << c.path;
  }
}

// Attributes stand for the permission bits: a copy is a new file without
// them, and the open copy is given them through itself.
TEST(MemoryDiskTest, ACopyIsANewFileUntilItIsGivenTheAttributes) {
  MemoryDisk disk;
  disk.putFile("pack.tmp", "rebuilt");
  // Set on the source only, so the 0 read from the copy below shows that createCopy does not carry
  // attributes over.
  disk.setAttributes("pack.tmp", 0640);
  DiskResult result = DiskResult::kFailed;
  std::unique_ptr<DiskFile> copy = disk.createCopy("pack.tmp", "game.pak", &result);
  ASSERT_TRUE(copy);
  EXPECT_EQ(disk.attributes("game.pak"), 0u) << "a new file";
  FileAttributes attributes;
  attributes.bits = 0640;
  // Goes through the open handle, and the next line reads the result by name: both must reach the
  // same file.
  EXPECT_TRUE(copy->setAttributes(attributes));
  EXPECT_EQ(disk.attributes("game.pak"), 0640u);
}

TEST(MemoryDiskTest, ACopyOfTheDiskKeepsItsLinksAndSharesNothing) {
  MemoryDisk disk;
  disk.putFile("archive.pak", "old");
  ASSERT_TRUE(disk.link("archive.pak", "pack.tmp"));
  FileId before;
  ASSERT_TRUE(disk.identityOf("pack.tmp", &before));

  MemoryDisk copy(disk);
  // Asked for under the other name, so equal identities show both that the link survived and that
  // the indexes were copied.
  FileId after;
  ASSERT_TRUE(copy.identityOf("archive.pak", &after));
  EXPECT_EQ(after, before) << "the same files, the same identities";
  std::unique_ptr<DiskFile> written = copy.openForUpdate("pack.tmp");
  ASSERT_TRUE(written);
  // As long as the old contents, so the file becomes exactly "new" and the stored total stays 3.
  ASSERT_TRUE(written->writeAt("new", 3, 0));
  EXPECT_EQ(copy.file("archive.pak"), "new") << "the copy keeps the link";
  EXPECT_EQ(disk.file("archive.pak"), "old") << "and shares nothing with the original";
  EXPECT_EQ(copy.bytesStored(), 3u) << "a linked file counts once";
  // An open handle would also make the create fail; without it, the second name is the only thing
  // left to refuse it.
  written.reset();
  EXPECT_FALSE(copy.openForCreate("pack.tmp")) << "a linked file is not emptied";
  // The create now succeeds on the same file, which ties the refusal above to the number of names.
  ASSERT_TRUE(copy.removeFile("archive.pak"));
  EXPECT_TRUE(copy.openForCreate("pack.tmp")) << "with one name left it can be emptied";
}

TEST(MemoryDiskTest, LogsEveryOperationWithItsPath) {
  MemoryDisk disk;
  disk.putFile("a", "xyz");
  FileId id;
  // Fails, since there is no such file, but must be logged all the same.
  disk.identityOf("missing", &id);
  std::unique_ptr<DiskFile> file = disk.openForUpdate("./a");
  uint64_t size;
  file->size(&size);
  file->writeAt("q", 1, 0);
  file->sync();
  // Needed before the replace, which an open handle would refuse. It also puts the close at a
  // fixed place in the log.
  file->close();
  disk.replaceFile("a", "b");
  disk.syncDirectoryOf("b");
  disk.removeFile("b");

  const DiskOp want[] = {
      DiskOp::kIdentityOf, DiskOp::kOpenForUpdate, DiskOp::kSize,        DiskOp::kWriteAt,
      DiskOp::kSync,       DiskOp::kClose,         DiskOp::kReplaceFile, DiskOp::kSyncDirectoryOf,
      DiskOp::kRemoveFile};
  // Stops the test on a mismatch, so the indexing below cannot run past the end of the log.
  ASSERT_EQ(disk.operationCount(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(disk.log()[i].number, i + 1);
    EXPECT_EQ(disk.log()[i].op, want[i]) << i;
  }
  // The file was opened as "./a"; the log has to hold the normalised name, and operations on a
  // handle carry the path it was opened with.
  EXPECT_EQ(disk.log()[3].path, "a");
  EXPECT_EQ(disk.log()[6].path, "a");
  EXPECT_EQ(disk.log()[6].otherPath, "b");
  EXPECT_FALSE(disk.faultedOperation());
}

// Each kind of operation fails when picked, reports the failure and changes
// nothing; the log shows the hit.
TEST(MemoryDiskTest, FailsTheChosenOperationAndNoOther) {
  // Each function performs its operation once on a disk holding "a" with "abc", and returns true
  // only on success. They capture nothing, which is what lets them convert to plain function
  // pointers.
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
      {DiskOp::kRemoveFile, [](MemoryDisk& d) { return d.removeFile("a"); }},
      {DiskOp::kRenameNoReplace, [](MemoryDisk& d) { return d.renameNoReplace("a", "b"); }},
      {DiskOp::kReplaceFile,
       [](MemoryDisk& d) { return d.replaceFile("a", "b") == DiskResult::kDone; }},
      {DiskOp::kLinkFile, [](MemoryDisk& d) { return d.linkFile("a", "b"); }},
      {DiskOp::kCreateCopy,
       [](MemoryDisk& d) {
         DiskResult result;
         return d.createCopy("a", "b", &result) != nullptr;
       }},
      {DiskOp::kNameIdentityOf,
       [](MemoryDisk& d) {
         FileId id;
         return d.nameIdentityOf("a", &id);
       }},
      {DiskOp::kSyncDirectoryOf, [](MemoryDisk& d) { return d.syncDirectoryOf("a"); }},
      {DiskOp::kReadAt,
       [](MemoryDisk& d) {
         char c;
         size_t got;
         // The handle is a temporary that closes at the end of the statement, so the check for no
         // open files holds after each case.
         return d.openForRead("a")->readAt(&c, 1, 0, &got);
       }},
      {DiskOp::kWriteAt, [](MemoryDisk& d) { return d.openForUpdate("a")->writeAt("Z", 1, 0); }},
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
      {DiskOp::kSetSize, [](MemoryDisk& d) { return d.openForUpdate("a")->setSize(3); }},
      {DiskOp::kShareableBlockSize,
       [](MemoryDisk& d) {
         // With blocks of one byte every offset and length is aligned, so alignment cannot be why
         // a case fails. It is set before the file is opened.
         d.setShareableBlockSize(1);
         return d.openForRead("a")->shareableBlockSize() == 1;
       }},
      {DiskOp::kCloneFrom,
       [](MemoryDisk& d) {
         d.setShareableBlockSize(1);
         std::unique_ptr<DiskFile> file = d.openForUpdate("a");
         // Clones the file onto itself, so even a successful run leaves "abc" in place.
         return file->cloneFrom(*file, 0, 0, 3);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(diskOpName(c.op));
    // Shows first that the case succeeds without a fault; otherwise a false below would prove
    // nothing about the fault.
    MemoryDisk unfaulted;
    unfaulted.putFile("a", "abc");
    EXPECT_TRUE(c.run(unfaulted));

    MemoryDisk disk;
    disk.putFile("a", "abc");
    // Picks the first of this kind, so the open that a case such as readAt needs beforehand is not
    // the one hit.
    disk.failOperation(1, c.op);
    EXPECT_FALSE(c.run(disk));
    EXPECT_EQ(disk.file("a"), "abc");
    // Covers the cases that would create "b": a failed rename, replace, link or copy must not
    // leave the new name behind.
    EXPECT_FALSE(disk.exists("b"));
    EXPECT_EQ(disk.openFileCount(), 0u) << "a failed close still closes";
    ASSERT_TRUE(disk.faultedOperation());
    EXPECT_EQ(disk.faultedOperation()->op, c.op);
    EXPECT_EQ(disk.faultedOperation()->path, "a");
    // The same call is now the second of its kind and so passes the fault. It also needs "a"
    // intact, which again shows that the failed run left nothing half done.
    EXPECT_TRUE(c.run(disk)) << "only the one operation fails";
  }
}

// A folder held open is opened and listed as one operation each, and a
// look-up in it is the openForRead of the whole path: each can be failed,
// and says so.
TEST(MemoryDiskTest, FolderOperationsFailWhenPicked) {
  MemoryDisk before;
  before.putFile("src/a.tex", "A");
  before.putSpecial("src/pipe");
  DiskResult why = DiskResult::kDone;
  std::vector<FolderItem> items;

  // Tested on a copy, so the special file has to survive the copying too.
  MemoryDisk disk(before);
  disk.failOperation(1, DiskOp::kOpenDirectory);
  EXPECT_EQ(disk.openDirectory("src", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kFailed);
  std::unique_ptr<DiskDirectory> src = disk.openDirectory("src", &why);
  ASSERT_NE(src, nullptr);

  // Set while the folder is already open: a new fault takes the place of the one before, and no
  // list has run yet, so the first is still to come.
  disk.failOperation(1, DiskOp::kList);
  EXPECT_EQ(src->list(&items), DiskResult::kFailed);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(src->list(&items), DiskResult::kDone);
  // Must hold before the second item is looked at.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].name, "pipe");
  EXPECT_EQ(items[1].kind, FolderItem::Kind::kOther) << "neither file nor folder";

  disk.failOperation(1, DiskOp::kOpenForRead);
  std::string text;
  EXPECT_EQ(src->openForRead("a.tex", &why, &text), nullptr);
  EXPECT_EQ(why, DiskResult::kFailed);
  // Only requires that some text explains the failure, without fixing its words.
  EXPECT_NE(text, "");
  EXPECT_NE(src->openForRead("a.tex", &why, &text), nullptr);

  // Each operation appears twice, first failed and then repeated. The look-up within the folder is
  // logged under the joined path "src/a.tex", not the bare name.
  const std::vector<std::pair<DiskOp, std::string>> want = {
      {DiskOp::kOpenDirectory, "src"},
      {DiskOp::kOpenDirectory, "src"},
      {DiskOp::kList, "src"},
      {DiskOp::kList, "src"},
      {DiskOp::kOpenForRead, "src/a.tex"},
      {DiskOp::kOpenForRead, "src/a.tex"},
  };
  ASSERT_EQ(disk.log().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(disk.log()[i].op, want[i].first) << i;
    EXPECT_EQ(disk.log()[i].path, want[i].second) << i;
  }
}

// What may not be read is refused as denied, as without permission.
TEST(MemoryDiskTest, DeniedReadingIsRefused) {
  MemoryDisk disk;
  disk.putFile("locked/a.tex", "A");
  disk.putFile("src/b.tex", "B");
  // This directory was never made explicitly; putting the file in it created it.
  disk.denyReading("locked");
  disk.denyReading("src/b.tex");
  DiskResult why = DiskResult::kDone;
  EXPECT_EQ(disk.openDirectory("locked", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kDenied);
  EXPECT_EQ(disk.openForUpdate("src/b.tex", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kDenied);
  EXPECT_EQ(disk.openForRead("src/b.tex"), nullptr);
  // The folder itself is still readable, so it opens; only the file within is refused, by name and
  // through the folder alike.
  std::unique_ptr<DiskDirectory> src = disk.openDirectory("src", &why);
  ASSERT_NE(src, nullptr);
  std::string text;
  EXPECT_EQ(src->openForRead("b.tex", &why, &text), nullptr);
  EXPECT_EQ(why, DiskResult::kDenied);
  EXPECT_EQ(text, "Permission denied");
  // Comes after the folder was opened, so the refusal shows that list checks the permission when
  // called and does not rely on the earlier open.
  disk.denyReading("src");
  std::vector<FolderItem> items;
  EXPECT_EQ(src->list(&items), DiskResult::kDenied) << "held, then made unreadable";
}

TEST(MemoryDiskTest, CountsFaultsAcrossKindsOrWithinOne) {
  MemoryDisk disk;
  disk.putFile("a", "abcdef");
  disk.failOperation(3);  // open, read, read: the second read
  std::unique_ptr<DiskFile> file = disk.openForRead("a");
  EXPECT_EQ(readUpTo(*file, 2), "ab");
  // The helper turns a failed read into this text, which makes it comparable like any other
  // result.
  EXPECT_EQ(readUpTo(*file, 2), "(failed)");
  // The fault has been used up, and reading starts at offset 0 again, so the same two bytes come
  // back.
  EXPECT_EQ(readUpTo(*file, 2), "ab");
  EXPECT_EQ(disk.faultedOperation()->number, 3u);

  MemoryDisk byKind;
  byKind.putFile("a", "abcdef");
  // Reads and the open lie between the writes but do not count towards this number.
  byKind.failOperation(2, DiskOp::kWriteAt);
  std::unique_ptr<DiskFile> out = byKind.openForUpdate("a");
  EXPECT_EQ(readUpTo(*out, 1), "a");
  EXPECT_TRUE(out->writeAt("1", 1, 0));
  EXPECT_EQ(readUpTo(*out, 1), "1");
  EXPECT_FALSE(out->writeAt("2", 1, 1));
  EXPECT_TRUE(out->writeAt("3", 1, 2));
  // The first write gives "1bcdef", the failed one leaves the "b" at offset 1, and the third puts
  // "3" at offset 2.
  EXPECT_EQ(byKind.file("a"), "1b3def");
  // The record still carries its number among all operations: open, read, write, read, write.
  EXPECT_EQ(byKind.faultedOperation()->number, 5u);
}

TEST(MemoryDiskTest, ShortReadsAndWrites) {
  MemoryDisk disk;
  disk.putFile("a", "abcdefgh");
  // The open that follows is not a readAt, so the fault waits for the first read.
  disk.setFault(Fault{1, DiskOp::kReadAt, FaultEffect::kShort});
  std::unique_ptr<DiskFile> file = disk.openForUpdate("a");
  // 4 of the 8 bytes asked for arrive. A caller has to look at the count, since success alone does
  // not mean a full read.
  EXPECT_EQ(readUpTo(*file, 8), "abcd") << "half arrives and the call succeeds";

  disk.setFault(Fault{1, DiskOp::kWriteAt, FaultEffect::kShort});
  EXPECT_FALSE(file->writeAt("123456", 6, 4)) << "half is written and the call fails";
  // Of the 6 bytes 3 are written, at offsets 4 to 6, so the old "h" at offset 7 stays and the file
  // does not grow.
  EXPECT_EQ(disk.file("a"), "abcd123h");
}

TEST(MemoryDiskTest, AFullDiskWritesWhatFitsAndFails) {
  MemoryDisk disk;
  disk.putFile("other", "12345");  // 5 bytes already stored
  disk.setQuota(10);
  std::unique_ptr<DiskFile> file = disk.openForCreate("new");
  // Brings the total to 8 of 10, so 2 bytes are left for the next write.
  EXPECT_TRUE(file->writeAt("abc", 3, 0));
  EXPECT_FALSE(file->writeAt("defg", 4, 3)) << "2 of the 4 bytes fit";
  EXPECT_EQ(disk.file("new"), "abcde");
  EXPECT_TRUE(file->writeAt("XY", 2, 1)) << "overwriting takes no room";
  // The file has 5 bytes and no room is left, so the limit is 5 and an offset of 5 gets nothing.
  EXPECT_FALSE(file->writeAt("Z", 1, 5));
  EXPECT_FALSE(file->writeAt("Z", 1, 50)) << "a hole takes room too";
  // Neither failed write has changed the file: no byte was added and no hole was made.
  EXPECT_EQ(disk.file("new"), "aXYde");
  EXPECT_EQ(disk.bytesStored(), 10u);
}

// Clones between files of one volume, aligned to the block size; anything
// else is refused and changes nothing. A clone cut short has put its first
// half of whole blocks in place.
TEST(MemoryDiskTest, ClonesAlignedRangesOnOneVolume) {
  // Three blocks of 4 with a letter each, so the result shows which blocks were taken.
  const std::string source = std::string(4, 'a') + std::string(4, 'b') + std::string(4, 'c');
  struct Case {
    const char* what;
    uint32_t block;
    const char* from;
    uint64_t fromOffset, toOffset, length;
    // When set, the clone is the operation it hits; otherwise the row depends on its arguments
    // alone.
    std::optional<FaultEffect> fault;
    bool done;
    std::string target;  // "t" afterwards, first "xx"
  };
  // In the second row the target has 2 bytes and the clone starts at 8, so 6 zero bytes fill the
  // gap. In the third, half of 8 bytes is one block of 4. The row past the source's end asks for
  // bytes up to 16 of a file of 12.
  const Case cases[] = {
      {"two blocks", 4, "s", 4, 0, 8, std::nullopt, true, "bbbbcccc"},
      {"past the end, filled up to it", 4, "s", 0, 8, 4, std::nullopt, true,
       std::string("xx") + std::string(6, '\0') + "aaaa"},
      {"half of the blocks, then failing", 4, "s", 0, 0, 8, FaultEffect::kShort, false, "aaaa"},
      {"failing outright", 4, "s", 0, 0, 8, FaultEffect::kFail, false, "xx"},
      {"no shared blocks", 0, "s", 0, 0, 4, std::nullopt, false, "xx"},
      {"an unaligned offset", 4, "s", 2, 0, 4, std::nullopt, false, "xx"},
      {"an unaligned length", 4, "s", 0, 0, 6, std::nullopt, false, "xx"},
      {"past the source's end", 4, "s", 8, 0, 8, std::nullopt, false, "xx"},
      {"from another volume", 4, "other/s", 0, 0, 4, std::nullopt, false, "xx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryDisk disk;
    // Puts "other/s" on another volume with the same bytes as "s", so the last row differs from a
    // valid clone in the volume alone.
    disk.setOtherVolume("other");
    disk.putFile("s", source);
    disk.putFile("other/s", source);
    disk.putFile("t", "xx");
    disk.setShareableBlockSize(c.block);
    if (c.fault) disk.setFault(Fault{1, DiskOp::kCloneFrom, *c.fault});
    std::unique_ptr<DiskFile> from = disk.openForRead(c.from);
    std::unique_ptr<DiskFile> to = disk.openForUpdate("t");
    // The size is asked of the open file, and 0 stands for no sharing of blocks.
    EXPECT_EQ(to->shareableBlockSize(), c.block);
    EXPECT_EQ(to->cloneFrom(*from, c.fromOffset, c.toOffset, c.length), c.done);
    EXPECT_EQ(disk.file("t"), c.target);
    EXPECT_EQ(disk.file("s"), source);
    // Cloned bytes are shared and not written, so even a successful clone leaves this count at 0.
    EXPECT_EQ(disk.bytesWritten(), 0u);
  }
}

}  // namespace
}  // namespace dunmarsh
