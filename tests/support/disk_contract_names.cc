// The shared cases about names: removing, renaming, replacing, linking and
// copying files, as the swap and the extraction do, and what a name stands
// for.
#include <memory>
#include <string>

#include "tests/support/disk_contract.h"

namespace dunmarsh {
namespace {

TEST_P(DiskContractTest, ReplaceFileTakesTheNameOrChangesNothing) {
  struct Case {
    const char* name;
    bool sourceExists;
    const char* targetBefore;  // null: absent; "<dir>": a directory
    DiskResult result;
    const char* sourceAfter;  // null: gone
    const char* targetAfter;  // null: absent; "<dir>": a directory
  };
  const Case cases[] = {
      {"free target", true, nullptr, DiskResult::kDone, nullptr, "source"},
      {"existing target", true, "target", DiskResult::kDone, nullptr, "source"},
      {"directory as target", true, "<dir>", DiskResult::kFailed, "source", "<dir>"},
      {"missing source", false, "target", DiskResult::kFailed, nullptr, "target"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string from = "pack" + std::to_string(round) + ".tmp";
    const std::string to = "game" + std::to_string(round++) + ".pak";
    if (c.sourceExists) files().putFile(from, "source");
    const bool directory = c.targetBefore && std::string(c.targetBefore) == "<dir>";
    if (directory) {
      files().makeDirectory(to);
    } else if (c.targetBefore) {
      files().putFile(to, c.targetBefore);
    }
    EXPECT_EQ(disk().replaceFile(from.c_str(), to.c_str()), c.result);
    if (c.sourceAfter) {
      EXPECT_EQ(files().file(from), c.sourceAfter);
    } else {
      EXPECT_FALSE(files().exists(from));
    }
    if (directory) {
      EXPECT_TRUE(files().isDirectory(to));
    } else {
      EXPECT_EQ(files().file(to), c.targetAfter);
    }
  }
}

// The run's own ways of calling it: with the source still held as the run
// holds pack.tmp, into another directory, through a "./" path, and between
// two names of one file (a backup link left by a killed run), where the
// source name goes and the file stays.
TEST_P(DiskContractTest, ReplaceFileAsTheSwapCallsIt) {
  files().putFile("game.pak", "old");
  std::unique_ptr<DiskFile> held = disk().openForCreate("pack.tmp");
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(held->writeAt("new", 3, 0));
  EXPECT_EQ(disk().replaceFile("./pack.tmp", "game.pak"), DiskResult::kDone);
  EXPECT_FALSE(files().exists("pack.tmp"));
  EXPECT_EQ(files().file("game.pak"), "new");
  EXPECT_TRUE(held->close());

  files().makeDirectory("dir");
  EXPECT_EQ(disk().replaceFile("game.pak", "dir/game.pak"), DiskResult::kDone);
  EXPECT_EQ(files().file("dir/game.pak"), "new");
  EXPECT_EQ(disk().replaceFile("dir/game.pak", "nodir/game.pak"), DiskResult::kFailed);
  EXPECT_EQ(files().file("dir/game.pak"), "new");

  files().putLink("dir/game.pak", "dir/game.pak.bak.tmp");
  EXPECT_EQ(disk().replaceFile("dir/game.pak.bak.tmp", "dir/game.pak"), DiskResult::kDone);
  EXPECT_FALSE(files().exists("dir/game.pak.bak.tmp"));
  EXPECT_EQ(files().file("dir/game.pak"), "new");
}

TEST_P(DiskContractTest, RemoveFileTakesOnlyFiles) {
  files().makeDirectory("dir");
  files().putFile("a", "A");
  EXPECT_FALSE(disk().removeFile("dir"));
  EXPECT_TRUE(files().isDirectory("dir"));
  EXPECT_FALSE(disk().removeFile("missing"));
  EXPECT_TRUE(disk().removeFile("a"));
  EXPECT_FALSE(files().exists("a"));
}

// Extraction's last step never replaces anything.
TEST_P(DiskContractTest, RenameNoReplaceTakesOnlyAFreeName) {
  files().makeDirectory("dir");
  files().putFile("dir/a", "A");
  files().putFile("part", "P");
  EXPECT_FALSE(disk().renameNoReplace("part", "dir/a"));
  EXPECT_EQ(files().file("dir/a"), "A");
  EXPECT_EQ(files().file("part"), "P");
  EXPECT_FALSE(disk().renameNoReplace("part", "dir")) << "nor a directory";
  EXPECT_FALSE(disk().renameNoReplace("missing", "dir/b"));
  EXPECT_TRUE(disk().renameNoReplace("part", "dir/b"));
  EXPECT_FALSE(files().exists("part"));
  EXPECT_EQ(files().file("dir/b"), "P");
}

TEST_P(DiskContractTest, LinkFileGivesASecondNameOnlyWhenItIsFree) {
  files().putFile("game.pak", "archive");
  files().putFile("taken", "other");
  ASSERT_TRUE(disk().linkFile("game.pak", "game.pak.bak.tmp"));
  EXPECT_EQ(files().file("game.pak.bak.tmp"), "archive");
  FileId first, second;
  ASSERT_TRUE(disk().identityOf("game.pak", &first));
  ASSERT_TRUE(disk().identityOf("game.pak.bak.tmp", &second));
  EXPECT_EQ(first, second);
  EXPECT_FALSE(disk().linkFile("game.pak", "game.pak.bak.tmp")) << "the name is taken";
  EXPECT_FALSE(disk().linkFile("game.pak", "taken"));
  EXPECT_EQ(files().file("taken"), "other");
  EXPECT_FALSE(disk().linkFile("missing", "new"));
}

// A copy is made anew and held by the run: a file left at the name by a
// killed run is replaced, one another run holds is busy and untouched. The
// copy shares deletion, so it is renamed over the archive while held; and
// the source may itself be held as the run holds pack.tmp.
TEST_P(DiskContractTest, CreateCopyReplacesALeftoverButNotAHeldCopy) {
  std::unique_ptr<DiskFile> source = disk().openForCreate("pack.tmp");
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->writeAt("rebuilt archive", 15, 0));
  ASSERT_TRUE(source->sync());
  files().putFile("game.pak.rebuilt.tmp", "half a copy from a killed run");
  DiskResult result = DiskResult::kFailed;
  std::unique_ptr<DiskFile> copy = disk().createCopy("pack.tmp", "game.pak.rebuilt.tmp", &result);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(result, DiskResult::kDone);
  EXPECT_EQ(files().file("game.pak.rebuilt.tmp"), "rebuilt archive");
  EXPECT_EQ(readUpTo(*copy, 64), "rebuilt archive") << "the copy is open at its start";

  EXPECT_EQ(disk().createCopy("pack.tmp", "game.pak.rebuilt.tmp", &result), nullptr);
  EXPECT_EQ(result, DiskResult::kBusy);
  EXPECT_EQ(files().file("game.pak.rebuilt.tmp"), "rebuilt archive");

  files().putFile("game.pak", "old");
  EXPECT_EQ(disk().replaceFile("game.pak.rebuilt.tmp", "game.pak"), DiskResult::kDone);
  EXPECT_TRUE(copy->close());
  EXPECT_EQ(files().file("game.pak"), "rebuilt archive");
  EXPECT_FALSE(files().exists("game.pak.rebuilt.tmp"));
  EXPECT_EQ(files().file("pack.tmp"), "rebuilt archive");
}

// A copy that cannot be made says so and leaves no file at the target.
TEST_P(DiskContractTest, CreateCopyRefusesWithoutLeavingAFile) {
  files().makeDirectory("sub");
  files().makeDirectory("taken");
  files().putFile("pack.tmp", "rebuilt archive");
  const struct {
    const char* from;
    const char* to;
  } cases[] = {
      {"sub", "copy.tmp"},               // the source is a directory
      {"missing", "copy.tmp"},           // there is no source
      {"pack.tmp", "missing/copy.tmp"},  // the target's directory is missing
      {"pack.tmp", "taken"},             // a directory has the target's name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    DiskResult result = DiskResult::kDone;
    EXPECT_EQ(disk().createCopy(c.from, c.to, &result), nullptr);
    EXPECT_EQ(result, DiskResult::kFailed);
  }
  EXPECT_FALSE(files().exists("copy.tmp"));
  EXPECT_FALSE(files().exists("missing"));
  EXPECT_TRUE(files().isDirectory("taken"));
  EXPECT_EQ(files().file("pack.tmp"), "rebuilt archive");
}

// What a name stands for. A plain file's name, or its second name, gives
// the file's identity and resolves to itself; a folder's name has an
// identity of its own. Where the disk has symbolic links, a link's name
// never passes for the file it leads to (a dangling one is a name too),
// and a link, through another and a relative target, resolves to a path
// that names the file itself.
TEST_P(DiskContractTest, NameIdentityAndResolveLink) {
  files().makeDirectory("sub");
  files().putFile("game.pak", "archive");
  files().putLink("game.pak", "sub/second.pak");
  FileId file, named;
  ASSERT_TRUE(disk().identityOf("game.pak", &file));
  for (const char* name : {"game.pak", "./game.pak", "sub/second.pak"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(disk().nameIdentityOf(name, &named));
    EXPECT_EQ(named, file);
    EXPECT_EQ(disk().resolveLink(name), name);
  }
  ASSERT_TRUE(disk().nameIdentityOf("sub", &named));
  EXPECT_NE(named, file);
  EXPECT_EQ(disk().resolveLink("sub"), "sub");
  EXPECT_FALSE(disk().nameIdentityOf("missing", &named));
  EXPECT_EQ(disk().resolveLink("missing"), "missing");

  if (!files().putSymbolicLink("game.pak", "soft.pak")) return;  // a disk without them
  ASSERT_TRUE(files().putSymbolicLink("../soft.pak", "sub/link.pak"));
  ASSERT_TRUE(files().putSymbolicLink("missing", "dangling"));
  ASSERT_TRUE(disk().identityOf("soft.pak", &named));
  EXPECT_EQ(named, file) << "identityOf follows the link";
  FileId link;
  ASSERT_TRUE(disk().nameIdentityOf("soft.pak", &link));
  EXPECT_NE(link, file);
  EXPECT_TRUE(disk().nameIdentityOf("dangling", &named));
  for (const char* name : {"soft.pak", "sub/link.pak"}) {
    const std::string resolved = disk().resolveLink(name);
    SCOPED_TRACE(std::string(name) + " resolved to " + resolved);
    ASSERT_TRUE(disk().nameIdentityOf(resolved.c_str(), &named));
    EXPECT_EQ(named, file);
  }
}

// The best-effort steps of the swap succeed on plain files: an open file's
// attributes are read and given to another open file through itself.
TEST_P(DiskContractTest, AttributesAndDirectorySyncOnPlainFiles) {
  files().putFile("game.pak", "old");
  std::unique_ptr<DiskFile> archive = disk().openForUpdate("game.pak");
  ASSERT_TRUE(archive);
  std::unique_ptr<DiskFile> temp = disk().openForCreate("pack.tmp");
  ASSERT_TRUE(temp);
  ASSERT_TRUE(temp->writeAt("new", 3, 0));
  FileAttributes attributes;
  ASSERT_TRUE(archive->attributes(&attributes));
  EXPECT_TRUE(temp->setAttributes(attributes));
  ASSERT_TRUE(temp->close());
  EXPECT_EQ(files().file("pack.tmp"), "new");
  EXPECT_TRUE(disk().syncDirectoryOf("pack.tmp"));
}

}  // namespace
}  // namespace dunmarsh
