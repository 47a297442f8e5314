#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/disk.h"
#include "tests/support/disk_contract.h"
#include "tests/support/scratch_dir.h"

namespace dunmarsh {
namespace {
namespace fs = std::filesystem;

// What every disk promises (tests/support/disk_contract_*.cc), on this one
// in a scratch directory.
std::unique_ptr<DiskUnderTest> realDiskInAScratchDir() {
  return std::make_unique<ScratchDiskUnderTest>(realDisk());
}
INSTANTIATE_TEST_SUITE_P(RealDisk, DiskContractTest,
                         ::testing::Values(DiskMaker{"Linux", realDiskInAScratchDir}),
                         diskMakerName);

// A symbolic link planted as the temporary file must not make the run
// empty what it points at, and a FIFO must not hold it: both are refused at
// once as no regular file. Reads follow a link, and refuse a FIFO, whose
// open would wait for a writer.
TEST(LinuxDiskTest, OpensRefuseFifosAndLinksTheyWouldWriteThrough) {
  ScratchDir dir;
  Disk& disk = realDisk();
  writeWholeFile("target", "precious");
  fs::create_symlink("target", "link");
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  for (const char* name : {"fifo", "link"}) {
    SCOPED_TRACE(name);
    DiskResult why = DiskResult::kDone;
    EXPECT_EQ(disk.openForCreate(name, &why), nullptr);
    EXPECT_EQ(why, DiskResult::kNotRegular);
  }
  EXPECT_EQ(readWholeFile("target"), "precious");
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_EQ(disk.openForRead("fifo"), nullptr);
  EXPECT_EQ(disk.openForUpdate("fifo"), nullptr);
  EXPECT_NE(disk.openForRead("link"), nullptr);
}

// A create the system refuses says why in the system's words, as strerror
// gives them; nothing is left behind.
TEST(LinuxDiskTest, ACreateTheSystemRefusesGivesItsWords) {
  ScratchDir dir;
  writeWholeFile("game.pak", "x");
  const std::string tooLong(NAME_MAX + 1, 'n');
  const struct {
    std::string path;
    DiskResult why;
    int error;
  } cases[] = {
      {tooLong, DiskResult::kFailed, ENAMETOOLONG},
      {"game.pak/part", DiskResult::kMissing, ENOTDIR},  // a file on the way
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strerror(c.error));
    DiskResult why = DiskResult::kDone;
    std::string text;
    EXPECT_EQ(realDisk().openForCreate(c.path.c_str(), &why, &text), nullptr);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(text, strerror(c.error));
  }
  EXPECT_EQ(readWholeFile("game.pak"), "x");
}

std::string contentOf(DiskDirectory& directory, const std::string& name,
                      DiskResult* why = nullptr) {
  std::unique_ptr<DiskFile> file = directory.openForRead(name, why);
  if (!file) return "(none)";
  char buffer[64];
  size_t got = 0;
  if (!file->readAt(buffer, sizeof buffer, 0, &got)) return "(read failed)";
  return std::string(buffer, got);
}

// Look-ups in a directory held open follow symbolic links, refuse FIFOs,
// take a name of one component only, and keep to the directory that was
// opened even when its path changes.
TEST(LinuxDiskTest, LooksUpFilesInADirectoryHeldOpen) {
  ScratchDir dir;
  fs::create_directory("mods");
  writeWholeFile("mods/a.tex", "new a");
  writeWholeFile("outside.tex", "outside");
  fs::create_symlink("a.tex", "mods/link.tex");
  ASSERT_EQ(::mkfifo("mods/fifo.tex", 0600), 0);
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskDirectory> mods = realDisk().openDirectory("mods", &why);
  ASSERT_NE(mods, nullptr);
  EXPECT_EQ(why, DiskResult::kDone);
  const struct {
    const char* name;
    const char* content;
    DiskResult why;
  } cases[] = {
      {"a.tex", "new a", DiskResult::kDone},
      {"link.tex", "new a", DiskResult::kDone},
      {"fifo.tex", "(none)", DiskResult::kNotRegular},
      {"../outside.tex", "(none)", DiskResult::kMissing},  // one component only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contentOf(*mods, c.name, &why), c.content) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }

  fs::rename("mods", "moved");
  fs::create_directory("mods");
  writeWholeFile("mods/a.tex", "another a");
  EXPECT_EQ(contentOf(*mods, "a.tex"), "new a");
}

// A file written well past the stretch that is handed to the device as the
// writes go on, front to back with its first bytes rewritten last, holds
// every byte where it was written.
TEST(LinuxDiskTest, LongWritesLandWhereTheyWereWritten) {
  ScratchDir dir;
  std::unique_ptr<DiskFile> file = realDisk().openForCreate("pack.tmp");
  ASSERT_NE(file, nullptr);
  std::string want;
  for (int i = 0; want.size() < (20u << 20); ++i) {
    const std::string block(300000 + i, static_cast<char>('a' + i % 26));
    ASSERT_TRUE(file->writeAt(block.data(), block.size(), want.size()));
    want += block;
  }
  ASSERT_TRUE(file->writeAt("HEAD", 4, 0));
  want.replace(0, 4, "HEAD");
  ASSERT_TRUE(file->sync());
  ASSERT_TRUE(file->close());
  EXPECT_TRUE(readWholeFile("pack.tmp") == want);
}

TEST(LinuxDiskTest, IdentityFollowsSymbolicLinks) {
  ScratchDir dir;
  Disk& disk = realDisk();
  writeWholeFile("game.pak", "x");
  fs::create_symlink("game.pak", "soft");
  fs::create_symlink("missing", "dangling");
  FileId game, soft, none;
  ASSERT_TRUE(disk.identityOf("game.pak", &game));
  ASSERT_TRUE(disk.identityOf("soft", &soft));
  EXPECT_EQ(game, soft);
  EXPECT_FALSE(disk.identityOf("dangling", &none)) << "nothing is there";
}

// The name's own identity: a link never passes for the file it names; a
// link is resolved to the file's path as given through the links.
TEST(LinuxDiskTest, NameIdentityAndLinksResolved) {
  ScratchDir dir;
  Disk& disk = realDisk();
  writeWholeFile("game.pak", "x");
  fs::create_hard_link("game.pak", "hard");
  fs::create_symlink("game.pak", "soft");
  FileId game;
  ASSERT_TRUE(disk.identityOf("game.pak", &game));
  FileId named;
  ASSERT_TRUE(disk.nameIdentityOf("hard", &named));
  EXPECT_EQ(named, game);
  ASSERT_TRUE(disk.nameIdentityOf("soft", &named));
  EXPECT_NE(named, game);
  EXPECT_EQ(disk.resolveLink("game.pak"), "game.pak");
  fs::create_directory("sub");
  fs::create_symlink("../soft", "sub/link");
  EXPECT_EQ(disk.resolveLink("sub/link"), "sub/../game.pak");
  fs::create_symlink("loop", "loop");
  EXPECT_EQ(disk.resolveLink("loop"), "loop");
}

// pack.tmp is private while the run writes it, a leftover too; a run's
// lock on the archive refuses a second run, and the name is checked to
// still name the locked file.
TEST(LinuxDiskTest, TempFileIsPrivateAndTheArchiveHoldsOneRun) {
  ScratchDir dir;
  Disk& disk = realDisk();
  writeWholeFile("left.tmp", "left over");
  ASSERT_EQ(::chmod("left.tmp", 0644), 0);
  for (const char* name : {"pack.tmp", "left.tmp"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<DiskFile> temp = disk.openForCreate(name);
    ASSERT_TRUE(temp);
    struct stat st;
    ASSERT_EQ(::stat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  writeWholeFile("game.pak", "old");
  DiskResult why = DiskResult::kFailed;
  std::unique_ptr<DiskFile> first = disk.openForUpdate("game.pak", &why);
  ASSERT_TRUE(first);
  EXPECT_EQ(disk.openForUpdate("game.pak", &why), nullptr);
  EXPECT_EQ(why, DiskResult::kBusy);
  EXPECT_TRUE(disk.openForRead("game.pak")) << "readers are not refused";
  first.reset();
  EXPECT_TRUE(disk.openForUpdate("game.pak", &why));
}

// A symbolic link at a copy's name is removed, never followed.
TEST(LinuxDiskTest, CreateCopyRemovesASymbolicLinkAtItsName) {
  ScratchDir dir;
  writeWholeFile("pack.tmp", "rebuilt archive");
  writeWholeFile("victim", "keep");
  fs::create_symlink("victim", "game.pak.rebuilt.tmp");
  DiskResult result = DiskResult::kFailed;
  std::unique_ptr<DiskFile> copy =
      realDisk().createCopy("pack.tmp", "game.pak.rebuilt.tmp", &result);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(result, DiskResult::kDone);
  EXPECT_EQ(readWholeFile("victim"), "keep");
  EXPECT_FALSE(fs::is_symlink("game.pak.rebuilt.tmp"));
  EXPECT_EQ(readWholeFile("game.pak.rebuilt.tmp"), "rebuilt archive");
}

// Descriptors this process has open, counted in /proc/self/fd.
size_t openDescriptors() {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Every way a copy can fail early closes what it had opened: the source
// that is no regular file, the target another run holds, the target that
// cannot be created.
TEST(LinuxDiskTest, AFailedCopyLeavesNoDescriptorOpen) {
  ScratchDir dir;
  Disk& disk = realDisk();
  fs::create_directory("sub");
  writeWholeFile("pack.tmp", "rebuilt archive");
  DiskResult result = DiskResult::kDone;
  std::unique_ptr<DiskFile> held = disk.createCopy("pack.tmp", "held.tmp", &result);
  ASSERT_NE(held, nullptr);
  const size_t before = openDescriptors();
  struct Case {
    const char* from;
    const char* to;
    DiskResult result;
  } cases[] = {
      {"sub", "copy.tmp", DiskResult::kFailed},               // the source is a directory
      {"pack.tmp", "held.tmp", DiskResult::kBusy},            // another run holds the target
      {"pack.tmp", "missing/copy.tmp", DiskResult::kFailed},  // the target cannot be made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    EXPECT_EQ(disk.createCopy(c.from, c.to, &result), nullptr);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(openDescriptors(), before);
  }
}

// Through the open files: the name pack.tmp, moved away and replaced by a
// link to another file meanwhile, sends nothing to that file.
TEST(LinuxDiskTest, AttributesTravelThroughTheOpenFiles) {
  ScratchDir dir;
  for (mode_t mode : {0600, 0640, 0444}) {
    SCOPED_TRACE(mode);
    writeWholeFile("game.pak", "old");
    writeWholeFile("other", "someone else's");
    ASSERT_EQ(::chmod("game.pak", mode), 0);
    ASSERT_EQ(::chmod("other", 0600), 0);
    std::unique_ptr<DiskFile> model = realDisk().openForRead("game.pak");
    std::unique_ptr<DiskFile> temp = realDisk().openForCreate("pack.tmp");
    ASSERT_TRUE(model && temp);
    ASSERT_EQ(::rename("pack.tmp", "moved"), 0);
    ASSERT_EQ(::symlink("other", "pack.tmp"), 0);
    FileAttributes attributes;
    ASSERT_TRUE(model->attributes(&attributes));
    EXPECT_EQ(attributes.bits, mode);
    EXPECT_TRUE(temp->setAttributes(attributes));
    struct stat st;
    ASSERT_EQ(::stat("moved", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    ASSERT_EQ(::stat("other", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const char* name : {"game.pak", "other", "moved", "pack.tmp"}) ::unlink(name);
  }
}

// A copy that runs out of space removes its partial target and leaves the
// source where it was (the swap that relies on it: tests/reliability/
// swap_test.cc). Needs root to mount a small file system.
TEST(LinuxDiskTest, FailedCopyLeavesBothFilesWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "not root: cannot mount a small file system";
  ScratchDir dir;
  fs::create_directory("small");
  if (::mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const std::string big(256 * 1024, 'r');
  writeWholeFile("pack.tmp", big);
  DiskResult result = DiskResult::kDone;
  EXPECT_EQ(realDisk().createCopy("pack.tmp", "small/new.pak", &result), nullptr);
  EXPECT_EQ(result, DiskResult::kFailed);
  EXPECT_EQ(readWholeFile("pack.tmp"), big);
  EXPECT_FALSE(fileExists("small/new.pak"));
  ::umount("small");
}

}  // namespace
}  // namespace dunmarsh
